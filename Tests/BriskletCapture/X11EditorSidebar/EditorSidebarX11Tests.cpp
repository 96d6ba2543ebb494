// The side panel as a user reaches it in the real application on a private X server: a picture
// handed to `brisklet-capture` opens in the editor; "배경" opens the panel, the kind picker takes
// "그라디언트", and Ctrl+S writes "<picture> 편집.png": larger than the picture by the backdrop's
// margins, with the gradient's two colours at its corners.
//
// Where the buttons are is read from the same editor window laid out in this process at the real
// window's size (never mapped), so the clicks follow the layout rather than fixed numbers.
//
// The test moves the pointer and presses keys, so it runs its own server (Xvfb with openbox),
// started before its Qt application connects to $DISPLAY.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>
#include <QComboBox>

#include <filesystem>

#include "BriskletCapture/Editor/Bars/EditorSidebar.h"
#include "BriskletCapture/Editor/Bars/EditorToolbar.h"
#include "BriskletCapture/Editor/ImageEditorView.h"
#include "BriskletCapture/Widgets/StyledButtons.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/Imaging/BackdropGradients.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/TempDir.h"
#include "Support/X11RealEditor.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace capture;
namespace fs = std::filesystem;

namespace {

capture::test::ProcessX11Server privateServer("1280x800");

using test::chord;
using test::findWindow;
using Found = test::FoundWindow;

class X11EditorSidebar : public test::X11RealEditorTest {};

}  // namespace

TEST_F(X11EditorSidebar, AGradientChosenInThePanelFramesTheCopyThatControlSSaves) {
    const int width = 300, height = 200;
    ASSERT_NO_FATAL_FAILURE(openPicture(width, height));
    ::Display* d = user.display();

    // The same window here, laid out at the real one's size with the panel shown.
    app::ImageEditorView& local = *mirror;
    QApplication::processEvents();
    const QPoint backdropButton =
        local.toolbar()->backdropButton()->mapTo(&local, local.toolbar()->backdropButton()->rect().center());
    local.model().setShowSidebar(true);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    app::EditorSidebar* panel = nullptr;  // no meta-object of its own: found by its C++ type
    for (QWidget* child : local.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<app::EditorSidebar*>(child)) panel = found;
    ASSERT_NE(panel, nullptr);
    QComboBox* kind = panel->kindPicker();
    const QPoint kindPicker = kind->mapTo(&local, kind->rect().center());
    ASSERT_TRUE(kind->isVisibleTo(&local));

    user.moveTo(editor->x + backdropButton.x(), editor->y + backdropButton.y());
    user.button(true);
    user.button(false);
    test::settleEvents(600);
    user.moveTo(editor->x + kindPicker.x(), editor->y + kindPicker.y());
    user.button(true);
    user.button(false);
    test::settleEvents(500);
    user.press(XK_Down);  // "없음" → "그라디언트"
    user.press(XK_Return);
    test::settleEvents(400);
    chord(d, {XK_Control_L, XK_s});

    const fs::path edited = fs::path(dir.path()) / "shot 편집.png";
    ASSERT_TRUE(test::waitForEvents([&] { return fs::exists(edited) && fs::file_size(edited) > 0; }, 15000))
        << "nothing written beside the picture: " << log();
    const Image result = CaptureFiles::readImage(Url::fileURL(edited.string()));
    // A new document's backdrop: 48 points of margin, the first gradient, corner to corner.
    ASSERT_EQ(result.width(), width + 2 * 48);
    ASSERT_EQ(result.height(), height + 2 * 48);
    const BackdropGradient& first = backdropGradients[0];
    struct Corner {
        int x, y;
        RGBA expected;
    };
    for (const Corner& c : {Corner{1, 1, first.start}, Corner{result.width() - 2, result.height() - 2, first.end}}) {
        const PixelBGRA p = result.pixel(c.x, c.y);
        EXPECT_NEAR(p.r / 255.0, c.expected.r, 0.06) << c.x << "," << c.y;
        EXPECT_NEAR(p.g / 255.0, c.expected.g, 0.06) << c.x << "," << c.y;
        EXPECT_NEAR(p.b / 255.0, c.expected.b, 0.06) << c.x << "," << c.y;
    }
    const PixelBGRA middle = result.pixel(result.width() / 2, result.height() / 2);
    EXPECT_NEAR(middle.g, 128, 3) << "the picture itself in the middle";
}
