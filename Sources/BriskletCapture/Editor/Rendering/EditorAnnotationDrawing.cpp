#include "BriskletCapture/Editor/Rendering/EditorAnnotationDrawing.h"

#include <QFontDatabase>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "BriskletCapture/Editor/Rendering/DocumentPainting.h"
#include "BriskletCapture/Editor/Rendering/EditorLayers.h"
#include "BriskletCapture/Widgets/BundledSymbols.h"
#include "CaptureCore/Editor/Annotations/ArrowGeometry.h"
#include "CaptureCore/Editor/Imaging/WatermarkTiles.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"

namespace capture::EditorAnnotationDrawing {

using DocumentPainting::qColor;
using namespace EditorLayers;

namespace {

QRectF qRect(const Rect& r) {
    const Rect s = r.standardized();
    return QRectF(s.minX(), s.minY(), s.width(), s.height());
}
QPointF qPoint(Point p) {
    return {p.x, p.y};
}
double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

// Text is measured and laid out against a 72-dpi device, so one point of font size is one pixel
// of the layout and the metrics do not depend on the screen the editor runs on.
const QPaintDevice* referenceDevice() {
    static const QImage* device = [] {
        auto* image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image->setDotsPerMeterX(2835);
        image->setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

QString qText(const std::string& text) {
    QString s = QString::fromStdString(text);
    // QTextLayout breaks lines only at the Unicode line separator.
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}

Qt::Alignment alignment(TextAlign align) {
    switch (align) {
        case TextAlign::center:
            return Qt::AlignHCenter;
        case TextAlign::right:
            return Qt::AlignRight;
        default:
            return Qt::AlignLeft;
    }
}

// A laid-out paragraph: the lines that fit, with their positions, for drawing from the top.
struct Paragraph {
    QTextLayout layout;
    double width = 0;   // the widest line, trailing spaces included
    double height = 0;  // all lines
    int fitting = 0;    // lines whose bottom lies within the height limit

    Paragraph(const QString& text, const QFont& font) : layout(text, font, referenceDevice()) {}
};

void layOut(Paragraph& p, TextAlign align, double lineWidth, double heightLimit, bool wrap) {
    QTextOption option(alignment(align));
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    p.layout.setTextOption(option);
    p.layout.setCacheEnabled(true);
    p.layout.beginLayout();
    double y = 0;
    for (QTextLine line = p.layout.createLine(); line.isValid(); line = p.layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        p.width = std::max(p.width, double(line.naturalTextWidth()));
        if (y <= heightLimit + 1e-6) ++p.fitting;
    }
    p.layout.endLayout();
    p.height = y;
}

// Draws the fitting lines with the top of the first at `topLeft` of a y-up space.
void drawParagraph(QPainter& painter, const Paragraph& p, QPointF topLeft, const QColor& color) {
    painter.save();
    painter.translate(topLeft);
    painter.scale(1, -1);
    painter.setPen(color);
    for (int i = 0; i < p.fitting; ++i) p.layout.lineAt(i).draw(&painter, QPointF(0, 0));
    painter.restore();
}

// A single line, laid out without wrapping: width, ascent and descent.
struct SingleLine {
    Paragraph paragraph;
    double width = 0, ascent = 0, descent = 0;

    SingleLine(const QString& text, const QFont& font) : paragraph(text, font) {
        layOut(paragraph, TextAlign::left, 1e6, 1e12, false);
        if (paragraph.layout.lineCount() > 0) {
            const QTextLine line = paragraph.layout.lineAt(0);
            width = line.naturalTextWidth();
            ascent = line.ascent();
            descent = line.descent();
        }
    }
    // Draws with its baseline starting at `origin` of a y-up space.
    void draw(QPainter& painter, QPointF origin, const QColor& color) const {
        if (paragraph.layout.lineCount() == 0) return;
        painter.save();
        painter.translate(origin);
        painter.scale(1, -1);
        painter.setPen(color);
        paragraph.layout.lineAt(0).draw(&painter, QPointF(0, -ascent));
        painter.restore();
    }
};

// The path filled with `brush`, casting a shadow `offset` points down blurred by `blur` points.
void fillWithShadow(QPainter& painter, const QPainterPath& path, const QBrush& brush, double blur,
                    double offset, double alpha) {
    const double k = DocumentPainting::deviceScale(painter);  // the layer helpers count device pixels
    drawPathShadow(painter, path, blur * k / 2, offset * k, alpha);
    painter.fillPath(path, brush);
}

// A rounded rectangle whose radius also respects half the width, so narrow boxes stay boxes.
QPainterPath roundedBox(const QRectF& r, double radius) {
    QPainterPath path;
    const double k = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
    path.addRoundedRect(r, k, k);
    return path;
}

QPolygonF polygon(const std::vector<Point>& points) {
    QPolygonF p;
    p.reserve(qsizetype(points.size()));
    for (const Point& q : points) p << qPoint(q);
    return p;
}

// `image` aspect-fitted and centred in `box` of a y-up space, smoothly scaled.
void drawFitted(QPainter& painter, const QImage& image, const QRectF& box) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return;
    const double s = std::min(box.width() / image.width(), box.height() / image.height());
    const double w = image.width() * s, h = image.height() * s;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.translate(box.center().x() - w / 2, box.center().y() + h / 2);
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, w, h), image);
    painter.restore();
}

void drawFittedPicture(QPainter& painter, const Image& picture, const QRectF& box) {
    if (picture.isNull()) return;
    const double s = std::min(box.width() / picture.width(), box.height() / picture.height());
    const double w = picture.width() * s, h = picture.height() * s;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    DocumentPainting::drawPicture(painter, picture,
                                Rect(box.center().x() - w / 2, box.center().y() - h / 2, w, h));
    painter.restore();
}

AnnotationStyle baseStyle(bool bold, FontDesign design) {
    AnnotationStyle s;
    s.bold = bold;
    s.fontDesign = design;
    return s;
}

void drawShape(QPainter& painter, const Annotation& item) {
    const AnnotationStyle& style = item.style;
    const QRectF r = qRect(item.rect);
    QPainterPath path;
    if (item.kind == AnnotationKind::ellipse)
        path.addEllipse(r);
    else
        path = roundedBox(r, std::max(0.0, finiteOr(style.cornerRadius, 0)));
    if (item.kind == AnnotationKind::filledRectangle) {
        const RGBA fill = style.fill.value_or(style.color);
        if (fill.a > 0) painter.fillPath(path, qColor(fill));
        return;
    }
    if (style.fill && style.fill->a > 0) painter.fillPath(path, qColor(*style.fill));
    const double width = finiteOr(style.width, 0);
    if (!(width > 0)) return;
    QPen pen(qColor(style.color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (style.dashed) {
        const auto d = ArrowGeometry::shapeDashes(width);
        pen.setDashPattern({d.dash / width, d.gap / width});  // QPen counts dashes in line widths
    }
    painter.strokePath(path, pen);
}

void drawLine(QPainter& painter, const Annotation& item) {
    const AnnotationStyle& style = item.style;
    if (item.points.size() < 2) return;
    const double width = finiteOr(style.width, 0);
    if (!(width > 0)) return;
    QPen pen(qColor(style.color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (style.dashed) {
        const auto d = ArrowGeometry::lineDashes(width);
        pen.setDashPattern({d.dash / width, d.gap / width});
    }
    QPainterPath path(qPoint(item.points[0]));
    for (size_t i = 1; i < item.points.size(); ++i) path.lineTo(qPoint(item.points[i]));
    painter.strokePath(path, pen);
}

void drawStroke(QPainter& painter, const Annotation& item) {
    const AnnotationStyle& style = item.style;
    const double width = finiteOr(style.width, 0);
    if (item.points.empty() || !(width > 0)) return;
    QColor color = qColor(style.color);
    Qt::PenCapStyle cap = Qt::RoundCap;
    if (item.kind == AnnotationKind::highlighter) {
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        color = qColor(style.color.withAlpha(0.5 * std::clamp(finiteOr(style.opacity, 1), 0.0, 1.0)));
        if (item.points.size() == 2) cap = Qt::FlatCap;  // a straightened highlight ends square
    }
    painter.strokePath(smoothPath(item.points), QPen(color, width, Qt::SolidLine, cap, Qt::RoundJoin));
}

void drawImageLayer(QPainter& painter, const Annotation& item) {
    const Image picture = item.asset ? EditorAssets::shared().image(*item.asset) : Image();
    if (picture.isNull()) {
        painter.fillRect(qRect(item.rect), QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.5f));
        return;
    }
    painter.setOpacity(painter.opacity() * std::clamp(finiteOr(item.style.opacity, 1), 0.0, 1.0));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    DocumentPainting::drawPicture(painter, picture, item.rect.standardized());
}

// ---- symbol pictures --------------------------------------------------------------------------

class SymbolCache {
public:
    std::optional<QImage> get(const std::string& key) {
        std::lock_guard guard(mutex_);
        auto it = images_.find(key);
        if (it == images_.end()) return std::nullopt;
        return it->second;
    }
    void put(const std::string& key, QImage image) {
        std::lock_guard guard(mutex_);
        if (images_.emplace(key, std::move(image)).second) order_.push_back(key);
        // Zooming walks through many sides; the oldest pictures go first.
        while (order_.size() > kKeep) {
            images_.erase(order_.front());
            order_.pop_front();
        }
    }

private:
    static constexpr size_t kKeep = 256;
    std::mutex mutex_;
    std::unordered_map<std::string, QImage> images_;
    std::deque<std::string> order_;
};

SymbolCache& symbolCache() {
    static auto* cache = new SymbolCache();
    return *cache;
}

// ---- centred lines as pictures ----------------------------------------------------------------

struct LinePicture {
    QImage image;
    int left = 0, top = 0;  // of the picture, from the whole device pixel of the centre
};

// The line centred on a point whose device position has the fraction (fx, fy), at `scale` device
// pixels per point, with the baseline placed as drawCentered places it.
LinePicture renderLine(const QString& text, const QFont& f, const QColor& color, double scale, double fx,
                       double fy) {
    LinePicture out;
    const SingleLine line(text, f);
    const double bx = -line.width / 2 * scale, by = (line.ascent - line.descent) / 2 * scale;
    const int pad = 2;
    out.left = int(std::floor(fx + bx)) - pad;
    out.top = int(std::floor(fy + by - line.ascent * scale)) - pad;
    const int w = int(std::ceil(line.width * scale)) + 2 * pad + 2;
    const int h = int(std::ceil((line.ascent + line.descent) * scale)) + 2 * pad + 2;
    if (w <= 0 || h <= 0 || int64_t(w) * h > 16'000'000 || line.paragraph.layout.lineCount() == 0) return out;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return out;
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.translate(fx + bx - out.left, fy + by - out.top);
    p.scale(scale, scale);
    p.setPen(color);
    line.paragraph.layout.lineAt(0).draw(&p, QPointF(0, -line.ascent));
    p.end();
    out.image = std::move(image);
    return out;
}

class LinePictureCache {
public:
    std::optional<LinePicture> get(const std::string& key) {
        std::lock_guard guard(mutex_);
        auto it = pictures_.find(key);
        if (it == pictures_.end()) return std::nullopt;
        return it->second;
    }
    void put(const std::string& key, LinePicture picture) {
        std::lock_guard guard(mutex_);
        if (pictures_.emplace(key, std::move(picture)).second) order_.push_back(key);
        while (order_.size() > kKeep) {
            pictures_.erase(order_.front());
            order_.pop_front();
        }
    }

private:
    static constexpr size_t kKeep = 512;
    std::mutex mutex_;
    std::unordered_map<std::string, LinePicture> pictures_;
    std::deque<std::string> order_;
};

LinePictureCache& linePictures() {
    static auto* cache = new LinePictureCache();
    return *cache;
}

// ---- watermark --------------------------------------------------------------------------------

// The tiled watermark draws one picture of the text, already turned and scaled as the device
// shows it, and copies it to every place: rasterising a turned line (or resampling a turned
// picture) hundreds of times is what would cost. A copy lands on the nearest whole device pixel.
struct TurnedText {
    QImage image;
    QPointF baseline;  // where the line's baseline origin lies in the picture, in device pixels
    std::vector<std::pair<int, int>> spans;  // a turned line leaves most of its box clear
};

TurnedText turnedText(const SingleLine& line, const QColor& color, const QTransform& linear) {
    TurnedText out;
    // The line's box around its baseline origin, y up: x 0 … W, y −D … A.
    const QRectF box(0, -line.descent, line.width, line.ascent + line.descent);
    const QRectF onDevice = linear.mapRect(box).adjusted(-2, -2, 2, 2);
    if (!(onDevice.width() * onDevice.height() < 64'000'000) || onDevice.isEmpty()) return out;
    const QPointF shift(-std::floor(onDevice.left()), -std::floor(onDevice.top()));
    QImage image(int(std::ceil(onDevice.width())) + 2, int(std::ceil(onDevice.height())) + 2,
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return out;
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setTransform(linear * QTransform::fromTranslate(shift.x(), shift.y()));
        line.draw(p, QPointF(0, 0), color);
    }
    out.spans = paintedSpans(image);
    out.image = std::move(image);
    out.baseline = shift;
    return out;
}

}  // namespace

// ---- fonts and metrics ------------------------------------------------------------------------

QFont font(const AnnotationStyle& style, std::optional<double> size) {
    static const bool hasSans = QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK KR"));
    static const bool hasSerif = QFontDatabase::hasFamily(QStringLiteral("Noto Serif CJK KR"));
    static const bool hasMono = QFontDatabase::hasFamily(QStringLiteral("Noto Sans Mono CJK KR"));
    QStringList families;
    switch (style.fontDesign) {
        case FontDesign::serif:
            if (hasSerif) families << QStringLiteral("Noto Serif CJK KR");
            break;
        case FontDesign::mono:
            if (hasMono) families << QStringLiteral("Noto Sans Mono CJK KR");
            families << QStringLiteral("DejaVu Sans Mono");
            break;
        default:
            break;  // no rounded family is installed: the system family stands in
    }
    if (hasSans) families << QStringLiteral("Noto Sans CJK KR");
    families << QStringLiteral("Noto Color Emoji");
    QFont f;
    f.setFamilies(families);
    f.setStyleHint(style.fontDesign == FontDesign::mono ? QFont::Monospace : QFont::SansSerif);
    f.setHintingPreference(QFont::PreferNoHinting);
    // Stored sizes are outside input: an absurd one would make huge glyphs.
    f.setPointSizeF(std::clamp(finiteOr(size.value_or(style.fontSize), 12), 1.0, 2000.0));
    f.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    return f;
}

QPainterPath smoothPath(const std::vector<Point>& points) {
    QPainterPath path;
    if (points.empty()) return path;
    path.moveTo(qPoint(points[0]));
    if (points.size() == 1) {
        path.lineTo(points[0].x + 0.01, points[0].y);
        return path;
    }
    if (points.size() == 2) {
        path.lineTo(qPoint(points[1]));
        return path;
    }
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        const Point& p = points[i];
        const Point& q = points[i + 1];
        path.quadTo(qPoint(p), QPointF((p.x + q.x) / 2, (p.y + q.y) / 2));
    }
    path.lineTo(qPoint(points.back()));
    return path;
}

Size measure(const std::string& text, const AnnotationStyle& style) {
    std::string measured = text.empty() ? std::string(" ") : text;
    if (!text.empty() && text.back() == '\n') measured += ' ';
    Paragraph p(qText(measured), font(style));
    layOut(p, style.align, 20000, 20000, true);
    const double w = std::ceil(p.width), h = std::ceil(p.height);
    const double fs = finiteOr(style.fontSize, 0);
    if (style.textStyle == TextBoxStyle::plain) return {w + 4 + 2, h + 2};
    return {w + 0.9 * fs + 2, h + 0.5 * fs};
}

void drawCentered(QPainter& painter, const QString& text, const QFont& f, const QColor& color, Point at) {
    const QTransform t = painter.combinedTransform();
    const qreal dpr = painter.device()->devicePixelRatioF();
    // Upright on the device (a y-up space shown the usual way, at any zoom): the line is drawn
    // once into a picture at the device's resolution and the picture copied pixel for pixel, so
    // counters, badges and emoji cost a copy on every redraw after the first.
    if (t.m12() == 0 && t.m21() == 0 && t.m11() > 0 && t.m22() < 0 && std::fabs(t.m11() + t.m22()) < 1e-9) {
        const double s = t.m11();
        const QPointF c = t.map(QPointF(at.x, at.y));
        if (std::isfinite(c.x()) && std::isfinite(c.y()) && std::fabs(c.x()) < 1e8 &&
            std::fabs(c.y()) < 1e8) {
            const int64_t qx = int64_t(std::floor(c.x() * 4)), qy = int64_t(std::floor(c.y() * 4));
            const double fx = double(qx & 3) / 4, fy = double(qy & 3) / 4;
            const std::string key = text.toStdString() + "|" + f.key().toStdString() + "|" +
                                    std::to_string(color.rgba()) + "|" +
                                    std::to_string(std::llround(s * 1000)) + "|" + std::to_string(qx & 3) +
                                    std::to_string(qy & 3) + "|" + std::to_string(dpr);
            std::optional<LinePicture> picture = linePictures().get(key);
            if (!picture) {
                picture = renderLine(text, f, color, s, fx, fy);
                picture->image.setDevicePixelRatio(dpr);
                linePictures().put(key, *picture);
            }
            if (picture->image.isNull()) return;
            painter.save();
            painter.resetTransform();
            const double x = double(qx >> 2) + picture->left, y = double(qy >> 2) + picture->top;
            painter.drawImage(QPointF(x / dpr, y / dpr), picture->image);
            painter.restore();
            return;
        }
    }
    const SingleLine line(text, f);
    line.draw(painter, QPointF(at.x - line.width / 2, at.y - (line.ascent - line.descent) / 2), color);
}

// ---- arrows -----------------------------------------------------------------------------------

void drawArrow(QPainter& painter, Point from, Point to, const std::optional<Point>& control,
               const AnnotationStyle& style) {
    const auto shape = ArrowGeometry::make(from, to, control, style);
    if (!shape) return;
    const QPolygonF body = polygon(shape->body);
    QPainterPath head;
    head.addPolygon(polygon(shape->head));
    head.closeSubpath();
    head.setFillRule(Qt::WindingFill);
    const QColor color = qColor(style.color);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    auto stroke = [&](const QColor& c, double width) {
        if (body.size() == 2) {
            // A straight body: a flat-ended line (the painter's fast path for wide lines) and a
            // round start. Its end lies inside the head, which covers where a round end would be.
            painter.setPen(QPen(c, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
            painter.drawLine(body[0], body[1]);
            painter.setPen(Qt::NoPen);
            painter.setBrush(c);
            painter.drawEllipse(body[0], width / 2, width / 2);
            painter.setBrush(Qt::NoBrush);
            return;
        }
        painter.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(body);
    };
    auto basic = [&] {
        stroke(color, shape->width);
        painter.fillPath(head, color);
        if (shape->tail) {
            QPainterPath tail;
            tail.addPolygon(polygon(*shape->tail));
            tail.closeSubpath();
            painter.fillPath(tail, color);
        }
    };
    switch (style.arrowStyle) {
        case ArrowStyle::basic:
            basic();
            break;
        case ArrowStyle::outlined: {
            const double o = shape->outline;
            stroke(Qt::white, shape->width + 2 * o);
            QPainterPathStroker stroker;
            stroker.setWidth(2 * o);
            stroker.setJoinStyle(Qt::RoundJoin);
            stroker.setCapStyle(Qt::RoundCap);
            // The head grown by o on every side: its outline stroke and the head itself, both white
            // (filling the two is their union, without a costly path operation).
            QPainterPath grown = stroker.createStroke(head);
            grown.setFillRule(Qt::WindingFill);
            painter.fillPath(grown, Qt::white);
            painter.fillPath(head, Qt::white);
            basic();
            break;
        }
        case ArrowStyle::tapered: {
            QPainterPath taper;
            taper.addPolygon(polygon(shape->taperedBody));
            taper.closeSubpath();
            taper.setFillRule(Qt::WindingFill);
            painter.fillPath(taper, color);
            painter.fillPath(head, color);
            break;
        }
    }
    painter.restore();
}

// ---- text -------------------------------------------------------------------------------------

void drawText(QPainter& painter, const Annotation& item) {
    const AnnotationStyle& style = item.style;
    const Rect R = item.rect.standardized();
    const double fs = std::max(finiteOr(style.fontSize, 0), 0.0);
    if (style.textStyle != TextBoxStyle::plain) {
        const RGBA boxColor = style.fill.value_or(RGBA::white);
        QPainterPath box = roundedBox(qRect(R), std::min(0.4 * fs, R.height() * 0.5));
        box.setFillRule(Qt::WindingFill);
        if (style.textStyle == TextBoxStyle::bubble && !item.points.empty()) {
            const Point T = item.toLocal(item.points[0]);
            if (!R.contains(T)) {
                const Point C{R.midX(), R.midY()};
                const double vx = T.x - C.x, vy = T.y - C.y;
                const double l = std::max(std::hypot(vx, vy), 0.001);
                const double b = 0.22 * std::min(R.width(), R.height());
                QPolygonF tail;
                tail << QPointF(C.x - b * vy / l, C.y + b * vx / l) << qPoint(T)
                     << QPointF(C.x + b * vy / l, C.y - b * vx / l);
                QPainterPath t;
                t.addPolygon(tail);
                t.closeSubpath();
                box.addPath(t);
            }
        }
        if (boxColor.a > 0) fillWithShadow(painter, box, qColor(boxColor), 4, 1, 0.18);
    }
    if (item.text.empty()) return;
    const Rect inner =
        style.textStyle == TextBoxStyle::plain ? R.insetBy(2, 1) : R.insetBy(0.45 * fs, 0.25 * fs);
    const Rect frame = inner.insetBy(-1, -1);
    if (!(frame.width() > 0) || !(frame.height() > 0)) return;
    Paragraph p(qText(item.text), font(style));
    layOut(p, style.align, frame.width(), frame.height(), true);
    drawParagraph(painter, p, QPointF(frame.minX(), frame.maxY()), qColor(style.color));
}

// ---- counters and stamps ----------------------------------------------------------------------

void drawCounter(QPainter& painter, const Annotation& item) {
    const RGBA c = item.style.color;
    const Point P = item.center();
    const Rect R = item.rect.standardized();
    const double r = R.width() * 0.5;
    if (!item.points.empty()) {
        const Point Q = item.points[0];
        if (std::hypot(Q.x - P.x, Q.y - P.y) > r) {
            AnnotationStyle pointer;
            pointer.color = c;
            pointer.width = std::max(0.18 * r, 2.0);
            drawArrow(painter, P, Q, std::nullopt, pointer);
        }
    }
    QPainterPath disc;
    disc.addEllipse(qRect(R));
    fillWithShadow(painter, disc, qColor(c), 3, 1, 0.25);
    QPainterPath ring;
    ring.addEllipse(qRect(R.insetBy(0.05 * r, 0.05 * r)));
    painter.strokePath(ring, QPen(Qt::white, std::max(0.1 * r, 1.5)));
    const double size = item.number < 100 ? r : 0.75 * r;
    if (!(size > 0)) return;
    drawCentered(painter, QString::number(qlonglong(item.number)),
                 font(baseStyle(true, FontDesign::rounded), size), Qt::white, P);
}

namespace {

void drawStampContent(QPainter& painter, const Annotation& item) {
    const AnnotationStyle& style = item.style;
    const Rect R = item.rect.standardized();
    const QRectF r = qRect(R);
    const double m = std::min(R.width(), R.height());
    const StampKind kind = item.stampKind.value_or(StampKind::badge);
    if (kind == StampKind::symbol || kind == StampKind::emoji || kind == StampKind::image) {
        Rect content = R;
        if (style.sticker) {
            QPainterPath backing;
            if (kind == StampKind::image)
                backing = roundedBox(r, 0.08 * m);
            else
                backing.addEllipse(r);
            fillWithShadow(painter, backing, Qt::white, 6, 2, 0.3);
            content = kind == StampKind::image ? R.insetBy(0.05 * m, 0.05 * m)
                                               : R.insetBy(0.16 * R.width(), 0.16 * R.height());
        }
        const QRectF box = qRect(content);
        switch (kind) {
            case StampKind::emoji: {
                const double size = 0.8 * std::min(content.width(), content.height());
                if (size > 0)
                    drawCentered(painter, QString::fromStdString(item.text),
                                 font(baseStyle(false, FontDesign::system), size),
                                 qColor(AnnotationStyle().color), {content.midX(), content.midY()});
                break;
            }
            case StampKind::symbol: {
                const double side =
                    DocumentPainting::deviceScale(painter) * std::max(content.width(), content.height());
                drawFitted(painter, symbolImage(item.text, style.color, side), box);
                break;
            }
            default:
                if (item.asset) drawFittedPicture(painter, EditorAssets::shared().image(*item.asset), box);
                break;
        }
        return;
    }
    const QPainterPath badge = roundedBox(r, 0.3 * R.height());
    if (style.sticker)
        fillWithShadow(painter, badge, qColor(style.color), 6, 2, 0.3);
    else
        painter.fillPath(badge, qColor(style.color));
    if (style.sticker) painter.strokePath(badge, QPen(Qt::white, std::max(0.07 * R.height(), 2.0)));
    const double size = 0.46 * R.height();
    if (size > 0 && !item.text.empty())
        drawCentered(painter, QString::fromStdString(item.text),
                     font(baseStyle(true, FontDesign::rounded), size), Qt::white, {R.midX(), R.midY()});
}

}  // namespace

void drawStamp(QPainter& painter, const Annotation& item) {
    const double opacity = std::clamp(finiteOr(item.style.opacity, 1), 0.0, 1.0);
    if (opacity <= 0) return;
    if (opacity >= 1) {
        drawStampContent(painter, item);
        return;
    }
    // The stamp fades as one: backing, shadow and content in one layer, composited at the opacity.
    const QRectF area = qRect(item.rect).adjusted(-12, -12, 12, 12);
    Layer layer = makeLayer(painter, area);
    if (layer.isNull()) return;
    {
        QPainter lp(&layer.image);
        beginLayerPainter(lp, painter, layer);
        drawStampContent(lp, item);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    compositeLayer(painter, layer);
    painter.restore();
}

bool hasSymbol(const std::string& name) {
    return !app::BundledSymbols::path(name).isEmpty();
}

QImage symbolImage(const std::string& name, const RGBA& color, double side) {
    const int px = int(std::clamp(std::round(finiteOr(side, 16)), 16.0, 1024.0));
    auto channel = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    const std::string key = name + "|" + std::to_string(channel(color.r)) + "," +
                            std::to_string(channel(color.g)) + "," + std::to_string(channel(color.b)) + "|" +
                            std::to_string(px);
    if (auto cached = symbolCache().get(key)) return *cached;
    QImage image = app::BundledSymbols::render(name, px, qColor(color.withAlpha(1)));
    if (image.isNull()) return image;
    symbolCache().put(key, image);
    return image;
}

Size stampSize(const StampChoice& choice, double height) {
    const double h = std::max(finiteOr(height, 0), 0.0);
    switch (choice.kind) {
        case StampKind::image: {
            const Image picture = EditorAssets::shared().stampImage(choice.value);
            if (!picture.isNull() && picture.height() > 0)
                return {picture.width() * 1.6 * h / picture.height(), 1.6 * h};
            return {1.6 * h, 1.6 * h};
        }
        case StampKind::badge: {
            const SingleLine line(QString::fromStdString(choice.value),
                                  font(baseStyle(true, FontDesign::rounded), 0.46 * h));
            return {std::ceil(0.9 * h + line.width), h};
        }
        default:
            return {1.6 * h, 1.6 * h};
    }
}

// ---- the dispatcher ---------------------------------------------------------------------------

void drawAnnotation(QPainter& painter, const Annotation& item, const AnnotationDocument&, const Image&) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (const double turn = finiteOr(item.turn(), 0); turn != 0) {
        const Point c = item.center();
        painter.translate(c.x, c.y);
        painter.rotate(turn);  // degrees; counter-clockwise in the y-up space
        painter.translate(-c.x, -c.y);
    }
    switch (item.kind) {
        case AnnotationKind::rectangle:
        case AnnotationKind::filledRectangle:
        case AnnotationKind::ellipse:
            drawShape(painter, item);
            break;
        case AnnotationKind::line:
            drawLine(painter, item);
            break;
        case AnnotationKind::arrow:
            if (item.points.size() >= 2)
                drawArrow(painter, item.points[0], item.points[1], item.control, item.style);
            break;
        case AnnotationKind::pen:
        case AnnotationKind::highlighter:
            drawStroke(painter, item);
            break;
        case AnnotationKind::text:
            drawText(painter, item);
            break;
        case AnnotationKind::counter:
            drawCounter(painter, item);
            break;
        case AnnotationKind::stamp:
            drawStamp(painter, item);
            break;
        case AnnotationKind::image:
            drawImageLayer(painter, item);
            break;
        case AnnotationKind::blur:
        case AnnotationKind::spotlight:
            break;  // the renderer's own: blur tiles and the dimming layer
    }
    painter.restore();
}

void drawWatermark(QPainter& painter, const Watermark& watermark, const Rect& canvas) {
    if (!watermark.isVisible()) return;
    const double size = WatermarkTiles::fontSize(watermark);
    const double opacity = std::clamp(finiteOr(watermark.opacity, 0), 0.0, 1.0);
    const QColor color = qColor(watermark.color.withAlpha(opacity));
    const SingleLine line(QString::fromStdString(watermark.text),
                          font(baseStyle(true, FontDesign::system), size));
    const double W = line.width, A = line.ascent, D = line.descent;
    const double degrees = WatermarkTiles::angle(watermark.rotation) * 180 / M_PI;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    switch (watermark.layout) {
        case WatermarkLayout::single: {
            const double m = 0.6 * size;
            painter.translate(canvas.maxX() - m - W / 2, canvas.minY() + m + (A + D) / 2);
            painter.rotate(degrees);
            line.draw(painter, QPointF(-W / 2, -(A - D) / 2), color);
            break;
        }
        case WatermarkLayout::diagonal:
            painter.translate(canvas.midX(), canvas.midY());
            painter.rotate(degrees);
            line.draw(painter, QPointF(-W / 2, -(A - D) / 2), color);
            break;
        case WatermarkLayout::tiled: {
            const WatermarkTiles::Grid grid = WatermarkTiles::tiled(W, A, D, size, canvas);
            painter.translate(canvas.midX(), canvas.midY());
            painter.rotate(degrees);
            const qreal dpr = painter.device()->devicePixelRatioF();
            const QTransform toDevice = painter.combinedTransform();
            const QTransform linear(toDevice.m11(), toDevice.m12(), toDevice.m21(), toDevice.m22(), 0, 0);
            const TurnedText text = turnedText(line, color, linear);
            if (text.image.isNull()) break;
            QImage image = text.image;
            image.setDevicePixelRatio(dpr);
            const QRect device(QPoint(0, 0), EditorLayers::physicalSize(painter.device()));
            painter.resetTransform();
            for (const Point& o : grid.origins) {
                const QPointF at = toDevice.map(QPointF(o.x, o.y)) - text.baseline;
                const QPoint whole(int(std::lround(at.x())), int(std::lround(at.y())));
                if (!QRect(whole, text.image.size()).intersects(device)) continue;
                if (dpr == 1 && blendOnto(painter, text.image, whole, &text.spans)) continue;
                painter.drawImage(QPointF(whole.x() / dpr, whole.y() / dpr), image);
            }
            break;
        }
    }
    painter.restore();
}

}  // namespace capture::EditorAnnotationDrawing
