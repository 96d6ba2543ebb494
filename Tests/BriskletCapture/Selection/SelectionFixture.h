#pragma once
// A selection session over made-up screens: overlays that record what they are asked to draw, a
// keyboard grab that records grabs and releases, hand-driven timers and clock, and frozen frames
// with known pixels. Two displays: A, 400 × 300 points at 2× with its origin at the global origin,
// and B, 500 × 400 points at 1× to its right (taller, so their top edges differ).

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BriskletCapture/Capture/Selection/ScreenSelection.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "Support/FakeFrozenScreen.h"

namespace capture::test {

using app::OverlayState;
using app::ScreenSelection;
using app::SelectionEnvironment;
using app::SelectionOverlays;

class FakeOverlays : public SelectionOverlays {
public:
    std::vector<Screen> screens;
    bool backdropNeeded = false;
    std::vector<bool> onScreen;  // per screen; missing entries count as shown
    bool replaceWorks = true;

    bool opened = false, closed = false;
    std::vector<CaptureSlice> backdrops;
    std::vector<std::optional<OverlayState>> states;
    int renders = 0, orderFronts = 0, replacements = 0;
    std::vector<size_t> keyed;
    app::SelectionCursor cursor = app::SelectionCursor::arrow;

    bool needsBackdrop() const override { return backdropNeeded; }
    bool showsFrozen = false;
    std::vector<app::ScreenSource::FrozenDisplay> frozen;
    bool showsFrozenScreens() const override { return showsFrozen; }
    std::vector<Screen> open(const std::weak_ptr<ScreenSelection>&, const std::vector<CaptureSlice>& b,
                             const std::vector<app::ScreenSource::FrozenDisplay>& f) override {
        opened = true;
        backdrops = b;
        frozen = f;
        states.assign(screens.size(), std::nullopt);
        return screens;
    }
    uint64_t makeKey(size_t index) override {
        keyed.push_back(index);
        return 100 + index + 10 * uint64_t(replacements);
    }
    void render(size_t index, const OverlayState& state) override {
        ++renders;
        states.at(index) = state;
    }
    bool isOnScreen(size_t index) override { return index >= onScreen.size() || onScreen[index]; }
    void orderFront(size_t) override { ++orderFronts; }
    bool replace(size_t index) override {
        if (!replaceWorks) return false;
        ++replacements;
        if (index < onScreen.size()) onScreen[index] = true;
        return true;
    }
    void setCursor(app::SelectionCursor c) override { cursor = c; }
    void close() override {
        closed = true;
        frozen.clear();  // as the panels let the frozen displays go
    }

    const OverlayState& last() const { return *states.at(0); }
};

class FakeKeyboard : public platform::KeyboardGrab {
public:
    int refusals = 0;  // the next this many grabs fail
    std::vector<uint64_t> grabs;
    int releases = 0;
    bool grab(uint64_t window) override {
        grabs.push_back(window);
        if (refusals > 0) {
            --refusals;
            return false;
        }
        held_ = true;
        return true;
    }
    void release() override {
        if (held_) ++releases;
        held_ = false;
    }
    bool held() const override { return held_; }

private:
    bool held_ = false;
};

inline Image solidImage(int w, int h, PixelBGRA p) {
    ImageBuffer b(w, h);
    b.fill(p);
    return Image(std::move(b));
}

inline platform::KeyPress key(uint32_t code, uint32_t modifiers = 0) {
    return platform::KeyPress{code, modifiers, KeyCodes::character(code)};
}

inline std::string todaysLog() {
    Diagnostics::shared().flush();
    std::ifstream in(Diagnostics::shared().folder() + "/" +
                     Diagnostics::shared().dayString(Date::systemNow()) + ".log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline app::ScreenSource::Window makeWindow(uint32_t id, Rect rect, std::string title) {
    app::ScreenSource::Window w;
    w.source.id = id;
    w.rect = rect;
    w.title = std::move(title);
    return w;
}

// Key codes of the letters the tests type.
inline constexpr uint32_t kA = 0, kC = 8, kS = 1, kReturn = 36, kEnter = 76, kTab = 48, kSpace = 49,
                          kEscape = 53;
inline constexpr uint32_t kLeft = 123, kRight = 124, kDown = 125, kUp = 126;

class SelectionTest : public ::testing::Test {
protected:
    const Rect frameA{0, 0, 400, 300};
    const Rect frameB{400, 0, 500, 400};

    SelectionTest() {
        displays = {{1, frameA, 2, std::nullopt}, {2, frameB, 1, std::nullopt}};
        reset();
    }

    // A fresh session set-up with the same screens and preferences (for tables of cases).
    void reset() {
        session.reset();
        overlays = std::make_shared<FakeOverlays>();
        overlays->screens = {{1, frameA, 2, frameA}, {2, frameB, 1, frameB}};
        keyboard = std::make_shared<FakeKeyboard>();
        completions = 0;
        result.reset();
        handled.reset();
        events.clear();
        copied.clear();
    }

    // Frozen frames: A is blue-grey with one red pixel at (0, 0), a green one at (20, 40) and a
    // pale one in its last corner; B is a yellow with a dark first and a white last pixel.
    std::vector<CaptureSlice> frames() const {
        ImageBuffer a(800, 600);
        a.fill(PixelBGRA{120, 80, 40, 255});
        a.setPixel(0, 0, PixelBGRA{0, 0, 255, 255});
        a.setPixel(20, 40, PixelBGRA{0x34, 0xC2, 0x12, 255});
        a.setPixel(799, 599, PixelBGRA{0xE1, 0xE2, 0xE3, 255});
        ImageBuffer b(500, 400);
        b.fill(PixelBGRA{10, 200, 230, 255});
        b.setPixel(0, 0, PixelBGRA{0x03, 0x02, 0x01, 255});
        b.setPixel(499, 399, PixelBGRA{0xFF, 0xFE, 0xFD, 255});
        return {CaptureSlice{Image(std::move(a)), frameA}, CaptureSlice{Image(std::move(b)), frameB}};
    }

    SelectionEnvironment environment() {
        SelectionEnvironment env;
        env.overlays = overlays;
        env.scheduler = scheduler;
        env.clock = scheduler->clock();
        env.keyboard = keyboard;
        env.loadPreferences = [this] { return preferences; };
        env.updatePreferences = [this](const std::function<void(CapturePreferences&)>& change) {
            change(preferences);
            ++saves;
            return preferences;
        };
        env.displays = [this] { return displays; };
        env.pointer = [this] { return pointerAtStart; };
        env.grabDisplays = [this](const std::vector<app::ScreenSource::Display>& list) {
            ++grabs;
            if (grabFails) throw std::runtime_error("no pixels");
            EXPECT_EQ(list.size(), 2u);
            return frames();
        };
        env.freezeDisplays = [this](const std::vector<app::ScreenSource::Display>& list) {
            ++freezes;
            std::vector<app::ScreenSource::FrozenDisplay> out;
            if (!freezeWorks) return out;
            frozenScreens.clear();
            const std::vector<CaptureSlice> slices = frames();
            for (size_t i = 0; i < list.size() && i < slices.size(); ++i) {
                auto screen = std::make_shared<FakeFrozenScreen>(slices[i].image);
                frozenScreens.push_back(screen);
                out.push_back(app::ScreenSource::FrozenDisplay{list[i].frame, list[i].scale, screen});
            }
            return out;
        };
        env.preview = [this](const app::ScreenSource::Display& d, int maxPixels) {
            EXPECT_EQ(maxPixels, 512);
            return previews.at(d.id);
        };
        env.copyText = [this](const std::string& text) { copied.push_back(text); };
        env.toolbar = toolbarHost;
        return env;
    }

    std::shared_ptr<ScreenSelection> start(ScreenSelection::Options options = {}) {
        session = ScreenSelection::create(
            std::move(options),
            [this](std::optional<ScreenSelection::Result> r) {
                ++completions;
                result = r;
                events.push_back("completion");
            },
            environment());
        session->show();
        return session;
    }

    ScreenSelection::Toolbar toolbarWith(
        std::vector<ToolbarButtonSetting> buttons,
        std::optional<ToolbarButtonSetting::Action> doubleClick = std::nullopt) {
        ScreenSelection::Toolbar t;
        t.buttons = std::move(buttons);
        t.doubleClick = doubleClick;
        t.handler = [this](const ScreenSelection::Result& r, ToolbarButtonSetting::Action a) {
            handled = std::make_pair(r, a);
            events.push_back("handler");
        };
        return t;
    }

    // A drag with the left button, in steps, from `a` to `b`.
    void drag(Point a, Point b, uint32_t modifiers = 0) {
        session->mouseDown(a, 1, modifiers);
        session->mouseDragged(Point{(a.x + b.x) / 2, (a.y + b.y) / 2}, modifiers);
        session->mouseDragged(b, modifiers);
        session->mouseUp(b, modifiers);
    }

    // A session in adjust mode holding the selection `r` (drawn by a drag).
    void adjusting(Rect r, std::optional<ScreenSelection::Toolbar> toolbar = std::nullopt) {
        ScreenSelection::Options o;
        o.adjust = true;
        o.toolbar = std::move(toolbar);
        start(std::move(o));
        drag(Point{r.minX(), r.maxY()}, Point{r.maxX(), r.minY()});
        ASSERT_EQ(session->phase(), ScreenSelection::Phase::adjusting);
        ASSERT_EQ(*session->selection(), r);
    }

    void scroll(double delta, bool precise = false, uint32_t modifiers = KeyCodes::command) {
        app::SelectionScroll s;
        (precise ? s.preciseDelta : s.delta) = delta;
        s.modifiers = modifiers;
        session->scrolled(s);
    }

    std::shared_ptr<FakeOverlays> overlays = std::make_shared<FakeOverlays>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<FakeKeyboard> keyboard = std::make_shared<FakeKeyboard>();
    std::shared_ptr<app::SelectionToolbarHost> toolbarHost;
    CapturePreferences preferences;
    std::vector<app::ScreenSource::Display> displays;
    std::map<uint32_t, Image> previews;
    Point pointerAtStart{100, 100};
    int grabs = 0, saves = 0;
    bool grabFails = false;
    // Displays frozen on the window system's side (only where the overlays can show them): the
    // same pixels as frames().
    int freezes = 0;
    bool freezeWorks = true;
    std::vector<std::weak_ptr<FakeFrozenScreen>> frozenScreens;
    std::vector<std::string> copied;

    std::shared_ptr<ScreenSelection> session;
    int completions = 0;
    std::optional<ScreenSelection::Result> result;
    std::optional<std::pair<ScreenSelection::Result, ToolbarButtonSetting::Action>> handled;
    std::vector<std::string> events;
};

inline void expectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.minX(), expected.minX(), 1e-9);
    EXPECT_NEAR(actual.minY(), expected.minY(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

inline ToolbarButtonSetting button(ToolbarButtonSetting::Action action, bool visible = true,
                                   std::string letter = {}) {
    ToolbarButtonSetting b;
    b.action = action;
    b.visible = visible;
    b.letter = std::move(letter);
    return b;
}

}  // namespace capture::test
