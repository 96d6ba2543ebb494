// The X11 screen service against private Xvfb servers: RandR monitors, the managed window list,
// and grabs that leave windows out through either path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <string>

#include "CaptureCore/Files/CaptureFileError.h"
#include "Platform/X11/X11Display.h"
#include "Platform/X11/X11ScreenService.h"
#include "Platform/X11/X11WindowFollower.h"
#include "Platform/X11/X11Windows.h"
#include "Support/X11TestServer.h"

#include <X11/extensions/Xcomposite.h>

using namespace capture;
using namespace capture::platform;
using capture::test::X11TestServer;

namespace {

using capture::test::opaquePixel;

constexpr unsigned long kRed = 0xd02020, kGreen = 0x20b040, kBlue = 0x2040e0, kDesk = 0x505868;

bool sameImage(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), size_t(a.width()) * 4) != 0) return false;
    return true;
}

}  // namespace

TEST(X11Monitors, PrimaryComesFirstWhateverTheServerOrder) {
    struct Case {
        const char* left;
        const char* right;
        std::vector<std::string> order;
    } cases[] = {
        {"*LEFT", "RIGHT", {"LEFT", "RIGHT"}},
        {"LEFT", "*RIGHT", {"RIGHT", "LEFT"}},
    };
    for (const Case& k : cases) {
        X11TestServer server("4800x1800", false);
        ASSERT_EQ(server.run({"xrandr", "--setmonitor", k.left, "2880/600x1800/380+0+0", "screen"}), 0);
        ASSERT_EQ(server.run({"xrandr", "--setmonitor", k.right, "1920/500x1080/300+2880+0", "none"}), 0);
        X11Display display(server.name());
        auto monitors = display.monitors();
        ASSERT_EQ(monitors.size(), 2u);
        EXPECT_EQ(monitors[0].name, k.order[0]);
        EXPECT_EQ(monitors[1].name, k.order[1]);
        EXPECT_TRUE(monitors[0].primary);
        EXPECT_FALSE(monitors[1].primary);
        auto left = std::find_if(monitors.begin(), monitors.end(), [](auto& m) { return m.name == "LEFT"; });
        auto right = std::find_if(monitors.begin(), monitors.end(), [](auto& m) { return m.name == "RIGHT"; });
        EXPECT_EQ(left->pixels, Rect(0, 0, 2880, 1800));
        EXPECT_EQ(right->pixels, Rect(2880, 0, 1920, 1080));
        EXPECT_NE(left->id, right->id);
    }
}

TEST(X11Windows, ManagedWindowsFrontToBackWithTheirNamesOwnersAndKinds) {
    X11TestServer server("1280x800");
    X11ScreenService service(server.name());
    Window a = server.makeWindow(X11TestServer::window(10, 20, 200, 150, kRed).title("알파 편집기").legacyTitle("alpha").app("Alpha").owner(4242));
    Window b = server.makeWindow(X11TestServer::window(300, 40, 220, 120, kGreen).legacyTitle("Beta legacy").app("Beta"));
    Window c = server.makeWindow(X11TestServer::window(600, 300, 90, 90, kBlue));
    Window popup = server.makeWindow(X11TestServer::window(5, 5, 40, 40, kBlue).owner(long(getpid())).unmanaged());

    ScreenContent content = service.content();
    std::vector<WindowInfo> managed;
    for (const WindowInfo& w : content.windows)
        if (w.managed) managed.push_back(w);
    ASSERT_EQ(managed.size(), 3u);
    EXPECT_EQ(managed[0].id, c);
    EXPECT_EQ(managed[1].id, b);
    EXPECT_EQ(managed[2].id, a);

    EXPECT_EQ(managed[2].title, "알파 편집기");
    EXPECT_EQ(managed[2].appName, "Alpha");
    EXPECT_EQ(managed[2].pid, 4242);
    EXPECT_EQ(managed[2].pixels, Rect(10, 20, 200, 150));
    EXPECT_NE(managed[2].topLevel, 0u);
    EXPECT_EQ(managed[1].title, "Beta legacy");
    EXPECT_EQ(managed[1].appName, "Beta");
    EXPECT_EQ(managed[1].pid, std::nullopt);
    EXPECT_EQ(managed[0].title, "");
    EXPECT_EQ(managed[0].appName, "");
    for (const WindowInfo& w : managed) {
        EXPECT_EQ(w.kind, WindowKind::normal);
        EXPECT_TRUE(w.onScreen);
    }

    auto unmanaged = std::find_if(content.windows.begin(), content.windows.end(),
                                  [&](const WindowInfo& w) { return w.id == popup; });
    ASSERT_NE(unmanaged, content.windows.end());
    EXPECT_FALSE(unmanaged->managed);
    EXPECT_EQ(unmanaged->pid, int64_t(getpid()));

    // A minimised window stays listed but is no longer on screen.
    XIconifyWindow(server.display(), b, DefaultScreen(server.display()));
    XSync(server.display(), False);
    X11TestServer::waitFor([&] { return !server.viewable(b); }, "iconify");
    content = service.content();
    auto beta = std::find_if(content.windows.begin(), content.windows.end(), [&](auto& w) { return w.id == b; });
    ASSERT_NE(beta, content.windows.end());
    EXPECT_FALSE(beta->onScreen);
}

TEST(X11Grabs, PlainGrabReadsTheScreenAsItIs) {
    X11TestServer server("800x600");
    X11ScreenService service(server.name());
    server.setRootColor(kDesk);
    server.makeWindow(X11TestServer::window(100, 50, 200, 100, kRed));
    Image image = service.grab({Rect(90, 40, 300, 200), {}, false});
    ASSERT_EQ(image.width(), 300);
    ASSERT_EQ(image.height(), 200);
    EXPECT_EQ(image.pixel(9, 9), opaquePixel(kDesk));
    EXPECT_EQ(image.pixel(10, 10), opaquePixel(kRed));
    EXPECT_EQ(image.pixel(209, 109), opaquePixel(kRed));
    EXPECT_EQ(image.pixel(210, 110), opaquePixel(kDesk));
    EXPECT_EQ(service.lastPath(), X11Grabber::Path::plain);

    // The pointer is drawn only when asked for.
    XWarpPointer(server.display(), 0, server.root(), 0, 0, 0, 0, 115, 65);  // inside the counted square
    XSync(server.display(), False);
    auto redPixels = [](const Image& image) {
        int n = 0;
        for (int y = 40; y < 80; ++y)
            for (int x = 90; x < 130; ++x) n += image.pixel(x, y) == opaquePixel(kRed);
        return n;
    };
    EXPECT_EQ(redPixels(service.grab({Rect(10, 10, 300, 200), {}, false})), 1600);
    EXPECT_LT(redPixels(service.grab({Rect(10, 10, 300, 200), {}, true})), 1600);

    // An area reaching past the root is clipped to it; one wholly outside is refused.
    EXPECT_EQ(service.grab({Rect(700, 500, 300, 300), {}, false}).width(), 100);
    EXPECT_THROW(service.grab({Rect(900, 0, 10, 10), {}, false}), CaptureFileError);
}

namespace {
// Resident kilobytes of this process's System V shared memory mappings (the grab segments).
long sharedSegmentResidentKB() {
    std::ifstream maps("/proc/self/smaps");
    long kb = 0;
    bool segment = false;
    for (std::string line; std::getline(maps, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos)
            segment = line.find("/SYSV") != std::string::npos;
        else if (segment && line.rfind("Rss:", 0) == 0)
            kb += std::stol(line.substr(4));
    }
    return kb;
}
}  // namespace

// A large grab leaves none of its shared segment resident: captures come minutes apart, and at 4K
// the segment is 32 MB. The next grab still reads the screen through it.
TEST(X11Grabs, ALargeGrabKeepsNoSharedPagesResidentAfterwards) {
    X11TestServer server("2560x1440");
    X11ScreenService service(server.name());
    server.setRootColor(kDesk);
    server.makeWindow(X11TestServer::window(100, 50, 200, 100, kRed));
    for (int round = 0; round < 2; ++round) {
        Image image = service.grab({Rect(0, 0, 2560, 1440), {}, false});
        ASSERT_EQ(image.width(), 2560);
        EXPECT_EQ(image.pixel(150, 100), opaquePixel(kRed));
        EXPECT_EQ(image.pixel(5, 5), opaquePixel(kDesk));
        EXPECT_LT(sharedSegmentResidentKB(), 1024) << "round " << round << ": a 14 MB segment stayed resident";
    }
}

TEST(X11Grabs, LeftOutWindowsShowWhatLiesBeneathOnEitherPath) {
    struct Case {
        const char* name;
        bool publishedBackground;  // without one the composition cannot paint uncovered desktop
        X11Grabber::Path expected;
    } cases[] = {
        {"composed from window pixmaps", true, X11Grabber::Path::composed},
        {"hidden for the grab", false, X11Grabber::Path::hidden},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        X11TestServer server("1024x768");
        X11ScreenService service(server.name());
        if (k.publishedBackground)
            server.publishBackground(kDesk);
        else
            server.setRootColor(kDesk);
        server.makeWindow(X11TestServer::window(100, 100, 400, 300, kRed));
        server.makeWindow(X11TestServer::window(300, 200, 400, 300, kGreen));
        const Rect area(0, 0, 1024, 768);
        Image reference = service.grab({area, {}, false});

        // Our panel over both windows and over bare desktop, plus a second one elsewhere.
        Window panel = server.makeWindow(X11TestServer::window(200, 150, 600, 450, kBlue));
        Window overlay = server.makeWindow(X11TestServer::window(850, 20, 100, 100, kBlue).unmanaged());
        ASSERT_EQ(capture::test::rootPixel(server.display(), 250, 180), kBlue);

        Image grabbed = service.grab({area, {uint32_t(panel), uint32_t(overlay)}, false});
        EXPECT_EQ(service.lastPath(), k.expected);
        EXPECT_EQ(grabbed.pixel(250, 180), opaquePixel(kRed));    // under the panel: the red window
        EXPECT_EQ(grabbed.pixel(650, 450), opaquePixel(kGreen));  // the green one above it
        EXPECT_EQ(grabbed.pixel(750, 550), opaquePixel(kDesk));   // the desktop
        EXPECT_EQ(grabbed.pixel(900, 70), opaquePixel(kDesk));    // under the override-redirect overlay
        EXPECT_TRUE(sameImage(grabbed, reference));

        // The panels are back as they were.
        EXPECT_EQ(capture::test::rootPixel(server.display(), 250, 180), kBlue);
        EXPECT_EQ(capture::test::rootPixel(server.display(), 900, 70), kBlue);
    }
}

TEST(X11Grabs, WindowGrabShowsItsOwnContentUnderOtherWindows) {
    X11TestServer server("800x600");
    X11ScreenService service(server.name());
    Window below = server.makeWindow(X11TestServer::window(50, 50, 300, 200, kRed));
    server.makeWindow(X11TestServer::window(150, 100, 300, 200, kGreen));
    ASSERT_EQ(capture::test::rootPixel(server.display(), 200, 150), kGreen);

    Image image = service.grabWindow(uint32_t(below), false);
    ASSERT_EQ(image.width(), 300);
    ASSERT_EQ(image.height(), 200);
    for (auto [x, y] : {std::pair{0, 0}, {150, 100}, {299, 199}, {120, 60}}) EXPECT_EQ(image.pixel(x, y), opaquePixel(kRed));

    XDestroyWindow(server.display(), below);
    XSync(server.display(), False);
    EXPECT_THROW(service.grabWindow(uint32_t(below), false), CaptureFileError);
}

TEST(X11WindowFollower, FollowsTheFrameTheManagerMovesAndAnswersNothingOnceItIsGone) {
    X11TestServer server("1280x800");
    Window w = server.makeWindow(X11TestServer::window(100, 80, 300, 200, kRed).title("따라갈 창"));
    X11Display display(server.name());
    const uint32_t frame = X11Windows::topLevelOf(display, uint32_t(w));
    ASSERT_NE(frame, 0u);
    ASSERT_NE(frame, uint32_t(w)) << "openbox reparents the window into its frame";
    X11WindowFollower follower(frame, server.name());
    X11ScreenService service(server.name());
    auto listed = [&] {
        for (const WindowInfo& info : service.content().windows)
            if (info.id == uint32_t(w)) return info.pixels;
        return Rect();
    };
    auto first = follower.currentPixels();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, listed()) << "the same outer rectangle the window list gives";

    // A move and a resize through the manager, as a user dragging the window would cause.
    XMoveResizeWindow(server.display(), w, 400, 300, 250, 150);
    XSync(server.display(), False);
    X11TestServer::waitFor([&] { auto r = follower.currentPixels(); return r && *r != *first && r->size.width != first->size.width; }, "move");
    auto moved = follower.currentPixels();
    ASSERT_TRUE(moved);
    X11TestServer::waitFor([&] { return listed() == *follower.currentPixels(); }, "list agrees");
    EXPECT_NE(moved->origin, first->origin);

    // A client window inside the frame is placed by the frame's offset, not its own parent-relative x/y.
    X11WindowFollower inner(uint32_t(w), server.name());
    auto client = inner.currentPixels();
    ASSERT_TRUE(client);
    EXPECT_GE(client->origin.x, follower.currentPixels()->origin.x);
    EXPECT_GE(client->origin.y, follower.currentPixels()->origin.y);
    EXPECT_GE(client->origin.y, 300) << "root coordinates, not the frame-relative place XGetGeometry gives";

    XDestroyWindow(server.display(), w);
    XSync(server.display(), False);
    X11TestServer::waitFor([&] { return !inner.currentPixels(); }, "destroyed");
    EXPECT_FALSE(X11WindowFollower(0x7fffff, server.name()).currentPixels()) << "no such window";
}

namespace {
// One pixel of the root drawn in a colour of its own.
void dot(::Display* d, int x, int y, unsigned long rgb) {
    GC gc = XCreateGC(d, DefaultRootWindow(d), 0, nullptr);
    XSetForeground(d, gc, rgb);
    XFillRectangle(d, DefaultRootWindow(d), gc, x, y, 1, 1);
    XFreeGC(d, gc);
    XSync(d, False);
}
}  // namespace

// The screen frozen on the server is what a grab showed at that moment, to the pixel and up to its
// edges, however the screen changes afterwards; a frozen area away from the root's origin (a
// second monitor) starts at its own top-left.
TEST(X11Frozen, TheServersCopyReadsBackWhatTheScreenShowedToThePixel) {
    X11TestServer server("800x600");
    X11ScreenService service(server.name());
    server.setRootColor(kDesk);
    Window red = server.makeWindow(X11TestServer::window(100, 50, 200, 100, kRed));
    dot(server.display(), 0, 0, 0x010203);
    dot(server.display(), 799, 599, 0xfefdfc);
    dot(server.display(), 400, 0, 0x0a0b0c);
    const Image before = service.grab({Rect(0, 0, 800, 600), {}, false});
    auto whole = service.freeze({Rect(0, 0, 800, 600), {}, false});
    auto right = service.freeze({Rect(400, 0, 400, 600), {}, false});
    ASSERT_TRUE(whole && right);

    // The window manager moves the frame when it gets to the request, so wait until the screen
    // really shows the change before reading the copies made before it.
    XMoveWindow(server.display(), red, 500, 300);
    server.setRootColor(kGreen);
    X11TestServer::waitFor([&] { return capture::test::rootPixel(server.display(), 150, 80) == kGreen; },
                           "the window moved away");

    EXPECT_EQ(whole->size(), (Size{800, 600}));
    EXPECT_TRUE(sameImage(whole->read(Rect(0, 0, 800, 600)), before));
    EXPECT_EQ(right->size(), (Size{400, 600}));
    EXPECT_TRUE(sameImage(right->read(Rect(0, 0, 400, 600)), before.cropped(Rect(400, 0, 400, 600))));
    struct Case {
        FrozenScreen* screen;
        Rect area;
        int x, y;  // one pixel of the area, in it
        unsigned long rgb;
        int width, height;  // the area as read: clipped to the copy
    } cases[] = {
        {whole.get(), Rect(0, 0, 1, 1), 0, 0, 0x010203, 1, 1},
        {whole.get(), Rect(790, 590, 20, 20), 9, 9, 0xfefdfc, 10, 10},
        {whole.get(), Rect(150, 80, 3, 3), 1, 1, kRed, 3, 3},
        {right.get(), Rect(-5, -5, 10, 10), 0, 0, 0x0a0b0c, 5, 5},
        {right.get(), Rect(399, 599, 4, 4), 0, 0, 0xfefdfc, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.minX() << "," << c.area.minY());
        const Image image = c.screen->read(c.area);
        ASSERT_EQ(image.width(), c.width);
        ASSERT_EQ(image.height(), c.height);
        EXPECT_EQ(image.pixel(c.x, c.y), opaquePixel(c.rgb));
    }
    EXPECT_THROW(whole->read(Rect(800, 0, 10, 10)), CaptureFileError);
}

// Shown in a window, the copy covers it from its top-left corner, takes what is drawn over it, and
// goes with the object, leaving the window as it was.
TEST(X11Frozen, TheCopyShowsInAWindowTakesDrawingAndGoesWithItsObject) {
    X11TestServer server("800x600");
    X11ScreenService service(server.name());
    server.setRootColor(kDesk);
    server.makeWindow(X11TestServer::window(100, 50, 200, 100, kRed));
    auto frozen = service.freeze({Rect(100, 50, 300, 200), {}, false});
    ASSERT_TRUE(frozen);
    Window panel = server.makeWindow(X11TestServer::window(400, 300, 300, 200, kBlue).unmanaged());
    ::Display* d = server.display();
    // The service had every top-level keep a pixmap of its own; the panel no longer does.
    auto hasOwnPixmap = [&] {
        static int failures;
        failures = 0;
        XSync(d, False);
        auto previous = XSetErrorHandler([](::Display*, XErrorEvent*) {
            ++failures;
            return 0;
        });
        const Pixmap p = XCompositeNameWindowPixmap(d, panel);
        XSync(d, False);
        XSetErrorHandler(previous);
        if (!failures) XFreePixmap(d, p);
        XSync(d, False);
        return failures == 0;
    };
    EXPECT_TRUE(hasOwnPixmap());
    frozen->prepare(uint64_t(panel));
    EXPECT_FALSE(hasOwnPixmap());
    ASSERT_TRUE(frozen->show(uint64_t(panel)));
    X11TestServer::waitFor([&] { return capture::test::rootPixel(d, 405, 305) == kRed; }, "frozen shown");
    EXPECT_EQ(capture::test::rootPixel(d, 699, 399), kDesk);  // (299, 99) of the copy: below the red window

    ImageBuffer yellow(2, 3);
    yellow.fill(opaquePixel(0xe0e020));
    frozen->draw(Image(std::move(yellow)), 10, 20);
    X11TestServer::waitFor([&] { return capture::test::rootPixel(d, 411, 322) == 0xe0e020; }, "drawn");
    EXPECT_EQ(capture::test::rootPixel(d, 412, 322), kRed);
    EXPECT_EQ(capture::test::rootPixel(d, 411, 323), kRed);

    frozen.reset();
    X11TestServer::waitFor([&] { return capture::test::rootPixel(d, 405, 305) == kBlue; }, "window gone");
}

// The server's copy holds whatever shows: refused while a window to leave out shows in the area
// (the grab composes those away), and when the pointer is asked for.
TEST(X11Frozen, NoCopyWhileAWindowToLeaveOutShowsInTheArea) {
    X11TestServer server("800x600");
    X11ScreenService service(server.name());
    server.setRootColor(kDesk);
    Window ours = server.makeWindow(X11TestServer::window(100, 50, 200, 100, kBlue).unmanaged());
    EXPECT_FALSE(service.freeze({Rect(0, 0, 800, 600), {uint32_t(ours)}, false}));
    EXPECT_TRUE(service.freeze({Rect(400, 300, 400, 300), {uint32_t(ours)}, false}));
    EXPECT_FALSE(service.freeze({Rect(400, 300, 400, 300), {}, true}));
    XUnmapWindow(server.display(), ours);
    XSync(server.display(), False);
    X11TestServer::waitFor([&] { return !server.viewable(ours); }, "unmapped");
    EXPECT_TRUE(service.freeze({Rect(0, 0, 800, 600), {uint32_t(ours)}, false}));
}
