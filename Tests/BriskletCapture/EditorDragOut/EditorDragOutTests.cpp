// The drag handle and the share menu of the editor's bottom bar over a real model, real
// temporary exports in a private folder, and the drag itself replaced by a recorder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <filesystem>

#include "BriskletCapture/Editor/Bars/EditorDragHandle.h"
#include "BriskletCapture/Editor/Bars/EditorShareButton.h"
#include "BriskletCapture/Library/MediaClipboard.h"
#include "BriskletCapture/Services/FileRevealer.h"
#include "BriskletCapture/Services/UrlOpener.h"
#include "CaptureCore/Editor/Storage/EditorExport.h"
#include "../EditorKeyboard/EditorKeyboardSupport.h"

using namespace capture;
using app::EditorDragHandle;
using app::EditorShareButton;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> filesUnder(const fs::path& root) {
    std::vector<fs::path> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(e.path());
    return out;
}

struct Drags {
    int count = 0;
    QList<QUrl> urls;
    Qt::DropActions offered;
    QSize pixmap;
    QPoint hotSpot;
    Qt::DropAction answer = Qt::CopyAction;
};

struct DragOut : ::testing::Test, test::EditorFixture {
    fs::path temporary = dir.file("Temporary");
    Drags drags;
    std::shared_ptr<EditorModel> model;
    std::unique_ptr<EditorDragHandle> handle;

    void SetUp() override {
        EditorTemporary::setFolderOverride(Url::fileURL(temporary.string()));
        model = open(300, 150);
        app::EditorDragServices services;
        services.runDrag = [this](QDrag& drag, Qt::DropActions offered) {
            ++drags.count;
            drags.urls = drag.mimeData()->urls();
            drags.offered = offered;
            drags.pixmap = drag.pixmap().deviceIndependentSize().toSize();
            drags.hotSpot = drag.hotSpot();
            return drags.answer;
        };
        handle = std::make_unique<EditorDragHandle>(model, services);
        handle->resize(28, 28);
    }

    void mouse(QEvent::Type type, QPointF at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, handle->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(handle.get(), &e);
    }
    void press(QPointF at) { mouse(QEvent::MouseButtonPress, at); }
    void move(QPointF at) { mouse(QEvent::MouseMove, at); }
};

TEST_F(DragOut, ThreePointsStartNothingAndALittleMoreStartsOneDragOfOneTemporaryPng) {
    const auto original = fs::last_write_time(dir.file("a.png"));
    const auto originalSize = fs::file_size(dir.file("a.png"));
    press({10, 10});
    move({13, 10});
    move({12.1, 12.1});  // 2.97 points away
    EXPECT_EQ(drags.count, 0);
    EXPECT_TRUE(filesUnder(temporary).empty()) << "nothing is written before the drag starts";

    move({13.1, 10});
    ASSERT_EQ(drags.count, 1);
    const std::vector<fs::path> files = filesUnder(temporary);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string(), "a 편집.png");
    EXPECT_EQ(drags.urls, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(files[0].string()))});
    EXPECT_EQ(drags.offered, Qt::DropActions(Qt::CopyAction));
    // A 2:1 picture gives a 96 × 48 preview, centred on the pointer.
    EXPECT_EQ(drags.pixmap, QSize(96, 48));
    EXPECT_EQ(drags.hotSpot, QPoint(48, 24));

    move({30, 30});
    EXPECT_EQ(drags.count, 1) << "one press, one drag";
    EXPECT_EQ(filesUnder(temporary).size(), 1u);
    EXPECT_EQ(fs::last_write_time(dir.file("a.png")), original) << "the opened file is never written";
    EXPECT_EQ(fs::file_size(dir.file("a.png")), originalSize);
}

TEST_F(DragOut, APressAndReleaseWithoutMovementWritesNothing) {
    press({10, 10});
    mouse(QEvent::MouseButtonRelease, {10, 10});
    move({20, 20});
    EXPECT_EQ(drags.count, 0);
    EXPECT_TRUE(filesUnder(temporary).empty());
}

TEST_F(DragOut, ADropWithTheDefaultPreferencesStoresTheSessionAndClosesTheWindow) {
    model->add({rectangle(Rect(10, 10, 40, 40))}, false);
    press({10, 10});
    move({20, 10});
    ASSERT_EQ(drags.count, 1);
    EXPECT_EQ(closes, 0) << "the model hears of the end only after the drag has finished reporting";
    QApplication::processEvents();
    EXPECT_EQ(closes, 1);
    const auto session = sessions.restore(model->url());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->doc.annotations.size(), 1u);
}

TEST_F(DragOut, ACancelledDragLeavesTheWindowAsItWas) {
    drags.answer = Qt::IgnoreAction;
    press({10, 10});
    move({20, 10});
    QApplication::processEvents();
    EXPECT_EQ(drags.count, 1);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(sessions.restore(model->url()));
}

TEST_F(DragOut, WithCloseAfterDragOffADropKeepsTheWindowAndRaisesIt) {
    storePreferences([](EditorPreferences& p) {
        p.closeAfterDrag = false;
        p.bringToFrontAfterDrag = true;
    });
    press({10, 10});
    move({20, 10});
    QApplication::processEvents();
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(raised, 1) << "the window comes to the front instead";
}

TEST_F(DragOut, AFailedExportSaysSoAndUsesThePressUp) {
    renderFails = true;
    press({10, 10});
    move({20, 10});
    renderFails = false;
    move({40, 10});
    EXPECT_EQ(drags.count, 0);
    EXPECT_TRUE(filesUnder(temporary).empty());
    EXPECT_EQ(model->message(), "내보낼 이미지를 만들지 못했어요.");
}

TEST(DragPreview, KeepsTheAspectWithinNinetySixPoints) {
    struct Row {
        QSize picture;
        QSizeF preview;
    };
    for (const Row& row : {Row{{400, 100}, {96, 24}}, Row{{100, 400}, {24, 96}}, Row{{50, 50}, {96, 96}},
                           Row{{10, 0}, {96, 96}}, Row{{0, 0}, {96, 96}}})
        EXPECT_EQ(EditorDragHandle::previewSize(row.picture), row.preview) << row.picture.width() << "x" << row.picture.height();
}

struct RecordingOpener : app::UrlOpener {
    QList<QUrl> opened;
    void open(const QUrl& url) override { opened << url; }
};
struct RecordingRevealer : app::FileRevealer {
    std::vector<Url> revealed;
    void reveal(const Url& file, std::function<void(bool)> done) override {
        revealed.push_back(file);
        if (done) done(true);
    }
};

struct Share : DragOut {
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<RecordingRevealer> revealer = std::make_shared<RecordingRevealer>();
    test::FakePasteboard shareBoard;

    std::unique_ptr<EditorShareButton> button(app::EditorShareServices services = {}) {
        services.opener = opener;
        services.revealer = revealer;
        services.pasteboard = &shareBoard;
        return std::make_unique<EditorShareButton>(model, services);
    }
    static QAction* entry(QMenu& menu, const char* title) {
        for (QAction* a : menu.actions())
            if (a->text() == QString::fromUtf8(title)) return a;
        return nullptr;
    }
};

TEST_F(Share, AClickOffersTheExportedFileToOpenRevealAndCopy) {
    auto share = button();
    share->click();
    QMenu* menu = share->openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* a : menu->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"다른 앱으로 열기", "파일 위치 열기", "파일 복사"}));
    const std::vector<fs::path> files = filesUnder(temporary);
    ASSERT_EQ(files.size(), 1u);
    const QUrl file = QUrl::fromLocalFile(QString::fromStdString(files[0].string()));

    entry(*menu, "다른 앱으로 열기")->trigger();
    EXPECT_EQ(opener->opened, QList<QUrl>{file});
    entry(*menu, "파일 위치 열기")->trigger();
    ASSERT_EQ(revealer->revealed.size(), 1u);
    EXPECT_EQ(revealer->revealed[0].path(), files[0].string());
    entry(*menu, "파일 복사")->trigger();
    ASSERT_NE(shareBoard.content(), nullptr);
    EXPECT_EQ(shareBoard.content()->urls(), QList<QUrl>{file});
    EXPECT_TRUE(shareBoard.content()->hasFormat(app::MediaClipboard::kCopiedFilesType));
}

TEST_F(Share, AFailedExportSaysSoAndOpensNoMenu) {
    renderFails = true;
    auto share = button();
    share->click();
    EXPECT_EQ(share->openMenu(), nullptr);
    EXPECT_EQ(model->message(), "공유할 이미지를 만들지 못했어요.");
}

}  // namespace
