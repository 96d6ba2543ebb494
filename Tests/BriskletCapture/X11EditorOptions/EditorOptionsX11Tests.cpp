// The tool option bar as a user reaches it in the real application on a private X server: a
// picture handed to `brisklet-capture` opens in the editor; R picks the rectangle, a click on one
// of the bar's colour swatches recolours the tool, and the rectangle then drawn is saved by
// Ctrl+S in that colour; the tool keeps the colour in the editor settings for the next window.
//
// Where the swatches are is read from the same editor window laid out in this process at the real
// window's size (never mapped), so the clicks follow the layout rather than fixed numbers.
//
// The test moves the pointer and presses keys, so it runs its own server (Xvfb with openbox),
// started before its Qt application connects to $DISPLAY.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QAbstractButton>
#include <QApplication>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "BriskletCapture/Editor/EditorPanels/ColorControl.h"
#include "BriskletCapture/Editor/ImageEditorView.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/EditorPreferences.h"
#include "CaptureCore/Files/PngCodec.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/UserDefaults.h"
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

struct PrivateServer {
    test::X11TestServer server{"1280x800"};
    PrivateServer() { setenv("DISPLAY", server.name().c_str(), 1); }
};
PrivateServer privateServer;

class X11EditorOptions : public test::X11RealEditorTest {
protected:
    const std::string config = h.home + "/config/Brisklet Capture";
};

}  // namespace

TEST_F(X11EditorOptions, ASwatchOfTheOptionBarColoursTheRectangleThatControlSSaves) {
    const int width = 300, height = 200;
    ASSERT_NO_FATAL_FAILURE(openPicture(width, height));
    ::Display* d = user.display();

    // The same window here, at the real one's size, with the rectangle tool chosen: the bar's
    // first colour control with swatches, and its swatch farthest from the tool's own red.
    app::ImageEditorView& local = *mirror;
    local.model().setTool(EditorTool::rectangle);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    app::ColorControl* control = nullptr;
    for (auto* c : local.findChildren<app::ColorControl*>())
        if (!control && c->isVisibleTo(&local) && !c->swatchButtons().empty()) control = c;
    ASSERT_NE(control, nullptr) << "the rectangle's options show no colour swatches";
    const auto buttons = control->swatchButtons();
    const auto colours = control->swatches();
    ASSERT_EQ(buttons.size(), colours.size());
    size_t pick = 0;
    auto distanceFromRed = [](const RGBA& c) { return std::abs(c.r - 1) + c.g + c.b; };
    for (size_t i = 0; i < colours.size(); ++i)
        if (buttons[i]->isVisibleTo(&local) && distanceFromRed(colours[i]) > distanceFromRed(colours[pick])) pick = i;
    const RGBA chosen = colours[pick];
    ASSERT_GT(distanceFromRed(chosen), 0.8) << "no swatch far enough from red to tell apart";
    const QPoint swatch = buttons[pick]->mapTo(&local, buttons[pick]->rect().center());

    const int cx = editor->x + editor->width / 2, cy = editor->y + editor->height / 2;
    user.moveTo(cx, cy);
    user.press(XK_r);
    test::settleEvents(300);
    user.moveTo(editor->x + swatch.x(), editor->y + swatch.y());
    user.button(true);
    user.button(false);
    test::settleEvents(400);
    user.moveTo(cx - 60, cy - 40);
    user.button(true);
    user.moveTo(cx, cy);
    user.moveTo(cx + 60, cy + 40);
    user.button(false);
    test::settleEvents(300);
    test::chord(d, {XK_Control_L, XK_s});

    const fs::path edited = fs::path(dir.path()) / "shot 편집.png";
    ASSERT_TRUE(test::waitForEvents([&] { return fs::exists(edited) && fs::file_size(edited) > 0; }, 15000))
        << "nothing written beside the picture: " << log();
    const Image result = CaptureFiles::readImage(Url::fileURL(edited.string()));
    ASSERT_EQ(result.width(), width);
    ASSERT_EQ(result.height(), height);
    // The outline's left edge, found on the middle row, is in the chosen colour.
    const int row = height / 2;
    int left = -1;
    for (int x = 0; x < width && left < 0; ++x)
        if (!(result.pixel(x, row) == PixelBGRA{128, 128, 128, 255})) left = x;
    ASSERT_GE(left, 0) << "the saved copy shows no rectangle on its middle row";
    const PixelBGRA edge = result.pixel(std::min(left + 1, width - 1), row);
    EXPECT_NEAR(edge.r / 255.0, chosen.r, 0.12);
    EXPECT_NEAR(edge.g / 255.0, chosen.g, 0.12);
    EXPECT_NEAR(edge.b / 255.0, chosen.b, 0.12);

    // The tool keeps the colour for the next editor: stored under its kind in the settings.
    ASSERT_TRUE(test::waitForEvents(
        [&] {
            UserDefaults stored(config + "/defaults.json");
            const auto prefs = EditorPreferences::box(stored).load();
            auto it = prefs.toolStyles.find("rectangle");
            return it != prefs.toolStyles.end() && std::abs(it->second.color.b - chosen.b) < 0.02 &&
                   std::abs(it->second.color.r - chosen.r) < 0.02;
        },
        5000))
        << "the rectangle's colour is not kept in the editor settings";
}
