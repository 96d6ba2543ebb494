// The editor's drag handle under a real pointer on a private X server: dragged onto another
// window, it hands that window the temporary PNG's URI as a copy, and the drop closes the editor
// with its session kept.
//
// The drop target is a window of this test process. Once the drag starts, Qt runs the drag's own
// event loop inside the handle's mouse-move handler, so the rest of the hand's path is played by
// a timer running inside that loop.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <filesystem>

#include "BriskletCapture/Editor/EditorDragHandle.h"
#include "CaptureCore/Editor/EditorExport.h"
#include "../EditorKeyboard/EditorKeyboardSupport.h"
#include "Support/X11DropTarget.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"

namespace fs = std::filesystem;
using namespace capture;
using capture::test::X11TestServer;

namespace {

struct PrivateServer {
    X11TestServer server{"1280x800"};
    PrivateServer() { setenv("DISPLAY", server.name().c_str(), 1); }
};
PrivateServer privateServer;

struct X11EditorDrag : ::testing::Test, test::EditorFixture {
    fs::path temporary = dir.file("Temporary");
    void SetUp() override { EditorTemporary::setFolderOverride(Url::fileURL(temporary.string())); }
};

TEST_F(X11EditorDrag, DroppingOnAnotherWindowCopiesTheTemporaryPngAndClosesTheEditor) {
    test::DropTarget target(QStringLiteral("drop target"), QRect(700, 150, 300, 300));
    auto model = open(400, 200);
    model->add({rectangle(Rect(10, 10, 50, 50))}, false);
    auto editor = std::make_unique<QWidget>();
    editor->setWindowTitle(QStringLiteral("editor"));
    editor->setGeometry(150, 150, 200, 120);
    auto* layout = new QVBoxLayout(editor.get());
    auto* handle = new app::EditorDragHandle(model);
    layout->addWidget(handle, 0, Qt::AlignCenter);
    ASSERT_TRUE(test::showUntilExposed(target));
    ASSERT_TRUE(test::showUntilExposed(*editor));
    test::settleEvents(300);

    test::X11User hand;
    const QPoint from = handle->mapToGlobal(handle->rect().center());
    const QPoint to = target.mapToGlobal(target.rect().center());
    hand.moveTo(from.x(), from.y());
    hand.button(true);

    // The path after the first step, played inside the drag's loop.
    int step = 0;
    QTimer path;
    path.setInterval(40);
    QObject::connect(&path, &QTimer::timeout, [&] {
        ++step;
        ::Display* d = hand.display();
        if (step <= 12) {
            XTestFakeMotionEvent(d, -1, from.x() + (to.x() - from.x()) * step / 12, from.y() + (to.y() - from.y()) * step / 12,
                                 CurrentTime);
        } else if (step == 16) {
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            path.stop();
        }
        XSync(d, False);
    });
    path.start();
    ASSERT_TRUE(test::waitForEvents([&] { return !target.urls.isEmpty(); }, 10000));

    ASSERT_EQ(target.urls.size(), 1);
    const fs::path dropped = target.urls[0].toLocalFile().toStdString();
    EXPECT_EQ(dropped.filename().string(), "a 편집.png");
    EXPECT_EQ(dropped.parent_path().parent_path(), temporary) << "in a folder of its own under the temporary folder";
    EXPECT_TRUE(fs::is_regular_file(dropped));
    EXPECT_EQ(target.offered, Qt::DropActions(Qt::CopyAction)) << "copy is the only operation offered";
    EXPECT_TRUE(test::waitForEvents([&] { return closes == 1; }, 5000)) << "the default preferences close the editor";
    const auto session = sessions.restore(model->url());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->doc.annotations.size(), 1u);
}

}  // namespace
