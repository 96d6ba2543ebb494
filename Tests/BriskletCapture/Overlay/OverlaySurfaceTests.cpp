// The overlay surface's drawing, read back at known pixels from offscreen renders: the dimmed
// frozen screen with the selection cut out, the label, hint line and magnifier only on the screen
// under the pointer, and repaints of only the changed areas adding up to a full repaint. Then the
// whole chain over an offscreen pool: Qt events on the panels reach the session as global points.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/Selection/OverlayPool.h"
#include "BriskletCapture/Capture/Selection/OverlaySurface.h"
#include "BriskletCapture/Capture/Selection/QtSelectionOverlays.h"
#include "BriskletCapture/Capture/Selection/ScreenSelection.h"
#include "Support/FakeFrozenScreen.h"

using namespace capture;
using namespace capture::app;

namespace {

const QColor kBackdrop(200, 100, 50);
const QColor kDimmed(120, 60, 30);  // 60 % of the backdrop

CaptureSlice solidSlice(const Rect& frame, double scale, QColor colour) {
    ImageBuffer b(int(frame.width() * scale), int(frame.height() * scale));
    b.fill(PixelBGRA{uint8_t(colour.blue()), uint8_t(colour.green()), uint8_t(colour.red()), 255});
    return CaptureSlice{Image(std::move(b)), frame};
}

bool near(QColor a, QColor b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

bool darkCapsule(QColor c) {
    return c.red() < 60 && c.green() < 60 && c.blue() < 60;
}

class SurfacePair : public ::testing::Test {
protected:
    const Rect frameA{0, 0, 400, 300};
    const Rect frameB{400, 0, 500, 400};

    std::unique_ptr<OverlaySurface> make(const Rect& frame, double scale = 1) {
        auto s = std::make_unique<OverlaySurface>(SelectionOverlays::Screen{1, frame, scale, frame},
                                                  std::weak_ptr<ScreenSelection>(),
                                                  solidSlice(frame, scale, kBackdrop), false);
        return s;
    }
    static QImage shot(OverlaySurface& s) { return s.grab().toImage(); }
};

}  // namespace

TEST_F(SurfacePair, DimmingCutsOutTheHoleAndTheBorderIsDrawnOnEveryScreen) {
    auto a = make(frameA), b = make(frameB);
    OverlayState s;
    s.hole = s.border = Rect(300, 100, 200, 100);  // spans both screens
    s.pointer = Point{450, 350};                   // on B
    a->render(s);
    b->render(s);
    const QImage ia = shot(*a), ib = shot(*b);
    EXPECT_TRUE(near(ia.pixelColor(50, 50), kDimmed));
    EXPECT_TRUE(near(ia.pixelColor(350, 150), kBackdrop));  // inside the hole: (350, 150) global
    EXPECT_TRUE(near(ib.pixelColor(50, 250), kBackdrop));   // the hole's part on B
    EXPECT_TRUE(near(ib.pixelColor(200, 250), kDimmed));
    // The white border on B's part: its top edge at global y 200 is local y 200 on B (400 tall).
    EXPECT_GT(std::max(ib.pixelColor(50, 199).lightness(), ib.pixelColor(50, 200).lightness()), 150);
    // No label, guide or magnifier was asked for: none on either screen.
    EXPECT_TRUE(near(ia.pixelColor(200, 52), kDimmed));
}

TEST_F(SurfacePair, LabelHintAndMagnifierAppearOnlyOnThePointersScreen) {
    auto a = make(frameA), b = make(frameB);
    OverlayState s;
    s.pointer = Point{100, 150};  // on A: local (100, 150)
    s.crosshair = true;
    s.label = "X 100\nY 150";
    s.guide = "끌어서 영역 선택  ·  Esc 취소";
    a->render(s);
    b->render(s);
    QImage ia = shot(*a), ib = shot(*b);
    // The label sits 12 points right of and below the pointer; the guide 48 points from the top.
    EXPECT_TRUE(darkCapsule(ia.pixelColor(118, 168)));
    EXPECT_TRUE(darkCapsule(ia.pixelColor(200, 51)));
    EXPECT_TRUE(near(ib.pixelColor(118, 268), kDimmed));  // the same places on B
    EXPECT_TRUE(near(ib.pixelColor(250, 51), kDimmed));
    // The crosshair runs through the pointer on A only.
    EXPECT_GT(ia.pixelColor(300, 149).lightness(), 150);
    EXPECT_TRUE(near(ib.pixelColor(300, 249), kDimmed));

    // The magnifier: a 9-pixel square whose centre pixel is red and the rest green.
    ImageBuffer pixels(9, 9);
    pixels.fill(PixelBGRA{0, 255, 0, 255});
    pixels.setPixel(4, 4, PixelBGRA{0, 0, 255, 255});
    OverlayLoupe loupe;
    loupe.image = Image(std::move(pixels));
    loupe.crop = loupe.visible = Rect(0, 0, 9, 9);
    loupe.across = 9;
    loupe.size = 160;
    loupe.hex = "#FF0000";
    loupe.hint = "C로 복사";
    loupe.coordinates = "X 100\nY 100";
    s.label.reset();
    s.crosshair = false;
    s.loupe = loupe;
    s.pointer = Point{100, 250};  // local (100, 50): the block fits below the pointer
    a->render(s);
    b->render(s);
    ia = shot(*a);
    ib = shot(*b);
    // The block starts 20 points right of and below the pointer: the magnifier on top, the panel
    // under it. Its centre pixel is red, a pixel beside it green, and nothing of it shows on B.
    const QPoint centre(120 + 80, 70 + 80);
    const QColor c = ia.pixelColor(centre);
    EXPECT_GT(c.red(), 200);
    EXPECT_LT(c.green(), 60);
    const QColor side = ia.pixelColor(150, 140);
    EXPECT_GT(side.green(), 200);
    EXPECT_LT(side.red(), 60);
    EXPECT_TRUE(near(ib.pixelColor(centre + QPoint(0, 100)), kDimmed));
    EXPECT_TRUE(near(ib.pixelColor(QPoint(150, 240)), kDimmed));
    // The swatch of the colour panel is red as well: 8 points into the panel below the magnifier.
    bool swatch = false;
    for (int y = 236; y < 270 && !swatch; ++y) {
        const QColor p = ia.pixelColor(120 + 14, y);
        swatch = p.red() > 200 && p.green() < 40;
    }
    EXPECT_TRUE(swatch);
}

TEST_F(SurfacePair, RepaintingOnlyWhatChangedGivesTheFullPicture) {
    auto a = make(frameA, 2);
    std::vector<OverlayState> states;
    OverlayState s;
    s.guide = "끌어서 영역 선택";
    for (int i = 0; i < 6; ++i) {  // the pointer moving with crosshair and coordinates
        s.pointer = Point{50.0 + 31 * i, 250.0 - 17 * i};
        s.crosshair = true;
        s.label = "X " + std::to_string(i);
        states.push_back(s);
    }
    s.crosshair = false;
    for (int i = 0; i < 5; ++i) {  // a selection being drawn, then adjusted with dashed handles
        s.hole = s.border = Rect(60, 40, 40 + 37 * i, 30 + 23 * i);
        s.label = std::to_string(i) + " × " + std::to_string(i) + " pt";
        s.pointer = Point{100.0 + 37 * i, 40};
        states.push_back(s);
    }
    s.handles = s.dashed = true;
    states.push_back(s);
    for (int i = 0; i < 3; ++i) {  // the magnifier following the pointer, its text changing
        ImageBuffer pixels(9, 9);
        pixels.fill(PixelBGRA{uint8_t(40 * i), 200, 30, 255});
        OverlayLoupe loupe;
        loupe.image = Image(std::move(pixels));
        loupe.crop = loupe.visible = Rect(i, 0, 9, 9);
        loupe.across = 9;
        loupe.size = 128;
        loupe.grid = i == 2;
        loupe.hex = "#1EC828";
        loupe.hint = i == 1 ? "복사됨" : "C로 복사";
        loupe.coordinates = "X " + std::to_string(i) + "\nY 9";
        s.loupe = loupe;
        s.label.reset();
        s.pointer = Point{120.0 + 45 * i, 200.0 - 30 * i};
        states.push_back(s);
    }
    s.loupe.reset();
    states.push_back(s);
    s.film = FilmColor{1, 0.15};
    s.dim = false;
    states.push_back(s);
    s.hole.reset();
    s.border.reset();
    s.film.reset();
    s.dim = true;
    states.push_back(s);

    // After every state, the picture built from the repainted areas alone equals a full repaint.
    auto canvas = [&] {
        QImage image(a->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::magenta);
        return image;
    };
    QImage accumulated = canvas();
    for (size_t i = 0; i < states.size(); ++i) {
        a->render(states[i]);
        {
            QPainter p(&accumulated);
            // Qt renders a region with its top-left corner at the offset given.
            a->render(&p, a->lastDamage().boundingRect().topLeft(), a->lastDamage());
        }
        QImage full = canvas();
        {
            QPainter p(&full);
            a->render(&p);
        }
        int differing = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                if (full.pixel(x, y) != accumulated.pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0) << "after state " << i;
    }

    // A pointer move repaints two thin lines and the label, not the screen.
    OverlayState move = states[2];
    move.pointer.x += 3;
    a->render(move);
    long area = 0;
    for (const QRect& r : a->lastDamage()) area += long(r.width()) * r.height();
    EXPECT_LT(area, 400 * 300 / 10);
    a->render(move);
    EXPECT_TRUE(a->lastDamage().isEmpty());
}

// Over a display frozen on the window system's side the surface draws only what lies over it, into
// the frozen display's window: after every state that window shows what a surface painting the
// same frozen pixels itself shows, and a move reads back a block around the magnifier, not the
// display.
TEST_F(SurfacePair, OverAFrozenDisplayOnlyWhatLiesOverItIsDrawnAndTheWindowShowsTheFullPicture) {
    const double scale = 2;
    const Rect frame(0, 0, 1000, 700);
    // A gradient, so that a block written one pixel off shows.
    ImageBuffer pixels(int(frame.width() * scale), int(frame.height() * scale));
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            pixels.setPixel(x, y, PixelBGRA{uint8_t(x), uint8_t(y), uint8_t(x + y), 255});
    const Image frozenPixels(std::move(pixels));
    OverlaySurface reference(SelectionOverlays::Screen{1, frame, scale, frame},
                             std::weak_ptr<ScreenSelection>(), CaptureSlice{frozenPixels, frame}, false);
    OverlaySurface surface(SelectionOverlays::Screen{1, frame, scale, frame},
                           std::weak_ptr<ScreenSelection>(), std::nullopt, false);
    auto frozen = std::make_shared<test::FakeFrozenScreen>(frozenPixels);
    ASSERT_TRUE(surface.showFrozen(frozen, 7));
    EXPECT_EQ(frozen->shownIn, 7u);

    std::vector<OverlayState> states;
    OverlayState s;
    s.dim = false;
    s.guide = "클릭해 색상 추출";
    for (int i = 0; i < 4; ++i) {  // the magnifier following the pointer, then a jump across
        ImageBuffer cells(11, 11);
        cells.fill(PixelBGRA{uint8_t(60 * i), 90, 200, 255});
        OverlayLoupe loupe;
        loupe.image = Image(std::move(cells));
        loupe.crop = loupe.visible = Rect(0, 0, 11, 11);
        loupe.across = 11;
        loupe.size = 140;
        loupe.grid = true;
        loupe.hex = "#" + std::to_string(10 + i) + "5AC8";
        loupe.hint = "클릭해 추출";
        loupe.coordinates = "X " + std::to_string(i) + "\nY 9";
        s.loupe = loupe;
        s.pointer = i < 3 ? Point{350.0 + 3 * i, 350.0 - 2 * i} : Point{980, 20};
        states.push_back(s);
    }
    s.loupe.reset();  // and whatever else a state draws, over the frozen pixels
    s.crosshair = true;
    s.label = "X 1\nY 2";
    states.push_back(s);
    s.crosshair = false;
    s.hole = s.border = Rect(60, 40, 120, 90);
    s.film = FilmColor{1, 0.15};
    states.push_back(s);
    s = OverlayState{};
    s.dim = false;
    states.push_back(s);

    const int64_t displayPixels = int64_t(frozenPixels.width()) * frozenPixels.height();
    for (size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "state " << i);
        const int64_t readBefore = frozen->pixelsRead;
        surface.render(states[i]);
        {
            QImage unused(1, 1, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&unused);
            surface.render(&p, surface.lastDamage().boundingRect().topLeft(), surface.lastDamage());
        }
        const int64_t read = frozen->pixelsRead - readBefore;
        int64_t damaged = 0;
        for (const QRect& r : surface.lastDamage()) damaged += int64_t(r.width()) * r.height() * 4;
        EXPECT_LE(read, 2 * damaged) << "no more than around what changed";
        if (i < 4) {
            EXPECT_LT(read, displayPixels / 8) << "the guide and the magnifier, not the display";
        }
        reference.render(states[i]);
        QImage full(reference.size() * 2, QImage::Format_ARGB32_Premultiplied);
        full.setDevicePixelRatio(2);
        {
            QPainter p(&full);
            reference.render(&p);
        }
        const ImageBuffer& window = frozen->window;
        ASSERT_EQ(window.width(), full.width());
        int differing = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                const PixelBGRA w = window.pixel(x, y);
                if (qRgb(w.r, w.g, w.b) != (full.pixel(x, y) | 0xff000000u)) ++differing;
            }
        EXPECT_EQ(differing, 0);
    }

    // The frozen display goes with the surface's hold on it.
    std::weak_ptr<test::FakeFrozenScreen> weak = frozen;
    frozen.reset();
    surface.releaseFrozen();
    EXPECT_TRUE(weak.expired());
}

TEST(OverlayColours, HexTextsReadAsColours) {
    struct Case {
        const char* text;
        std::optional<QColor> colour;
    };
    const Case cases[] = {
        {"  #a1b2c3 ", QColor(0xa1, 0xb2, 0xc3)},
        {"A1B2C3", QColor(0xa1, 0xb2, 0xc3)},
        {"#12345", std::nullopt},
        {"#12345678", std::nullopt},
        {"12345G", std::nullopt},
        {"+12345", std::nullopt},
        {"##123456", std::nullopt},
        {"0x1234", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OverlaySurface::colorFromHex(QString::fromUtf8(c.text)), c.colour) << c.text;
}

// The chain the application runs, on offscreen panels: pool, Qt overlays, surfaces and the session.
class OffscreenSession : public ::testing::Test {
protected:
    void TearDown() override {
        session.reset();
        pool.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int64_t n :
             std::vector<int64_t>(ChromeWindows::numbers().begin(), ChromeWindows::numbers().end()))
            ChromeWindows::remove(n);
    }

    static std::vector<OverlayScreen> evenScreens() {
        OverlayScreen a;
        a.displayId = 5;
        a.frame = Rect(0, 0, 400, 300);
        a.geometry = QRect(0, 100, 400, 300);  // B is taller: A's top lies 100 below B's
        OverlayScreen b = a;
        b.displayId = 6;
        b.frame = Rect(400, 0, 500, 400);
        b.geometry = QRect(400, 0, 500, 400);
        return {a, b};
    }

    void open(ScreenSelection::Options options, std::vector<OverlayScreen> screens = evenScreens()) {
        std::vector<ScreenSource::Display> displays;
        for (const OverlayScreen& s : screens)
            displays.push_back({*s.displayId, s.frame, s.scale, std::nullopt});
        pool = std::make_unique<OverlayPool>(
            scheduler, [screens] { return screens; }, false);
        overlays = std::make_shared<QtSelectionOverlays>(*pool);
        SelectionEnvironment env;
        env.overlays = overlays;
        env.scheduler = scheduler;
        env.clock = scheduler->clock();
        env.keyboard = std::make_shared<NoKeyboard>();
        env.loadPreferences = [] { return CapturePreferences{}; };
        env.updatePreferences = [](const std::function<void(CapturePreferences&)>&) {
            return CapturePreferences{};
        };
        env.displays = [displays] { return displays; };
        env.pointer = [] { return Point{10, 10}; };
        env.grabDisplays = [](const std::vector<ScreenSource::Display>& list) {
            std::vector<CaptureSlice> out;
            for (const auto& d : list) out.push_back(solidSlice(d.frame, 1, kBackdrop));
            return out;
        };
        env.preview = [](const ScreenSource::Display&, int) -> Image { throw std::runtime_error("none"); };
        env.copyText = [](const std::string&) {};
        session = ScreenSelection::create(
            std::move(options),
            [this](std::optional<ScreenSelection::Result> r) {
                ++completions;
                result = r;
            },
            env);
        session->show();
    }

    struct NoKeyboard : platform::KeyboardGrab {
        bool grab(uint64_t) override { return true; }
        void release() override {}
        bool held() const override { return false; }
    };

    void mouse(QWidget* target, QEvent::Type type, QPointF local, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
        mouseAt(target, type, local, target->mapToGlobal(local), button, buttons);
    }
    // With the global position Qt reports, which on another screen than the target's differs from
    // the local one by more than the target's place.
    void mouseAt(QWidget* target, QEvent::Type type, QPointF local, QPointF global, Qt::MouseButton button,
                 Qt::MouseButtons buttons) {
        QMouseEvent e(type, local, global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }

    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<OverlayPool> pool;
    std::shared_ptr<QtSelectionOverlays> overlays;
    std::shared_ptr<ScreenSelection> session;
    int completions = 0;
    std::optional<ScreenSelection::Result> result;
};

TEST_F(OffscreenSession, QtEventsOnThePanelsDrawAndConfirmInGlobalPoints) {
    ScreenSelection::Options o;
    o.adjust = true;
    open(o);
    ASSERT_EQ(overlays->count(), 2u);
    OverlaySurface* onA = overlays->surface(0);
    EXPECT_TRUE(overlays->panel(0)->isVisible());
    EXPECT_EQ(overlays->panel(0)->geometry(), QRect(0, 100, 400, 300));
    EXPECT_EQ(onA->globalPoint(QPointF(10, 20)), (Point{10, 280}));
    // The frozen frames were taken because these panels are opaque.
    EXPECT_EQ(session->snapshots().size(), 2u);

    // Press on A, drag across to B (the events keep going to A, as under a button grab), release.
    mouse(onA, QEvent::MouseButtonPress, QPointF(100, 50), Qt::LeftButton, Qt::LeftButton);
    mouse(onA, QEvent::MouseMove, QPointF(200, 120), Qt::NoButton, Qt::LeftButton);
    mouse(onA, QEvent::MouseMove, QPointF(450, 150), Qt::NoButton, Qt::LeftButton);
    mouse(onA, QEvent::MouseButtonRelease, QPointF(450, 150), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(session->phase(), ScreenSelection::Phase::adjusting);
    EXPECT_EQ(*session->selection(), Rect(100, 150, 350, 100));
    EXPECT_EQ(overlays->surface(1)->state().hole, Rect(100, 150, 350, 100));

    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(overlays->panel(1), &ret);
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rect(), Rect(100, 150, 350, 100));
    EXPECT_FALSE(pool->inUse());
    for (OverlayPanel* p : pool->panels()) {
        EXPECT_FALSE(p->isVisible());
        EXPECT_EQ(p->content(), nullptr);
    }
}

TEST_F(OffscreenSession, ADragAcrossDisplaysOfDifferentScalesFollowsTheScreenUnderThePointer) {
    // L: 800 × 600 pixels at 2× (400 × 300 points, primary); R: 500 × 400 pixels at 1× to its right
    // in pixels. Qt keeps each screen's top-left where its pixels start and divides the size, as
    // the global points do.
    OverlayScreen l;
    l.displayId = 5;
    l.frame = Rect(0, 0, 400, 300);
    l.geometry = QRect(0, 0, 400, 300);
    l.scale = 2;
    OverlayScreen r;
    r.displayId = 6;
    r.frame = Rect(800, -100, 500, 400);
    r.geometry = QRect(800, 0, 500, 400);
    r.scale = 1;
    ScreenSelection::Options o;
    o.adjust = true;
    open(o, {l, r});
    OverlaySurface* onL = overlays->surface(0);

    // Press on L at (100, 50); the drag then goes on over R at Qt's (900, 150). The events keep
    // going to L's window, whose local position Qt scales by L's factor: (900 / 2, 150 / 2).
    mouseAt(onL, QEvent::MouseButtonPress, QPointF(100, 50), QPointF(100, 50), Qt::LeftButton,
            Qt::LeftButton);
    mouseAt(onL, QEvent::MouseMove, QPointF(300, 60), QPointF(600, 120), Qt::NoButton, Qt::LeftButton);
    mouseAt(onL, QEvent::MouseMove, QPointF(450, 75), QPointF(900, 150), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(session->pointerLocation(), (Point{900, 150}));
    mouseAt(onL, QEvent::MouseButtonRelease, QPointF(450, 75), QPointF(900, 150), Qt::LeftButton,
            Qt::NoButton);
    ASSERT_EQ(session->phase(), ScreenSelection::Phase::adjusting);
    EXPECT_EQ(*session->selection(), Rect(100, 150, 800, 100));

    // A move with no button over R, delivered to R's own surface, lands the same way.
    mouseAt(overlays->surface(1), QEvent::MouseMove, QPointF(200, 300), QPointF(1000, 300), Qt::NoButton,
            Qt::NoButton);
    EXPECT_EQ(session->pointerLocation(), (Point{1000, 0}));
}

TEST(OverlayPoolPoints, QtGlobalPositionsBecomePointsThroughTheScreenThatHoldsThem) {
    OverlayScreen l;
    l.frame = Rect(0, 0, 400, 300);
    l.geometry = QRect(0, 0, 400, 300);
    l.scale = 2;
    OverlayScreen r;
    r.frame = Rect(800, -100, 500, 400);
    r.geometry = QRect(800, 0, 500, 400);
    const std::vector<OverlayScreen> screens{l, r};
    struct Case {
        QPointF at;
        Point expected;
    } cases[] = {
        {QPointF(0, 0), Point{0, 300}},       {QPointF(399.5, 299.5), Point{399.5, 0.5}},
        {QPointF(800, 0), Point{800, 300}},   {QPointF(1299, 399), Point{1299, -99}},
        {QPointF(550, 10), Point{550, 290}},   // in the gap between them: the nearer screen, L
        {QPointF(790, 350), Point{790, -50}},  // nearer R
    };
    for (const Case& c : cases)
        EXPECT_EQ(OverlayPool::globalAt(screens, c.at), c.expected) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(OverlayPool::globalAt({}, QPointF(3, 4)), (Point{3, 4}));
}

TEST_F(OffscreenSession, RightClickAndEscapeOnAnyPanelCancel) {
    open({});
    mouse(overlays->surface(1), QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(result);

    session.reset();
    completions = 0;
    open({});
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(overlays->panel(0), &esc);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(result);
}

TEST(OverlayCursors, TheCameraIsAWhiteCameraOnADarkDiscHeldAtItsCentre) {
    const QCursor camera = QtSelectionOverlays::qtCursor(SelectionCursor::camera);
    EXPECT_EQ(camera.hotSpot(), QPoint(13, 13));
    const QPixmap pixmap = camera.pixmap();
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(26, 26));
    const QImage image = pixmap.toImage();
    const double k = pixmap.devicePixelRatio();
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // outside the disc
    const QColor rim = image.pixelColor(int(13 * k), int(2 * k));
    EXPECT_NEAR(rim.alphaF(), 0.55, 0.05);
    EXPECT_LT(rim.lightness(), 30);
    int white = 0;
    for (int y = int(6 * k); y < int(20 * k); ++y)
        for (int x = int(6 * k); x < int(20 * k); ++x)
            if (image.pixelColor(x, y).lightness() > 200) ++white;
    EXPECT_GT(white, int(20 * k * k));  // the camera's body
    EXPECT_EQ(QtSelectionOverlays::qtCursor(SelectionCursor::crosshair).shape(), Qt::CrossCursor);
}
