#include "BriskletCapture/Video/VideoTimelineView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Recording/VideoExportSettings.h"

namespace capture::app {

namespace {

using L = VideoTimelineLayout;

QRectF rectOf(const L::Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

// The handles are painted by the timeline; these stand-ins only give each one its name for
// assistive tools, and let every press through to the timeline.
QWidget* accessibleStandIn(QWidget* parent, const QString& name) {
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setAccessibleName(name);
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

}  // namespace

VideoTimelineView::VideoTimelineView(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("타임라인"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(L::height));
    auto* start = accessibleStandIn(this, QStringLiteral("시작 손잡이"));
    start->setObjectName(QStringLiteral("startHandle"));
    auto* end = accessibleStandIn(this, QStringLiteral("끝 손잡이"));
    end->setObjectName(QStringLiteral("endHandle"));
    drag_.onScrub = [this](double t, bool ended) {
        if (onScrub) onScrub(t, ended);
    };
    drag_.onTrim = [this](Handle h, double t, bool ended) {
        if (onTrim) onTrim(h, t, ended);
        // The label goes with the drag even when the receiver hands back no new values.
        if (ended) update();
    };
}

QSize VideoTimelineView::sizeHint() const {
    return {600, int(L::height)};
}

QSize VideoTimelineView::minimumSizeHint() const {
    return {int(2 * L::handleWidth + 1), int(L::height)};
}

VideoTimelineLayout VideoTimelineView::layout() const {
    L layout;
    layout.width = width();
    layout.duration = duration_;
    return layout;
}

void VideoTimelineView::setValues(double duration, std::vector<QImage> thumbnails, double trimStart,
                                  double trimEnd, double playhead) {
    duration_ = duration;
    setThumbnailList(std::move(thumbnails));
    trimStart_ = trimStart;
    trimEnd_ = trimEnd;
    placeStandIns();
    playhead_ = playhead;
    update();
}

void VideoTimelineView::setThumbnails(std::vector<QImage> thumbnails) {
    setThumbnailList(std::move(thumbnails));
    update();
}

void VideoTimelineView::setThumbnailList(std::vector<QImage> thumbnails) {
    // QImage compares by its pixels when the data differ; the same shared images compare at once.
    if (thumbnails == thumbnails_) return;
    thumbnails_ = std::move(thumbnails);
    strip_ = QPixmap();
}

void VideoTimelineView::setTrim(double trimStart, double trimEnd) {
    if (trimStart == trimStart_ && trimEnd == trimEnd_) return;
    trimStart_ = trimStart;
    trimEnd_ = trimEnd;
    placeStandIns();
    update();
}

void VideoTimelineView::placeStandIns() {
    const L l = layout();
    if (auto* h = findChild<QWidget*>(QStringLiteral("startHandle")))
        h->setGeometry(rectOf(l.handleRect(Handle::start, trimStart_, trimEnd_)).toAlignedRect());
    if (auto* h = findChild<QWidget*>(QStringLiteral("endHandle")))
        h->setGeometry(rectOf(l.handleRect(Handle::end, trimStart_, trimEnd_)).toAlignedRect());
}

void VideoTimelineView::resizeEvent(QResizeEvent* event) {
    placeStandIns();
    QWidget::resizeEvent(event);
}

void VideoTimelineView::setPlayhead(double playhead) {
    if (playhead == playhead_) return;
    playhead_ = playhead;
    update();
}

QString VideoTimelineView::dragLabel() const {
    const auto handle = drag_.activeHandle();
    if (!handle) return {};
    return QString::fromStdString(VideoEditorSupport::timeLabel(*handle == Handle::start ? trimStart_ : trimEnd_));
}

// MARK: pointer

void VideoTimelineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPointF p = event->position();
    drag_.press(layout(), p.x(), p.y(), trimStart_, trimEnd_);
    update();
}

void VideoTimelineView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    if (drag_.isActive())
        drag_.move(layout(), p.x(), trimStart_, trimEnd_);
    else
        updateCursor(p);
}

void VideoTimelineView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    drag_.release(layout(), event->position().x(), trimStart_, trimEnd_);
    updateCursor(event->position());
}

void VideoTimelineView::leaveEvent(QEvent* event) {
    if (!drag_.isActive()) unsetCursor();
    QWidget::leaveEvent(event);
}

void VideoTimelineView::changeEvent(QEvent* event) {
    // Disabled mid-drag (an export starting): the drag ends where it was, once.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) drag_.cancel(layout(), trimStart_, trimEnd_);
    QWidget::changeEvent(event);
}

void VideoTimelineView::updateCursor(const QPointF& at) {
    if (layout().handleAt(at.x(), at.y(), trimStart_, trimEnd_))
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
}

// MARK: painting

void VideoTimelineView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const L l = layout();
    paintRuler(painter, l);

    const double track = l.trackWidth();
    const QRectF strip(L::handleWidth, L::rulerHeight, track, L::stripHeight);
    painter.drawPixmap(strip.topLeft(), stripPicture(l));

    const double startX = l.x(trimStart_);
    const double endX = l.x(trimEnd_);
    const QColor dim(0, 0, 0, int(0.55 * 255));
    painter.fillRect(QRectF(strip.left(), strip.top(), std::max(0.0, startX - strip.left()), L::stripHeight), dim);
    painter.fillRect(QRectF(endX, strip.top(), std::max(0.0, strip.right() - endX), L::stripHeight), dim);

    // The frame's line lies inside its bounds.
    const QRectF frame(startX, strip.top(), std::max(2.0, endX - startX), L::stripHeight);
    painter.setPen(QPen(Theme::accent(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(1, 1, -1, -1));

    paintHandle(painter, l, Handle::start);
    paintHandle(painter, l, Handle::end);

    if (const auto handle = drag_.activeHandle()) {
        QFont font = Theme::systemFont(10, QFont::DemiBold);
        painter.setFont(font);
        const QString text = dragLabel();
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
        QRectF capsule(QPointF(), size);
        capsule.moveCenter(QPointF(l.dragLabelCentre(*handle, trimStart_, trimEnd_), L::rulerHeight / 2));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accent());
        painter.drawRoundedRect(capsule, size.height() / 2, size.height() / 2);
        painter.setPen(Qt::white);
        painter.drawText(capsule, Qt::AlignCenter, text);
    }

    paintPlayhead(painter, l);
}

// The strip changes only with the thumbnails, the width or the look; a drag repaints the view
// dozens of times a second, so the scaled cells are drawn once into a picture.
const QPixmap& VideoTimelineView::stripPicture(const VideoTimelineLayout& l) {
    const double track = l.trackWidth();
    const qreal ratio = devicePixelRatioF();
    const QSize size(int(std::ceil(track * ratio)), int(std::ceil(L::stripHeight * ratio)));
    const QColor placeholder = [&] {
        QColor c = Theme::secondary(this);
        c.setAlphaF(0.18);
        return c;
    }();
    if (!strip_.isNull() && strip_.size() == size && stripPlaceholder_ == placeholder) return strip_;
    stripPlaceholder_ = placeholder;
    strip_ = QPixmap(size);
    strip_.setDevicePixelRatio(ratio);
    strip_.fill(Qt::transparent);
    QPainter painter(&strip_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(0, 0, track, L::stripHeight);
    QPainterPath clip;
    clip.addRoundedRect(area, 4, 4);
    painter.setClipPath(clip);
    const size_t cells = std::max<size_t>(1, thumbnails_.size());
    const double cellWidth = track / double(cells);
    for (size_t i = 0; i < cells; ++i) {
        const QRectF cell(cellWidth * double(i), 0, cellWidth, L::stripHeight);
        const QImage* image = i < thumbnails_.size() && !thumbnails_[i].isNull() ? &thumbnails_[i] : nullptr;
        if (!image) {
            painter.fillRect(cell, placeholder);
            continue;
        }
        // Fills the cell keeping the picture's proportions; the overflow is clipped.
        painter.save();
        painter.setClipRect(cell, Qt::IntersectClip);
        const QSizeF scaled = QSizeF(image->size()).scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), scaled);
        target.moveCenter(cell.center());
        painter.drawImage(target, *image);
        painter.restore();
    }
    return strip_;
}

void VideoTimelineView::paintRuler(QPainter& painter, const VideoTimelineLayout& l) {
    const std::vector<L::Tick> ticks = l.rulerTicks();
    if (ticks.empty()) return;
    painter.save();
    painter.setFont(Theme::systemFont(9));
    const QColor tickColour = Theme::secondary(this);
    const QColor text = Theme::primary(this);
    const QFontMetricsF metrics(painter.font());
    for (const L::Tick& tick : ticks) {
        painter.fillRect(QRectF(tick.x, L::rulerHeight - 5, 1, 5), tickColour);
        painter.setPen(text);
        painter.drawText(QPointF(tick.labelX, metrics.ascent()), QString::fromStdString(tick.label));
    }
    painter.restore();
}

void VideoTimelineView::paintHandle(QPainter& painter, const VideoTimelineLayout& l, Handle handle) {
    const QRectF r = rectOf(l.handleRect(handle, trimStart_, trimEnd_));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent());
    painter.drawRoundedRect(r, 3, 3);
    const QPixmap chevron = SymbolIcons::pixmap(handle == Handle::start ? "chevron.compact.left" : "chevron.compact.right",
                                                11, Qt::white, devicePixelRatioF());
    QRectF glyph(QPointF(), QSizeF(11, 11));
    glyph.moveCenter(r.center());
    painter.drawPixmap(glyph, chevron, QRectF(chevron.rect()));
}

void VideoTimelineView::paintPlayhead(QPainter& painter, const VideoTimelineLayout& l) {
    const double left = l.x(playhead_) - 5;
    const QRectF arrow(left, 0, 10, 9);
    const QRectF line(left + 4, 9, 2, L::height - 9);
    // A soft dark edge keeps the white marker readable over light frames.
    QColor shadow(0, 0, 0, int(0.5 * 255));
    painter.setPen(QPen(shadow, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(line.adjusted(-0.5, -0.5, 0.5, 0.5));
    const QPixmap triangle = SymbolIcons::pixmap("arrowtriangle.down.fill", 9, Qt::white, devicePixelRatioF());
    const QPixmap edge = SymbolIcons::pixmap("arrowtriangle.down.fill", 9, shadow, devicePixelRatioF());
    QRectF glyph(QPointF(), QSizeF(9, 9));
    glyph.moveCenter(arrow.center());
    painter.drawPixmap(glyph.translated(0, 1), edge, QRectF(edge.rect()));
    painter.drawPixmap(glyph, triangle, QRectF(triangle.rect()));
    painter.fillRect(line, Qt::white);
}

}  // namespace capture::app
