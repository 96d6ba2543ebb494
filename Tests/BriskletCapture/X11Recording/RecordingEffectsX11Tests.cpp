// The recording effects against a real X server: presses and key strokes made with XTest reach
// them through the raw-event monitor, a click inside the recorded area rings at its place in the
// next frame, a shortcut is labelled and plain typing is not.
#include <gtest/gtest.h>

// Qt's headers before Xlib's, whose macros (Status, CursorShape) clash with Qt's names.
#include "BriskletCapture/Recording/RecordingEffects.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Recording/MediaTime.h"
#include "Support/X11TestServer.h"

using namespace capture;
using capture::app::RecordingEffects;
using capture::test::X11TestServer;

namespace {

constexpr uint8_t kGrey = 128;

Image grey(int w, int h) {
    ImageBuffer buffer(w, h);
    buffer.fill(PixelBGRA{kGrey, kGrey, kGrey, 255});
    return Image(std::move(buffer));
}

class RecordingEffectsX11 : public ::testing::Test {
protected:
    // The screen is 640 × 480 pixels at one pixel a point; the recorded area is pixels
    // (100, 100)…(420, 340), in global points (y up) x 100, y 140, 320 × 240.
    X11TestServer server{"640x480", false};
    const Rect area{100, 140, 320, 240};

    std::unique_ptr<RecordingEffects> make(bool clicks, bool keys) {
        RecordingEffects::Options options;
        options.clicks = clicks;
        options.keys = keys;
        options.style = ClickEffectStyle(1, 2.0, 60, 1);
        options.color = RecordingColor{1, 0, 0};
        RecordingEffects::Services services;
        services.screens = platform::ScreenGeometry({{Rect(0, 0, 640, 480), 1}});
        services.display = server.name();
        auto effects = std::make_unique<RecordingEffects>(options, area, services);
        EXPECT_TRUE(effects->start());
        return effects;
    }

    void click(int x, int y) {
        XTestFakeMotionEvent(server.display(), -1, x, y, CurrentTime);
        XTestFakeButtonEvent(server.display(), 1, True, CurrentTime);
        XTestFakeButtonEvent(server.display(), 1, False, CurrentTime);
        XSync(server.display(), False);
    }

    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(server.display(), XKeysymToKeycode(server.display(), sym), down, CurrentTime);
    }

    void type(const std::vector<KeySym>& held, const std::vector<KeySym>& keys) {
        for (KeySym k : held) key(k, true);
        for (KeySym k : keys) {
            key(k, true);
            key(k, false);
        }
        for (KeySym k : held) key(k, false);
        XSync(server.display(), False);
    }

    static double now() { return MediaTime::now().seconds(); }
};

}  // namespace

TEST_F(RecordingEffectsX11, ClickInsideTheAreaRingsAtItsPlaceInTheNextFrame) {
    auto effects = make(true, false);
    EXPECT_FALSE(effects->needsCompositing(now()));
    click(200, 150);  // 100 pixels right of and 50 below the area's top-left corner
    X11TestServer::waitFor([&] { return effects->needsCompositing(now()); }, "the press");

    const Image frame = effects->render(grey(320, 240), Size{320, 240}, now() + 0.5);
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const PixelBGRA p = frame.pixel(x, y);
            const double d = std::abs(p.r - kGrey) + std::abs(p.g - kGrey) + std::abs(p.b - kGrey);
            sum += d;
            sx += d * (x + 0.5);
            sy += d * (y + 0.5);
        }
    ASSERT_GT(sum, 0) << "a ring is drawn";
    EXPECT_NEAR(sx / sum, 100, 1.5);
    EXPECT_NEAR(sy / sum, 50, 1.5);
    EXPECT_EQ(frame.pixel(100, 50), (PixelBGRA{kGrey, kGrey, kGrey, 255})) << "a ring around the place";
    effects->stop();
}

TEST_F(RecordingEffectsX11, ShortcutsAreLabelledAndTypingIsNot) {
    struct Case {
        std::string what;
        std::vector<KeySym> held, keys;
        std::optional<std::string> label;
    };
    const std::vector<Case> cases{
        {"Ctrl+A", {XK_Control_L}, {XK_a}, "Ctrl A"},
        {"plain letters", {}, {XK_h, XK_e, XK_l, XK_l, XK_o}, std::nullopt},
        {"Shift with a letter", {XK_Shift_L}, {XK_a}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clicks watched too: a click after the keys marks when every key before it was seen.
        auto effects = make(true, true);
        type(c.held, c.keys);
        click(300, 300);
        X11TestServer::waitFor([&] { return effects->needsCompositing(now()); }, "the marker click");
        EXPECT_EQ(effects->keyLabel(), c.label);
        effects->stop();
    }
}

TEST_F(RecordingEffectsX11, WheelStepsAreNoClicks) {
    auto effects = make(true, true);
    XTestFakeMotionEvent(server.display(), -1, 200, 150, CurrentTime);
    for (unsigned button : {4u, 5u}) {
        XTestFakeButtonEvent(server.display(), button, True, CurrentTime);
        XTestFakeButtonEvent(server.display(), button, False, CurrentTime);
    }
    // A shortcut after the wheel marks when the wheel's events were seen.
    type({XK_Control_L}, {XK_b});
    X11TestServer::waitFor([&] { return effects->keyLabel().has_value(); }, "the marker shortcut");
    // The label is over after 1.5 s; a ring of a press would live 2 s.
    EXPECT_FALSE(effects->needsCompositing(now() + 1.6));
    effects->stop();
}

TEST_F(RecordingEffectsX11, TheSamplerFollowsThePointerInGlobalPoints) {
    auto effects = make(false, false);
    effects->setRecordingPath(true);
    XTestFakeMotionEvent(server.display(), -1, 150, 400, CurrentTime);
    XSync(server.display(), False);
    std::vector<MousePath::RawSample> samples;
    X11TestServer::waitFor(
        [&] {
            for (const auto& s : effects->takePathSamples()) samples.push_back(s);
            return !samples.empty() && samples.back().point == Point{150, 80};
        },
        "a sample at the pointer");
    EXPECT_EQ(samples.back().area, area);
    effects->stop();
}
