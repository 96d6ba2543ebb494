#include "BriskletCapture/Capture/OverlaySurface.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

#include "BriskletCapture/Capture/OverlayPool.h"
#include "BriskletCapture/Capture/ScreenSelection.h"
#include "BriskletCapture/Shared/Theme.h"
#include "CaptureCore/Capture/SelectionGeometry.h"

namespace capture::app {

namespace {

constexpr int kShadowMargin = 10;  // room for a capsule's or the magnifier's shadow
constexpr int kStrip = 6;          // half the width of a border strip: strokes, shadow and handles
constexpr double kGuideFromTop = 48;
constexpr double kLoupeGap = 6;

QColor rgba(int r, int g, int b, double alpha) {
    QColor c(r, g, b);
    c.setAlphaF(float(alpha));
    return c;
}

// A soft shadow under a rounded rectangle: layers that together reach `opacity` at the centre.
void drawShadow(QPainter& p, const QRectF& body, double radius, double corner, double opacity, double dy) {
    constexpr int layers = 6;
    const double each = 1 - std::pow(1 - opacity, 1.0 / layers);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(0, 0, 0, each));
    for (int i = 0; i < layers; ++i) {
        const double grow = radius * (i + 1) / layers - radius / 2;
        const QRectF r = body.translated(0, dy).adjusted(-grow, -grow, grow, grow);
        p.drawRoundedRect(r, corner + std::max(0.0, grow), corner + std::max(0.0, grow));
    }
    p.restore();
}

QRect wholePixels(const QRectF& r) {
    const int left = int(std::lround(r.left())), top = int(std::lround(r.top()));
    const int right = int(std::lround(r.right())), bottom = int(std::lround(r.bottom()));
    return QRect(left, top, right - left, bottom - top);
}

QRegion strips(const QRectF& r) {
    const QRect a = r.toAlignedRect().adjusted(-kStrip, -kStrip, kStrip, kStrip);
    QRegion region;
    region += QRect(a.left(), a.top(), a.width(), 2 * kStrip);
    region += QRect(a.left(), a.bottom() + 1 - 2 * kStrip, a.width(), 2 * kStrip);
    region += QRect(a.left(), a.top(), 2 * kStrip, a.height());
    region += QRect(a.right() + 1 - 2 * kStrip, a.top(), 2 * kStrip, a.height());
    return region;
}

QRegion withShadow(const std::optional<QRectF>& r) {
    if (!r) return {};
    return QRegion(r->toAlignedRect().adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin));
}

QString loupePanelText(const OverlayLoupe& loupe) {
    QStringList parts;
    if (loupe.hex) {
        parts << QString::fromStdString(*loupe.hex) << QString::fromStdString(loupe.hint);
    }
    parts << QString::fromStdString(loupe.coordinates).replace(QLatin1Char('\n'), QStringLiteral("  "));
    return parts.join(QStringLiteral("   "));
}

}  // namespace

std::optional<QColor> OverlaySurface::colorFromHex(const QString& text) {
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('#'))) digits.remove(0, 1);
    if (digits.size() != 6) return std::nullopt;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        const bool hexDigit = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hexDigit) return std::nullopt;
    }
    const uint value = digits.toUInt(nullptr, 16);
    return QColor(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

OverlaySurface::OverlaySurface(const SelectionOverlays::Screen& screen, std::weak_ptr<ScreenSelection> owner,
                               std::optional<CaptureSlice> backdrop, bool translucent, QWidget* parent)
    : QWidget(parent), screen_(screen), owner_(std::move(owner)), backdrop_(std::move(backdrop)),
      translucent_(translucent) {
    setAttribute(Qt::WA_OpaquePaintEvent, !translucent);
    setAttribute(Qt::WA_NoSystemBackground, !translucent);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::CrossCursor);
    resize(int(std::lround(screen.frame.width())), int(std::lround(screen.frame.height())));
    if (backdrop_ && !backdrop_->image.isNull()) {
        const Image& image = backdrop_->image;
        // A view of the frozen pixels, no copy; the slice keeps them alive.
        plain_ = QImage(image.row(0), image.width(), image.height(), qsizetype(image.bytesPerRow()),
                        QImage::Format_ARGB32_Premultiplied);
        dimmed_ = plain_.copy();
        QPainter p(&dimmed_);
        p.fillRect(dimmed_.rect(), rgba(0, 0, 0, 0.4));
    }
    state_.dim = true;
}

OverlaySurface::~OverlaySurface() = default;

Point OverlaySurface::globalPoint(QPointF local) const {
    const double k = width() > 0 ? screen_.frame.width() / width() : 1;
    return Point{screen_.frame.minX() + local.x() * k, screen_.frame.maxY() - local.y() * k};
}

QPointF OverlaySurface::localPoint(Point global) const {
    const double k = screen_.frame.width() > 0 ? width() / screen_.frame.width() : 1;
    return QPointF((global.x - screen_.frame.minX()) * k, (screen_.frame.maxY() - global.y) * k);
}

QRectF OverlaySurface::toLocal(const Rect& global) const {
    const Rect g = global.standardized();
    const QPointF topLeft = localPoint(Point{g.minX(), g.maxY()});
    const QPointF bottomRight = localPoint(Point{g.maxX(), g.minY()});
    return QRectF(topLeft, bottomRight);
}

QRectF OverlaySurface::flipped(const Rect& r) const {
    return QRectF(r.minX(), height() - r.maxY(), r.width(), r.height());
}

std::vector<Rect> OverlaySurface::handleBars(const Rect& r) {
    const double minX = r.minX(), minY = r.minY(), maxX = r.maxX(), maxY = r.maxY();
    const double midX = r.midX(), midY = r.midY();
    return {
        Rect(minX - 1.5, minY - 1.5, 20, 3),  Rect(minX - 1.5, minY - 1.5, 3, 20),
        Rect(maxX - 18.5, minY - 1.5, 20, 3), Rect(maxX - 1.5, minY - 1.5, 3, 20),
        Rect(minX - 1.5, maxY - 1.5, 20, 3),  Rect(minX - 1.5, maxY - 18.5, 3, 20),
        Rect(maxX - 18.5, maxY - 1.5, 20, 3), Rect(maxX - 1.5, maxY - 18.5, 3, 20),
        Rect(midX - 12, minY - 1.5, 24, 3),   Rect(midX - 12, maxY - 1.5, 24, 3),
        Rect(minX - 1.5, midY - 12, 3, 24),   Rect(maxX - 1.5, midY - 12, 3, 24),
    };
}

void OverlaySurface::layoutCapsule(Capsule& capsule, const QString& text, double fontSize, double inset) {
    const QFont font = Theme::systemFont(fontSize, QFont::Medium);
    const QFontMetricsF metrics(font);
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, 2000, 400), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    const double w = std::ceil(bounds.width()), h = std::ceil(bounds.height());
    capsule.text = text;
    capsule.size = QSizeF(inset + w + 12, h + 12);
    capsule.bodyOffset = QPointF(kShadowMargin, kShadowMargin);
    const double scale = std::max(1.0, screen_.scale);
    const QSizeF full(capsule.size.width() + 2 * kShadowMargin, capsule.size.height() + 2 * kShadowMargin);
    capsule.image = QImage(int(std::ceil(full.width() * scale)), int(std::ceil(full.height() * scale)),
                           QImage::Format_ARGB32_Premultiplied);
    capsule.image.setDevicePixelRatio(scale);
    capsule.image.fill(Qt::transparent);
    QPainter p(&capsule.image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(capsule.bodyOffset, capsule.size);
    drawShadow(p, body, 6, 8, 0.28, 2);
    p.setPen(QPen(rgba(255, 255, 255, 0.18), 0.75));
    p.setBrush(rgba(0, 0, 0, 0.78));
    p.drawRoundedRect(body.adjusted(0.375, 0.375, -0.375, -0.375), 8, 8);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(body.left() + inset, body.top() + 6, w + 2, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               text);
}

OverlaySurface::Layout OverlaySurface::layoutFor(const State& s) {
    Layout l;
    const double W = width(), H = height();
    l.hasPointer = screen_.frame.contains(s.pointer);
    if (s.hole) l.hole = wholePixels(toLocal(*s.hole));
    if (s.border) {
        QRectF b = toLocal(*s.border);
        if (s.dashed) b.adjust(-1, -1, 1, 1);
        l.border = b;
    }
    if (!l.hasPointer) return l;
    const QPointF local = localPoint(s.pointer);
    const Point yUp{local.x(), H - local.y()};
    if (s.crosshair) l.crosshair = QPointF(std::round(yUp.x) + 0.5, H - (std::round(yUp.y) + 0.5));
    const Rect bounds(0, 0, W, H);
    if (s.label) {
        const QString text = QString::fromStdString(*s.label);
        if (text != label_.text) layoutCapsule(label_, text, 12, 10);
        const Size size{label_.size.width(), label_.size.height()};
        const Point origin = SelectionGeometry::labelOrigin(size, yUp, bounds, SelectionGeometry::sizeLabelGap);
        l.label = flipped(Rect(origin, size));
    }
    if (!s.guide.empty()) {
        const QString text = QString::fromStdString(s.guide);
        if (text != guide_.text) layoutCapsule(guide_, text, 12, 10);
        l.guide = QRectF(std::round((W - guide_.size.width()) * 0.5), kGuideFromTop, guide_.size.width(),
                         guide_.size.height());
    }
    if (s.loupe) {
        const QString text = loupePanelText(*s.loupe);
        if (text != panel_.text) layoutCapsule(panel_, text, 11, s.loupe->hex ? 26 : 8);
        const double size = s.loupe->size;
        const double panelW = panel_.size.width(), panelH = panel_.size.height();
        const Size block{std::max(panelW, size), size + kLoupeGap + panelH};
        const Point origin = SelectionGeometry::labelOrigin(block, yUp, bounds, SelectionGeometry::magnifierGap);
        l.loupeFrame = flipped(Rect(origin.x, origin.y + panelH + kLoupeGap, size, size));
        l.loupePanel = flipped(Rect(origin.x, origin.y, panelW, panelH));
        l.loupe = l.loupeFrame.united(l.loupePanel);
    }
    return l;
}

QRegion OverlaySurface::damage(const State& a, const Layout& was, const State& b, const Layout& now) const {
    if (!rendered_) return QRegion(rect());
    QRegion d;
    const QRegion oldHole = was.hole ? QRegion(*was.hole) : QRegion();
    const QRegion newHole = now.hole ? QRegion(*now.hole) : QRegion();
    const bool holeMoved = was.hole != now.hole;
    if (a.dim != b.dim)
        d += rect();
    else if (b.dim && holeMoved)
        d += oldHole.xored(newHole);
    if (a.film != b.film || ((a.film || b.film) && holeMoved)) {
        if (a.film) d += oldHole;
        if (b.film) d += newHole;
    }
    if (a.windowHighlight != b.windowHighlight || ((a.windowHighlight || b.windowHighlight) && holeMoved)) {
        if (a.windowHighlight) d += oldHole;
        if (b.windowHighlight) d += newHole;
    }
    if (was.crosshair != now.crosshair) {
        for (const auto& c : {was.crosshair, now.crosshair}) {
            if (!c) continue;
            d += QRect(0, int(std::floor(c->y())) - 2, width(), 5);
            d += QRect(int(std::floor(c->x())) - 2, 0, 5, height());
        }
    }
    if (was.border != now.border || a.dashed != b.dashed || a.handles != b.handles ||
        a.windowHighlight != b.windowHighlight) {
        if (was.border) d += strips(*was.border);
        if (now.border) d += strips(*now.border);
    }
    const bool labelShown = was.label.has_value(), labelNow = now.label.has_value();
    if (was.label != now.label || (labelShown && labelNow && a.label != b.label)) {
        d += withShadow(was.label);
        d += withShadow(now.label);
    }
    if (was.guide != now.guide || (was.guide && now.guide && a.guide != b.guide)) {
        d += withShadow(was.guide);
        d += withShadow(now.guide);
    }
    const bool loupeSame = (!a.loupe && !b.loupe) || (a.loupe && b.loupe && a.loupe->sameAs(*b.loupe));
    if (was.loupe != now.loupe || (was.loupe && now.loupe && !loupeSame)) {
        d += withShadow(was.loupe);
        d += withShadow(now.loupe);
    }
    return d & QRegion(rect());
}

void OverlaySurface::render(const State& next) {
    Layout layout = layoutFor(next);
    const QRegion dirty = damage(state_, layout_, next, layout);
    state_ = next;
    layout_ = std::move(layout);
    rendered_ = true;
    lastDamage_ = dirty;
    if (dirty.isEmpty()) return;
    if (immediate_)
        repaint(dirty);
    else
        update(dirty);
}

void OverlaySurface::paintBase(QPainter& p, const QRegion& region) {
    const QRegion hole = layout_.hole ? QRegion(*layout_.hole) : QRegion();
    const double scale = plain_.isNull() || width() == 0 ? 1 : double(plain_.width()) / width();
    auto draw = [&](const QImage& image, const QRegion& area) {
        for (const QRect& r : area)
            p.drawImage(QRectF(r), image, QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale));
    };
    if (plain_.isNull()) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : region) p.fillRect(r, translucent_ ? QColor(Qt::transparent) : QColor(Qt::black));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (state_.dim)
            for (const QRect& r : region - hole) p.fillRect(r, rgba(0, 0, 0, 0.4));
        return;
    }
    if (state_.dim) {
        draw(dimmed_, region - hole);
        draw(plain_, region & hole);
    } else {
        draw(plain_, region);
    }
}

void OverlaySurface::paintBorder(QPainter& p) {
    if (!layout_.border || !state_.border) return;
    const QRectF b = *layout_.border;
    if (!state_.dashed) {
        p.setPen(QPen(rgba(0, 0, 0, 0.48), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(b);
    }
    const QColor accent = Theme::accent();
    QPen pen(state_.windowHighlight || state_.dashed ? accent : QColor(Qt::white), 1.5);
    if (state_.dashed) {
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern({6 / 1.5, 4 / 1.5});  // Qt counts dashes in pen widths
    }
    p.setPen(pen);
    p.drawRect(b);
    if (!state_.handles) return;
    const QRectF local = toLocal(*state_.border);
    const Rect yUp(local.left(), height() - local.bottom(), local.width(), local.height());
    QPainterPath bars;
    for (const Rect& bar : handleBars(yUp)) bars.addRect(flipped(bar));
    bars.setFillRule(Qt::WindingFill);
    p.fillPath(bars, Qt::white);
    p.strokePath(bars.simplified(), QPen(accent, 1.25));
}

void OverlaySurface::paintLoupe(QPainter& p) {
    if (!layout_.loupe || !state_.loupe) return;
    const OverlayLoupe& loupe = *state_.loupe;
    const QRectF frame = layout_.loupeFrame;
    drawShadow(p, frame, 6, 8, 0.35, 2);

    const QRectF clip = frame.adjusted(2, 2, -2, -2);
    const double px = clip.width() / std::max(1, loupe.across);
    QPainterPath clipPath;
    clipPath.addRoundedRect(clip, 6, 6);
    p.save();
    p.setClipPath(clipPath, Qt::IntersectClip);
    p.fillRect(clip, Qt::black);
    if (loupe.image && !loupe.image->isNull()) {
        const Image& image = *loupe.image;
        const QImage pixels(image.row(0), image.width(), image.height(), qsizetype(image.bytesPerRow()),
                            QImage::Format_ARGB32_Premultiplied);
        const QRectF target(clip.left() + (loupe.visible.minX() - loupe.crop.minX()) * px,
                            clip.top() + (loupe.visible.minY() - loupe.crop.minY()) * px, loupe.visible.width() * px,
                            loupe.visible.height() * px);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(target, pixels);
    }
    QPainterPath lines;
    const double side = clip.width();
    const double h = (loupe.across / 2) * px, c = h + px / 2;
    if (loupe.grid) {
        for (int j = 1; j < loupe.across; ++j) {
            lines.moveTo(clip.left() + j * px, clip.top());
            lines.lineTo(clip.left() + j * px, clip.top() + side);
            lines.moveTo(clip.left(), clip.top() + j * px);
            lines.lineTo(clip.left() + side, clip.top() + j * px);
        }
        p.strokePath(lines, QPen(rgba(0, 0, 0, 0.25), 1));
    } else {
        const QPointF o = clip.topLeft();
        lines.moveTo(o + QPointF(0, c));
        lines.lineTo(o + QPointF(h, c));
        lines.moveTo(o + QPointF(h + px, c));
        lines.lineTo(o + QPointF(side, c));
        lines.moveTo(o + QPointF(c, 0));
        lines.lineTo(o + QPointF(c, h));
        lines.moveTo(o + QPointF(c, h + px));
        lines.lineTo(o + QPointF(c, side));
        p.strokePath(lines, QPen(rgba(255, 255, 255, 0.7), 1));
    }
    const QRectF centre(clip.left() + h, clip.top() + h, px, px);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgba(0, 0, 0, 0.75), 2.5));
    p.drawRect(centre);
    p.setPen(QPen(Qt::white, 1.25));
    p.drawRect(centre);
    p.restore();

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgba(255, 255, 255, 0.8), 1));
    p.drawRoundedRect(clip.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setPen(QPen(rgba(0, 0, 0, 0.55), 3));
    p.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);

    const QRectF panel = layout_.loupePanel;
    p.drawImage(panel.topLeft() - panel_.bodyOffset, panel_.image);
    if (loupe.hex) {
        if (auto colour = colorFromHex(QString::fromStdString(*loupe.hex))) {
            const QRectF swatch(panel.left() + 8, panel.top() + (panel.height() - 12) * 0.5, 12, 12);
            p.setPen(QPen(rgba(255, 255, 255, 0.6), 1));
            p.setBrush(*colour);
            p.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
    }
}

void OverlaySurface::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRegion region = event->region();
    paintBase(p, region);
    p.setRenderHint(QPainter::Antialiasing);
    if (layout_.hole) {
        const QRectF hole(*layout_.hole);
        if (state_.film) {
            const double w = state_.film->white;
            p.fillRect(hole, QColor::fromRgbF(float(w), float(w), float(w), float(state_.film->opacity)));
        }
        if (state_.windowHighlight) {
            QColor accent = Theme::accent();
            accent.setAlphaF(0.1f);
            p.fillRect(hole, accent);
        }
    }
    if (layout_.crosshair) {
        QPainterPath cross;
        cross.moveTo(0, layout_.crosshair->y());
        cross.lineTo(width(), layout_.crosshair->y());
        cross.moveTo(layout_.crosshair->x(), 0);
        cross.lineTo(layout_.crosshair->x(), height());
        p.strokePath(cross, QPen(rgba(0, 0, 0, 0.42), 2.2));
        p.strokePath(cross, QPen(rgba(255, 255, 255, 0.85), 1));
    }
    paintBorder(p);
    if (layout_.label) p.drawImage(layout_.label->topLeft() - label_.bodyOffset, label_.image);
    if (layout_.guide) p.drawImage(layout_.guide->topLeft() - guide_.bodyOffset, guide_.image);
    paintLoupe(p);
}

// --- Events ---

void OverlaySurface::mousePressEvent(QMouseEvent* event) {
    auto owner = owner_.lock();
    if (!owner) return;
    if (event->button() == Qt::RightButton)
        owner->rightMouseDown();
    else if (event->button() == Qt::LeftButton)
        owner->mouseDown(globalPoint(event->position()), 1, OverlayPanel::modifierMask(event->modifiers()));
}

void OverlaySurface::mouseDoubleClickEvent(QMouseEvent* event) {
    auto owner = owner_.lock();
    if (!owner) return;
    if (event->button() == Qt::RightButton)
        owner->rightMouseDown();
    else if (event->button() == Qt::LeftButton)
        owner->mouseDown(globalPoint(event->position()), 2, OverlayPanel::modifierMask(event->modifiers()));
}

void OverlaySurface::mouseMoveEvent(QMouseEvent* event) {
    auto owner = owner_.lock();
    if (!owner) return;
    const Point p = globalPoint(event->position());
    if (event->buttons() & Qt::LeftButton)
        owner->mouseDragged(p, OverlayPanel::modifierMask(event->modifiers()));
    else
        owner->mouseMoved(p);
}

void OverlaySurface::mouseReleaseEvent(QMouseEvent* event) {
    auto owner = owner_.lock();
    if (!owner || event->button() != Qt::LeftButton) return;
    owner->mouseUp(globalPoint(event->position()), OverlayPanel::modifierMask(event->modifiers()));
}

void OverlaySurface::wheelEvent(QWheelEvent* event) {
    auto owner = owner_.lock();
    if (!owner) return;
    SelectionScroll scroll;
    scroll.preciseDelta = event->pixelDelta().y();
    scroll.delta = event->angleDelta().y() / 120.0;
    scroll.modifiers = OverlayPanel::modifierMask(event->modifiers());
    owner->scrolled(scroll);
    event->accept();
}

}  // namespace capture::app
