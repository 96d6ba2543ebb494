#pragma once
// The editor's fourteen tools and the side panel's tabs. A tool's raw value is its case name; its
// key is the letter that chooses it on the canvas, its title the Korean name the toolbar shows,
// its icon the symbol name of its button, and its kind the annotation kind it draws (none for
// select and crop; no tool draws image layers).

#include <array>
#include <optional>
#include <string_view>

#include "CaptureCore/Editor/Annotations/AnnotationKind.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture {

enum class EditorTool {
    select, crop, rectangle, filledRectangle, ellipse, line, arrow, text, highlighter, pen, blur, spotlight, counter, stamp
};

template <>
struct RawEnumNames<EditorTool> {
    static constexpr std::array<std::string_view, 14> names{
        "select", "crop",        "rectangle", "filledRectangle", "ellipse", "line",    "arrow",
        "text",   "highlighter", "pen",       "blur",            "spotlight", "counter", "stamp"};
};

enum class SidebarTab { background, adjust, watermark };

template <>
struct RawEnumNames<SidebarTab> {
    static constexpr std::array<std::string_view, 3> names{"background", "adjust", "watermark"};
};

namespace EditorTools {

// allCases<EditorTool>() lists them in toolbar order.
char key(EditorTool tool);
std::string_view title(EditorTool tool);
std::string_view icon(EditorTool tool);
std::optional<AnnotationKind> kind(EditorTool tool);

}  // namespace EditorTools

}  // namespace capture
