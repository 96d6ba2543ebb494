#include "CaptureCore/Editor/PropertyBarLayout.h"

#include <cmath>

#include "CaptureCore/Editor/Annotations/AnnotationGeometry.h"
#include "CaptureCore/Editor/EditorSidebarEdits.h"

namespace capture::PropertyBar {

namespace {

bool colouredStamp(StampKind kind) { return kind == StampKind::badge || kind == StampKind::symbol; }

ControlSpec plain(Control c, std::string title = {}, std::string key = {}) {
    return ControlSpec{c, std::move(title), std::move(key)};
}
ControlSpec slider(Control c, std::string title, std::string key, double lo, double hi, double width,
                   Format format = Format::whole) {
    return ControlSpec{c, std::move(title), std::move(key), lo, hi, width, format};
}

}  // namespace

Layout layout(const EditorModel& model) {
    Layout out;
    const std::vector<Annotation> selected = model.selectedItems();
    if (model.tool() == EditorTool::crop) {
        out.section = Section::crop;
        return out;
    }
    out.arrange = !selected.empty();
    out.kind = model.activeKind();
    if (!out.kind) {
        out.section = selected.empty() ? Section::hint : Section::mixed;
        out.selected = selected.size();
        return out;
    }
    out.section = Section::controls;
    if (selected.size() == 1 && isRotatable(selected.front().kind)) out.angleItem = selected.front();
    return out;
}

std::vector<ControlSpec> controls(AnnotationKind kind, const EditorModel& model) {
    const AnnotationStyle style = model.currentStyle();
    const bool filled = style.fill.has_value();
    auto color = [](const char* title) { return plain(Control::color, title, "color"); };
    auto width = [](double lo) { return slider(Control::width, "굵기", "width", lo, 24, 76); };
    std::vector<ControlSpec> out;
    switch (kind) {
    case AnnotationKind::rectangle:
    case AnnotationKind::ellipse:
        out = {color("테두리 색"), width(filled ? 0 : 1), plain(Control::dashed, "점선", "dashed"),
               plain(Control::hasFill, kFillLabel, "hasFill")};
        if (filled) out.push_back(plain(Control::fillColor, kFillColorTitle, "fill"));
        if (kind == AnnotationKind::rectangle)
            out.push_back(slider(Control::cornerRadius, "모서리", "radius", 0, 60, 66));
        break;
    case AnnotationKind::filledRectangle:
        out = {plain(Control::filledColor, kFillColorTitle, "fill"),
               slider(Control::cornerRadius, "모서리", "radius", 0, 60, 70)};
        break;
    case AnnotationKind::line:
        out = {color("색"), width(1), plain(Control::dashed, "점선", "dashed")};
        break;
    case AnnotationKind::arrow:
        out = {color("색"), width(1), plain(Control::arrowShape, "모양", "arrowShape"),
               plain(Control::arrowStyle, "종류", "arrowStyle")};
        if (style.arrowStyle == ArrowStyle::basic) out.push_back(plain(Control::doubleHead, "양쪽 머리", "doubleHead"));
        break;
    case AnnotationKind::pen:
        out = {color("색"), width(1)};
        break;
    case AnnotationKind::highlighter:
        out = {color("색"), slider(Control::highlighterSize, "크기", "width", 4, 60, 90),
               plain(Control::textFit, "글자에 맞추기")};
        break;
    case AnnotationKind::text:
        out = {plain(Control::textStyle, kTextStyleLabel, "textStyle"), plain(Control::font, "글꼴", "font"),
               slider(Control::fontSize, "크기", "fontSize", 8, 160, 68), plain(Control::bold, "굵게", "bold"),
               color("글자 색")};
        if (style.textStyle != TextBoxStyle::plain) out.push_back(plain(Control::textBackground, "배경 색", "fill"));
        out.push_back(plain(Control::align, "정렬", "align"));
        break;
    case AnnotationKind::counter:
        out = {color("색"), slider(Control::fontSize, "크기", "fontSize", 16, 96, 80),
               plain(Control::nextNumber, "다음 번호 " + std::to_string(model.doc().nextCounterNumber()))};
        break;
    case AnnotationKind::blur:
        out = {plain(Control::blurStyle, "효과", "blurStyle")};
        if (style.blurStyle == BlurStyle::blackout)
            out.push_back(color("칠할 색"));
        else
            out.push_back(slider(Control::strength, "크기", "strength", 3, 40, 80));
        out.push_back(plain(Control::redaction, "자동으로 가리기"));
        break;
    case AnnotationKind::spotlight:
        out = {slider(Control::spotlightDim, kDimLabel, "spotlightDim", 0.1, 0.9, 80, Format::percent),
               plain(Control::spotShape, "모양", "spotShape"), plain(Control::border, "테두리", "border")};
        if (style.border) out.push_back(color("테두리 색"));
        break;
    case AnnotationKind::stamp: {
        out = {plain(Control::stampButton, stampButtonTitle(model.stamp()))};
        bool coloured = colouredStamp(model.stamp().kind);
        for (const Annotation& a : model.selectedItems())
            coloured = coloured || (a.stampKind && colouredStamp(*a.stampKind));
        if (coloured) out.push_back(color("색"));
        out.push_back(plain(Control::sticker, kStickerLabel, "sticker"));
        out.push_back(slider(Control::opacity, kOpacityLabel, "opacity", 0.1, 1.0, 70, Format::percent));
        break;
    }
    case AnnotationKind::image:
        out = {slider(Control::opacity, kOpacityLabel, "opacity", 0.1, 1.0, 80, Format::percent)};
        break;
    }
    return out;
}

std::string stampButtonTitle(const StampChoice& stamp) {
    switch (stamp.kind) {
    case StampKind::symbol:
        return kSymbolTitle;
    case StampKind::image:
        return "이미지";
    default:
        return stamp.value;
    }
}

bool widthPresetSelected(double width, double preset) { return std::abs(width - preset) < 0.6; }

RGBA fillColor(const EditorModel& model, const std::optional<RGBA>& savedFill) {
    const AnnotationStyle style = model.currentStyle();
    if (style.fill) return *style.fill;
    if (savedFill) return *savedFill;
    return style.color.withAlpha(0.25);
}

void setFillColor(EditorModel& model, std::optional<RGBA>& savedFill, RGBA color) {
    savedFill = color;
    model.editStyle("fill", [color](AnnotationStyle& s) { s.fill = color; });
}

bool hasFill(const EditorModel& model) { return model.currentStyle().fill.has_value(); }

void setHasFill(EditorModel& model, std::optional<RGBA>& savedFill, bool on) {
    if (!on) {
        if (auto fill = model.currentStyle().fill) savedFill = *fill;
    }
    const std::optional<RGBA> saved = savedFill;
    model.editStyle("hasFill", [on, saved](AnnotationStyle& s) {
        if (on) {
            s.fill = saved ? *saved : s.color.withAlpha(0.25);
        } else {
            s.fill.reset();
            if (s.width < 1) s.width = 2;
        }
    });
}

ArrowShape arrowShape(const EditorModel& model) {
    for (const Annotation& a : model.selectedItems()) {
        if (a.kind != AnnotationKind::arrow) continue;
        if (a.points.size() < 2) break;
        if (!a.control) return ArrowShape::straight;
        const Point s = a.points[0], e = a.points[1], c = *a.control;
        const double dx = e.x - s.x, dy = e.y - s.y, vx = c.x - s.x, vy = c.y - s.y;
        return vy * dx > vx * dy ? ArrowShape::curveLeft : ArrowShape::curveRight;
    }
    return model.currentStyle().arrowShape;
}

void setArrowShape(EditorModel& model, ArrowShape shape) {
    if (!model.selection().empty()) {
        AnnotationDocument copy = model.doc();
        for (Annotation& a : copy.annotations) {
            if (!model.selection().count(a.id) || a.kind != AnnotationKind::arrow || a.points.size() < 2) continue;
            a.control = AnnotationGeometry::defaultControl(a.points[0], a.points[1], shape);
            a.style.arrowShape = shape;
        }
        model.commit(std::move(copy));
    }
    model.editStyle("arrowShape", [shape](AnnotationStyle& s) { s.arrowShape = shape; });
}

double normalizedAngle(double degrees) {
    double m = std::fmod(degrees, 360.0);
    if (m <= -180) m += 360;
    if (m > 180) m -= 360;
    return m;
}

double shownAngle(const Annotation& item) { return std::round(item.rotation * 10) / 10; }

void setAngle(EditorModel& model, const Annotation& item, double degrees) {
    if (!std::isfinite(degrees) || std::abs(degrees - shownAngle(item)) <= 0.05) return;
    AnnotationDocument copy = model.doc();
    for (Annotation& a : copy.annotations)
        if (a.id == item.id) a.rotation = normalizedAngle(degrees);
    model.commit(std::move(copy));
}

// The side panel's sliders read the same way.
std::string formatValue(double value, Format format) {
    return format == Format::percent ? SidebarEdits::percentText(value) : SidebarEdits::wholeText(value);
}

}  // namespace capture::PropertyBar
