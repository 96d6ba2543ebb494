#pragma once
// The look of one annotation item. One style type serves every kind; each kind reads the fields
// that concern it. Items without a usable stored style take their kind's default, while a stored
// style object with keys missing takes the plain style's value for each missing key.

#include <optional>

#include "CaptureCore/Editor/Annotations/AnnotationKind.h"
#include "CaptureCore/Editor/Annotations/RGBA.h"

namespace capture {

enum class ArrowStyle { basic, tapered, outlined };
enum class ArrowShape { straight, curveRight, curveLeft };
enum class TextBoxStyle { plain, label, bubble };
enum class TextAlign { left, center, right };
enum class FontDesign { system, rounded, serif, mono };
enum class BlurStyle { pixelate, gaussian, hexagon, crystal, pointillize, halftone, blackout };
enum class SpotShape { rectangle, ellipse };
enum class StampKind { badge, symbol, emoji, image };

template <>
struct RawEnumNames<ArrowStyle> {
    static constexpr std::array<std::string_view, 3> names{"basic", "tapered", "outlined"};
};
template <>
struct RawEnumNames<ArrowShape> {
    static constexpr std::array<std::string_view, 3> names{"straight", "curveRight", "curveLeft"};
};
template <>
struct RawEnumNames<TextBoxStyle> {
    static constexpr std::array<std::string_view, 3> names{"plain", "label", "bubble"};
};
template <>
struct RawEnumNames<TextAlign> {
    static constexpr std::array<std::string_view, 3> names{"left", "center", "right"};
};
template <>
struct RawEnumNames<FontDesign> {
    static constexpr std::array<std::string_view, 4> names{"system", "rounded", "serif", "mono"};
};
template <>
struct RawEnumNames<BlurStyle> {
    static constexpr std::array<std::string_view, 7> names{
        "pixelate", "gaussian", "hexagon", "crystal", "pointillize", "halftone", "blackout"};
};
template <>
struct RawEnumNames<SpotShape> {
    static constexpr std::array<std::string_view, 2> names{"rectangle", "ellipse"};
};
template <>
struct RawEnumNames<StampKind> {
    static constexpr std::array<std::string_view, 4> names{"badge", "symbol", "emoji", "image"};
};

struct AnnotationStyle {
    RGBA color = RGBA::red;
    std::optional<RGBA> fill;
    double width = 4;
    bool dashed = false;
    double cornerRadius = 0;
    double opacity = 1;
    ArrowStyle arrowStyle = ArrowStyle::basic;
    ArrowShape arrowShape = ArrowShape::straight;
    bool doubleHead = false;
    TextBoxStyle textStyle = TextBoxStyle::plain;
    double fontSize = 24;
    bool bold = true;
    FontDesign fontDesign = FontDesign::system;
    TextAlign align = TextAlign::left;
    BlurStyle blurStyle = BlurStyle::pixelate;
    double strength = 12;
    SpotShape spotShape = SpotShape::rectangle;
    bool border = false;
    bool sticker = true;

    // The default style of items of `kind`: the plain style with the kind's colour, fill, width,
    // corner radius and font size.
    static AnnotationStyle defaults(AnnotationKind kind);

    friend bool operator==(const AnnotationStyle&, const AnnotationStyle&) = default;
};

// Every field is written ("fill" only when present); reading takes the plain style's value for a
// key that is missing, null or unreadable, and never clamps.
void to_json(Json& j, const AnnotationStyle& style);
void from_json(const Json& j, AnnotationStyle& style);

}  // namespace capture
