// The screen stream against private Xvfb servers: pixels of an area and of a window, the pace of
// delivery, ticks without change, the pointer, windows left out, and the end of a window; frames
// read as opaque whatever the server left in each pixel's fourth byte.
#include <gtest/gtest.h>

// Qt before Xlib, whose macros (Status, …) break its headers.
#include "Platform/Qt/QtImage.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "CaptureCore/Recording/RecordingErrors.h"
#include "Platform/X11/X11Display.h"
#include "Platform/X11/X11Grabber.h"
#include "Platform/X11/X11ScreenStream.h"
#include "Support/X11TestServer.h"

using namespace capture;
using namespace capture::platform;
using capture::test::opaquePixel;
using capture::test::X11TestServer;

namespace {

constexpr unsigned long kRed = 0xd02020, kGreen = 0x20b040, kBlue = 0x2040e0, kDesk = 0x505868,
                        kYellow = 0xe0d020;

// Everything a stream hands over, for the test thread to look at.
struct Collector {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<VideoSample> frames;
    std::exception_ptr stopError;
    int stops = 0;

    ScreenStream::FrameSink sink() {
        return [this](VideoSample s) {
            std::lock_guard lock(mutex);
            frames.push_back(std::move(s));
            changed.notify_all();
        };
    }
    ScreenStream::StopHandler stopped() {
        return [this](std::exception_ptr e) {
            std::lock_guard lock(mutex);
            stopError = e;
            ++stops;
            changed.notify_all();
        };
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return frames.size();
    }
    VideoSample last() {
        std::lock_guard lock(mutex);
        return frames.back();
    }
    template <class F>
    bool waitFor(F condition, int ms = 5000) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return condition(); });
    }
};

ScreenStreamConfiguration areaOf(Rect pixels, int fps = 30) {
    ScreenStreamConfiguration c;
    c.kind = ScreenStreamConfiguration::Kind::area;
    c.pixels = pixels;
    c.fps = fps;
    return c;
}

bool containsColour(const Image& image, unsigned long rgb) {
    PixelBGRA want = opaquePixel(rgb);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == want) return true;
    return false;
}

// Changes a window's colour now and then from a connection of its own, as another program would.
class Painter {
public:
    Painter(const std::string& display, Window window, int everyMs) {
        thread_ = std::thread([=, this] {
            Display* d = XOpenDisplay(display.c_str());
            unsigned long colours[] = {kRed, kBlue};
            for (int i = 0; !done_; ++i) {
                XSetWindowBackground(d, window, colours[i % 2]);
                XClearWindow(d, window);
                XSync(d, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
            }
            XCloseDisplay(d);
        });
    }
    ~Painter() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace

TEST(X11ScreenStream, AreaFramesShowTheScreenAtTheRightPixels) {
    X11TestServer server("640x480", false);
    server.setRootColor(kDesk);
    Window red = server.makeWindow(X11TestServer::window(150, 120, 80, 60, kRed).unmanaged());
    // A child of another colour gives the window a pattern that a shifted grab would misplace.
    XSetWindowAttributes a{};
    a.background_pixel = kBlue;
    Window inner = XCreateWindow(server.display(), red, 10, 20, 30, 15, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWBackPixel, &a);
    XMapWindow(server.display(), inner);
    XSync(server.display(), False);

    X11ScreenStream stream(areaOf(Rect(100, 100, 200, 150)), server.name());
    Collector got;
    stream.start(got.sink(), got.stopped());
    ASSERT_TRUE(got.waitFor([&] { return !got.frames.empty(); }));
    stream.stop();
    const Image frame = got.last().frame;
    ASSERT_EQ(frame.width(), 200);
    ASSERT_EQ(frame.height(), 150);
    struct Probe {
        int x, y;
        unsigned long rgb;
    } probes[] = {
        {0, 0, kDesk},   {49, 19, kDesk}, {50, 20, kRed}, {129, 79, kRed}, {130, 80, kDesk},
        {60, 40, kBlue}, {89, 54, kBlue}, {90, 55, kRed}, {59, 39, kRed},  {199, 149, kDesk},
    };
    for (const Probe& p : probes) EXPECT_EQ(frame.pixel(p.x, p.y), opaquePixel(p.rgb)) << p.x << "," << p.y;
    EXPECT_TRUE(got.last().time.isNumeric());
    // The server leaves the fourth byte of a depth-24 pixel as it likes: every reader sees the
    // frame opaque, Qt's too.
    EXPECT_TRUE(frame.isOpaque());
    EXPECT_TRUE(Image(frame.copyPixels()).isOpaque());
    const QImage shown = toQImage(frame);
    for (const Probe& p : probes)
        EXPECT_EQ(shown.pixel(p.x, p.y), QRgb(0xff000000u | p.rgb)) << "as Qt sees it: " << p.x << "," << p.y;
}

TEST(X11ScreenStream, DeliveryNeverOutrunsTheFrameRate) {
    X11TestServer server("320x240", false);
    Window busy = server.makeWindow(X11TestServer::window(0, 0, 320, 240, kRed).unmanaged());
    Painter painter(server.name(), busy, 3);  // far more changes than frames

    const int fps = 20;
    X11ScreenStream stream(areaOf(Rect(0, 0, 320, 240), fps), server.name());
    Collector got;
    const MediaTime began = MediaTime::now();
    stream.start(got.sink(), got.stopped());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    stream.stop();
    const double elapsed = (MediaTime::now() - began).seconds();

    std::lock_guard lock(got.mutex);
    ASSERT_GE(got.frames.size(), 5u) << "a changing screen keeps sending";
    EXPECT_LE(double(got.frames.size()), elapsed * fps + 1);
    const int64_t period = 1'000'000'000 / fps;
    for (size_t i = 1; i < got.frames.size(); ++i)
        EXPECT_GE((got.frames[i].time - got.frames[i - 1].time).nanoseconds(), period) << "frame " << i;
}

TEST(X11ScreenStream, UnchangedScreenSendsOnlyItsFirstFrameUntilTheAreaChanges) {
    X11TestServer server("640x480", false);
    server.setRootColor(kDesk);
    Window inside = server.makeWindow(X11TestServer::window(20, 20, 50, 50, kRed).unmanaged());
    Window outside = server.makeWindow(X11TestServer::window(400, 300, 50, 50, kRed).unmanaged());

    X11ScreenStream stream(areaOf(Rect(0, 0, 200, 200), 30), server.name());
    Collector got;
    stream.start(got.sink(), got.stopped());
    ASSERT_TRUE(got.waitFor([&] { return !got.frames.empty(); }));
    // About ten ticks with nothing changing.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(got.count(), 1u) << "a static screen yields its first frame only";
    EXPECT_GE(stream.unchangedTicks(), 5);

    // A change outside the area is not a change of the recording.
    XSetWindowBackground(server.display(), outside, kBlue);
    XClearWindow(server.display(), outside);
    XSync(server.display(), False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(got.count(), 1u);

    XSetWindowBackground(server.display(), inside, kBlue);
    XClearWindow(server.display(), inside);
    XSync(server.display(), False);
    ASSERT_TRUE(got.waitFor([&] { return got.frames.size() >= 2; }, 2000));
    stream.stop();
    EXPECT_EQ(got.last().frame.pixel(30, 30), opaquePixel(kBlue));
}

// Asked to, a still screen's ticks come as samples without a picture, one a period apart on the
// ticks' grid and in order with the frames, so a recording keeps its rate without a grab; the
// first change brings a picture again.
TEST(X11ScreenStream, StillTicksComeWithoutAPictureOnTheGridWhenAsked) {
    X11TestServer server("320x240", false);
    server.setRootColor(kDesk);
    Window inside = server.makeWindow(X11TestServer::window(20, 20, 50, 50, kRed).unmanaged());

    const int fps = 30;
    ScreenStreamConfiguration c = areaOf(Rect(0, 0, 200, 200), fps);
    c.marksStillTicks = true;
    X11ScreenStream stream(c, server.name());
    Collector got;
    stream.start(got.sink(), got.stopped());
    ASSERT_TRUE(got.waitFor([&] { return !got.frames.empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    XSetWindowBackground(server.display(), inside, kBlue);
    XClearWindow(server.display(), inside);
    XSync(server.display(), False);
    ASSERT_TRUE(got.waitFor([&] { return !got.frames.back().frame.isNull() && got.frames.size() > 1; }, 2000));
    stream.stop();

    std::lock_guard lock(got.mutex);
    ASSERT_GE(got.frames.size(), 7u) << "about ten still ticks between the two pictures";
    EXPECT_FALSE(got.frames.front().frame.isNull()) << "the first tick is grabbed";
    EXPECT_EQ(got.frames.back().frame.pixel(30, 30), opaquePixel(kBlue)) << "the change is grabbed";
    const int64_t period = 1'000'000'000 / fps;
    for (size_t i = 1; i + 1 < got.frames.size(); ++i) {
        EXPECT_TRUE(got.frames[i].frame.isNull()) << "tick " << i << " had nothing new";
        EXPECT_EQ((got.frames[i].time - got.frames[i - 1].time).nanoseconds() % period, 0) << "tick " << i;
        EXPECT_GT(got.frames[i].time.nanoseconds(), got.frames[i - 1].time.nanoseconds()) << "tick " << i;
    }
    EXPECT_GT(got.frames.back().time.nanoseconds(), got.frames[got.frames.size() - 2].time.nanoseconds());
}

TEST(X11ScreenStream, PointerIsDrawnOnlyWhenAsked) {
    X11TestServer server("320x240", false);
    server.setRootColor(kDesk);
    XWarpPointer(server.display(), 0, server.root(), 0, 0, 0, 0, 100, 100);
    XSync(server.display(), False);
    for (bool cursor : {false, true}) {
        ScreenStreamConfiguration c = areaOf(Rect(50, 50, 100, 100));
        c.showsCursor = cursor;
        X11ScreenStream stream(c, server.name());
        Collector got;
        stream.start(got.sink(), got.stopped());
        ASSERT_TRUE(got.waitFor([&] { return !got.frames.empty(); }));
        stream.stop();
        const Image frame = got.last().frame;
        int other = 0;
        for (int y = 30; y < 70; ++y)
            for (int x = 30; x < 70; ++x) other += frame.pixel(x, y) != opaquePixel(kDesk);
        if (cursor)
            EXPECT_GT(other, 10) << "the pointer's image is in the frame";
        else
            EXPECT_EQ(other, 0) << "no pointer without the option";
    }
}

TEST(X11ScreenStream, WindowStreamFollowsResizeKeepsCoveredPixelsAndEndsWhenDestroyed) {
    // Bare, and inside a window manager's frame (whose destruction comes with the window's).
    for (bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "managed" : "bare");
        X11TestServer server("640x480", managed);
        server.setRootColor(kDesk);
        auto spec = [&](X11TestServer::WindowSpec s) { return managed ? s : s.unmanaged(); };
        Window target = server.makeWindow(spec(X11TestServer::window(40, 40, 120, 90, kBlue)));
        ScreenStreamConfiguration c;
        c.kind = ScreenStreamConfiguration::Kind::window;
        c.window = uint32_t(target);
        c.fps = 30;
        X11ScreenStream stream(c, server.name());
        Collector got;
        stream.start(got.sink(), got.stopped());
        ASSERT_TRUE(got.waitFor([&] { return !got.frames.empty(); }));
        EXPECT_EQ(got.last().frame.width(), 120);
        EXPECT_EQ(got.last().frame.height(), 90);

        // Covered by another window, moved and resized: the stream still shows the window itself.
        server.makeWindow(spec(X11TestServer::window(0, 0, 640, 480, kYellow)));
        XMoveResizeWindow(server.display(), target, 300, 200, 200, 150);
        XSync(server.display(), False);
        ASSERT_TRUE(got.waitFor([&] { return got.frames.back().frame.width() == 200; }))
            << "the stream follows the new size";
        const Image resized = got.last().frame;
        EXPECT_EQ(resized.height(), 150);
        EXPECT_FALSE(containsColour(resized, kYellow)) << "covering windows stay out of a window stream";
        EXPECT_EQ(resized.pixel(199, 149), opaquePixel(kBlue));

        XDestroyWindow(server.display(), target);
        XSync(server.display(), False);
        ASSERT_TRUE(got.waitFor([&] { return got.stops == 1; }));
        try {
            std::rethrow_exception(got.stopError);
        } catch (const RecordingStreamError& e) {
            EXPECT_EQ(e.code(), RecordingStreamError::targetGone);
            EXPECT_STREQ(e.what(), "화면 구성이 바뀌었거나 녹화 대상이 사라졌어요.");
        }
        const size_t afterEnd = got.count();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(got.count(), afterEnd);
        stream.stop();
    }
}

TEST(X11ScreenStream, WindowThatIsAlreadyGoneDoesNotStart) {
    X11TestServer server("320x240", false);
    Window w = server.makeWindow(X11TestServer::window(0, 0, 50, 50, kRed).unmanaged());
    XDestroyWindow(server.display(), w);
    XSync(server.display(), False);
    ScreenStreamConfiguration c;
    c.kind = ScreenStreamConfiguration::Kind::window;
    c.window = uint32_t(w);
    X11ScreenStream stream(c, server.name());
    Collector got;
    EXPECT_THROW(stream.start(got.sink(), got.stopped()), RecordingStreamError);
}

TEST(X11ScreenStream, LeftOutWindowsNeverShowAndTheListCanChangeWhileRunning) {
    X11TestServer server("640x480", false);
    server.publishBackground(kDesk);
    Window beneath = server.makeWindow(X11TestServer::window(50, 50, 200, 200, kRed).unmanaged());
    Window panel = server.makeWindow(X11TestServer::window(100, 100, 80, 60, kGreen).unmanaged());

    ScreenStreamConfiguration c = areaOf(Rect(0, 0, 400, 400));
    c.excluded = {uint32_t(panel)};
    X11ScreenStream stream(c, server.name());
    Collector got;
    stream.start(got.sink(), got.stopped());
    ASSERT_TRUE(got.waitFor([&] { return !got.frames.empty(); }));
    Image first = got.last().frame;
    EXPECT_FALSE(containsColour(first, kGreen));
    EXPECT_EQ(first.pixel(140, 130), opaquePixel(kRed)) << "what lies beneath the panel is rebuilt";

    // The panel repaints while it is left out: still none of its pixels.
    XSetWindowBackground(server.display(), panel, kYellow);
    XClearWindow(server.display(), panel);
    XSync(server.display(), False);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    {
        std::lock_guard lock(got.mutex);
        for (const VideoSample& s : got.frames) EXPECT_FALSE(containsColour(s.frame, kYellow));
    }

    // With windows redirected to rebuild the panel's area, a change beneath still reaches us.
    XSetWindowBackground(server.display(), beneath, kBlue);
    XClearWindow(server.display(), beneath);
    XSync(server.display(), False);
    ASSERT_TRUE(got.waitFor([&] { return got.frames.back().frame.pixel(60, 60) == opaquePixel(kBlue); }));
    EXPECT_FALSE(containsColour(got.last().frame, kYellow));

    stream.updateExcluded({});
    ASSERT_TRUE(got.waitFor([&] { return containsColour(got.frames.back().frame, kYellow); }))
        << "once no longer left out, the panel shows";
    stream.stop();
}

TEST(X11ScreenStream, AreaStreamEndsWhenItsDisplayGoes) {
    X11TestServer server("1280x480", false);
    ASSERT_EQ(server.run({"xrandr", "--setmonitor", "LEFT", "640/170x480/130+0+0", "screen"}), 0);
    ASSERT_EQ(server.run({"xrandr", "--setmonitor", "RIGHT", "640/170x480/130+640+0", "none"}), 0);
    struct Case {
        Rect area;
        bool ends;
    } cases[] = {{Rect(700, 50, 200, 200), true}, {Rect(40, 50, 200, 200), false}};
    std::vector<std::unique_ptr<X11ScreenStream>> streams;
    std::vector<std::unique_ptr<Collector>> collectors;
    for (const Case& k : cases) {
        streams.push_back(std::make_unique<X11ScreenStream>(areaOf(k.area, 30), server.name()));
        collectors.push_back(std::make_unique<Collector>());
        streams.back()->start(collectors.back()->sink(), collectors.back()->stopped());
        ASSERT_TRUE(collectors.back()->waitFor([&] { return !collectors.back()->frames.empty(); }));
    }
    ASSERT_EQ(server.run({"xrandr", "--delmonitor", "RIGHT"}), 0);
    ASSERT_TRUE(collectors[0]->waitFor([&] { return collectors[0]->stops == 1; }, 4000));
    try {
        std::rethrow_exception(collectors[0]->stopError);
    } catch (const RecordingStreamError& e) {
        EXPECT_EQ(e.code(), RecordingStreamError::targetGone);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(collectors[1]->stops, 0) << "an area on a display that stays keeps recording";
    for (auto& s : streams) s->stop();
}

// Frames of a stream lie in the shared segments the server wrote them into. The ownership rule: a
// segment is written again only once no frame holds it, so a frame kept for a while (the writer's
// last one, a queued one) keeps its own pixels however often the screen changes; with every segment
// held, frames are copied out instead.
TEST(X11Grabber, LentSegmentIsNeverReusedWhileAFrameHoldsIt) {
    X11TestServer server("320x240", false);
    Window window = server.makeWindow(X11TestServer::window(0, 0, 320, 240, kRed).unmanaged());
    auto paint = [&](unsigned long rgb) {
        XSetWindowBackground(server.display(), window, rgb);
        XClearWindow(server.display(), window);
        XSync(server.display(), False);
    };
    auto everywhere = [](const Image& image, unsigned long rgb) {
        const PixelBGRA want = opaquePixel(rgb);
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 5)
                if (image.pixel(x, y) != want) return false;
        return true;
    };
    X11Display display(server.name());
    auto owned = std::make_unique<X11Grabber>(display);
    X11Grabber& grabber = *owned;
    grabber.setLendsSegments(2);
    const Rect area(10, 10, 100, 80);

    Image kept = grabber.grabArea(area, {});
    ASSERT_TRUE(everywhere(kept, kRed));
    EXPECT_EQ(grabber.lentSegments(), 1u);
    const uint8_t* keptPixels = kept.row(0);
    std::vector<const uint8_t*> seen{keptPixels};
    const unsigned long colours[] = {kBlue, kGreen, kYellow, kBlue};
    for (unsigned long rgb : colours) {
        paint(rgb);
        Image next = grabber.grabArea(area, {});
        EXPECT_TRUE(everywhere(next, rgb));
        EXPECT_NE(next.row(0), keptPixels) << "the held segment was written again";
        seen.push_back(next.row(0));
        EXPECT_EQ(grabber.lentSegments(), 2u) << "the new frame's segment is held while it lives";
    }
    EXPECT_TRUE(everywhere(kept, kRed)) << "a held frame changed under its holder";
    EXPECT_EQ(seen[1], seen[2]) << "a segment comes back once its frame is gone";

    // Both segments held: the third frame is a copy of its own, the ring untouched.
    Image second = grabber.grabArea(area, {});
    paint(kRed);
    Image third = grabber.grabArea(area, {});
    EXPECT_TRUE(everywhere(second, kBlue));
    EXPECT_TRUE(everywhere(third, kRed));
    EXPECT_EQ(grabber.lentSegments(), 2u);
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), third.row(0)) == seen.end());

    // A copy of a lent frame is ordinary memory; the segment goes back with the last holder, and a
    // frame outliving the grabber keeps its pixels.
    Image crop = kept.cropped(Rect(0, 0, 10, 10));
    kept = Image();
    EXPECT_EQ(grabber.lentSegments(), 2u) << "a crop still holds the segment";
    crop = Image();
    EXPECT_EQ(grabber.lentSegments(), 1u);
    Image survivor = grabber.grabArea(area, {});
    EXPECT_EQ(survivor.row(0), keptPixels);
    owned.reset();
    paint(kGreen);
    EXPECT_TRUE(everywhere(survivor, kRed));
    EXPECT_TRUE(everywhere(third, kRed));
}
