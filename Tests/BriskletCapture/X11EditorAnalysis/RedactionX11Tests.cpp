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

#include "BriskletCapture/Editor/EditorBarParts.h"
#include "BriskletCapture/Editor/EditorToolbar.h"
#include "BriskletCapture/Editor/ImageEditorView.h"
#include "Support/AppProcess.h"
#include "Support/TextImages.h"
#include "Support/X11RealEditor.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace capture;

namespace {

capture::test::ProcessX11Server privateServer("1280x800");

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
    ASSERT_EQ(::kill(binary->pid(), SIGTERM), 0);
    EXPECT_EQ(binary->wait(), 0) << log();
}
