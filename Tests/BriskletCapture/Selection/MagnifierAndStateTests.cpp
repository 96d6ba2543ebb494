// What the session asks the overlays to draw: the magnifier (its square, grid, colour and copy
// hint), zooming by Command-scroll, coordinates and sizes in points or pixels, the hint line, the
// window and display highlights, the handles and the film over the selection.
#include <functional>

#include "SelectionFixture.h"

using namespace capture;
using namespace capture::test;
using Action = ToolbarButtonSetting::Action;

namespace {

// Frozen frames of the given densities for a display of 400 × 300 points.
std::vector<CaptureSlice> oneDisplay(double scale) {
    const int w = int(400 * scale), h = int(300 * scale);
    return {CaptureSlice{solidImage(w, h, PixelBGRA{1, 2, 3, 255}), Rect(0, 0, 400, 300)}};
}

}  // namespace

TEST_F(SelectionTest, TheMagnifierShowsAnOddSquareOfPixelsAroundThePointer) {
    struct Case {
        double scale;
        int64_t storedSize;
        int notches;  // from zoom 1: the first notch jumps to 2, each further one adds 1
        double size;
        int across;
    };
    const Case cases[] = {
        {2, 160, 6, 160, 47},    // 2 × 160 ÷ 7 = 45.7 → 46, made odd
        {1, 160, 19, 160, 9},    // 160 ÷ 20 = 8 → 9
        {1, 128, 19, 128, 7},    // 6.4 → 6 → 7
        {1, 200, 6, 200, 29},    // 28.6 → 29
        {1, 180, 6, 160, 23},    // a size that is not offered counts as 160: 22.9 → 23
        {0.5, 128, 19, 128, 3},  // 3.2 is below 4: 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.storedSize << " " << c.notches);
        reset();
        preferences.magnifierSize = c.storedSize;
        ScreenSelection::Options o;
        o.snapshots = oneDisplay(c.scale);
        start(o);
        for (int i = 0; i < c.notches; ++i) scroll(1);
        auto loupe = session->loupe();
        ASSERT_TRUE(loupe);
        EXPECT_EQ(loupe->size, c.size);
        EXPECT_EQ(loupe->across, c.across);
        EXPECT_EQ(loupe->crop.width(), c.across);
        ASSERT_TRUE(loupe->image);
        EXPECT_EQ(loupe->image->width(), c.across);
    }
    preferences.magnifierSize = 160;
}

TEST_F(SelectionTest, TheGridAppearsFromZoomSix) {
    ScreenSelection::Options o;
    o.snapshots = frames();
    start(o);
    for (int i = 0; i < 4; ++i) scroll(1);
    EXPECT_EQ(session->zoom(), 5);
    EXPECT_FALSE(session->loupe()->grid);
    scroll(1);
    EXPECT_EQ(session->zoom(), 6);
    EXPECT_TRUE(session->loupe()->grid);
    // Small steps land on the same factors exactly.
    scroll(-1);
    for (int i = 0; i < 5; ++i) scroll(0.3, true);
    EXPECT_EQ(session->zoom(), 6);
    EXPECT_TRUE(session->loupe()->grid);
}

TEST_F(SelectionTest, CommandScrollStepsTheZoom) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, bool>> deltas;  // (delta, precise)
        uint32_t modifiers;
        bool inverted;
        double zoom;
    };
    const Case cases[] = {
        {"a notch up from off jumps to 2", {{1, false}}, KeyCodes::command, false, 2},
        {"a trackpad step from off jumps to 2 as well", {{0.4, true}}, KeyCodes::command, false, 2},
        {"trackpad steps are 0.2", {{1, false}, {0.4, true}, {0.4, true}}, KeyCodes::command, false, 2.4},
        {"down from 1.2 by 0.2 turns it off",
         {{1, false}, {-0.1, true}, {-0.1, true}, {-0.1, true}, {-0.1, true}, {-0.1, true}},
         KeyCodes::command,
         false,
         1},
        {"down to 1.2 keeps it on",
         {{1, false}, {-0.1, true}, {-0.1, true}, {-0.1, true}, {-0.1, true}},
         KeyCodes::command,
         false,
         1.2},
        {"never above 20", std::vector<std::pair<double, bool>>(25, {1, false}), KeyCodes::command, false,
         20},
        {"never below 1", {{-1, false}, {-1, false}}, KeyCodes::command, false, 1},
        {"inverted: down zooms in", {{-1, false}, {-1, false}}, KeyCodes::command, true, 3},
        {"without Command nothing", {{1, false}}, 0, false, 1},
        {"Shift alone is not Command", {{1, false}}, KeyCodes::shift, false, 1},
        {"a zero delta is ignored", {{0, false}}, KeyCodes::command, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        preferences.magnifierInverted = c.inverted;
        ScreenSelection::Options o;
        o.snapshots = frames();
        start(o);
        for (auto [delta, precise] : c.deltas) scroll(delta, precise, c.modifiers);
        EXPECT_NEAR(session->zoom(), c.zoom, 1e-9);
        EXPECT_EQ(overlays->last().loupe.has_value(), c.zoom > 1);
    }
    preferences.magnifierInverted = false;
}

TEST_F(SelectionTest, TheMagnifierGrabsTheScreenOnceWhenFirstTurnedOn) {
    start();
    EXPECT_FALSE(session->loupe());
    grabFails = true;
    scroll(1);
    scheduler->advance(0);
    EXPECT_EQ(grabs, 1);
    EXPECT_NE(todaysLog().find("magnifier snapshot failed: no pixels"), std::string::npos);
    EXPECT_FALSE(overlays->last().loupe);
    EXPECT_TRUE(overlays->last().crosshair);  // no magnifier: crosshair and coordinates instead
    EXPECT_TRUE(overlays->last().label);

    grabFails = false;
    scroll(1);  // a zoom change tries again
    scheduler->advance(0);
    EXPECT_EQ(grabs, 2);
    EXPECT_TRUE(overlays->last().loupe);
    EXPECT_FALSE(overlays->last().crosshair);
    EXPECT_FALSE(overlays->last().label);
    scroll(1);
    scheduler->advance(0);
    EXPECT_EQ(grabs, 2);
}

TEST_F(SelectionTest, CCopiesTheColourAndTheHintSaysSoForOneAndAHalfSecond) {
    preferences.magnifierByDefault = true;
    ScreenSelection::Options o;
    o.snapshots = frames();
    pointerAtStart = Point{10.2, 279.6};  // pixel (20, 40) of display A: 0x12C234
    start(o);
    EXPECT_EQ(session->zoom(), 7);
    ASSERT_TRUE(overlays->last().loupe);
    EXPECT_EQ(overlays->last().loupe->hex, std::optional<std::string>("#12C234"));
    EXPECT_EQ(overlays->last().loupe->hint, "C로 복사");

    EXPECT_TRUE(session->overlayKeyDown(key(kC)));
    EXPECT_EQ(copied, (std::vector<std::string>{"#12C234"}));
    EXPECT_EQ(overlays->last().loupe->hint, "복사됨");
    scheduler->advance(1.19);
    EXPECT_EQ(session->loupe()->hint, "복사됨");
    scheduler->advance(0.02);
    EXPECT_EQ(session->loupe()->hint, "C로 복사");
    const int renders = overlays->renders;
    scheduler->advance(0.1);  // 1.3 s after the copy the overlays are drawn again
    EXPECT_GT(overlays->renders, renders);
    EXPECT_EQ(overlays->last().loupe->hint, "C로 복사");

    // Without the colour panel there is no colour to show, and nothing is copied.
    reset();
    preferences.magnifierColorPanel = false;
    start(o);
    EXPECT_FALSE(overlays->last().loupe->hex);
    preferences.magnifierColorPanel = true;
    preferences.magnifierByDefault = false;
}

TEST_F(SelectionTest, AtTheScreensEdgeTheSquareReachesOutside) {
    ScreenSelection::Options o;
    o.snapshots = frames();
    pointerAtStart = Point{0.2, 299.9};  // the top-left pixel of display A, which is red
    start(o);
    for (int i = 0; i < 6; ++i) scroll(1);
    auto loupe = session->loupe();
    ASSERT_TRUE(loupe);
    EXPECT_EQ(loupe->crop, Rect(-23, -23, 47, 47));
    EXPECT_EQ(loupe->visible, Rect(0, 0, 24, 24));
    ASSERT_TRUE(loupe->image);
    EXPECT_EQ(loupe->image->width(), 24);
    EXPECT_EQ(loupe->image->pixel(0, 0), (PixelBGRA{0, 0, 255, 255}));
    EXPECT_EQ(loupe->hex, std::optional<std::string>("#FF0000"));
    EXPECT_EQ(loupe->coordinates, "X 0\nY 0");
}

TEST_F(SelectionTest, CoordinatesAndSizesInPointsOrPixels) {
    struct Case {
        bool pixels;
        Point pointer;
        std::string coordinates;
        std::string size;  // of a 100 × 50.25 selection, measured on the display under the pointer
    };
    const Case cases[] = {
        {false, {0, 299.9}, "X 0\nY 0", "100 × 50 pt"},
        {false, {10.7, 299.4}, "X 10\nY 0", "100 × 50 pt"},
        {true, {10, 299.9}, "X 20\nY 0", "200 × 101 px"},       // display A is 2×
        {true, {410, 300}, "X 10\nY 100", "100 × 50 px"},       // display B is 1× and 400 tall
        {true, {1000, 1000}, "X 1000\nY -600", "100 × 50 px"},  // on no screen: the desktop, 1×
    };
    const Rect r(100, 100, 100, 50.25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coordinates);
        reset();
        preferences.sizeInPixels = c.pixels;
        start();
        session->mouseMoved(c.pointer);
        EXPECT_EQ(session->coordinateText(), c.coordinates);
        EXPECT_EQ(overlays->last().label, c.coordinates);
        reset();
        adjusting(r);
        session->mouseMoved(c.pointer);
        EXPECT_EQ(overlays->last().label, c.size);
    }
    preferences.sizeInPixels = false;
}

TEST_F(SelectionTest, TheHintLineNamesWhatTheKeysDo) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string guide;
    };
    const auto w = makeWindow(7, Rect(420, 20, 300, 200), "Editor");
    const std::vector<Case> cases = {
        {"plain area", [&] { start(); }, "끌어서 영역 선택  ·  Ctrl+스크롤 돋보기  ·  Esc 취소"},
        {"windows and a previous region",
         [&] {
             ScreenSelection::Options o;
             o.windows = {w};
             o.previousRegion = Rect(0, 0, 10, 10);
             start(o);
         },
         "끌어서 영역 선택  ·  A 창 선택  ·  Enter 직전 영역  ·  Ctrl+스크롤 돋보기  ·  Esc 취소"},
        {"whole display wins over the previous region",
         [&] {
             ScreenSelection::Options o;
             o.allowsDisplay = true;
             o.previousRegion = Rect(0, 0, 10, 10);
             start(o);
         },
         "끌어서 영역 선택  ·  Enter 화면 전체  ·  Ctrl+스크롤 돋보기  ·  Esc 취소"},
        {"window mode",
         [&] {
             ScreenSelection::Options o;
             o.windows = {w};
             o.selectingWindow = true;
             start(o);
         },
         "클릭해 창 캡처  ·  A 영역 선택  ·  Esc 취소"},
        {"display mode",
         [&] {
             ScreenSelection::Options o;
             o.allowsDisplay = true;
             start(o);
             session->overlayKeyDown(key(kReturn));
         },
         "클릭해 화면 전체 선택  ·  Enter 영역 선택으로  ·  Esc 취소"},
        {"adjusting with a toolbar names its first visible action",
         [&] {
             adjusting(Rect(50, 50, 100, 100),
                       toolbarWith({button(Action::copy, false), button(Action::pin)}));
         },
         "Enter " + std::string(ToolbarButtonSetting::title(Action::pin)) +
             "  ·  방향키 이동  ·  Alt+방향키 크기  ·  Esc 취소"},
        {"adjusting without a toolbar", [&] { adjusting(Rect(50, 50, 100, 100)); },
         "Enter 캡처  ·  방향키 이동  ·  Alt+방향키 크기  ·  Esc 취소"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.setup();
        EXPECT_EQ(overlays->last().guide, c.guide);
    }
}

TEST_F(SelectionTest, HighlightsBordersAndHandlesByMode) {
    // Display mode: the screen under the pointer, its border 2 points inside.
    ScreenSelection::Options o;
    o.allowsDisplay = true;
    start(o);
    session->overlayKeyDown(key(kReturn));
    session->mouseMoved(Point{600, 100});
    OverlayState s = overlays->last();
    EXPECT_EQ(s.hole, frameB);
    EXPECT_EQ(s.border, frameB.insetBy(2, 2));
    EXPECT_TRUE(s.windowHighlight);
    EXPECT_EQ(s.label, std::optional<std::string>("화면 전체  ·  클릭해 선택"));
    EXPECT_FALSE(s.crosshair);
    session->mouseDown(Point{600, 100}, 1, 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rect(), frameB);

    // Window mode: the window, titled and measured.
    reset();
    ScreenSelection::Options windows;
    windows.windows = {makeWindow(7, Rect(420, 20.4, 300, 199.5), "Editor")};
    windows.selectingWindow = true;
    start(windows);
    session->mouseMoved(Point{500, 100});
    s = overlays->last();
    EXPECT_EQ(s.hole, Rect(420, 20.4, 300, 199.5));
    EXPECT_EQ(s.label, std::optional<std::string>("Editor\n300 × 200 pt"));

    // Drawing: border, no handles; adjusting with a toolbar: dashed handles.
    reset();
    start(ScreenSelection::Options{});
    session->mouseDown(Point{50, 150}, 1, 0);
    session->mouseDragged(Point{150, 50}, 0);
    s = overlays->last();
    EXPECT_EQ(s.border, Rect(50, 50, 100, 100));
    EXPECT_FALSE(s.handles);
    EXPECT_FALSE(s.dashed);
    reset();
    adjusting(Rect(50, 50, 100, 100), toolbarWith({button(Action::copy)}));
    EXPECT_TRUE(overlays->last().handles);
    EXPECT_TRUE(overlays->last().dashed);
    reset();
    adjusting(Rect(50, 50, 100, 100));
    EXPECT_TRUE(overlays->last().handles);
    EXPECT_FALSE(overlays->last().dashed);
}

TEST_F(SelectionTest, WithoutDimmingTheFilmFollowsTheBrightnessBeneath) {
    preferences.showSelectionOverlay = false;
    // Display A: a dark left half and a bright right half; display B mid-grey.
    ImageBuffer a(400, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            a.setPixel(x, y, x < 200 ? PixelBGRA{10, 10, 10, 255} : PixelBGRA{245, 245, 245, 255});
    previews = {{1, Image(std::move(a))}, {2, solidImage(500, 400, PixelBGRA{128, 128, 128, 255})}};
    const app::FilmColor light{1, 0.15}, dark{0, 0.12};

    adjusting(Rect(20, 20, 100, 100));
    EXPECT_FALSE(overlays->last().dim);
    EXPECT_EQ(overlays->last().film, dark);  // the previews have not arrived: the film starts dark
    scheduler->advance(0);
    EXPECT_EQ(overlays->last().film, light);  // dark beneath

    session->mouseDown(Point{70, 70}, 1, 0);
    auto moveTo = [&](double x) {
        session->mouseDragged(Point{x, 70}, 0);
        return overlays->last().film;
    };
    EXPECT_EQ(moveTo(300), dark);  // bright beneath
    EXPECT_EQ(moveTo(550), dark);  // medium keeps it
    EXPECT_EQ(moveTo(70), light);
    EXPECT_EQ(moveTo(550), light);
    preferences.showSelectionOverlay = true;
}

TEST_F(SelectionTest, TheListDetectionTakesTheFrontmostWindowWithHalfOpenEdges) {
    ScreenSelection::Options o;
    o.windows = {makeWindow(1, Rect(100, 100, 100, 100), "Front"),
                 makeWindow(2, Rect(150, 150, 100, 100), "Back")};
    start(o);
    struct Case {
        Point at;
        const char* title;
    };
    const Case cases[] = {{{175, 175}, "Front"}, {{100, 100}, "Front"}, {{200, 175}, "Back"},
                          {{175, 200}, "Back"},  {{250, 175}, nullptr}, {{99.9, 120}, nullptr}};
    for (const Case& c : cases) {
        auto w = session->windowUnder(c.at);
        const std::optional<std::string> title = w ? std::optional<std::string>(w->title) : std::nullopt;
        const std::optional<std::string> expected =
            c.title ? std::optional<std::string>(c.title) : std::nullopt;
        EXPECT_EQ(title, expected) << c.at.x << "," << c.at.y;
    }
}
