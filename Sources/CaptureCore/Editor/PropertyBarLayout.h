#pragma once
// What the tool option bar shows and how its shared controls edit, without any widget: the choice
// of the section (crop, the controls of one kind, a mixed selection, the hint), the controls of a
// kind in their order with the conditions that add or drop one, the width presets, the fill
// colour and fill switch with the colour last set or switched off, the arrow shape read from and
// written to the selected arrows, the rotation field, and the slider texts. The widgets of
// BriskletCapture/Editor/EditorPanels only lay these out and forward their events.
//
// Thread: main (it reads and edits the model). The model outlives every call.
//
// Usage: auto layout = PropertyBar::layout(*model);
//        if (layout.section == PropertyBar::Section::controls)
//            for (const auto& c : PropertyBar::controls(*layout.kind, *model)) build(c);

#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Editor/EditorModel.h"

namespace capture::PropertyBar {

inline constexpr const char* kHint = "항목을 누르거나 끌어서 고르세요. Shift를 누르면 여러 개를 고를 수 있어요.";
inline constexpr const char* kSelectedSuffix = "개 선택됨";

enum class Section { crop, controls, mixed, hint };

struct Layout {
    Section section = Section::hint;
    // The kind whose controls are shown (Section::controls only).
    std::optional<AnnotationKind> kind;
    // The number of selected items (Section::mixed).
    size_t selected = 0;
    // The arrange controls at the right end.
    bool arrange = false;
    // The rotation field of the one selected item, after the controls.
    std::optional<Annotation> angleItem;
    friend bool operator==(const Layout&, const Layout&) = default;
};
Layout layout(const EditorModel& model);

// The controls a kind offers, left to right.
enum class Control {
    color,           // colour control, inline swatches, `color`
    width,           // width preset dots and slider
    dashed,          // check box "점선"
    hasFill,         // the fill switch
    fillColor,       // fill colour, palette menu, the fill binding
    filledColor,     // fill colour of a filled rectangle (also sets width 0), inline swatches
    cornerRadius,    // slider "모서리"
    arrowShape,      // segmented: straight, right curve, left curve
    arrowStyle,      // menu "종류"
    doubleHead,      // check box "양쪽 머리"
    highlighterSize, // slider "크기" of the width
    textFit,         // check box "글자에 맞추기": an editor setting
    textStyle,       // segmented: plain, label, bubble
    font,            // menu "글꼴"
    fontSize,        // slider "크기"
    bold,            // check box "굵게"
    textBackground,  // colour "배경 색", palette menu
    align,           // segmented: left, centre, right
    nextNumber,      // text "다음 번호 N"
    blurStyle,       // menu "효과"
    strength,        // slider "크기" of the blur
    redaction,       // "자동으로 가리기" with three buttons
    spotlightDim,    // slider of the document's dimming, percent
    spotShape,       // segmented: rectangle, ellipse
    border,          // check box "테두리"
    stampButton,     // the stamp button with its picker
    sticker,         // check box: white outline and shadow
    opacity,         // slider, percent
};

enum class Format { whole, percent };

struct ControlSpec {
    Control control;
    // The label, the colour control's title or the slider's title.
    std::string title;
    // The style key (undo key "style." + key) or, for the dimming, the document key.
    std::string key;
    // Sliders: bounds and width in points.
    double lo = 0, hi = 0, width = 0;
    Format format = Format::whole;
    friend bool operator==(const ControlSpec&, const ControlSpec&) = default;
};
std::vector<ControlSpec> controls(AnnotationKind kind, const EditorModel& model);

// Labels of the pickers and switches that several widgets share.
inline constexpr const char* kFillLabel = "채우기";
inline constexpr const char* kFillColorTitle = "채울 색";
inline constexpr const char* kTextStyleLabel = "형태";
inline constexpr const char* kDimLabel = "어둡게";
inline constexpr const char* kStickerLabel = "스티커";
inline constexpr const char* kOpacityLabel = "불투명도";
inline constexpr const char* kHexagonLabel = "육각형";
inline constexpr const char* kSymbolTitle = "기호";

// The title of the stamp button for the model's stamp.
std::string stampButtonTitle(const StampChoice& stamp);

// The width presets and whether a preset dot shows as the current width.
inline constexpr double kWidthPresets[3] = {2, 4, 8};
bool widthPresetSelected(double width, double preset);

// The fill colour shown: the style's fill, else the colour last set or switched off, else the
// outline colour at alpha 0.25.
RGBA fillColor(const EditorModel& model, const std::optional<RGBA>& savedFill);
// Remembers the colour and sets it as the fill of what the bar edits.
void setFillColor(EditorModel& model, std::optional<RGBA>& savedFill, RGBA color);
bool hasFill(const EditorModel& model);
// Off: the fill is remembered first, and a width below 1 becomes 2 so the shape stays visible.
// On: the remembered fill, else each style's own colour at alpha 0.25.
void setHasFill(EditorModel& model, std::optional<RGBA>& savedFill, bool on);

// The shape of the first selected arrow as its points show it, else the style's.
ArrowShape arrowShape(const EditorModel& model);
// Every selected arrow gets the default curve of the shape (one undo step, no merge key), and the
// arrow tool's style takes the shape.
void setArrowShape(EditorModel& model, ArrowShape shape);

// An angle in (-180, 180].
double normalizedAngle(double degrees);
// The rotation the field shows: one decimal, halves away from zero.
double shownAngle(const Annotation& item);
// Sets the item's rotation (normalised) as one undo step; nothing when it is within 0.05 of what
// the field shows or the item is gone.
void setAngle(EditorModel& model, const Annotation& item, double degrees);

// Slider texts: the whole number, halves away from zero, or the percent of it followed by "%".
std::string formatValue(double value, Format format);

}  // namespace capture::PropertyBar
