#include "BriskletCapture/Capture/Selection/OverlaySurface.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <atomic>
#include <cmath>
#include <future>
#include <map>

#include "BriskletCapture/Capture/Selection/OverlayPool.h"
#include "BriskletCapture/Capture/Selection/ScreenSelection.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Capture/SelectionGeometry.h"
#include "CaptureCore/Shared/Concurrency.h"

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

// Dimmed copies outlive their surface, one per display, so that the next selection writes into
// memory that is already mapped: faulting in 33 MB for a 4K screen costs more than dimming it.
QImage dimmingBuffer(uint32_t displayId, QSize size) {
    static std::map<uint32_t, QImage> spare;
    QImage& cached = spare[displayId];
    // Still shared: a surface of the last selection has not gone yet.
    if (cached.size() != size || !cached.isDetached())
        cached = QImage(size, QImage::Format_ARGB32_Premultiplied);
    return cached;
}

// `image` under black at 0.4, as the dimming lays it over the screen (premultiplied: every colour
// channel to 60 %, alpha towards opaque), written in parallel bands into `store`; true when every
// pixel is opaque.
bool dimInto(const Image& image, const QImage& store) {
    const int w = image.width(), h = image.height();
    // `store` shares its pixels with the spare copy only; writing through them must not detach it.
    auto* base = const_cast<uchar*>(store.constBits());
    const qsizetype stride = store.bytesPerLine();
    const int parts = std::clamp(h / 128, 1, 8);
    std::atomic<bool> opaque{true};
    std::vector<std::future<void>> jobs;
    for (int part = 0; part < parts; ++part) {
        const int from = h * part / parts, to = h * (part + 1) / parts;
        jobs.push_back(TaskPool::shared().submit([&, from, to] {
            uint32_t alphas = 0xff;
            for (int y = from; y < to; ++y) {
                const auto* in = reinterpret_cast<const uint32_t*>(image.row(y));
                auto* o = reinterpret_cast<uint32_t*>(base + y * stride);
                // Two channels at a time, times 154/256 (60 %); alpha gains the dimming's 102.
                for (int x = 0; x < w; ++x) {
                    const uint32_t p = in[x];
                    alphas &= p >> 24;
                    const uint32_t rb = ((p & 0x00ff00ffu) * 154u >> 8) & 0x00ff00ffu;
                    const uint32_t ag = (((p >> 8) & 0x00ff00ffu) * 154u >> 8) & 0x00ff00ffu;
                    o[x] = (rb | (ag << 8)) + (102u << 24);
                }
            }
            if (alphas != 0xff) opaque = false;
        }));
    }
    for (auto& job : jobs) job.wait();
    return opaque;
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
    : QWidget(parent),
      screen_(screen),
      owner_(std::move(owner)),
      backdrop_(std::move(backdrop)),
      translucent_(translucent) {
    setAttribute(Qt::WA_OpaquePaintEvent, !translucent);
    setAttribute(Qt::WA_NoSystemBackground, !translucent);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::CrossCursor);
    resize(int(std::lround(screen.frame.width())), int(std::lround(screen.frame.height())));
    if (backdrop_ && !backdrop_->image.isNull()) {
        const Image& image = backdrop_->image;
        // A view of the frozen pixels, no copy (the slice keeps them alive); the dimmed copy is
        // made once, when a state first dims (the colour sampler never does). Opaque grabs are
        // drawn as RGB32: their rows are copied, never blended.
        const QImage::Format format = image.isOpaque() ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
        plain_ = QImage(image.row(0), image.width(), image.height(), qsizetype(image.bytesPerRow()), format);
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
    p.drawText(QRectF(body.left() + inset, body.top() + 6, w + 2, h),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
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
        const Point origin =
            SelectionGeometry::labelOrigin(size, yUp, bounds, SelectionGeometry::sizeLabelGap);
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
        const Point origin =
            SelectionGeometry::labelOrigin(block, yUp, bounds, SelectionGeometry::magnifierGap);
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
    const bool loupeChanged =
        !(state_.loupe && next.loupe && state_.loupe->sameAs(*next.loupe) && layout_.loupe == layout.loupe) ||
        !rendered_;
    state_ = next;
    layout_ = std::move(layout);
    rendered_ = true;
    if (loupeChanged) composeLoupe();
    lastDamage_ = dirty;
    if (dirty.isEmpty()) return;
    if (immediate_)
        repaint(dirty);
    else
        update(dirty);
}

int OverlaySurface::bandRows() const {
    // Qt spreads a fill of more than about 96 device rows over its thread pool; for the thin,
    // tall shapes of an overlay waking the pool costs far more than the fill.
    return std::max(1, int(90 / std::max(1.0, screen_.scale)));
}

void OverlaySurface::fillRows(QPainter& p, const QRectF& r, const QColor& colour, const QRect& within) const {
    const QRectF area = r & QRectF(within);
    if (area.isEmpty()) return;
    const int rows = bandRows();
    for (double top = area.top(); top < area.bottom();) {
        const double bottom = std::min(area.bottom(), (std::floor(top / rows) + 1) * rows);
        p.fillRect(QRectF(area.left(), top, area.width(), bottom - top), colour);
        top = bottom;
    }
}

void OverlaySurface::blit(QPainter& p, const QPointF& at, const QImage& image, const QRegion& region) const {
    // One rectangle of the clip at a time: Qt copies rows straight only under a rectangular clip.
    const QRectF bounds(at, image.deviceIndependentSize());
    for (const QRect& r : region& bounds.toAlignedRect()) {
        p.setClipRect(r);
        p.drawImage(at, image);
    }
    p.setClipping(false);
}

const QImage& OverlaySurface::dimmedBackdrop() {
    if (dimmed_.isNull() && !plain_.isNull()) {
        const Image& image = backdrop_->image;
        dimmedStore_ = dimmingBuffer(screen_.displayId, QSize(image.width(), image.height()));
        dimInto(image, dimmedStore_);
        dimmed_ = QImage(dimmedStore_.constBits(), image.width(), image.height(), dimmedStore_.bytesPerLine(),
                         plain_.format());
    }
    return dimmed_;
}

void OverlaySurface::paintBase(QPainter& p, const QRegion& region) {
    const QRegion hole = layout_.hole ? QRegion(*layout_.hole) : QRegion();
    if (frozen_) {
        // The frozen pixels are there already.
        if (state_.dim)
            for (const QRect& r : region - hole) fillRows(p, r, rgba(0, 0, 0, 0.4), r);
        return;
    }
    if (plain_.isNull()) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : region)
            fillRows(p, r, translucent_ ? QColor(Qt::transparent) : QColor(Qt::black), r);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (state_.dim)
            for (const QRect& r : region - hole) fillRows(p, r, rgba(0, 0, 0, 0.4), r);
        return;
    }
    const double scale = width() == 0 ? 1 : double(plain_.width()) / width();
    auto draw = [&](const QImage& image, const QRegion& area) {
        for (const QRect& r : area) {
            p.setClipRect(r);
            p.drawImage(QRectF(r), image,
                        QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale));
        }
    };
    if (state_.dim) {
        draw(dimmedBackdrop(), region - hole);
        draw(plain_, region & hole);
    } else {
        draw(plain_, region);
    }
    p.setClipping(false);
}

void OverlaySurface::paintCrosshair(QPainter& p, const QRect& within) const {
    const double x = layout_.crosshair->x(), y = layout_.crosshair->y();
    const double W = width(), H = height();
    // As two stroked lines would be: the vertical one stops at the horizontal one, so the
    // translucent shadow is not laid twice where they cross.
    for (auto [half, colour] :
         {std::pair{1.1, rgba(0, 0, 0, 0.42)}, std::pair{0.5, rgba(255, 255, 255, 0.85)}}) {
        fillRows(p, QRectF(0, y - half, W, 2 * half), colour, within);
        fillRows(p, QRectF(x - half, 0, 2 * half, y - half), colour, within);
        fillRows(p, QRectF(x - half, y + half, 2 * half, H - y - half), colour, within);
    }
}

void OverlaySurface::paintBorder(QPainter& p, const QRect& within) const {
    if (!layout_.border || !state_.border) return;
    const QRectF b = *layout_.border;
    const QColor accent = Theme::accent();
    auto outline = [&](double width, const QColor& colour) {
        const double h = width / 2;
        fillRows(p, QRectF(b.left() - h, b.top() - h, b.width() + width, width), colour, within);
        fillRows(p, QRectF(b.left() - h, b.bottom() - h, b.width() + width, width), colour, within);
        fillRows(p, QRectF(b.left() - h, b.top() + h, width, b.height() - width), colour, within);
        fillRows(p, QRectF(b.right() - h, b.top() + h, width, b.height() - width), colour, within);
    };
    if (!state_.dashed) {
        outline(3, rgba(0, 0, 0, 0.48));
        outline(1.5, state_.windowHighlight ? accent : QColor(Qt::white));
    } else {
        // Dashes of 6 on and 4 off run clockwise from the top-left corner, as a dashed stroke of
        // the rectangle would; long edges go in bands, each band taking up the pattern where the
        // last one left it.
        QPen pen(accent, 1.5);
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern({6 / 1.5, 4 / 1.5});
        const QPointF corners[] = {b.topLeft(), b.topRight(), b.bottomRight(), b.bottomLeft(), b.topLeft()};
        const int rows = bandRows();
        double travelled = 0;
        for (int e = 0; e < 4; ++e) {
            const QPointF from = corners[e], to = corners[e + 1];
            const double length = QLineF(from, to).length();
            const bool vertical = from.x() == to.x();
            const double step = vertical ? rows : length;
            for (double done = 0; done < length; done += step) {
                const double piece = std::min(step, length - done);
                const QPointF a = from + (to - from) * (done / length);
                const QPointF z = from + (to - from) * ((done + piece) / length);
                const QRectF box = QRectF(a, z).normalized().adjusted(-1, -1, 1, 1);
                if (box.intersects(QRectF(within))) {
                    pen.setDashOffset((travelled + done) / 1.5);
                    p.setPen(pen);
                    p.drawLine(a, z);
                }
            }
            travelled += length;
        }
    }
    if (!state_.handles) return;
    const QRectF local = toLocal(*state_.border);
    const Rect yUp(local.left(), height() - local.bottom(), local.width(), local.height());
    std::vector<QRectF> bars;
    for (const Rect& bar : handleBars(yUp)) bars.push_back(flipped(bar));
    for (const QRectF& bar : bars)
        if (bar.intersects(QRectF(within))) p.fillRect(bar, Qt::white);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(accent, 1.25));
    for (const QRectF& bar : bars)
        if (bar.intersects(QRectF(within))) p.drawRect(bar);
}

const QImage& OverlaySurface::loupeDecor(const OverlayLoupe& loupe, double px) {
    const double size = loupe.size;
    const DecorKey key{size, loupe.across, loupe.grid};
    if (decorKey_ && *decorKey_ == key) return decor_;
    const double scale = std::max(1.0, screen_.scale);
    const QRectF frame(kShadowMargin, kShadowMargin, size, size);
    const QRectF clip = frame.adjusted(2, 2, -2, -2);
    decor_ = QImage(int(std::ceil((size + 2 * kShadowMargin) * scale)),
                    int(std::ceil((size + 2 * kShadowMargin) * scale)), QImage::Format_ARGB32_Premultiplied);
    decor_.setDevicePixelRatio(scale);
    decor_.fill(Qt::transparent);
    QPainter p(&decor_);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath lines;
    const double side = clip.width();
    const double h = (loupe.across / 2) * px, c = h + px / 2;
    const QPointF o = clip.topLeft();
    if (loupe.grid) {
        for (int j = 1; j < loupe.across; ++j) {
            lines.moveTo(o + QPointF(j * px, 0));
            lines.lineTo(o + QPointF(j * px, side));
            lines.moveTo(o + QPointF(0, j * px));
            lines.lineTo(o + QPointF(side, j * px));
        }
        p.strokePath(lines, QPen(rgba(0, 0, 0, 0.25), 1));
    } else {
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
    const QRectF centre(o.x() + h, o.y() + h, px, px);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgba(0, 0, 0, 0.75), 2.5));
    p.drawRect(centre);
    p.setPen(QPen(Qt::white, 1.25));
    p.drawRect(centre);
    p.setPen(QPen(rgba(255, 255, 255, 0.8), 1));
    p.drawRoundedRect(clip.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setPen(QPen(rgba(0, 0, 0, 0.55), 3));
    p.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
    p.end();

    // What lies beneath the magnified pixels: the shadow, and how much of each pixel of the clip
    // the rounded corners leave.
    shadow_ = QImage(decor_.size(), QImage::Format_ARGB32_Premultiplied);
    shadow_.setDevicePixelRatio(scale);
    shadow_.fill(Qt::transparent);
    QPainter s(&shadow_);
    s.setRenderHint(QPainter::Antialiasing);
    drawShadow(s, frame, 6, 8, 0.35, 2);
    s.end();
    QImage mask(decor_.size(), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(scale);
    mask.fill(Qt::transparent);
    QPainter m(&mask);
    m.setRenderHint(QPainter::Antialiasing);
    m.setPen(Qt::NoPen);
    m.setBrush(Qt::white);
    m.drawRoundedRect(clip, 6, 6);
    m.end();
    clipMask_ = mask;
    decorKey_ = key;
    return decor_;
}

void OverlaySurface::composeLoupe() {
    loupeImage_ = QImage();
    if (!layout_.loupe || !state_.loupe) return;
    const OverlayLoupe& loupe = *state_.loupe;
    const double scale = std::max(1.0, screen_.scale);
    const double clipSide = loupe.size - 4;
    const double px = clipSide / std::max(1, loupe.across);
    const QImage& decor = loupeDecor(loupe, px);

    // The magnified pixels, nearest neighbour, black beyond the image, cut to the rounded clip.
    QImage block = shadow_.copy();
    block.setDevicePixelRatio(scale);
    const int origin = int(std::lround((kShadowMargin + 2) * scale));
    const int side = int(std::lround(clipSide * scale));
    const double cell = px * scale;
    std::vector<int> column(static_cast<size_t>(side));
    for (int i = 0; i < side; ++i) column[size_t(i)] = std::min(loupe.across - 1, int(i / cell));
    const Image* image = loupe.image && !loupe.image->isNull() ? &*loupe.image : nullptr;
    const int dx = int(loupe.visible.minX() - loupe.crop.minX()),
              dy = int(loupe.visible.minY() - loupe.crop.minY());
    for (int y = 0; y < side; ++y) {
        const int row = std::min(loupe.across - 1, int(y / cell)) - dy;
        auto* out = reinterpret_cast<uint32_t*>(block.scanLine(origin + y)) + origin;
        const auto* cover = reinterpret_cast<const uint32_t*>(clipMask_.constScanLine(origin + y)) + origin;
        const uint8_t* in = image && row >= 0 && row < image->height() ? image->row(row) : nullptr;
        for (int x = 0; x < side; ++x) {
            const uint32_t alpha = cover[x] >> 24;
            if (alpha == 0) continue;
            const int col = column[size_t(x)] - dx;
            uint32_t colour = 0xff000000;
            if (in && col >= 0 && col < image->width()) {
                const uint8_t* s = in + 4 * col;
                colour = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24;
            }
            if (alpha == 255) {
                out[x] = colour;
                continue;
            }
            // Source over, premultiplied, with the corner's coverage.
            uint32_t result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t src = ((colour >> shift) & 0xff) * alpha / 255;
                const uint32_t dst = (out[x] >> shift) & 0xff;
                result |= std::min<uint32_t>(255, src + dst * (255 - ((colour >> 24) * alpha / 255)) / 255)
                          << shift;
            }
            out[x] = result;
        }
    }
    QPainter p(&block);
    p.drawImage(QPointF(0, 0), decor);
    p.end();
    loupeImage_ = block;
}

void OverlaySurface::paintLoupe(QPainter& p, const QRegion& region) {
    if (loupeImage_.isNull() || !state_.loupe) return;
    const QRectF frame = layout_.loupeFrame;
    blit(p, frame.topLeft() - QPointF(kShadowMargin, kShadowMargin), loupeImage_, region);
    const QRectF panel = layout_.loupePanel;
    blit(p, panel.topLeft() - panel_.bodyOffset, panel_.image, region);
    if (state_.loupe->hex) {
        if (auto colour = colorFromHex(QString::fromStdString(*state_.loupe->hex))) {
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF swatch(panel.left() + 8, panel.top() + (panel.height() - 12) * 0.5, 12, 12);
            p.setPen(QPen(rgba(255, 255, 255, 0.6), 1));
            p.setBrush(*colour);
            p.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
    }
}

void OverlaySurface::paintEvent(QPaintEvent* event) {
    if (frozen_) {
        paintFrozen(event->region());
        return;
    }
    QPainter p(this);
    paintLayers(p, event->region());
}

QRegion OverlaySurface::drawnArea() const {
    if (state_.dim) return QRegion(rect());
    QRegion d;
    if (layout_.hole && (state_.film || state_.windowHighlight)) d += *layout_.hole;
    if (const auto& c = layout_.crosshair) {
        d += QRect(0, int(std::floor(c->y())) - 2, width(), 5);
        d += QRect(int(std::floor(c->x())) - 2, 0, 5, height());
    }
    if (layout_.border) d += strips(*layout_.border);
    d += withShadow(layout_.label);
    d += withShadow(layout_.guide);
    d += withShadow(layout_.loupe);
    return d & QRegion(rect());
}

void OverlaySurface::paintFrozen(const QRegion& asked) {
    // Only where something is drawn now or was drawn before: the rest shows the frozen pixels
    // already, and a whole display read back is what this path exists to avoid.
    const QRegion drawn = drawnArea();
    const QRegion region = asked & (drawn + overFrozen_);
    if (region.isEmpty()) return;
    const Size size = frozen_->size();
    const double k = width() > 0 ? size.width / width() : 1;
    // Pieces near each other go as one block; pieces far apart (the magnifier after a jump of the
    // pointer) each as their own.
    std::vector<QRect> blocks;
    const QRect bounds = region.boundingRect();
    qint64 area = 0;
    for (const QRect& r : region) area += qint64(r.width()) * r.height();
    if (qint64(bounds.width()) * bounds.height() <= 2 * area)
        blocks.push_back(bounds);
    else
        blocks.assign(region.begin(), region.end());
    QRegion painted;
    for (const QRect& b : blocks) {
        const int left = int(std::floor(b.left() * k)), top = int(std::floor(b.top() * k));
        const int right = std::min(int(size.width), int(std::ceil((b.right() + 1) * k)));
        const int bottom = std::min(int(size.height), int(std::ceil((b.bottom() + 1) * k)));
        if (right <= left || bottom <= top) continue;
        Image under;
        try {
            under = frozen_->read(Rect(left, top, right - left, bottom - top));
        } catch (const std::exception&) {
            continue;  // the block keeps what it shows
        }
        ImageBuffer buffer = under.copyPixels();
        {
            QImage tile(buffer.data(), buffer.width(), buffer.height(), qsizetype(buffer.bytesPerRow()),
                        QImage::Format_RGB32);
            tile.setDevicePixelRatio(k);
            QPainter p(&tile);
            p.translate(-left / k, -top / k);
            paintLayers(p, QRegion(b));
        }
        frozen_->draw(Image(std::move(buffer)), left, top);
        painted += b;
    }
    overFrozen_ = (overFrozen_ - painted) + (drawn & painted);
}

bool OverlaySurface::showFrozen(std::shared_ptr<platform::FrozenScreen> frozen, uint64_t window) {
    releaseFrozen();
    if (!frozen || !frozen->show(window)) return false;
    frozen_ = std::move(frozen);
    overFrozen_ = QRegion();
    // Qt's drawing of the panel is hidden now: only what lies over the frozen pixels is drawn.
    update();
    return true;
}

void OverlaySurface::releaseFrozen() {
    frozen_.reset();
    overFrozen_ = QRegion();
}

void OverlaySurface::paintLayers(QPainter& p, const QRegion& region) {
    const QRect within = region.boundingRect();
    paintBase(p, region);
    p.setRenderHint(QPainter::Antialiasing);
    if (layout_.hole) {
        const QRectF hole(*layout_.hole);
        if (state_.film) {
            const double w = state_.film->white;
            fillRows(p, hole, QColor::fromRgbF(float(w), float(w), float(w), float(state_.film->opacity)),
                     within);
        }
        if (state_.windowHighlight) {
            QColor accent = Theme::accent();
            accent.setAlphaF(0.1f);
            fillRows(p, hole, accent, within);
        }
    }
    if (layout_.crosshair) paintCrosshair(p, within);
    paintBorder(p, within);
    if (layout_.label) blit(p, layout_.label->topLeft() - label_.bodyOffset, label_.image, region);
    if (layout_.guide) blit(p, layout_.guide->topLeft() - guide_.bodyOffset, guide_.image, region);
    paintLoupe(p, region);
}

// --- Events ---

Point OverlaySurface::eventPoint(const QSinglePointEvent& event) const {
    // The widget's event is rounded to whole logical pixels; the panel's window saw it exactly.
    QPointF global = event.globalPosition();
    if (const auto* panel = dynamic_cast<const OverlayPanel*>(window())) global = panel->exactGlobal(global);
    if (pointerMapping_) return pointerMapping_(global);
    return globalPoint(event.position() + (global - event.globalPosition()));
}

void OverlaySurface::mousePressEvent(QMouseEvent* event) {
    auto owner = owner_.lock();
    if (!owner) return;
    if (event->button() == Qt::RightButton)
        owner->rightMouseDown();
    else if (event->button() == Qt::LeftButton)
        owner->mouseDown(eventPoint(*event), 1, OverlayPanel::modifierMask(event->modifiers()));
}

void OverlaySurface::mouseDoubleClickEvent(QMouseEvent* event) {
    auto owner = owner_.lock();
    if (!owner) return;
    if (event->button() == Qt::RightButton)
        owner->rightMouseDown();
    else if (event->button() == Qt::LeftButton)
        owner->mouseDown(eventPoint(*event), 2, OverlayPanel::modifierMask(event->modifiers()));
}

void OverlaySurface::mouseMoveEvent(QMouseEvent* event) {
    auto owner = owner_.lock();
    if (!owner) return;
    const Point p = eventPoint(*event);
    if (event->buttons() & Qt::LeftButton)
        owner->mouseDragged(p, OverlayPanel::modifierMask(event->modifiers()));
    else
        owner->mouseMoved(p);
}

void OverlaySurface::mouseReleaseEvent(QMouseEvent* event) {
    auto owner = owner_.lock();
    if (!owner || event->button() != Qt::LeftButton) return;
    owner->mouseUp(eventPoint(*event), OverlayPanel::modifierMask(event->modifiers()));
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
