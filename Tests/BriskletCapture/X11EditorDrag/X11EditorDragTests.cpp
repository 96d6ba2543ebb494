// The editor's drag handle under a real pointer on a private X server: dragged onto another
// window, it hands that window the temporary PNG's URI as a copy, and the drop closes the editor
// with its session kept.
//
// The drop target is a window of this test process, standing for another program; with the
// application's own refusal installed, the same process's text box stands for one of ours. Once the drag starts, Qt runs the drag's own
// event loop inside the handle's mouse-move handler, so the rest of the hand's path is played by
// a timer running inside that loop.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <filesystem>

#include "BriskletCapture/Editor/Bars/EditorDragHandle.h"
#include "CaptureCore/Editor/Storage/EditorExport.h"
#include "../EditorKeyboard/EditorKeyboardSupport.h"
#include "Support/X11DropTarget.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"

namespace fs = std::filesystem;
using namespace capture;
using capture::test::X11TestServer;

namespace {

capture::test::ProcessX11Server privateServer("1280x800");

struct HandPath;

struct X11EditorDrag : ::testing::Test, test::EditorFixture {
    fs::path temporary = dir.file("Temporary");
    void SetUp() override { EditorTemporary::setFolderOverride(Url::fileURL(temporary.string())); }

    // A picture with one rectangle, and a small window holding its drag handle.
    void openEditor() {
        model = open(400, 200);
        model->add({rectangle(Rect(10, 10, 50, 50))}, false);
        editor = std::make_unique<QWidget>();
        editor->setWindowTitle(QStringLiteral("editor"));
        editor->setGeometry(150, 150, 200, 120);
        auto* layout = new QVBoxLayout(editor.get());
        handle = new app::EditorDragHandle(model);
        layout->addWidget(handle, 0, Qt::AlignCenter);
    }
    // Shows both windows, presses on the handle and plays the rest of the drag onto `target`.
    std::unique_ptr<HandPath> dragOnto(QWidget& target);

    std::shared_ptr<EditorModel> model;
    std::unique_ptr<QWidget> editor;
    app::EditorDragHandle* handle = nullptr;
    test::X11User hand;
};

// Plays a hand's path from `from` to `to` inside the drag's own loop, then lets the button go.
struct HandPath {
    QTimer timer;
    int step = 0;
    HandPath(::Display* d, QPoint from, QPoint to) {
        timer.setInterval(40);
        QObject::connect(&timer, &QTimer::timeout, [this, d, from, to] {
            ++step;
            if (step <= 12) {
                XTestFakeMotionEvent(d, -1, from.x() + (to.x() - from.x()) * step / 12,
                                     from.y() + (to.y() - from.y()) * step / 12, CurrentTime);
            } else if (step == 16) {
                XTestFakeButtonEvent(d, 1, False, CurrentTime);
                timer.stop();
            }
            XSync(d, False);
        });
        timer.start();
    }
    bool done() const { return step >= 16; }
};

std::unique_ptr<HandPath> X11EditorDrag::dragOnto(QWidget& target) {
    if (!test::showUntilExposed(target) || !test::showUntilExposed(*editor)) return nullptr;
    test::settleEvents(300);
    const QPoint from = handle->mapToGlobal(handle->rect().center());
    const QPoint to = target.mapToGlobal(target.rect().center());
    hand.moveTo(from.x(), from.y());
    hand.button(true);
    // The path after the first step, played inside the drag's loop.
    return std::make_unique<HandPath>(hand.display(), from, to);
}

TEST_F(X11EditorDrag, DroppingOnAnotherWindowCopiesTheTemporaryPngAndClosesTheEditor) {
    test::DropTarget target(QStringLiteral("drop target"), QRect(700, 150, 300, 300));
    openEditor();
    const std::unique_ptr<HandPath> path = dragOnto(target);
    ASSERT_TRUE(path);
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

TEST_F(X11EditorDrag, OurOwnTextBoxRefusesThePictureAndTheEditorStays) {
    app::OwnDropRefusal refusal;
    qApp->installEventFilter(&refusal);
    // A text box of ours, as the inline text of an editor is: it would take the file's address.
    QTextEdit field;
    field.setWindowTitle(QStringLiteral("own text"));
    field.setGeometry(700, 150, 300, 200);
    openEditor();
    const std::unique_ptr<HandPath> path = dragOnto(field);
    ASSERT_TRUE(path);
    ASSERT_TRUE(test::waitForEvents([&] { return path->done(); }, 10000));
    test::settleEvents(500);

    EXPECT_TRUE(field.toPlainText().isEmpty()) << "the text box took " << field.toPlainText().toStdString();
    EXPECT_EQ(closes, 0) << "a drop nobody took leaves the editor open";
    qApp->removeEventFilter(&refusal);
}

}  // namespace
