// The tool option bar without widgets: which section shows, the controls of each kind in order
// with the conditions that add or drop one, and the shared bindings (fill, arrow shape, angle,
// width presets) as undoable edits of the model.
#include <gtest/gtest.h>

#include "../EditorModel/EditorModelFixture.h"
#include "CaptureCore/Editor/PanelBindings.h"
#include "CaptureCore/Editor/PropertyBarLayout.h"

using namespace capture;
using namespace capture::test;
namespace PB = capture::PropertyBar;
using PB::Control;

namespace {

struct Bar : EditorModelFixture {
    std::shared_ptr<EditorModel> model = open();
    size_t steps() const { return model->history().undoStack().size(); }
    Annotation place(Annotation a) {
        model->add({a}, false);
        return a;
    }
    void select(std::initializer_list<Uuid> ids) {
        model->setTool(EditorTool::select);
        model->setSelection(std::unordered_set<Uuid>(ids));
    }
    const Annotation& item(const Uuid& id) const { return *model->doc().annotation(id); }
};

// MARK: sections

TEST_F(Bar, SectionFollowsToolAndSelection) {
    const Annotation rect = place(box(AnnotationKind::rectangle, Rect(10, 10, 50, 50)));
    Annotation arrow(Uuid::random(), AnnotationKind::arrow, Rect(0, 0, 40, 40), {{0, 0}, {40, 40}});
    place(arrow);

    model->setTool(EditorTool::select);
    PB::Layout l = PB::layout(*model);
    EXPECT_EQ(l.section, PB::Section::hint);
    EXPECT_FALSE(l.arrange);

    select({rect.id, arrow.id});
    l = PB::layout(*model);
    EXPECT_EQ(l.section, PB::Section::mixed);
    EXPECT_EQ(std::to_string(l.selected) + PB::kSelectedSuffix, "2개 선택됨");
    EXPECT_TRUE(l.arrange);
    EXPECT_FALSE(l.angleItem);

    select({rect.id});
    l = PB::layout(*model);
    EXPECT_EQ(l.section, PB::Section::controls);
    EXPECT_EQ(l.kind, AnnotationKind::rectangle);
    ASSERT_TRUE(l.angleItem);
    EXPECT_EQ(l.angleItem->id, rect.id);

    select({arrow.id});
    EXPECT_FALSE(PB::layout(*model).angleItem) << "arrows get no rotation field";

    // Cropping with a selection: the crop controls and never the arrange controls.
    model->setSelection({rect.id});
    model->setTool(EditorTool::crop);
    l = PB::layout(*model);
    EXPECT_EQ(l.section, PB::Section::crop);
    EXPECT_FALSE(l.arrange);

    model->setTool(EditorTool::pen);
    l = PB::layout(*model);
    EXPECT_EQ(l.section, PB::Section::controls);
    EXPECT_EQ(l.kind, AnnotationKind::pen);
}

// MARK: controls per kind

struct ControlsCase {
    const char* name;
    AnnotationKind kind;
    std::function<void(AnnotationStyle&)> style;
    std::vector<Control> expected;
};

class ControlsPerKind : public Bar, public ::testing::WithParamInterface<ControlsCase> {};

std::vector<Control> kinds(const std::vector<PB::ControlSpec>& specs) {
    std::vector<Control> out;
    for (const auto& s : specs) out.push_back(s.control);
    return out;
}

TEST_P(ControlsPerKind, AreInOrderWithTheirConditions) {
    const ControlsCase& c = GetParam();
    AnnotationStyle style = AnnotationStyle::defaults(c.kind);
    if (c.style) c.style(style);
    Annotation a(Uuid::random(), c.kind, Rect(10, 10, 60, 40), {{10, 10}, {70, 50}}, std::nullopt, 0, style);
    place(a);
    select({a.id});
    EXPECT_EQ(kinds(PB::controls(c.kind, *model)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControlsPerKind,
    ::testing::Values(
        ControlsCase{"RectangleWithoutFill", AnnotationKind::rectangle, [](AnnotationStyle& s) { s.fill.reset(); },
                     {Control::color, Control::width, Control::dashed, Control::hasFill, Control::cornerRadius}},
        ControlsCase{"RectangleWithFill", AnnotationKind::rectangle,
                     [](AnnotationStyle& s) { s.fill = RGBA::yellow; },
                     {Control::color, Control::width, Control::dashed, Control::hasFill, Control::fillColor,
                      Control::cornerRadius}},
        ControlsCase{"EllipseHasNoCornerSlider", AnnotationKind::ellipse, [](AnnotationStyle& s) { s.fill = RGBA::red; },
                     {Control::color, Control::width, Control::dashed, Control::hasFill, Control::fillColor}},
        ControlsCase{"ArrowBasic", AnnotationKind::arrow, [](AnnotationStyle& s) { s.arrowStyle = ArrowStyle::basic; },
                     {Control::color, Control::width, Control::arrowShape, Control::arrowStyle, Control::doubleHead}},
        ControlsCase{"ArrowTapered", AnnotationKind::arrow,
                     [](AnnotationStyle& s) {
                         s.arrowStyle = ArrowStyle::tapered;
                         s.doubleHead = true;
                     },
                     {Control::color, Control::width, Control::arrowShape, Control::arrowStyle}},
        ControlsCase{"TextPlain", AnnotationKind::text, [](AnnotationStyle& s) { s.textStyle = TextBoxStyle::plain; },
                     {Control::textStyle, Control::font, Control::fontSize, Control::bold, Control::color,
                      Control::align}},
        ControlsCase{"TextLabel", AnnotationKind::text, [](AnnotationStyle& s) { s.textStyle = TextBoxStyle::label; },
                     {Control::textStyle, Control::font, Control::fontSize, Control::bold, Control::color,
                      Control::textBackground, Control::align}},
        ControlsCase{"BlurPixelate", AnnotationKind::blur, [](AnnotationStyle& s) { s.blurStyle = BlurStyle::pixelate; },
                     {Control::blurStyle, Control::strength, Control::redaction}},
        ControlsCase{"BlurBlackout", AnnotationKind::blur, [](AnnotationStyle& s) { s.blurStyle = BlurStyle::blackout; },
                     {Control::blurStyle, Control::color, Control::redaction}},
        ControlsCase{"SpotlightWithBorder", AnnotationKind::spotlight, [](AnnotationStyle& s) { s.border = true; },
                     {Control::spotlightDim, Control::spotShape, Control::border, Control::color}},
        ControlsCase{"SpotlightWithoutBorder", AnnotationKind::spotlight, [](AnnotationStyle& s) { s.border = false; },
                     {Control::spotlightDim, Control::spotShape, Control::border}},
        ControlsCase{"FilledRectangle", AnnotationKind::filledRectangle, nullptr,
                     {Control::filledColor, Control::cornerRadius}},
        ControlsCase{"Highlighter", AnnotationKind::highlighter, nullptr,
                     {Control::color, Control::highlighterSize, Control::textFit}},
        ControlsCase{"Image", AnnotationKind::image, nullptr, {Control::opacity}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bar, RectangleWidthGoesDownToZeroOnlyWithAFillAndSlidersHaveTheirBounds) {
    model->setTool(EditorTool::rectangle);
    model->editStyle("fill", [](AnnotationStyle& s) { s.fill.reset(); });
    auto specs = PB::controls(AnnotationKind::rectangle, *model);
    EXPECT_EQ(specs[1].lo, 1);
    EXPECT_EQ(specs[1].hi, 24);
    EXPECT_EQ(specs.back().width, 66);
    model->editStyle("fill", [](AnnotationStyle& s) { s.fill = RGBA::red; });
    EXPECT_EQ(PB::controls(AnnotationKind::rectangle, *model)[1].lo, 0);

    model->setTool(EditorTool::spotlight);
    const auto dim = PB::controls(AnnotationKind::spotlight, *model).front();
    EXPECT_EQ(dim.format, PB::Format::percent);
    EXPECT_EQ(dim.key, "spotlightDim");
}

TEST_F(Bar, AnEmojiStampShowsTheColourOnlyWhileABadgeOrSymbolIsInPlay) {
    model->chooseStamp({StampKind::emoji, "\U0001F525"});
    EXPECT_EQ(kinds(PB::controls(AnnotationKind::stamp, *model)),
              (std::vector<Control>{Control::stampButton, Control::sticker, Control::opacity}));
    EXPECT_EQ(PB::controls(AnnotationKind::stamp, *model).front().title, "\U0001F525");

    Annotation badge = model->makeStamp(Rect(0, 0, 40, 20));
    badge.stampKind = StampKind::badge;
    place(badge);
    select({badge.id});
    EXPECT_EQ(kinds(PB::controls(AnnotationKind::stamp, *model)),
              (std::vector<Control>{Control::stampButton, Control::color, Control::sticker, Control::opacity}));

    model->chooseStamp({StampKind::symbol, "heart.fill"});
    EXPECT_EQ(PB::controls(AnnotationKind::stamp, *model).front().title, PB::kSymbolTitle);
    EXPECT_EQ(PB::controls(AnnotationKind::stamp, *model)[1].control, Control::color);
}

TEST_F(Bar, TheCounterToolReadsTheNextNumberAfterTheHighest) {
    model->setTool(EditorTool::counter);
    EXPECT_EQ(PB::controls(AnnotationKind::counter, *model).back().title, "다음 번호 1");
    model->add({counter(7), counter(2)}, false);
    model->setTool(EditorTool::counter);
    EXPECT_EQ(PB::controls(AnnotationKind::counter, *model).back().title, "다음 번호 8");
}

// MARK: style edits through the bar

TEST_F(Bar, WithASelectionAndSyncOffAStyleEditChangesTheItemOnly) {
    storePrefs([](EditorPreferences& p) { p.syncToolDefaults = false; });
    model = open();
    const Annotation rect = place(box(AnnotationKind::rectangle, Rect(10, 10, 50, 50)));
    select({rect.id});
    const double toolWidth = model->style(AnnotationKind::rectangle).width;
    const size_t before = steps();

    auto width = styleBinding(*model, &AnnotationStyle::width, "width");
    width.set(13);
    width.set(14);  // the same key within a second joins the step
    EXPECT_EQ(item(rect.id).style.width, 14);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(model->style(AnnotationKind::rectangle).width, toolWidth);
    scheduler->advance(1);
    EXPECT_FALSE(storedPrefs().toolStyles.count("rectangle"));

    // With sync on the tool takes the change too, and it is saved 0.6 s later.
    storePrefs([](EditorPreferences& p) { p.syncToolDefaults = true; });
    model->reloadPreferences();
    width.set(6);
    EXPECT_EQ(model->style(AnnotationKind::rectangle).width, 6);
    scheduler->advance(0.6);
    EXPECT_EQ(storedPrefs().toolStyles.at("rectangle").width, 6);
}

TEST_F(Bar, TheFillSwitchRemembersTheColourItSwitchedOff) {
    Annotation rect = box(AnnotationKind::rectangle, Rect(10, 10, 50, 50));
    rect.style.fill = RGBA(0.2, 0.55, 1, 0.5);
    rect.style.width = 0;
    place(rect);
    Annotation other = box(AnnotationKind::rectangle, Rect(100, 10, 50, 50));
    other.style.fill.reset();
    other.style.color = RGBA::black;
    place(other);
    std::optional<RGBA> savedFill;

    select({rect.id});
    EXPECT_TRUE(PB::hasFill(*model));
    PB::setHasFill(*model, savedFill, false);
    EXPECT_FALSE(item(rect.id).style.fill);
    EXPECT_EQ(item(rect.id).style.width, 2) << "a shape without fill and outline would vanish";
    EXPECT_EQ(PB::fillColor(*model, savedFill), RGBA(0.2, 0.55, 1, 0.5));

    // On another shape the same colour comes back.
    select({other.id});
    PB::setHasFill(*model, savedFill, true);
    EXPECT_EQ(item(other.id).style.fill, RGBA(0.2, 0.55, 1, 0.5));

    // Nothing remembered: the outline colour at a quarter.
    std::optional<RGBA> fresh;
    PB::setHasFill(*model, fresh, false);
    EXPECT_EQ(PB::fillColor(*model, fresh), RGBA(0.2, 0.55, 1, 0.5)) << "switched off, so remembered";
    std::optional<RGBA> none;
    ASSERT_FALSE(item(other.id).style.fill);
    EXPECT_EQ(PB::fillColor(*model, none), RGBA::black.withAlpha(0.25));
    PB::setHasFill(*model, none, true);
    EXPECT_EQ(item(other.id).style.fill, RGBA::black.withAlpha(0.25));

    PB::setFillColor(*model, none, RGBA::yellow);
    EXPECT_EQ(none, RGBA::yellow);
    EXPECT_EQ(item(other.id).style.fill, RGBA::yellow);
}

TEST(WidthPresets, HighlightWithinSixTenths) {
    EXPECT_TRUE(PB::widthPresetSelected(2.5, 2));
    EXPECT_FALSE(PB::widthPresetSelected(3, 2));
    EXPECT_FALSE(PB::widthPresetSelected(3, 4));
    EXPECT_TRUE(PB::widthPresetSelected(8.4, 8));
}

TEST_F(Bar, ChoosingAnArrowShapeResetsTheCurveOfTheSelectedArrows) {
    Annotation curved(Uuid::random(), AnnotationKind::arrow, Rect(0, 0, 100, 0), {{0, 0}, {100, 0}}, Point{50, 30});
    Annotation tiny(Uuid::random(), AnnotationKind::arrow, Rect(0, 0, 1, 0), {{0, 0}, {0.5, 0.5}});
    place(curved);
    place(tiny);
    select({curved.id});
    EXPECT_EQ(PB::arrowShape(*model), ArrowShape::curveLeft);

    const size_t before = steps();
    PB::setArrowShape(*model, ArrowShape::straight);
    EXPECT_FALSE(item(curved.id).control);
    EXPECT_EQ(PB::arrowShape(*model), ArrowShape::straight);
    EXPECT_EQ(model->style(AnnotationKind::arrow).arrowShape, ArrowShape::straight);
    EXPECT_EQ(steps(), before + 1);

    PB::setArrowShape(*model, ArrowShape::curveRight);
    ASSERT_TRUE(item(curved.id).control);
    EXPECT_NEAR(item(curved.id).control->y, -30, 1e-9);
    EXPECT_EQ(PB::arrowShape(*model), ArrowShape::curveRight);

    // Too short to curve: the style says left, the points say straight.
    select({tiny.id});
    PB::setArrowShape(*model, ArrowShape::curveLeft);
    EXPECT_FALSE(item(tiny.id).control);
    EXPECT_EQ(item(tiny.id).style.arrowShape, ArrowShape::curveLeft);
    EXPECT_EQ(PB::arrowShape(*model), ArrowShape::straight);
}

struct AngleCase {
    double typed, stored;
};
class AngleNormalisation : public ::testing::TestWithParam<AngleCase> {};
TEST_P(AngleNormalisation, LandsInTheHalfOpenCircle) {
    EXPECT_DOUBLE_EQ(PB::normalizedAngle(GetParam().typed), GetParam().stored);
}
INSTANTIATE_TEST_SUITE_P(Table, AngleNormalisation,
                         ::testing::Values(AngleCase{190, -170}, AngleCase{-180, 180}, AngleCase{540, 180},
                                           AngleCase{360, 0}, AngleCase{-190, 170}, AngleCase{180, 180},
                                           AngleCase{-540, 180}, AngleCase{45.5, 45.5}));

TEST_F(Bar, TheAngleFieldRecordsOnlyARealChange) {
    Annotation rect = box(AnnotationKind::rectangle, Rect(10, 10, 50, 50));
    rect.rotation = 12.34;
    place(rect);
    EXPECT_DOUBLE_EQ(PB::shownAngle(item(rect.id)), 12.3);
    const size_t before = steps();
    PB::setAngle(*model, item(rect.id), 12.3);
    PB::setAngle(*model, item(rect.id), 12.35);
    EXPECT_EQ(steps(), before);
    EXPECT_DOUBLE_EQ(item(rect.id).rotation, 12.34);

    PB::setAngle(*model, item(rect.id), 190);
    EXPECT_DOUBLE_EQ(item(rect.id).rotation, -170);
    EXPECT_EQ(steps(), before + 1);

    // The item was deleted meanwhile: nothing changes.
    const Annotation gone = item(rect.id);
    model->setSelection({rect.id});
    model->deleteSelection();
    const size_t afterDelete = steps();
    PB::setAngle(*model, gone, 30);
    EXPECT_EQ(steps(), afterDelete);
}

TEST(SliderText, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(PB::formatValue(2.5, PB::Format::whole), "3");
    EXPECT_EQ(PB::formatValue(-2.5, PB::Format::whole), "-3");
    EXPECT_EQ(PB::formatValue(2.49, PB::Format::whole), "2");
    EXPECT_EQ(PB::formatValue(-0.4, PB::Format::whole), "0");
    EXPECT_EQ(PB::formatValue(0.125, PB::Format::percent), "13%");
    EXPECT_EQ(PB::formatValue(0.1, PB::Format::percent), "10%");
    EXPECT_EQ(PB::formatValue(1.0, PB::Format::percent), "100%");
}

// MARK: document bindings and gestures

TEST_F(Bar, DocumentBindingRecordsUnderItsKeyAndMergesWithinASecond) {
    auto dim = docBinding(*model, &AnnotationDocument::spotlightDim, "spotlightDim");
    const size_t before = steps();
    dim.set(model->doc().spotlightDim);
    EXPECT_EQ(steps(), before) << "the same value is no edit";

    for (double v : {0.3, 0.4, 0.6}) {
        dim.set(v);
        scheduler->advance(0.8);
    }
    EXPECT_EQ(steps(), before + 1);
    scheduler->advance(0.4);
    dim.set(0.7);
    EXPECT_EQ(steps(), before + 2);

    auto opacity = docBinding(*model, &AnnotationDocument::watermark, &Watermark::opacity, "watermark.opacity");
    auto size = docBinding(*model, &AnnotationDocument::watermark, &Watermark::size, "watermark.size");
    opacity.set(0.5);
    scheduler->advance(0.1);
    size.set(40);
    EXPECT_EQ(steps(), before + 4);
    EXPECT_EQ(model->doc().watermark.size, 40);
    model->undo();
    model->undo();
    EXPECT_EQ(model->doc().watermark, Watermark{});
}

TEST_F(Bar, ASliderGestureIsOneStepOrNoneWhenItEndsWhereItBegan) {
    auto dim = docBinding(*model, &AnnotationDocument::spotlightDim, "spotlightDim");
    const double start = model->doc().spotlightDim;
    const size_t before = steps();
    model->beginGesture();
    for (int i = 0; i < 30; ++i) {
        dim.set(0.1 + 0.02 * i);
        scheduler->advance(0.1);
    }
    model->endGesture();
    EXPECT_EQ(steps(), before + 1);
    model->undo();
    EXPECT_DOUBLE_EQ(model->doc().spotlightDim, start);

    const size_t again = steps();
    model->beginGesture();
    dim.set(0.8);
    dim.set(start);
    model->endGesture();
    EXPECT_EQ(steps(), again);
}

TEST_F(Bar, SwitchesThatAreSettingsAreStoredAndPublished) {
    auto canvas = std::make_shared<FakeCanvas>();
    canvas->fit = true;
    model->attachCanvas(canvas);
    const int fits = canvas->fits;
    model->updatePreferences([](EditorPreferences& p) { p.cropSnapping = false; });
    EXPECT_FALSE(model->prefs().cropSnapping);
    EXPECT_FALSE(storedPrefs().cropSnapping);
    EXPECT_EQ(canvas->fits, fits + 1);
    EXPECT_FALSE(open()->prefs().cropSnapping) << "a window opened afterwards sees it";
}

}  // namespace
