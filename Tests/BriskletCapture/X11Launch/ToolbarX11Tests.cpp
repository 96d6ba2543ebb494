// The all-in-one toolbar through the real application on the X server the test script starts.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QMimeData>
#include <QWidget>

// Before Xlib, whose macros clash with their names.
#include "BriskletCapture/Capture/Selection/QtSelectionToolbar.h"
#include "BriskletCapture/Capture/Selection/ScreenSelection.h"
#include "BriskletCapture/Capture/Selection/SelectionToolbarView.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Editor/EditorPreferences.h"
#include "CaptureCore/Editor/Storage/EditorSidecars.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/SelectionToolbarProbe.h"
#include "Support/TempDir.h"
#include "Support/X11Keyboard.h"
#include "Support/X11User.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;
using capture::test::readAll;
using capture::test::toolbarButtonCentres;
using capture::test::toolbarPanel;

namespace {

// A colour for every pixel of the desktop, so a capture can be checked pixel by pixel.
uint32_t patternAt(int x, int y) {
    return uint32_t((x & 255) << 16 | (y & 255) << 8 | ((x * 7 + y * 13) & 255));
}

// Paints the root window with the pattern; true when the server took it.
bool paintRootPattern(::Display* d) {
    const int screen = DefaultScreen(d);
    const int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
    const ::Window root = RootWindow(d, screen);
    Pixmap pixmap = XCreatePixmap(d, root, unsigned(w), unsigned(h), unsigned(DefaultDepth(d, screen)));
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
                                 nullptr, unsigned(w), unsigned(h), 32, 0);
    if (!image) return false;
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(h)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) XPutPixel(image, x, y, patternAt(x, y));
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XFreeGC(d, gc);
    XDestroyImage(image);
    XSetWindowBackgroundPixmap(d, root, pixmap);
    XClearWindow(d, root);
    XFreePixmap(d, pixmap);
    XSync(d, False);
    return true;
}

// The pictures saved under the home's Pictures folder.
std::vector<fs::path> savedPictures(const std::string& home) {
    std::vector<fs::path> saved;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(home) / "Pictures"))
        if (entry.path().extension() == ".png") saved.push_back(entry.path());
    return saved;
}

// Once the toolbar shows, a click on its button at `index` (2 is the save); false when no bar came.
bool clickToolbarButton(capture::test::X11User& user, const std::vector<QPoint>& centres, size_t index) {
    std::optional<QRect> bar;
    if (!capture::test::waitForEvents([&] { return (bar = toolbarPanel(user.display())).has_value(); }, 5000))
        return false;
    const QPoint at = bar->topLeft() + centres[index];
    user.moveTo(at.x(), at.y());
    user.button(true);
    user.button(false);
    return true;
}

}  // namespace

TEST(X11Launch, TheAllInOneToolbarCopiesAndSavesTheDraggedRegionsExactPixels) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    capture::test::X11User user(40);
    ASSERT_NE(user.display(), nullptr);
    ASSERT_TRUE(paintRootPattern(user.display()));
    const capture::test::AppHome h;
    const std::string& home = h.home;
    auto log = [&] { return h.log(); };
    Process app({}, h.dir.path(), h.env, h.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[app] hot keys registered: ") >= 1; })) << log();

    QSize barSize;
    const std::vector<QPoint> centres = toolbarButtonCentres(barSize);
    ASSERT_GE(centres.size(), 3u);
    // Super+Alt+A (⌃⌥A), a drag from (100, 250) to (300, 400), left of the first-launch window,
    // then a click on one of the bar's
    // buttons: 0 is the screenshot, 1 the copy, 2 the save.
    auto selectAndClick = [&](size_t button, int round) {
        other.press({XK_Super_L, XK_Alt_L}, XK_a);
        ASSERT_TRUE(eventually([&] {
            return occurrences(log(), "[app] command capture.toolbar") == size_t(round);
        })) << log();
        capture::test::settleEvents(400);
        user.moveTo(100, 250);
        user.button(true);
        user.moveTo(200, 320);
        user.moveTo(300, 400);
        user.button(false);
        std::optional<QRect> bar;
        ASSERT_TRUE(capture::test::waitForEvents(
            [&] { return (bar = toolbarPanel(user.display())).has_value(); }, 5000))
            << "the toolbar panel is shown";
        ASSERT_EQ(bar->size(), barSize) << "the bar is laid out as here";
        EXPECT_GT(bar->top(), 400) << "placed below the selection";
        const QPoint at = bar->topLeft() + centres[button];
        ASSERT_TRUE(bar->contains(at)) << at.x() << "," << at.y();
        user.moveTo(at.x(), at.y());
        user.button(true);
        user.button(false);
    };
    auto expectPattern = [](const QImage& image) {
        ASSERT_EQ(image.size(), QSize(200, 150));
        int wrong = 0;
        std::string first;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != patternAt(100 + x, 250 + y) && !wrong++)
                    first = std::to_string(x) + "," + std::to_string(y) + ": " +
                            std::to_string(image.pixel(x, y) & 0xFFFFFF) + " for " +
                            std::to_string(patternAt(100 + x, 250 + y));
        EXPECT_EQ(wrong, 0) << "every pixel is the screen's own; first wrong at " << first;
    };

    selectAndClick(1, 1);
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[notice] 복사했어요") == 1; })) << log();
    QImage copied;
    ASSERT_TRUE(capture::test::waitForEvents(
        [&] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            if (data && data->hasFormat("image/png")) copied.loadFromData(data->data("image/png"), "PNG");
            return !copied.isNull();
        },
        5000))
        << "the clipboard holds the capture";
    expectPattern(copied);
    EXPECT_EQ(occurrences(log(), "[capture] saved "), 0u) << "a copy is no published capture";

    selectAndClick(2, 2);
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[notice] 저장했어요") == 1; })) << log();
    const std::vector<fs::path> saved = savedPictures(home);
    ASSERT_EQ(saved.size(), 1u) << "written into the export folder";
    expectPattern(QImage(QString::fromStdString(saved[0].string())));

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0);
    XSetWindowBackground(user.display(), DefaultRootWindow(user.display()), 0);
    XClearWindow(user.display(), DefaultRootWindow(user.display()));
    XSync(user.display(), False);
}

TEST(X11Launch, ANewToolbarCaptureTakesTheDefaultPresetAndStaysEditable) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    capture::test::X11User user(40);
    ASSERT_NE(user.display(), nullptr);
    ASSERT_TRUE(paintRootPattern(user.display()));
    const capture::test::AppHome h;
    const std::string& home = h.home;
    {
        // The user chose a solid backdrop of 30 points as the preset for new captures.
        capture::UserDefaults defaults(home + "/config/Brisklet Capture/defaults.json");
        capture::EditorPreferences prefs;
        capture::CanvasPreset preset;
        preset.name = "흰 여백";
        preset.backdrop.kind = capture::BackdropKind::solid;
        preset.backdrop.color = capture::RGBA::white;
        preset.backdrop.padding = 30;
        preset.backdrop.shadow = 0;
        preset.backdrop.cornerRadius = 0;
        preset.backdrop.borderOpacity = 0;  // no hairline around the capture
        prefs.presets = {preset};
        prefs.defaultPresetID = preset.id;
        prefs.applyDefaultPresetToNewCaptures = true;
        capture::EditorPreferences::box(defaults).save(prefs);
    }
    auto log = [&] { return h.log(); };
    Process app({}, h.dir.path(), h.env, h.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[app] hot keys registered: ") >= 1; })) << log();

    QSize barSize;
    const std::vector<QPoint> centres = toolbarButtonCentres(barSize);
    ASSERT_GE(centres.size(), 3u);
    other.press({XK_Super_L, XK_Alt_L}, XK_a);
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[app] command capture.toolbar") == 1; })) << log();
    capture::test::settleEvents(400);
    user.moveTo(100, 250);
    user.button(true);
    user.moveTo(200, 320);
    user.moveTo(300, 400);
    user.button(false);
    ASSERT_TRUE(clickToolbarButton(user, centres, 2)) << log();
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[notice] 저장했어요") == 1; })) << log();

    const std::vector<fs::path> saved = savedPictures(home);
    ASSERT_EQ(saved.size(), 1u);
    const QImage image(QString::fromStdString(saved[0].string()));
    ASSERT_EQ(image.size(), QSize(260, 210)) << "the capture with 30 points of backdrop on every side";
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu) << "the backdrop";
    int wrong = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            if ((image.pixel(30 + x, 30 + y) & 0xFFFFFF) != patternAt(100 + x, 250 + y)) ++wrong;
    EXPECT_EQ(wrong, 0) << "the capture itself in the middle";
    for (const auto& entry : fs::directory_iterator(saved[0].parent_path()))
        EXPECT_NE(entry.path().filename().string().rfind(".preset-", 0), 0u) << "no temporary left";

    // Its sidecar holds the capture itself under the backdrop, so the editor opens it editable.
    capture::EditorSidecars sidecars(capture::EditorSidecars::Options{
        home + "/data/Brisklet Capture/Sidecars", std::make_shared<capture::ManualExecutor>(), nullptr, nullptr, {}});
    auto restored = sidecars.read(capture::Url::fileURL(saved[0].string()), capture::Size{260, 210});
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->doc.backdrop.kind, capture::BackdropKind::solid);
    EXPECT_EQ(restored->base.pixelSize(), (capture::Size{200, 150}));

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0);
    XSetWindowBackground(user.display(), DefaultRootWindow(user.display()), 0);
    XClearWindow(user.display(), DefaultRootWindow(user.display()));
    XSync(user.display(), False);
}

TEST(X11Launch, AWindowChosenOnTheToolbarIsSavedOnTheDesktopPicture) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    capture::test::X11User user(40);
    ASSERT_NE(user.display(), nullptr);
    const capture::test::AppHome h(R"({"app.onboardingDone":true})");
    const std::string& home = h.home;
    {
        // Windows laid on the desktop picture, every other setting as a fresh installation has it.
        capture::UserDefaults defaults(home + "/config/Brisklet Capture/defaults.json");
        const std::string stored = R"({"windowBackdrop":{"style":"wallpaper","padding":24}})";
        defaults.setData("settings.capture", std::vector<uint8_t>(stored.begin(), stored.end()));
    }
    // The desktop's picture, one green no gradient has, named where the desktop's settings keep it.
    const std::string picture = h.file("wallpaper.png");
    {
        QImage green(64, 64, QImage::Format_RGB32);
        green.fill(QColor(30, 190, 60));
        ASSERT_TRUE(green.save(QString::fromStdString(picture), "PNG"));
    }
    const std::string settings = h.file("desktop-config");
    fs::create_directories(settings + "/glib-2.0/settings");
    std::ofstream(settings + "/glib-2.0/settings/keyfile")
        << "[org/gnome/desktop/background]\npicture-uri='file://" << picture << "'\n";
    auto env = h.env;
    env.push_back({"GSETTINGS_BACKEND", "keyfile"});
    env.push_back({"XDG_CONFIG_HOME", settings});
    env.push_back({"XDG_CURRENT_DESKTOP", "GNOME"});
    // Another program's window, away from the first-launch window.
    QWidget window;
    window.setWindowTitle(QStringLiteral("다른 창"));
    window.setGeometry(120, 260, 300, 200);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(200, 40, 40));
    window.setPalette(palette);
    ASSERT_TRUE(capture::test::showUntilExposed(window));
    capture::test::settleEvents(300);

    auto log = [&] { return h.log(); };
    Process app({}, h.dir.path(), env, h.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[app] hot keys registered: ") >= 1; })) << log();

    QSize barSize;
    const std::vector<QPoint> centres = toolbarButtonCentres(barSize);
    ASSERT_GE(centres.size(), 3u);
    other.press({XK_Super_L, XK_Alt_L}, XK_a);
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[app] command capture.toolbar") == 1; })) << log();
    capture::test::settleEvents(400);
    // Tab turns the selection to windows; a click chooses the window under the pointer.
    const QPoint inside = window.frameGeometry().center();
    user.moveTo(inside.x(), inside.y());
    user.press(XK_Tab);
    user.moveTo(inside.x() + 5, inside.y() + 5);
    user.button(true);
    user.button(false);
    ASSERT_TRUE(clickToolbarButton(user, centres, 2)) << log();
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[notice] 저장했어요") == 1; })) << log();

    const std::vector<fs::path> saved = savedPictures(home);
    ASSERT_EQ(saved.size(), 1u);
    const QImage image(QString::fromStdString(saved[0].string()));
    ASSERT_GE(image.width(), 300 + 48) << "the window with its backdrop around it";
    EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, 0x1EBE3Cu) << "the desktop picture, not the first gradient";
    EXPECT_EQ(image.pixel(image.width() - 4, 3) & 0xFFFFFF, 0x1EBE3Cu);
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF, 0xC82828u) << "the window itself";

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0);
}
