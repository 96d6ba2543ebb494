#include "CaptureCore/Editor/EditorTool.h"

namespace capture::EditorTools {

namespace {

struct Info {
    char key;
    std::string_view title;
    std::string_view icon;
    std::optional<AnnotationKind> kind;
};

const Info& info(EditorTool tool) {
    using K = AnnotationKind;
    static const std::array<Info, 14> table{{
        {'v', "선택", "cursorarrow", std::nullopt},
        {'c', "자르기", "crop", std::nullopt},
        {'r', "사각형", "rectangle", K::rectangle},
        {'f', "채운 사각형", "rectangle.fill", K::filledRectangle},
        {'o', "타원", "circle", K::ellipse},
        {'l', "선", "line.diagonal", K::line},
        {'a', "화살표", "arrow.up.right", K::arrow},
        {'t', "글자", "textformat", K::text},
        {'h', "형광펜", "highlighter", K::highlighter},
        {'p', "펜", "pencil.tip", K::pen},
        {'b', "가리기", "square.grid.3x3.fill", K::blur},
        {'s', "스포트라이트", "light.max", K::spotlight},
        {'n', "번호", "1.circle", K::counter},
        {'g', "스탬프", "seal", K::stamp},
    }};
    return table[static_cast<size_t>(tool)];
}

}  // namespace

char key(EditorTool tool) { return info(tool).key; }
std::string_view title(EditorTool tool) { return info(tool).title; }
std::string_view icon(EditorTool tool) { return info(tool).icon; }
std::optional<AnnotationKind> kind(EditorTool tool) { return info(tool).kind; }

}  // namespace capture::EditorTools
