// The canvas's geometry and drawing: fitting, zooming about a point, the wheel's zoom limits and
// panning, and what a frame shows (the picture where the mapping puts it, the checkerboard, the
// crop chrome and its size label), probed on the grabbed pixels.
#include <QWheelEvent>
#include <cmath>

#include "CanvasFixture.h"

using namespace capture;
using capture::test::CanvasTest;

namespace {

// Left half red, right half blue.
PixelBGRA halves(int x, int) { return x < 50 ? PixelBGRA{0, 0, 255, 255} : PixelBGRA{255, 0, 0, 255}; }

bool isRed(const QColor& c) { return c.red() > 200 && c.blue() < 60 && c.green() < 60; }
bool isBlue(const QColor& c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }

void wheel(QWidget* w, QPoint at, QPoint angle, QPoint pixels, Qt::KeyboardModifiers mods) {
    QWheelEvent e(QPointF(at), w->mapToGlobal(QPointF(at)), pixels, angle, Qt::NoButton, mods, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST_F(CanvasTest, ASmallPictureFitsEnlargedWithThirtySixPointMarginsAndShowsWhereTheMappingSays) {
    open(100, 60, {800, 600}, halves);
    EXPECT_NEAR(canvas->zoomValue(), 7.28, 1e-9);
    EXPECT_EQ(canvas->center(), (Point{50, 30}));
    EXPECT_TRUE(canvas->fitting());

    const QImage f = frame();
    // 100 × 7.28 = 728 wide from x = 36; 60 × 7.28 = 436.8 high, centred.
    EXPECT_TRUE(isRed(f.pixelColor(38, 300)));
    EXPECT_FALSE(isRed(f.pixelColor(33, 300)));
    EXPECT_TRUE(isBlue(f.pixelColor(762, 300)));
    EXPECT_FALSE(isBlue(f.pixelColor(767, 300)));
    EXPECT_TRUE(isRed(f.pixelColor(100, 84)));
    EXPECT_FALSE(isRed(f.pixelColor(100, 79)));

    // The bottom bar learns the zoom after the event.
    QApplication::processEvents();
    EXPECT_NEAR(model->zoom(), 7.28, 1e-9);
    EXPECT_TRUE(model->fitMode());

    // A fitted picture follows the window.
    canvas->resize(400, 600);
    EXPECT_NEAR(canvas->zoomValue(), 3.28, 1e-9);
}

TEST_F(CanvasTest, ZoomingKeepsTheDocumentPointUnderTheAnchor) {
    open(100, 60, {800, 600}, halves);
    // The boundary between the halves under the pointer stays under it.
    const Point anchor = canvas->viewPoint({50, 20});
    canvas->setZoom(12, anchor);
    EXPECT_FALSE(canvas->fitting());
    EXPECT_NEAR(canvas->documentPoint(anchor).x, 50, 1e-9);
    EXPECT_NEAR(canvas->documentPoint(anchor).y, 20, 1e-9);
    const QImage f = frame();
    EXPECT_TRUE(isRed(pixelAtView(f, {anchor.x - 3, anchor.y})));
    EXPECT_TRUE(isBlue(pixelAtView(f, {anchor.x + 3, anchor.y})));

    // Without an anchor the middle of the view stays.
    const Point middle = canvas->documentPoint({400, 300});
    canvas->setZoom(3);
    EXPECT_NEAR(canvas->documentPoint({400, 300}).x, middle.x, 1e-9);
    EXPECT_NEAR(canvas->documentPoint({400, 300}).y, middle.y, 1e-9);
    QApplication::processEvents();
    EXPECT_NEAR(model->zoom(), 3, 1e-9);
    EXPECT_FALSE(model->fitMode());
}

struct WheelLimit {
    const char* name;
    int width, height;
    int notches;  // positive zooms in
    double expected;
};

class CanvasWheelLimits : public CanvasTest, public ::testing::WithParamInterface<WheelLimit> {};

TEST_P(CanvasWheelLimits, CtrlWheelZoomStopsAtItsLimit) {
    const WheelLimit& c = GetParam();
    open(c.width, c.height);
    const double fit = canvas->fitZoom();
    const double expected = c.expected > 0 ? c.expected : fit;
    for (int i = 0; i < std::abs(c.notches); ++i)
        wheel(canvas.get(), {400, 300}, {0, c.notches > 0 ? 120 : -120}, {}, Qt::ControlModifier);
    EXPECT_NEAR(canvas->zoomValue(), expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, CanvasWheelLimits,
    ::testing::Values(WheelLimit{"SmallPictureOutAtQuarter", 100, 60, -200, 0.25},
                      // 8000 × 6000 fits at min(728 / 8000, 528 / 6000) = 0.088, below a quarter.
                      WheelLimit{"LargePictureOutAtFit", 8000, 6000, -200, -1},
                      WheelLimit{"InAtSixteen", 100, 60, 200, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasTest, OneWheelNotchZoomsByEightHundredthsAboutThePointer) {
    open(100, 60);
    const double before = canvas->zoomValue();
    const Point pointerView = canvas->viewFromWidget(QPointF(200, 250));
    const Point under = canvas->documentPoint(pointerView);
    wheel(canvas.get(), {200, 250}, {0, 120}, {}, Qt::ControlModifier);
    EXPECT_NEAR(canvas->zoomValue(), before * std::exp(0.08), 1e-9);
    EXPECT_NEAR(canvas->documentPoint(pointerView).x, under.x, 1e-9);
    EXPECT_NEAR(canvas->documentPoint(pointerView).y, under.y, 1e-9);
}

struct WheelPan {
    const char* name;
    QPoint angle;
    QPoint pixels;
    double zoom;
    Point viewMove;  // of a document point, in view points (y up)
};

class CanvasWheelPan : public CanvasTest, public ::testing::WithParamInterface<WheelPan> {};

TEST_P(CanvasWheelPan, WheelPansTheSameViewDistanceAtEveryZoom) {
    const WheelPan& c = GetParam();
    open(100, 60);
    canvas->setZoom(c.zoom);
    const Point before = canvas->viewPoint({50, 30});
    wheel(canvas.get(), {400, 300}, c.angle, c.pixels, {});
    const Point after = canvas->viewPoint({50, 30});
    EXPECT_NEAR(after.x - before.x, c.viewMove.x, 1e-9);
    EXPECT_NEAR(after.y - before.y, c.viewMove.y, 1e-9);
    EXPECT_FALSE(canvas->fitting());
}

INSTANTIATE_TEST_SUITE_P(
    Deltas, CanvasWheelPan,
    ::testing::Values(
        // A notched wheel: ten view points a notch; rolling up brings the top into view.
        WheelPan{"NotchUpAtOne", {0, 120}, {}, 1, {0, -10}},
        WheelPan{"NotchUpAtSix", {0, 120}, {}, 6, {0, -10}},
        WheelPan{"NotchLeftAtTwo", {120, 0}, {}, 2, {10, 0}},
        // A touchpad's pixel deltas: one view point a pixel.
        WheelPan{"PixelsAtFour", {0, 30}, {7, -3}, 4, {7, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasTest, SmartMagnifyTogglesBetweenFitAndActualSize) {
    open(100, 60);
    canvas->smartMagnify({300, 300});
    EXPECT_NEAR(canvas->zoomValue(), 1, 1e-9);
    EXPECT_FALSE(canvas->fitting());
    canvas->smartMagnify({300, 300});
    EXPECT_TRUE(canvas->fitting());
    EXPECT_NEAR(canvas->zoomValue(), 7.28, 1e-9);
}

struct CheckerCase {
    const char* name;
    BackdropKind backdrop;
    EditorTool tool;
    bool checker;
};

class CanvasChecker : public CanvasTest, public ::testing::WithParamInterface<CheckerCase> {};

TEST_P(CanvasChecker, TransparentPartsShowTheCheckerboardOnlyWithoutABackdropOrWhileCropping) {
    const CheckerCase& c = GetParam();
    open(100, 60, {800, 600}, [](int, int) { return PixelBGRA{0, 0, 0, 0}; });
    Backdrop b;
    b.kind = c.backdrop;
    b.color = RGBA{0.2, 0.6, 0.3, 1};
    b.shadow = 0;
    b.borderOpacity = 0;
    model->applyBackdrop(b);
    model->setTool(c.tool);
    canvas->setFitting(true);
    canvas->applyFit();

    // Two neighbouring 8-point squares in the middle of the picture, anchored to view space.
    const Point mid = canvas->viewPoint({50, 30});
    const Point first{std::floor(mid.x / 8) * 8 + 4, std::floor(mid.y / 8) * 8 + 4};
    const QImage f = frame();
    const QColor a = pixelAtView(f, first), b2 = pixelAtView(f, {first.x + 8, first.y});
    if (c.checker) {
        EXPECT_NE(a, b2);
        const int low = std::min(a.red(), b2.red()), high = std::max(a.red(), b2.red());
        EXPECT_NEAR(low, 224, 2);
        EXPECT_EQ(high, 255);
        const bool firstGray = (int(first.x) / 8 + int(first.y) / 8) % 2 == 0;
        EXPECT_EQ(firstGray ? a.red() : b2.red(), low);
    } else {
        EXPECT_EQ(a, b2);
        EXPECT_NEAR(a.green(), 153, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Backdrops, CanvasChecker,
                         ::testing::Values(CheckerCase{"None", BackdropKind::none, EditorTool::select, true},
                                           CheckerCase{"Solid", BackdropKind::solid, EditorTool::select, false},
                                           CheckerCase{"SolidWhileCropping", BackdropKind::solid, EditorTool::crop, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CropLabelCase {
    const char* name;
    int width, height;
    double scale;
    const char* label;
};

class CanvasCropLabel : public CanvasTest, public ::testing::WithParamInterface<CropLabelCase> {};

TEST_P(CanvasCropLabel, TheCropChromeDimsOutsideAndLabelsThePixelSizeAboveTheTopLeftCorner) {
    const CropLabelCase& c = GetParam();
    open(c.width, c.height, {1000, 700}, nullptr, c.scale);
    model->setTool(EditorTool::crop);
    ASSERT_TRUE(model->cropDraft());
    EXPECT_EQ(canvas->cropSizeLabel().toStdString(), c.label);

    const QImage undimmed = frame();
    model->setCropDraft(Rect(model->doc().imageSize.width / 4, 0, model->doc().imageSize.width / 2,
                             model->doc().imageSize.height));
    canvas->update();
    const QImage f = frame();
    const Rect v = canvas->viewRect(*model->cropDraft());
    // Inside the crop the picture is as it was; beside it, darkened by half.
    EXPECT_EQ(pixelAtView(f, {v.midX(), v.midY()}), pixelAtView(undimmed, {v.midX(), v.midY()}));
    const QColor outside = pixelAtView(f, {v.minX() - 20, v.midY()});
    EXPECT_NEAR(outside.red(), pixelAtView(undimmed, {v.minX() - 20, v.midY()}).red() / 2, 2);
    // The dark bubble starts six points above the top-left corner.
    const QColor bubble = pixelAtView(f, {v.minX() + 4, v.maxY() + 6 + 8});
    EXPECT_LT(bubble.red(), 40);
    EXPECT_GT(pixelAtView(f, {v.minX() + 4, v.maxY() + 3}).red(), 40);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CanvasCropLabel,
                         ::testing::Values(CropLabelCase{"Points", 1280, 720, 1, "1280 × 720 px"},
                                           // A high-density capture: 640 × 360 points, counted in pixels.
                                           CropLabelCase{"HighDensity", 1280, 720, 2, "1280 × 720 px"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasTest, TheFramePictureIsDrawnAnewWhenTheDocumentChanges) {
    open(100, 60);
    const QImage before = frame();
    Annotation rect(Uuid::random(), AnnotationKind::filledRectangle, Rect(10, 10, 30, 20));
    rect.style.color = RGBA{0, 0, 1, 1};
    rect.style.fill = RGBA{0, 0, 1, 1};
    model->add({rect}, false);
    const QImage after = frame();
    const QColor inside = pixelAtView(after, canvas->viewPoint({25, 20}));
    EXPECT_TRUE(isBlue(inside)) << inside.name().toStdString();
    EXPECT_NE(pixelAtView(before, canvas->viewPoint({25, 20})), inside);
    model->undo();
    EXPECT_EQ(pixelAtView(frame(), canvas->viewPoint({25, 20})), pixelAtView(before, canvas->viewPoint({25, 20})));
}

TEST_F(CanvasTest, ATranslucentStrokeDrawnPointByPointLooksLikeTheWholeStrokeAndNeverDarkensOnItself) {
    open(100, 60, {800, 600}, [](int, int) { return PixelBGRA{255, 255, 255, 255}; });
    canvas->setZoom(4, Point{400, 300});
    Annotation stroke(Uuid::random(), AnnotationKind::pen, Rect());
    stroke.style.color = RGBA{1, 0, 0, 0.5};
    stroke.style.width = 3;
    // A loop that crosses itself in the middle of the picture, a point per view point and more.
    std::vector<Point> points;
    for (int i = 0; i <= 240; ++i) {
        const double t = i / 240.0 * 2 * M_PI;
        points.push_back({50 + 25 * std::sin(t), 30 + 12 * std::sin(2 * t)});
    }
    stroke.points = points;
    model->setDraft(stroke);
    const QImage whole = frame();

    model->setDraft(std::nullopt);
    Annotation growing = stroke;
    growing.id = Uuid::random();
    for (size_t n = 1; n <= points.size(); n += 7) {
        growing.points.assign(points.begin(), points.begin() + ptrdiff_t(n));
        model->setDraft(growing);
        (void)frame();
    }
    growing.points = points;
    model->setDraft(growing);
    const QImage grown = frame();

    // Where the pieces meet, antialiased edge pixels may differ a little; nothing more.
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const QColor a = whole.pixelColor(x, y), b = grown.pixelColor(x, y);
            if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}) > 48)
                ++differing;
        }
    EXPECT_EQ(differing, 0);

    // Half-transparent red over white: 255, 128, 128 along the line and where it crosses itself.
    const QColor crossing = pixelAtView(grown, canvas->viewPoint({50, 30}));
    const QColor along = pixelAtView(grown, canvas->viewPoint({50 + 25 * std::sin(M_PI / 4 * 0.5), 30 + 12 * std::sin(M_PI / 4)}));
    EXPECT_NEAR(crossing.green(), 128, 8);
    EXPECT_NEAR(crossing.red(), 255, 3);
    EXPECT_NEAR(crossing.green(), along.green(), 10);
}

TEST_F(CanvasTest, AnItemBeingMovedShowsWhereThePointerTakesItAndNotWhereItWas) {
    open(100, 60, {800, 600}, [](int, int) { return PixelBGRA{255, 255, 255, 255}; });
    Annotation box(Uuid::random(), AnnotationKind::filledRectangle, Rect(10, 10, 20, 20));
    box.style.color = RGBA{0, 0, 1, 1};
    box.style.fill = RGBA{0, 0, 1, 1};
    model->add({box}, true);
    model->setTool(EditorTool::select);
    model->setSelection({box.id});
    const QPoint from = at({20, 20});
    mouse(QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 5; ++i) {
        mouse(QEvent::MouseMove, from + QPoint(i * 73, 0));  // 10 units a step
        const QImage f = frame();
        EXPECT_TRUE(isBlue(pixelAtView(f, canvas->viewPoint({20 + 10.0 * i, 20}))));
        // Just left of it, where it was a move ago.
        EXPECT_FALSE(isBlue(pixelAtView(f, canvas->viewPoint({7 + 10.0 * i, 20})))) << i;
    }
    mouse(QEvent::MouseButtonRelease, from + QPoint(5 * 73, 0));
    const QImage f = frame();
    EXPECT_TRUE(isBlue(pixelAtView(f, canvas->viewPoint({70, 20}))));
    EXPECT_FALSE(isBlue(pixelAtView(f, canvas->viewPoint({20, 20}))));
}

TEST_F(CanvasTest, OneSelectedItemShowsItsHandlesAndSeveralOnlyTheirOutlines) {
    open(100, 60, {800, 600}, [](int, int) { return PixelBGRA{0, 0, 0, 255}; });
    Annotation a(Uuid::random(), AnnotationKind::ellipse, Rect(20, 15, 30, 20));
    Annotation b(Uuid::random(), AnnotationKind::ellipse, Rect(60, 15, 20, 20));
    a.style.color = b.style.color = RGBA{0, 0, 0, 1};
    model->add({a, b}, false);
    model->setTool(EditorTool::select);

    // A resize handle is a white square; its centre lies on the box's corner.
    const Point corner = canvas->viewPoint({20, 35});
    model->setSelection({a.id});
    QImage f = frame();
    EXPECT_EQ(pixelAtView(f, corner), QColor(Qt::white));
    EXPECT_EQ(pixelAtView(f, {corner.x + 2, corner.y - 2}), QColor(Qt::white));

    model->setSelection({a.id, b.id});
    f = frame();
    EXPECT_NE(pixelAtView(f, {corner.x + 2, corner.y - 2}), QColor(Qt::white));
    // The dashed outline is still there: some pixel of the top edge is the accent colour.
    int accent = 0;
    const QPoint left = at({20, 35});
    for (int dx = 10; dx < 100; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = f.pixelColor(left + QPoint(dx, dy));
            if (c.blue() > 80 && c.blue() > c.red() && c.red() > c.green()) ++accent;
        }
    EXPECT_GT(accent, 5);
}

// MARK: the first frame drawn ahead

namespace {

// Fine detail in every channel: any resampling that differs from the canvas's own shows.
PixelBGRA fineDetail(int x, int y) {
    return PixelBGRA{uint8_t((x * 37 + y * 11) & 255), uint8_t((x * x + 3 * y) & 255), uint8_t(((x ^ y) * 5) & 255), 255};
}

// One frame as the canvas paints it, in device pixels.
QImage painted(app::EditorCanvasView& canvas) {
    const qreal ratio = canvas.devicePixelRatioF();
    QImage image((QSizeF(canvas.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    QPainter p(&image);
    canvas.paintFrame(p);
    return image;
}

int largestChannelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

struct AheadCase {
    const char* name;
    int width, height;
    double scale;
};

class FrameAhead : public CanvasTest, public ::testing::WithParamInterface<AheadCase> {};

}  // namespace

// A large picture's first frame, drawn on another thread, is what the canvas draws itself for its
// first paint: the picture scaled to fit, the page and its shadow, to the pixel. Pictures of two
// scales and of sizes that put the page on fractional positions.
TEST_P(FrameAhead, AFrameDrawnAheadIsThePixelsTheCanvasDrawsItself) {
    const AheadCase& c = GetParam();
    open(c.width, c.height, {800, 600}, fineDetail, c.scale);
    canvas->redraw();
    ASSERT_FALSE(canvas->frameReady());

    ManualExecutor work;
    int ready = 0;
    ASSERT_TRUE(canvas->drawFirstFrameAhead(canvas->devicePixelRatioF(), work, main, [&] { ++ready; }));
    EXPECT_EQ(work.pending(), 1u) << "drawn on the work queue";
    EXPECT_FALSE(canvas->frameReady());
    work.drain();
    EXPECT_EQ(ready, 0) << "kept on the main thread's turn";
    main->drain();
    EXPECT_EQ(ready, 1);
    ASSERT_TRUE(canvas->frameReady()) << "the first paint copies it";
    const QImage ahead = painted(*canvas);

    canvas->redraw();
    ASSERT_FALSE(canvas->frameReady());
    const QImage own = painted(*canvas);
    EXPECT_LE(largestChannelDifference(ahead, own), 1);
}

INSTANTIATE_TEST_SUITE_P(Pictures, FrameAhead,
                         ::testing::Values(AheadCase{"Wide", 1600, 1000, 1}, AheadCase{"Odd", 1333, 777, 1},
                                           AheadCase{"HighDensity", 1600, 1000, 2},
                                           AheadCase{"HighDensityOdd", 1333, 777, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever changes what the canvas would draw leaves the frame drawn ahead unused: a redraw asked
// for while it was drawn, a zoom, a new size, a new item. The caller hears in every case, also
// when the canvas went first. Zoomed to 100 %, the frame shows the picture's own pixels.
TEST_F(CanvasTest, AFrameDrawnAheadIsUsedOnlyWhileItIsWhatTheCanvasWouldDraw) {
    struct Change {
        const char* name;
        bool whileDrawn;  // before the frame lands, else after
        std::function<void(CanvasTest&)> apply;
    };
    const std::vector<Change> changes = {
        {"redraw asked for", true, [](CanvasTest& t) { t.canvas->redraw(); }},
        {"zoom", false, [](CanvasTest& t) { t.canvas->setZoom(1); }},
        {"size", false, [](CanvasTest& t) { t.canvas->resize(700, 500); }},
        {"item", false,
         [](CanvasTest& t) {
             t.model->add({Annotation(Uuid::random(), AnnotationKind::rectangle, Rect(10, 10, 40, 30))}, false);
         }},
        {"canvas gone", true, [](CanvasTest& t) { t.canvas.reset(); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const qreal ratio = qApp->devicePixelRatio();
        // A scale of the device's ratio: at 100 % a picture pixel is a device pixel.
        open(1600, 1000, {800, 600}, fineDetail, ratio);
        ManualExecutor work;
        int ready = 0;
        ASSERT_TRUE(canvas->drawFirstFrameAhead(canvas->devicePixelRatioF(), work, main, [&] { ++ready; }));
        if (change.whileDrawn) change.apply(*this);
        work.drain();
        main->drain();
        EXPECT_EQ(ready, 1);
        if (!change.whileDrawn) {
            ASSERT_TRUE(canvas->frameReady());
            change.apply(*this);
        }
        if (!canvas) continue;
        EXPECT_FALSE(canvas->frameReady());
        if (std::string(change.name) == "zoom") {
            const QImage shown = painted(*canvas);
            int differing = 0;
            for (int Y = 100; Y < 160; ++Y)
                for (int X = 100; X < 160; ++X) {
                    // The device pixel's centre, in document points (y up), then in picture pixels.
                    const Point d = canvas->documentPoint(canvas->viewFromWidget(QPointF((X + 0.5) / ratio, (Y + 0.5) / ratio)));
                    const PixelBGRA p = fineDetail(int(std::floor(d.x * ratio)), int(std::floor((1000 / ratio - d.y) * ratio)));
                    if (shown.pixel(X, Y) != qRgb(p.r, p.g, p.b)) ++differing;
                }
            EXPECT_EQ(differing, 0);
        }
        canvas.reset();
        main->drain();
    }
}

// Items, a backdrop, cropping or a zoom of the user's own need what only the UI thread may draw or
// decide: nothing is drawn ahead, and the caller shows the window as always.
TEST_F(CanvasTest, NoFrameIsDrawnAheadOfWhatOnlyTheUIThreadDraws) {
    struct Case {
        const char* name;
        std::function<void(CanvasTest&)> apply;
    };
    const std::vector<Case> cases = {
        {"an item",
         [](CanvasTest& t) {
             t.model->add({Annotation(Uuid::random(), AnnotationKind::rectangle, Rect(10, 10, 40, 30))}, false);
         }},
        {"a backdrop",
         [](CanvasTest& t) {
             Backdrop b;
             b.kind = BackdropKind::solid;
             b.color = RGBA{0.2, 0.6, 0.3, 1};
             t.model->applyBackdrop(b);
         }},
        {"cropping", [](CanvasTest& t) { t.model->setTool(EditorTool::crop); }},
        {"a zoom", [](CanvasTest& t) { t.canvas->setZoom(2); }},
        {"no room yet", [](CanvasTest& t) { t.canvas->resize(8, 8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(1600, 1000, {800, 600}, fineDetail);
        c.apply(*this);
        ManualExecutor work;
        bool ready = false;
        EXPECT_FALSE(canvas->drawFirstFrameAhead(canvas->devicePixelRatioF(), work, main, [&] { ready = true; }));
        EXPECT_EQ(work.pending(), 0u);
        main->drain();
        EXPECT_FALSE(ready);
        canvas.reset();
        main->drain();
    }
    // A frame for another device ratio (the window moved to another screen) is never shown.
    open(1600, 1000, {800, 600}, fineDetail);
    ManualExecutor work;
    ASSERT_TRUE(canvas->drawFirstFrameAhead(canvas->devicePixelRatioF() * 2, work, main, [] {}));
    work.drain();
    main->drain();
    EXPECT_FALSE(canvas->frameReady());
}
