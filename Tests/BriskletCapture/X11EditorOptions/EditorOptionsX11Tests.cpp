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
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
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

namespace {

// Where the picture shows on screen: the bounds of its blue pixels, bright inside the crop and
// dimmed by half outside it; `brightOnly` keeps the crop's part.
struct Bounds {
    int left = -1, top = -1, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
};
Bounds blueOnScreen(::Display* d, const test::FoundWindow& w, bool brightOnly) {
    Bounds b;
    XImage* image = XGetImage(d, DefaultRootWindow(d), w.x, w.y, unsigned(w.width), unsigned(w.height), AllPlanes,
                              ZPixmap);
    if (!image) return b;
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), blue = int(p & 0xff);
            if (r > 40 || g > 40 || blue < (brightOnly ? 220 : 100)) continue;
            if (b.left < 0 || x < b.left) b.left = x;
            if (b.top < 0) b.top = y;
            b.right = std::max(b.right, x);
            b.bottom = y;
        }
    XDestroyImage(image);
    return b;
}

}  // namespace

// The crop tool as a user drags it: the picture stays put under the pointer while the button is
// held, even when the window is resized meanwhile; the release fits the view to the crop dragged
// beyond the picture; "원래대로" brings the whole picture back, fitted where it stood at first.
TEST_F(X11EditorOptions, ACropDragHoldsTheViewAndResettingTheCropReturnsToTheFittedPicture) {
    ImageBuffer buffer(400, 250);
    buffer.fill({255, 0, 0, 255});
    ASSERT_NO_FATAL_FAILURE(openPicture(Image(std::move(buffer))));
    ::Display* d = user.display();
    const test::FoundWindow window = *editor;

    app::ImageEditorView& local = *mirror;
    local.model().setTool(EditorTool::crop);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QAbstractButton* reset = nullptr;
    for (auto* b : local.findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("원래대로") && b->isVisibleTo(&local)) reset = b;
    ASSERT_NE(reset, nullptr) << "the crop options show no \"원래대로\"";
    const QPoint resetAt = reset->mapTo(&local, reset->rect().center());

    const int cx = window.x + window.width / 2, cy = window.y + window.height / 2;
    user.moveTo(cx, cy);
    user.press(XK_c);
    test::settleEvents(500);
    const Bounds fitted = blueOnScreen(d, window, true);
    ASSERT_GT(fitted.width(), 100) << "the picture is not on screen: " << log();
    const Bounds whole = blueOnScreen(d, window, false);

    user.button(true);
    for (int i = 1; i <= 4; ++i) user.moveTo(cx + 30 * i, cy + 15 * i);
    // The window grows under the held button, as a desktop's maximise would do it.
    XResizeWindow(d, window.window, unsigned(window.width + 200), unsigned(window.height + 120));
    XSync(d, False);
    test::settleEvents(500);
    // The desktop may move the window to keep it on screen: the picture is compared in the window.
    const auto grown = test::findWindow(d, DefaultRootWindow(d), "shot.png");
    ASSERT_TRUE(grown);
    ASSERT_GT(grown->width, window.width) << "the window did not grow";
    const Bounds held = blueOnScreen(d, *grown, false);
    // Within the crop's one-point border, which lay over the picture's edge before the move.
    EXPECT_NEAR(held.left, whole.left, 1) << "the picture moved under the held button";
    EXPECT_NEAR(held.top, whole.top, 1);
    EXPECT_NEAR(held.width(), whole.width(), 2) << "the zoom changed under the held button";
    user.moveTo(cx + 150, cy + 75);
    user.button(false);
    test::settleEvents(400);
    XResizeWindow(d, window.window, unsigned(window.width), unsigned(window.height));
    XSync(d, False);
    test::settleEvents(600);
    const auto restored = test::findWindow(d, DefaultRootWindow(d), "shot.png");
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->width, window.width);
    const Bounds dragged = blueOnScreen(d, *restored, false);
    EXPECT_LT(dragged.width(), whole.width()) << "the view was not fitted to the crop beyond the picture";

    user.moveTo(restored->x + resetAt.x(), restored->y + resetAt.y());
    user.button(true);
    user.button(false);
    test::settleEvents(500);
    const Bounds back = blueOnScreen(d, *restored, true);
    EXPECT_NEAR(back.left, fitted.left, 1);
    EXPECT_NEAR(back.top, fitted.top, 1);
    EXPECT_NEAR(back.width(), fitted.width(), 2) << "after \"원래대로\" the picture is not fitted as at first";
}
