// The image editor as a user reaches it in the real application on a private X server:
// Ctrl+Shift+7 and a drag open the editor on the captured region; R, a drag on the canvas and
// Ctrl+S write "<capture> 편집.png" beside the capture with the rectangle drawn in it, and the
// capture itself is left as it was.
//
// The test moves the pointer and presses keys, so it runs its own server (Xvfb with openbox),
// started before its Qt application connects to $DISPLAY.
#include <gtest/gtest.h>
// Qt first: Xlib's macros break its headers.
#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "CaptureCore/Capture/CaptureFiles.h"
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

constexpr unsigned long kDesk = 0x3c6e58;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using test::chord;
using test::findWindow;
using Found = test::FoundWindow;

class X11EditorWindow : public ::testing::Test {
protected:
    void SetUp() override { privateServer.server.publishBackground(kDesk); }

    std::string log() const { return h.log() + h.output(); }

    std::vector<fs::path> captures() {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(h.home, ec)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".png" && name.rfind("브리스클릿 캡처", 0) == 0) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // Ctrl+Shift+7 and a drag capture a region into the editor; R, a drag and Ctrl+S save a copy
    // with the rectangle beside the capture, which stays as it was.
    void captureDrawAndSave();

    test::AppHome h{R"({"app.onboardingDone":true})"};
    test::TempDir& dir = h.dir;
};

}  // namespace

TEST_F(X11EditorWindow, ControlShift7OpensTheRegionAndARectangleIsSavedAsAnEditedCopyBesideIt) {
    test::Process app({}, dir.path(),
                      h.env,
                      dir.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(test::waitForEvents([&] { return log().find("[app] hot keys registered: ") != std::string::npos; },
                                    20000))
        << log();
    ASSERT_NO_FATAL_FAILURE(captureDrawAndSave());
}

// The tray process does its editor's warm-up once it has been idle a moment; an editor opened
// after it (as the test above opens one before it) works the same.
TEST_F(X11EditorWindow, AfterTheIdleWarmUpTheEditorWorksAlike) {
    test::Process app({}, dir.path(), h.env, dir.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(test::waitForEvents([&] { return log().find("[app] editor warm-up done: ") != std::string::npos; },
                                    30000))
        << log();
    ASSERT_NO_FATAL_FAILURE(captureDrawAndSave());
}

void X11EditorWindow::captureDrawAndSave() {
    test::X11User user(40);
    ::Display* d = user.display();
    user.moveTo(20, 20);
    chord(d, {XK_Control_L, XK_Shift_L, XK_7});
    ASSERT_TRUE(test::waitForEvents([&] { return log().find("[app] command capture.editor") != std::string::npos; },
                                    5000))
        << log();
    test::settleEvents(600);  // the overlay is up and holds the pointer
    const int left = 100, top = 120, right = 500, bottom = 420;
    user.moveTo(left, top);
    user.button(true);
    user.moveTo(300, 270);
    user.moveTo(right, bottom);
    user.button(false);

    ASSERT_TRUE(test::waitForEvents([&] { return captures().size() == 1; }, 15000)) << log();
    const fs::path capture = captures()[0];
    const Image captured = CaptureFiles::readImage(Url::fileURL(capture.string()));
    EXPECT_EQ(captured.width(), right - left);
    EXPECT_EQ(captured.height(), bottom - top);
    const std::string originalBytes = readFile(capture);

    // The editor window, titled with the capture's file name.
    std::optional<Found> editor;
    ASSERT_TRUE(test::waitForEvents(
        [&] { return bool(editor = findWindow(d, DefaultRootWindow(d), capture.filename().string())); }, 15000))
        << "no editor window: " << log();
    test::settleEvents(800);
    editor = findWindow(d, DefaultRootWindow(d), capture.filename().string());
    ASSERT_TRUE(editor);

    // R, then a drag across the middle of the canvas, which shows the whole picture there.
    const int cx = editor->x + editor->width / 2, cy = editor->y + editor->height / 2;
    user.moveTo(cx, cy);
    user.press(XK_r);
    user.moveTo(cx - 90, cy - 60);
    user.button(true);
    user.moveTo(cx, cy);
    user.moveTo(cx + 90, cy + 60);
    user.button(false);
    test::settleEvents(300);
    chord(d, {XK_Control_L, XK_s});

    const fs::path edited = capture.parent_path() / (capture.stem().string() + " 편집.png");
    ASSERT_TRUE(test::waitForEvents([&] { return fs::exists(edited) && fs::file_size(edited) > 0; }, 15000))
        << "nothing written beside " << capture << ": " << log();
    EXPECT_EQ(readFile(capture), originalBytes) << "the capture itself is never written";

    const Image result = CaptureFiles::readImage(Url::fileURL(edited.string()));
    ASSERT_EQ(result.width(), captured.width());
    ASSERT_EQ(result.height(), captured.height());
    // Every pixel that changed lies on the outline of one rectangle, about the middle, 3 : 2
    // like the drag, with the picture unchanged inside and outside it.
    const PixelBGRA desk = captured.pixel(0, 0);
    int minX = result.width(), minY = result.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            if (!(result.pixel(x, y) == captured.pixel(x, y))) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "the saved copy shows no rectangle";
    const int w = maxX - minX + 1, h = maxY - minY + 1;
    EXPECT_NEAR(double(w) / h, 1.5, 0.15) << w << "x" << h;
    EXPECT_NEAR((minX + maxX) / 2.0, result.width() / 2.0, 20);
    // The bars above the canvas are taller than the one below: the canvas's middle, where the
    // drag was centred, lies a little below the window's.
    EXPECT_NEAR((minY + maxY) / 2.0, result.height() / 2.0, 45);
    EXPECT_EQ(result.pixel((minX + maxX) / 2, (minY + maxY) / 2), desk) << "an outline, not a filled box";
    const PixelBGRA edge = result.pixel(minX + 2, (minY + maxY) / 2);
    EXPECT_GT(int(edge.r), int(edge.g) + 80) << "the left edge is drawn in the rectangle's red";
    EXPECT_EQ(result.pixel(2, 2), desk);
    EXPECT_EQ(result.pixel(result.width() - 3, result.height() - 3), desk);
}

namespace {
using X11RealEditor = test::X11RealEditorTest;
}  // namespace

// A popup that opens during a drag takes the button's release: the rectangle ends where the
// pointer was when the menu came, later moves without the button leave it, and Ctrl+S saves it.
TEST_F(X11RealEditor, ARectangleWhoseReleaseAPopupTookIsKeptAsItWasThen) {
    const int width = 600, height = 400;
    ASSERT_NO_FATAL_FAILURE(openPicture(width, height));
    ::Display* d = user.display();
    const int cx = editor->x + editor->width / 2, cy = editor->y + editor->height / 2;
    user.moveTo(cx, cy);
    user.press(XK_r);
    // From the lower right up to the left, so the menu that opens at the canvas's middle lies
    // away from the pointer.
    user.moveTo(cx + 60, cy + 60);
    user.button(true);
    user.moveTo(cx, cy + 20);
    user.moveTo(cx - 60, cy - 20);
    user.press(XK_Menu);
    test::settleEvents(400);
    user.button(false);
    user.press(XK_Escape);
    test::settleEvents(300);
    for (int i = 1; i <= 4; ++i) user.moveTo(cx - 60 - 30 * i, cy - 20 - 25 * i);
    test::settleEvents(300);
    test::chord(d, {XK_Control_L, XK_s});

    const fs::path edited = fs::path(dir.path()) / "shot 편집.png";
    ASSERT_TRUE(test::waitForEvents([&] { return fs::exists(edited) && fs::file_size(edited) > 0; }, 15000))
        << "nothing written beside the picture: " << log();
    const Image result = CaptureFiles::readImage(Url::fileURL(edited.string()));
    ASSERT_EQ(result.width(), width);
    const PixelBGRA grey{128, 128, 128, 255};
    int minX = width, minY = height, maxX = -1, maxY = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!(result.pixel(x, y) == grey)) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "the saved copy shows no rectangle: " << log();
    const int w = maxX - minX + 1, h = maxY - minY + 1;
    EXPECT_NEAR(double(w) / h, 1.5, 0.15) << w << "x" << h << ": the drag up to the menu, not the moves after it";
}
