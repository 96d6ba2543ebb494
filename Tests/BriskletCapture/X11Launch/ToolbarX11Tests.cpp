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

// Before Xlib, whose macros clash with their names.
#include "BriskletCapture/Capture/QtSelectionToolbar.h"
#include "BriskletCapture/Capture/ScreenSelection.h"
#include "BriskletCapture/Capture/SelectionToolbarView.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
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

std::string netWmName(::Display* d, ::Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    std::string out;
    if (XGetWindowProperty(d, w, name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return out;
}

// The shown toolbar panel of the application, in root coordinates.
std::optional<QRect> toolbarPanel(::Display* d) {
    ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::optional<QRect> found;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        if (netWmName(d, children[i]) == capture::app::QtSelectionToolbar::kTitle)
            found = QRect(a.x, a.y, a.width, a.height);
    }
    if (children) XFree(children);
    return found;
}

// Where the bar the application shows has its buttons: the same view, laid out here with the
// same fonts and the buttons a fresh installation shows (no upload without a storage).
std::vector<QPoint> toolbarButtonCentres(QSize& size) {
    using namespace capture;
    const CapturePreferences defaults;
    app::SelectionToolbarView::Fields fields;
    for (const ToolbarButtonSetting& b : defaults.toolbarButtons)
        if (b.visible && b.action != ToolbarButtonSetting::Action::upload) fields.buttons.push_back(b);
    fields.ratio = defaults.lastRatio;
    fields.fixed = defaults.lastFixedSize;
    fields.customSizes = defaults.customSizes;
    fields.presets.assign(app::ScreenSelection::fixedSizePresets.begin(),
                          app::ScreenSelection::fixedSizePresets.end());
    app::SelectionToolbarView view(fields);
    view.resize(view.sizeHint().expandedTo(view.minimumSizeHint()));
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    view.layout()->activate();
    size = view.size();
    std::vector<QPoint> centres;
    for (QWidget* button : view.actionButtons()) centres.push_back(button->geometry().center());
    return centres;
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
    std::vector<fs::path> saved;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(home) / "Pictures"))
        if (entry.path().extension() == ".png") saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u) << "written into the export folder";
    expectPattern(QImage(QString::fromStdString(saved[0].string())));

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0);
    XSetWindowBackground(user.display(), DefaultRootWindow(user.display()), 0);
    XClearWindow(user.display(), DefaultRootWindow(user.display()));
    XSync(user.display(), False);
}
