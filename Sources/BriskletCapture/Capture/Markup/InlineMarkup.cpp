#include "BriskletCapture/Capture/Markup/InlineMarkup.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <cmath>

#include "BriskletCapture/Editor/Rendering/EditorAnnotationDrawing.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"
#include "Platform/Qt/QtImage.h"

namespace capture::app {

namespace {

// A square of `side` centred on `p`, kept inside the image where it fits and at the origin where
// it does not.
Rect squareInside(Point p, double side, Size image) {
    const double x = std::max(0.0, std::min(p.x - side / 2, image.width - side));
    const double y = std::max(0.0, std::min(p.y - side / 2, image.height - side));
    return Rect(x, y, side, side);
}

}  // namespace

const char* InlineMarkup::rawValue(Tool tool) {
    switch (tool) {
        case Tool::rectangle:
            return "사각형";
        case Tool::arrow:
            return "화살표";
        case Tool::text:
            return "글자";
        case Tool::highlight:
            return "형광펜";
        case Tool::redact:
            return "가리기";
        case Tool::number:
            return "번호";
        case Tool::measure:
            return "측정";
        case Tool::lens:
            return "돋보기";
        case Tool::stamp:
            return "스탬프";
    }
    return "";
}

InlineMarkup::InlineMarkup(Image base_, double scale, EditorAssets* assets)
    : base(std::move(base_)), assets_(assets) {
    const double s = std::max(AnnotationDocument::minimumScale, std::isfinite(scale) ? scale : 1.0);
    document = AnnotationDocument(Size{base.width() / s, base.height() / s}, s);
}

std::vector<Annotation> InlineMarkup::marks(Point a, Point b) const {
    const double d = std::hypot(b.x - a.x, b.y - a.y);
    const Size image = document.imageSize;
    switch (tool) {
        case Tool::rectangle:
        case Tool::redact: {
            const Rect r = Rect(a.x, a.y, b.x - a.x, b.y - a.y).standardized();
            if (r.width() < kMinimumDrag || r.height() < kMinimumDrag) return {};
            if (tool == Tool::rectangle) return {Annotation(Uuid::random(), AnnotationKind::rectangle, r)};
            AnnotationStyle style = AnnotationStyle::defaults(AnnotationKind::blur);
            style.blurStyle = BlurStyle::blackout;
            return {Annotation(Uuid::random(), AnnotationKind::blur, r, {}, std::nullopt, 0, style)};
        }
        case Tool::arrow:
        case Tool::highlight:
            if (d < kMinimumDrag) return {};
            return {Annotation(Uuid::random(),
                               tool == Tool::arrow ? AnnotationKind::arrow : AnnotationKind::highlighter,
                               Rect(0, 0, 0, 0), {a, b})};
        case Tool::measure: {
            if (d < kMinimumDrag) return {};
            Annotation line(Uuid::random(), AnnotationKind::line, Rect(0, 0, 0, 0), {a, b});
            // std::lround rounds halves away from zero.
            const std::string text = std::to_string(std::lround(d * document.scale)) + " px";
            AnnotationStyle style = AnnotationStyle::defaults(AnnotationKind::text);
            style.textStyle = TextBoxStyle::label;
            style.fontSize = kLabelFontSize;
            const Size size = EditorAnnotationDrawing::measure(text, style);
            const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            Annotation label(Uuid::random(), AnnotationKind::text,
                             Rect(mid.x, mid.y - size.height, size.width, size.height), {}, std::nullopt, 0,
                             style, text);
            return {line, label};
        }
        case Tool::number: {
            int64_t counters = 0;
            for (const Annotation& item : document.annotations)
                if (item.kind == AnnotationKind::counter) ++counters;
            std::vector<Point> tail;
            if (d > kCounterTail) tail.push_back(b);
            return {Annotation(Uuid::random(), AnnotationKind::counter, squareInside(a, kCounterSide, image),
                               std::move(tail), std::nullopt, 0, std::nullopt, {}, counters + 1)};
        }
        case Tool::stamp:
            return {Annotation(Uuid::random(), AnnotationKind::stamp, squareInside(b, kStampSide, image), {},
                               std::nullopt, 0, std::nullopt, kStampSymbol, 0, StampKind::symbol)};
        case Tool::text:
        case Tool::lens:
            return {};
    }
    return {};
}

void InlineMarkup::commit(std::vector<Annotation> items) {
    if (items.empty()) return;
    steps.push_back(items.size());
    for (Annotation& item : items) document.annotations.push_back(std::move(item));
}

bool InlineMarkup::undo() {
    if (steps.empty()) return false;
    const size_t n = std::min(steps.back(), document.annotations.size());
    steps.pop_back();
    const auto first = document.annotations.end() - static_cast<std::ptrdiff_t>(n);
    for (auto it = first; it != document.annotations.end(); ++it)
        if (it->asset && lenses_.erase(*it->asset)) assets().removeImage(*it->asset);
    document.annotations.erase(first, document.annotations.end());
    return true;
}

void InlineMarkup::releaseLenses() {
    for (const std::string& name : lenses_) assets().removeImage(name);
    lenses_.clear();
}

EditorAssets& InlineMarkup::assets() const { return assets_ ? *assets_ : EditorAssets::shared(); }

std::optional<Annotation> InlineMarkup::textMark(const std::string& text, Point origin) const {
    if (QString::fromStdString(text).trimmed().isEmpty()) return std::nullopt;
    const AnnotationStyle style = AnnotationStyle::defaults(AnnotationKind::text);
    const Size size = EditorAnnotationDrawing::measure(text, style);
    return Annotation(Uuid::random(), AnnotationKind::text,
                      Rect(origin.x, origin.y - size.height, size.width, size.height), {}, std::nullopt, 0,
                      style, text);
}

void InlineMarkup::magnify(Point p) {
    const Size image = document.imageSize;
    const double side = std::min({kLensSide, image.width, image.height});
    if (!(side >= kLensMinimum)) return;
    // Earlier marks belong inside a new lens.
    const Image flat = EditorRenderer::exportImage(document, base, base, false);
    if (flat.isNull()) return;
    const Rect lens = squareInside(p, side, image);
    const double s = document.scale;
    const Rect source = Rect(lens.minX() + side / 4, lens.minY() + side / 4, side / 2, side / 2);
    const Rect pixels(std::round(source.minX() * s), std::round((image.height - source.maxY()) * s),
                      std::round(side / 2 * s), std::round(side / 2 * s));
    const Image crop = flat.cropped(pixels);
    if (crop.isNull()) return;
    const double r = std::round(side * s);
    if (!(r > 0 && r <= 32768 && r * r <= 160'000'000)) return;
    const int R = static_cast<int>(r);

    QImage bitmap(R, R, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return;
    bitmap.fill(Qt::transparent);
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, R, R));
        painter.setClipPath(circle);
        QImage picture = platform::toQImage(crop);
        picture.setDevicePixelRatio(1);
        painter.drawImage(QRectF(0, 0, R, R), picture);
        painter.setClipping(false);
        QPen pen(EditorRenderer::qColor(RGBA::accent));
        pen.setWidthF(2 * s);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(s, s, R - 2 * s, R - 2 * s));
    }
    const std::string id = Uuid::random().string();
    assets().setImage(id, platform::fromQImage(bitmap).withScale(s));
    lenses_.insert(id);
    commit({Annotation(Uuid::random(), AnnotationKind::image, lens, {}, std::nullopt, 0, std::nullopt, {}, 0,
                       std::nullopt, id)});
}

}  // namespace capture::app
