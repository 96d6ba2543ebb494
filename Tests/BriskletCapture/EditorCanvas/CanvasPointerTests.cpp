// Mouse gestures on the canvas as a user makes them: what each tool keeps of a drag, the counter's
// circle and number, moving as one undo step, the marquee, crop snapping and panning.
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QMenu>
#include <cmath>

#include "CanvasFixture.h"

using namespace capture;
using capture::test::CanvasTest;

namespace {

struct DrawCase {
    const char* name;
    EditorTool tool;
    QPoint drag;  // widget points
    size_t kept;
};

class CanvasDrawing : public CanvasTest, public ::testing::WithParamInterface<DrawCase> {};

}  // namespace

TEST_P(CanvasDrawing, AShapeIsKeptOnlyWhenTheDragIsLongerThanThreeViewPoints) {
    const DrawCase& c = GetParam();
    open(100, 60);  // at 7.28, three view points are 0.41 units
    model->setTool(c.tool);
    const QPoint from = at({30, 30});
    dragWidget(from, from + c.drag, {}, c.drag.isNull() ? 0 : 4);
    ASSERT_EQ(model->doc().annotations.size(), c.kept);
    EXPECT_FALSE(model->draft());
    if (c.kept) {
        const Annotation& a = model->doc().annotations.front();
        EXPECT_EQ(a.kind, *EditorTools::kind(c.tool));
        EXPECT_EQ(model->selection(), std::unordered_set<Uuid>{a.id});
        if (a.kind == AnnotationKind::rectangle) {
            EXPECT_NEAR(a.rect.width(), 5 / 7.28, 1e-6);
            EXPECT_NEAR(a.rect.height(), 5 / 7.28, 1e-6);
            EXPECT_NEAR(a.rect.minX(), canvas->documentPoint(canvas->viewFromWidget(from)).x, 1e-6);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, CanvasDrawing,
    ::testing::Values(DrawCase{"RectangleClick", EditorTool::rectangle, {0, 0}, 0},
                      DrawCase{"RectangleTwoPoints", EditorTool::rectangle, {2, 2}, 0},
                      DrawCase{"RectangleFivePointsWideOnly", EditorTool::rectangle, {5, 2}, 0},
                      DrawCase{"RectangleFivePoints", EditorTool::rectangle, {5, -5}, 1},
                      DrawCase{"ArrowClick", EditorTool::arrow, {0, 0}, 0},
                      DrawCase{"ArrowFivePoints", EditorTool::arrow, {5, 0}, 1},
                      DrawCase{"BlurTwoPoints", EditorTool::blur, {2, 3}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasTest, ShiftMakesASquareAndAltDrawsFromTheCentre) {
    open(100, 60);
    model->setTool(EditorTool::rectangle);
    const QPoint from = at({50, 30});
    dragWidget(from, from + QPoint(73, -36), Qt::ShiftModifier);
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    const Rect square = model->doc().annotations[0].rect;
    EXPECT_NEAR(square.width(), square.height(), 1e-9);

    // Alt counts from the moves: pressed after the button, where a window manager takes Alt-press.
    model->setSelection({});
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, from + QPoint(73, -73), Qt::LeftButton, Qt::AltModifier);
    mouse(QEvent::MouseButtonRelease, from + QPoint(73, -73), Qt::LeftButton, Qt::AltModifier);
    ASSERT_EQ(model->doc().annotations.size(), 2u);
    const Rect centred = model->doc().annotations[1].rect;
    EXPECT_NEAR(centred.midX(), 50, 0.1);
    EXPECT_NEAR(centred.midY(), 30, 0.1);
    EXPECT_NEAR(centred.width(), 2 * 73 / 7.28, 0.1);
}

TEST_F(CanvasTest, ACounterClickGivesACircleOfTheFontSizeWithTheNextNumber) {
    open(100, 60);
    Annotation existing(Uuid::random(), AnnotationKind::counter, Rect(5, 5, 10, 10));
    existing.number = 4;
    model->add({existing}, false);
    model->setTool(EditorTool::counter);
    model->editStyle("fontSize", [](AnnotationStyle& s) { s.fontSize = 12; });
    const double size = model->style(AnnotationKind::counter).fontSize;

    const QPoint p = at({60, 30});
    const Point clicked = canvas->documentPoint(canvas->viewFromWidget(p));
    click(p);
    ASSERT_EQ(model->doc().annotations.size(), 2u);
    const Annotation& c = model->doc().annotations[1];
    EXPECT_EQ(c.kind, AnnotationKind::counter);
    EXPECT_EQ(c.number, 5);
    EXPECT_NEAR(c.rect.width(), size, 1e-9);
    EXPECT_NEAR(c.rect.height(), size, 1e-9);
    EXPECT_NEAR(c.rect.midX(), clicked.x, 1e-9);
    EXPECT_NEAR(c.rect.midY(), clicked.y, 1e-9);
    EXPECT_TRUE(c.points.empty());

    // Dragged farther than half the diameter and 4 units, it gets a pointer tail.
    const QPoint q = at({20, 30});
    dragWidget(q, q + QPoint(int(std::ceil((size / 2 + 5) * 7.28)), 0));
    ASSERT_EQ(model->doc().annotations.size(), 3u);
    EXPECT_EQ(model->doc().annotations[2].number, 6);
    EXPECT_EQ(model->doc().annotations[2].points.size(), 1u);
}

TEST_F(CanvasTest, AStampClickPutsTheStampAtItsNaturalSizeCentredOnTheClick) {
    open(200, 100);
    model->chooseStamp(StampChoice{StampKind::badge, "승인"});
    ASSERT_EQ(model->tool(), EditorTool::stamp);
    const Size natural = EditorAnnotationDrawing::stampSize(model->stamp(), 40);
    const QPoint p = at({100, 50});
    const Point clicked = canvas->documentPoint(canvas->viewFromWidget(p));
    click(p);
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    const Annotation& stamp = model->doc().annotations[0];
    EXPECT_EQ(stamp.kind, AnnotationKind::stamp);
    EXPECT_EQ(stamp.text, "승인");
    EXPECT_NEAR(stamp.rect.height(), 40, 1e-9);
    EXPECT_NEAR(stamp.rect.width(), natural.width, 1e-9);
    EXPECT_NEAR(stamp.rect.midX(), clicked.x, 1e-9);
    EXPECT_NEAR(stamp.rect.midY(), clicked.y, 1e-9);
}

TEST_F(CanvasTest, AMoveIsOneUndoStepAndAPenDraftGrowsOnlyByWholeViewPoints) {
    open(100, 60);
    Annotation box(Uuid::random(), AnnotationKind::filledRectangle, Rect(20, 20, 20, 10));
    model->add({box}, true);
    const Rect original = model->doc().annotations[0].rect;

    // A drawing tool moves an item that is already selected.
    model->setTool(EditorTool::select);
    model->setSelection({box.id});
    model->setTool(EditorTool::rectangle);
    model->setSelection({box.id});
    const QPoint from = at({30, 25});
    dragWidget(from, from + QPoint(73, -73), {}, 8);
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    const Rect moved = model->doc().annotations[0].rect;
    EXPECT_NEAR(moved.minX() - original.minX(), 10.027, 0.01);
    EXPECT_NEAR(moved.minY() - original.minY(), 10.027, 0.01);

    model->undo();
    EXPECT_EQ(model->doc().annotations[0].rect, original);
    model->undo();
    EXPECT_TRUE(model->doc().annotations.empty());

    // While a stroke is drawn, moves under one view point add no point.
    model->setTool(EditorTool::pen);
    const QPoint start = at({60, 30});
    mouse(QEvent::MouseButtonPress, start);
    for (int i = 1; i <= 20; ++i) mouse(QEvent::MouseMove, start + QPoint(i, i % 2));
    ASSERT_TRUE(model->draft());
    const size_t drafted = model->draft()->points.size();
    EXPECT_GT(drafted, 10u);
    EXPECT_LE(drafted, 21u);
    mouse(QEvent::MouseButtonRelease, start + QPoint(20, 0));
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    EXPECT_EQ(model->doc().annotations[0].kind, AnnotationKind::pen);
}

TEST_F(CanvasTest, AMoveWhoseReleaseNeverComesEndsWhereThePointerWasAndIsOneUndoStep) {
    // What the window system delivers in place of the release when something else took the
    // button: a popup, another window, a move that arrives without the button.
    struct Case {
        const char* name;
        std::function<void(app::EditorCanvasView&, QPoint)> lose;
    } cases[] = {
        {"a move without the button",
         [](app::EditorCanvasView& view, QPoint p) {
             QMouseEvent e(QEvent::MouseMove, QPointF(p), view.mapToGlobal(QPointF(p)), Qt::NoButton,
                           Qt::NoButton, {});
             QApplication::sendEvent(&view, &e);
         }},
        {"the focus taken by a popup",
         [](app::EditorCanvasView& view, QPoint) {
             QFocusEvent e(QEvent::FocusOut, Qt::PopupFocusReason);
             QApplication::sendEvent(&view, &e);
         }},
        {"the window no longer active",
         [](app::EditorCanvasView& view, QPoint) {
             QEvent e(QEvent::WindowDeactivate);
             QApplication::sendEvent(&view, &e);
         }},
        {"the context menu",
         [](app::EditorCanvasView& view, QPoint p) {
             QContextMenuEvent e(QContextMenuEvent::Mouse, p, view.mapToGlobal(p));
             QApplication::sendEvent(&view, &e);
             if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
         }},
        {"the button pressed again",
         [](app::EditorCanvasView& view, QPoint p) {
             // Pressed away from the item, so the press itself starts only a marquee.
             const QPoint away = p + QPoint(0, 150);
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(away), view.mapToGlobal(QPointF(away)),
                               Qt::LeftButton, Qt::LeftButton, {});
             QApplication::sendEvent(&view, &press);
             QMouseEvent release(QEvent::MouseButtonRelease, QPointF(away), view.mapToGlobal(QPointF(away)),
                                 Qt::LeftButton, Qt::NoButton, {});
             QApplication::sendEvent(&view, &release);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(100, 60);
        Annotation box(Uuid::random(), AnnotationKind::filledRectangle, Rect(20, 20, 20, 10));
        model->add({box}, true);
        const Rect original = model->doc().annotations[0].rect;
        model->setTool(EditorTool::select);
        const QPoint from = at({30, 25});
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, from + QPoint(36, 0));
        mouse(QEvent::MouseMove, from + QPoint(73, 0));
        ASSERT_TRUE(canvas->dragging());
        const Rect moved = model->doc().annotations[0].rect;
        ASSERT_GT(moved.minX() - original.minX(), 9);

        c.lose(*canvas, from + QPoint(73, 0));
        EXPECT_FALSE(canvas->dragging());
        // Later moves without the button only move the pointer.
        for (int i = 1; i <= 4; ++i) {
            const QPoint p = from + QPoint(73 + 20 * i, 20 * i);
            QMouseEvent e(QEvent::MouseMove, QPointF(p), canvas->mapToGlobal(QPointF(p)), Qt::NoButton,
                          Qt::NoButton, {});
            QApplication::sendEvent(canvas.get(), &e);
        }
        EXPECT_EQ(model->doc().annotations[0].rect, moved) << "the item stays where the drag left it";
        ASSERT_TRUE(model->canUndo());
        model->undo();
        EXPECT_EQ(model->doc().annotations[0].rect, original) << "the whole move is one step";
        canvas.reset();
    }
}

TEST_F(CanvasTest, TheMarqueeReplacesTheSelectionAndWithShiftAddsToIt) {
    open(100, 60);
    Annotation a(Uuid::random(), AnnotationKind::rectangle, Rect(10, 10, 10, 10));
    Annotation b(Uuid::random(), AnnotationKind::rectangle, Rect(70, 10, 10, 10));
    model->add({a, b}, false);
    model->setTool(EditorTool::select);
    model->setSelection({a.id});

    dragWidget(at({60, 5}), at({90, 25}));
    EXPECT_EQ(model->selection(), std::unordered_set<Uuid>{b.id});

    model->setSelection({a.id});
    dragWidget(at({60, 5}), at({90, 25}), Qt::ShiftModifier);
    EXPECT_EQ(model->selection(), (std::unordered_set<Uuid>{a.id, b.id}));

    // Shift-clicking a selected item (on its outline) takes it out.
    click(at({10, 15}), Qt::ShiftModifier);
    EXPECT_EQ(model->selection(), std::unordered_set<Uuid>{b.id});
}

TEST_F(CanvasTest, DoubleClickingTheRotateHandleStraightensTheItemInOneStep) {
    open(100, 60);
    Annotation box(Uuid::random(), AnnotationKind::rectangle, Rect(30, 15, 40, 20));
    box.rotation = 30;
    model->add({box}, true);
    model->setTool(EditorTool::select);
    model->setSelection({box.id});
    Point rotate{};
    for (const auto& [h, p] : model->selectedItems()[0].handles(22 / canvas->zoomValue()))
        if (h.kind == AnnotationHandle::Kind::rotate) rotate = p;
    doubleClick(at(rotate));
    EXPECT_EQ(model->doc().annotations[0].rotation, 0);
    model->undo();
    EXPECT_EQ(model->doc().annotations[0].rotation, 30);
}

namespace {

struct SnapCase {
    const char* name;
    Qt::KeyboardModifiers mods;
    bool fixedRatio;
    bool snaps;
};

class CanvasCropSnap : public CanvasTest, public ::testing::WithParamInterface<SnapCase> {};

}  // namespace

TEST_P(CanvasCropSnap, ACropEdgeSnapsToTheImageBorderWithinSevenViewPoints) {
    const SnapCase& c = GetParam();
    open(200, 100);
    model->setTool(EditorTool::crop);
    if (c.fixedRatio) model->setCropRatio(SelectionRatio(1, 1));
    model->setCropDraft(Rect(20, 20, 100, 60));
    const double z = canvas->zoomValue();  // 3.64
    // The right edge's handle, dragged to 6 view points short of the image's right border.
    const Point handle = canvas->viewPoint({120, 50});
    const Point target = canvas->viewPoint({200, 50});
    dragWidget(atView(handle), atView({target.x - 6, target.y}), c.mods);
    ASSERT_TRUE(model->cropDraft());
    const double right = model->cropDraft()->maxX();
    if (c.snaps)
        EXPECT_DOUBLE_EQ(right, 200);
    else
        EXPECT_NEAR(right, 200 - 6 / z, 0.5 / z);
}

INSTANTIATE_TEST_SUITE_P(Modes, CanvasCropSnap,
                         ::testing::Values(SnapCase{"Free", {}, false, true},
                                           SnapCase{"CtrlHeld", Qt::ControlModifier, false, false},
                                           SnapCase{"FixedRatio", {}, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasTest, ACropEdgeBeyondSevenViewPointsStaysAndATinyNewCropFallsBack) {
    open(200, 100);
    model->setTool(EditorTool::crop);
    model->setCropDraft(Rect(20, 20, 100, 60));
    const Point target = canvas->viewPoint({200, 50});
    dragWidget(atView(canvas->viewPoint({120, 50})), atView({target.x - 9, target.y}));
    EXPECT_LT(model->cropDraft()->maxX(), 199);

    // A press outside the crop and a 2-point drag: too small, the whole image comes back.
    const QPoint outside = at({180, 90});
    dragWidget(outside, outside + QPoint(2, 2));
    EXPECT_EQ(*model->cropDraft(), model->doc().imageRect());
}

namespace {

// Something that would re-fit the view while a crop drag is held.
struct MidGestureCase {
    const char* name;
    std::function<void(app::EditorCanvasView&)> happen;
};

class CanvasCropHold : public CanvasTest, public ::testing::WithParamInterface<MidGestureCase> {};

}  // namespace

// The zoom and centre hold still under a held button, so the crop follows the pointer point for
// point; the release fits the view to what the gesture left.
TEST_P(CanvasCropHold, ACropDragKeepsTheZoomUntilTheButtonIsReleased) {
    open(200, 100);
    model->setTool(EditorTool::crop);
    const double z = canvas->zoomValue();
    const QPoint from = at({100, 50});
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, from + QPoint(60, 30));
    const Point under = canvas->documentPoint(canvas->viewFromWidget(from + QPoint(60, 30)));
    GetParam().happen(*canvas);
    EXPECT_DOUBLE_EQ(canvas->zoomValue(), z);
    const Point still = canvas->documentPoint(canvas->viewFromWidget(from + QPoint(60, 30)));
    EXPECT_NEAR(still.x, under.x, 1e-9);
    EXPECT_NEAR(still.y, under.y, 1e-9);
    mouse(QEvent::MouseMove, from + QPoint(120, 60));
    EXPECT_DOUBLE_EQ(canvas->zoomValue(), z);
    ASSERT_TRUE(model->cropDraft());
    // Widget y grows downward, document y upward.
    EXPECT_NEAR(model->cropDraft()->minX(), 120 / z, 1e-6);
    EXPECT_NEAR(model->cropDraft()->minY(), -60 / z, 1e-6);
    mouse(QEvent::MouseButtonRelease, from + QPoint(120, 60));
    EXPECT_TRUE(canvas->fitting());
    EXPECT_NEAR(canvas->zoomValue(), canvas->fitZoom(), 1e-9);
    EXPECT_LT(canvas->zoomValue(), z) << "the fit after the release shows the crop dragged beyond the picture";
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, CanvasCropHold,
    ::testing::Values(MidGestureCase{"WindowResized", [](app::EditorCanvasView& v) { v.resize(640, 480); }},
                      MidGestureCase{"FitAskedFor",
                                     [](app::EditorCanvasView& v) {
                                         v.setFitting(true);
                                         v.applyFit();
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// "원래대로" after a crop was dragged off the picture: the whole picture again, fitted and centred
// as when cropping began, and the fit button has nothing left to do.
TEST_F(CanvasTest, ResettingTheCropReturnsToTheFittedPicture) {
    open(200, 100);
    model->setTool(EditorTool::crop);
    const double z = canvas->zoomValue();
    const Point c = canvas->center();
    dragWidget(at({100, 50}), at({100, 50}) + QPoint(150, 80));
    ASSERT_LT(canvas->zoomValue(), z);
    canvas->setZoom(canvas->zoomValue() * 0.8);
    QApplication::processEvents();
    ASSERT_FALSE(model->fitMode());

    model->resetCrop();
    EXPECT_EQ(*model->cropDraft(), model->doc().imageRect());
    EXPECT_NEAR(canvas->zoomValue(), z, 1e-9);
    EXPECT_NEAR(canvas->center().x, c.x, 1e-9);
    EXPECT_NEAR(canvas->center().y, c.y, 1e-9);
    QApplication::processEvents();
    EXPECT_TRUE(model->fitMode());
}

TEST_F(CanvasTest, TheMiddleButtonPansWithAClosedHandAndRestoresTheCursor) {
    open(100, 60);
    model->setTool(EditorTool::rectangle);
    const Point before = canvas->viewPoint({50, 30});
    const QPoint from(300, 300);
    mouse(QEvent::MouseButtonPress, from, Qt::MiddleButton);
    EXPECT_EQ(canvas->cursor().shape(), Qt::ClosedHandCursor);
    mouse(QEvent::MouseMove, from + QPoint(40, 25), Qt::MiddleButton);
    mouse(QEvent::MouseButtonRelease, from + QPoint(40, 25), Qt::MiddleButton);
    const Point after = canvas->viewPoint({50, 30});
    EXPECT_NEAR(after.x - before.x, 40, 1e-9);
    EXPECT_NEAR(after.y - before.y, -25, 1e-9);
    EXPECT_TRUE(model->doc().annotations.empty());
    EXPECT_EQ(canvas->cursor().shape(), Qt::CrossCursor);

    // A press while the pan is open is ignored rather than nested; the middle button stays held
    // throughout, as the window system reports it.
    mouse(QEvent::MouseButtonPress, from, Qt::MiddleButton);
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(p), canvas->mapToGlobal(QPointF(p)), button, held, {});
        QApplication::sendEvent(canvas.get(), &e);
    };
    send(QEvent::MouseButtonPress, from + QPoint(5, 5), Qt::LeftButton, Qt::LeftButton | Qt::MiddleButton);
    send(QEvent::MouseMove, from + QPoint(60, 60), Qt::NoButton, Qt::LeftButton | Qt::MiddleButton);
    send(QEvent::MouseButtonRelease, from + QPoint(60, 60), Qt::LeftButton, Qt::MiddleButton);
    EXPECT_EQ(canvas->drag().kind, app::EditorCanvasView::DragKind::pan);
    mouse(QEvent::MouseButtonRelease, from + QPoint(60, 60), Qt::MiddleButton);
    EXPECT_FALSE(canvas->dragging());
    EXPECT_TRUE(model->doc().annotations.empty());
    const Point panned = canvas->viewPoint({50, 30});

    // Space held pans with the left button too.
    canvas->setSpaceDown(true);
    dragWidget(from, from + QPoint(-10, 0));
    EXPECT_NEAR(canvas->viewPoint({50, 30}).x - panned.x, -10, 1e-9);
    EXPECT_TRUE(model->doc().annotations.empty());
}

namespace {

struct CursorCase {
    const char* name;
    EditorTool tool;
    Point at;  // document point
    bool selected;
    Qt::CursorShape shape;
};

class CanvasCursor : public CanvasTest, public ::testing::WithParamInterface<CursorCase> {};

}  // namespace

TEST_P(CanvasCursor, ThePointerShowsWhatAPressThereWouldDo) {
    const CursorCase& c = GetParam();
    open(200, 100);
    Annotation box(Uuid::random(), AnnotationKind::filledRectangle, Rect(100, 20, 60, 40));
    model->add({box}, false);
    model->setTool(c.tool);
    if (c.tool == EditorTool::crop) model->setCropDraft(Rect(20, 20, 60, 60));
    model->setSelection(c.selected ? std::unordered_set<Uuid>{box.id} : std::unordered_set<Uuid>{});
    EXPECT_EQ(canvas->cursorAt(canvas->viewPoint(c.at)).shape(), c.shape);
}

INSTANTIATE_TEST_SUITE_P(
    Places, CanvasCursor,
    ::testing::Values(CursorCase{"CropTopEdge", EditorTool::crop, {50, 80}, false, Qt::SizeVerCursor},
                      CursorCase{"CropLeftEdge", EditorTool::crop, {20, 50}, false, Qt::SizeHorCursor},
                      CursorCase{"CropCorner", EditorTool::crop, {80, 80}, false, Qt::BitmapCursor},
                      CursorCase{"CropInside", EditorTool::crop, {50, 50}, false, Qt::OpenHandCursor},
                      CursorCase{"CropOutside", EditorTool::crop, {150, 90}, false, Qt::CrossCursor},
                      CursorCase{"SelectOverItem", EditorTool::select, {130, 40}, false, Qt::OpenHandCursor},
                      CursorCase{"SelectEmpty", EditorTool::select, {40, 40}, false, Qt::ArrowCursor},
                      CursorCase{"DrawOverUnselected", EditorTool::rectangle, {130, 40}, false, Qt::CrossCursor},
                      CursorCase{"DrawOverSelected", EditorTool::ellipse, {130, 40}, true, Qt::OpenHandCursor},
                      CursorCase{"SelectedItemCorner", EditorTool::select, {160, 60}, true, Qt::BitmapCursor},
                      CursorCase{"SelectedItemSide", EditorTool::select, {160, 40}, true, Qt::SizeHorCursor},
                      CursorCase{"TextTool", EditorTool::text, {40, 40}, false, Qt::IBeamCursor}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasTest, AHighlighterStrokeOverRecognisedTextBecomesAStraightBarAlongTheLine) {
    // One line of two words, 16 pixels high, 40 to 56 pixels from the top: 44 to 60 in document space.
    wordBoxes = [](const Image&) {
        return std::vector<TextWordBox>{{Rect(20, 40, 40, 16), 0}, {Rect(70, 40, 50, 16), 0}};
    };
    open(200, 100);
    model->setTool(EditorTool::highlighter);
    main->drain();
    ASSERT_TRUE(model->textWords());

    model->editStyle("width", [](AnnotationStyle& s) { s.width = 40; });
    // A wobbly stroke along the upper part of the line, drawn with a wide pen.
    const QPoint from = at({24, 56});
    mouse(QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 30; ++i) mouse(QEvent::MouseMove, at({24 + 3.0 * i, 56 + 2 * std::sin(i * 0.9)}));
    mouse(QEvent::MouseButtonRelease, at({114, 56}));
    ASSERT_EQ(model->doc().annotations.size(), 1u);
    const Annotation& bar = model->doc().annotations[0];
    ASSERT_EQ(bar.points.size(), 2u);
    EXPECT_NEAR(bar.points[0].y, 52, 1.5);  // the middle of the line, not where the hand went
    EXPECT_DOUBLE_EQ(bar.points[0].y, bar.points[1].y);
    EXPECT_GE(bar.style.width, 12);
    EXPECT_LE(bar.style.width, 24);
}
