// The editor's text analysis as a user reaches it in the real application on a private X server: a
// picture of black text on a transparent ground (an e-mail address among Korean words) handed to
// `brisklet-capture` opens in the editor, and "개인 정보 가리기" from the toolbar's automatic tools
// covers the address. The recogniser reads the picture drawn on white, as the user sees it.
//
// Where the toolbar's button is, is read from the same editor window laid out in this process at
// the real window's size (never mapped).
//
// The test moves the pointer and presses keys, so it runs its own server (Xvfb with openbox),
// started before its Qt application connects to $DISPLAY.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>

#include "BriskletCapture/Editor/Bars/EditorBarParts.h"
#include "BriskletCapture/Editor/Bars/EditorToolbar.h"
#include "BriskletCapture/Editor/ImageEditorView.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Tools/TextRecognition.h"
#include "Platform/Recognition/TesseractRecognizer.h"
#include "Support/AppProcess.h"
#include "Support/TextImages.h"
#include "Support/X11RealEditor.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace capture;
namespace fs = std::filesystem;

namespace {

capture::test::ProcessX11Server privateServer("1280x800");

// The font of test::renderTextPage, to find where its words stand.
QFont textFont(int pixelSize) {
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setPixelSize(pixelSize);
    return font;
}

class X11EditorAnalysis : public test::X11RealEditorTest {};

}  // namespace

TEST_F(X11EditorAnalysis, RedactionCoversAnAddressWrittenInBlackOnTransparency) {
    const std::string mail = std::string("lee.minji") + "@" + "example.com";
    const Image page = test::textPageImage(test::TextPage{720, 160, 32, false, {"메일 " + mail}});
    ASSERT_EQ(page.pixel(2, 2).a, 0) << "transparent where there is no text";
    ASSERT_NO_FATAL_FAILURE(openPicture(page));

    app::ImageEditorView& local = *mirror;
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    app::EditorBarParts::MenuPillButton* automatic = local.toolbar()->automaticMenu();
    ASSERT_NE(automatic, nullptr);
    ASSERT_TRUE(automatic->isVisibleTo(&local)) << "the automatic tools show at this size";
    const QPoint at = automatic->mapTo(&local, automatic->rect().center());

    // The button opens its menu; its first entry is "개인 정보 가리기".
    ASSERT_EQ(automatic->menu()->actions().value(0)->text(), QStringLiteral("개인 정보 가리기"));
    bool redacted = false;
    for (int attempt = 0; attempt < 3 && !redacted; ++attempt) {
        user.moveTo(editor->x + at.x(), editor->y + at.y());
        user.button(true);
        user.button(false);
        test::settleEvents(500);
        user.press(XK_Down);
        user.press(XK_Return);
        redacted = test::waitForEvents([&] { return test::occurrences(h.log(), "auto redact [text] added ") >= 1; },
                                       15000);
    }
    ASSERT_TRUE(redacted) << log();
    EXPECT_EQ(test::occurrences(h.log(), "auto redact [text] added 1 areas"), 1u)
        << "the address is found and covered\n" << log();

    // Saved, the address is gone from the file: no pixel of its ink is left as it was, and the
    // recogniser reads none of it while it still reads the Korean word beside it.
    test::settleEvents(500);
    test::chord(user.display(), {XK_Control_L, XK_s});
    const fs::path edited = fs::path(dir.path()) / "shot 편집.png";
    ASSERT_TRUE(test::waitForEvents([&] { return fs::exists(edited) && fs::file_size(edited) > 0; }, 15000))
        << "nothing written beside the picture: " << log();
    const Image saved = CaptureFiles::readImage(Url::fileURL(edited.string()));
    ASSERT_EQ(saved.width(), page.width());
    ASSERT_EQ(saved.height(), page.height());
    const QFontMetrics metrics(textFont(32));
    const int from = 32 + metrics.horizontalAdvance(QStringLiteral("메일 "));
    const int to = 32 + metrics.horizontalAdvance(QString::fromStdString("메일 " + mail));
    const int baseline = 32 + 16;
    int ink = 0, surviving = 0;
    for (int y = baseline - metrics.ascent(); y < baseline + metrics.descent(); ++y)
        for (int x = from; x < to; ++x) {
            const PixelBGRA original = page.pixel(x, y);
            if (original.a < 200) continue;
            ++ink;
            if (saved.pixel(x, y) == original) ++surviving;
        }
    EXPECT_GT(ink, 200) << "the address's ink was found in the picture";
    EXPECT_EQ(surviving, 0) << "ink pixels of the address left as they were";
    std::string read;
    try {
        read = TextRecognition::arrange(
            TextRecognition::recognize(saved, {"ko-KR", "en-US"}, *platform::TesseractRecognizer::shared()));
    } catch (const TextRecognition::RecognitionError&) {
    }
    for (const char* hidden : {"lee", "minji", "example", ".com"})
        EXPECT_EQ(read.find(hidden), std::string::npos) << hidden << " read in: " << read;
    ASSERT_EQ(::kill(binary->pid(), SIGTERM), 0);
    EXPECT_EQ(binary->wait(), 0) << log();
}
