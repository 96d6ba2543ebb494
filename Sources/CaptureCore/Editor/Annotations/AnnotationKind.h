#pragma once
// What one markup item of an annotation document is. The kinds are listed in the order the editor
// walks them when it keeps one current style per kind.

#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture {

enum class AnnotationKind {
    rectangle,
    filledRectangle,
    ellipse,
    line,
    arrow,
    pen,
    highlighter,
    text,
    counter,
    blur,
    spotlight,
    stamp,
    image,
};

template <>
struct RawEnumNames<AnnotationKind> {
    static constexpr std::array<std::string_view, 13> names{
        "rectangle", "filledRectangle", "ellipse", "line",      "arrow", "pen",  "highlighter",
        "text",      "counter",         "blur",    "spotlight", "stamp", "image"};
};

// Laid out by its rectangle; false exactly for the line kinds (line, arrow, pen, highlighter).
constexpr bool isBox(AnnotationKind k) {
    return k != AnnotationKind::line && k != AnnotationKind::arrow && k != AnnotationKind::pen &&
           k != AnnotationKind::highlighter;
}

constexpr bool isRotatable(AnnotationKind k) {
    switch (k) {
        case AnnotationKind::rectangle:
        case AnnotationKind::filledRectangle:
        case AnnotationKind::ellipse:
        case AnnotationKind::text:
        case AnnotationKind::stamp:
        case AnnotationKind::image:
            return true;
        default:
            return false;
    }
}

}  // namespace capture
