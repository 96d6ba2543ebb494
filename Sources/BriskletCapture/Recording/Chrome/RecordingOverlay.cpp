#include "BriskletCapture/Recording/Chrome/RecordingOverlay.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <variant>

#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Capture/SelectionGeometry.h"
#include "CaptureCore/Recording/RecordingGeometry.h"
#include "Platform/WindowSystem.h"
#include "Platform/X11/CompositingManagerWatch.h"

namespace capture::app {

namespace {

constexpr double kHandleDiameter = 9;
constexpr double kLineWidth = 1.5;
constexpr double kBorderWidth = 2;

QColor systemRed(double alpha) {
    QColor c(255, 59, 48);
    c.setAlphaF(alpha);
    return c;
}

QFont labelFont() {
    QFont font = Theme::systemFont(11, QFont::Medium);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

struct Resize {
    SelectionHandle handle;
    Rect original;
};
struct Move {
    Point pressedAt;
    Rect original;
};
struct Draw {
    Point anchor;
};
using Drag = std::variant<Resize, Move, Draw>;

}  // namespace

// One panel's view: draws the part of the overlay that falls on its screen and turns the mouse
// into area changes in global points.
class RecordingOverlayView : public QWidget {
public:
    RecordingOverlayView(RecordingOverlay* overlay, RecordingPanel* panel)
        : QWidget(panel), overlay_(overlay), panel_(panel) {
        setMouseTracking(true);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
    }

    void detach() {
        overlay_ = nullptr;
        drag_.reset();
    }

    // The area in this view's coordinates.
    QRectF localArea() const {
        if (!overlay_) return {};
        return toLocal(overlay_->area);
    }

    QRectF toLocal(const Rect& global) const {
        // Through the panel's own screen: the area may reach onto a screen of another scale.
        return panel_->screens()
            .toQt(global, QRectF(panel_->geometry()).center())
            .translated(-QPointF(panel_->geometry().topLeft()));
    }

    // The label is kept inside its view, so it is drawn only where the area is: otherwise every
    // other screen would show a stray copy at its edge.
    bool showsLabel() const { return overlay_ && panel_->frame().intersects(overlay_->area); }

    struct LabelBox {
        QString text;
        QRectF text_;  // where the text goes
        QRectF box;    // the rounded rectangle behind it
    };

    LabelBox labelBox() const {
        LabelBox out;
        out.text = overlay_->labelText();
        const QFontMetricsF metrics(labelFont());
        const double w = metrics.horizontalAdvance(out.text), h = metrics.height();
        const double viewW = width(), viewH = height();
        const QRectF area = localArea();
        // Worked out in upward coordinates, as the layout is specified, then turned over.
        const double left = area.left();
        const double top = viewH - area.top();
        double x = std::min(std::max(left + 7, 8.0), viewW - w - 8);
        double y = top + 10;
        if (top + 10 + h + 4 > viewH) y = top - h - 10;
        const double qtTop = viewH - (y + h);
        out.text_ = QRectF(x, qtTop, w, h);
        out.box = QRectF(x - 6, qtTop - 3, w + 12, h + 6);
        return out;
    }

    std::vector<QPointF> handleCentres() const {
        const QRectF a = localArea();
        // Lower left, lower middle, lower right, middle left, middle right, upper left, upper
        // middle, upper right: Qt's bottom is the upward layout's lower edge.
        return {a.bottomLeft(),
                QPointF(a.center().x(), a.bottom()),
                a.bottomRight(),
                QPointF(a.left(), a.center().y()),
                QPointF(a.right(), a.center().y()),
                a.topLeft(),
                QPointF(a.center().x(), a.top()),
                a.topRight()};
    }

    bool translucent() const { return panel_->isTranslucent(); }

    // Where the pointer is taken beside what the panel shows when it cannot be see-through: all
    // of it but the area itself, in the panel's device pixels.
    std::vector<QRect> catchRegion() const {
        std::vector<QRect> out;
        if (!overlay_) return out;
        const QRect inner = localArea().toAlignedRect().adjusted(2, 2, -2, -2);
        const double scale = panel_->devicePixelRatioF();
        for (const QRect& r : QRegion(rect()).subtracted(QRegion(inner)))
            out.push_back(QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale).toAlignedRect());
        return out;
    }

    // A press, move or release taken beside the panel: handled as if it had landed on it.
    void caught(platform::PointerCatcher::Kind kind, QPoint at, int button) {
        const QPointF local = QPointF(at) / panel_->devicePixelRatioF();
        const QPointF global = QPointF(panel_->geometry().topLeft()) + local;
        using Kind = platform::PointerCatcher::Kind;
        const Qt::MouseButton pressed = button == 1 ? Qt::LeftButton : button == 3 ? Qt::RightButton : Qt::NoButton;
        if (kind == Kind::press) {
            QMouseEvent e(QEvent::MouseButtonPress, local, global, pressed, pressed, Qt::NoModifier);
            mousePressEvent(&e);
        } else if (kind == Kind::release) {
            QMouseEvent e(QEvent::MouseButtonRelease, local, global, pressed, Qt::NoButton, Qt::NoModifier);
            mouseReleaseEvent(&e);
        } else {
            QMouseEvent e(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            mouseMoveEvent(&e);
        }
    }

    QRegion shape() const {
        if (!overlay_) return {};
        const QRect bounds = rect();
        if (translucent()) return QRegion(bounds);
        const QRectF area = localArea();
        QRegion region;
        if (overlay_->phase == RecordingOverlay::Phase::recording) {
            if (overlay_->showBorder) {
                const QRect inner = area.toAlignedRect();
                const QRect outer = inner.adjusted(-int(kBorderWidth), -int(kBorderWidth), int(kBorderWidth),
                                                   int(kBorderWidth));
                region = QRegion(outer).subtracted(QRegion(inner));
            }
        } else {
            const QRect inner = area.toAlignedRect();
            region = QRegion(inner).subtracted(QRegion(inner.adjusted(2, 2, -2, -2)));
            if (overlay_->mode == RecordingOverlay::Mode::region) {
                for (const QPointF& c : handleCentres()) {
                    const QRectF box(c.x() - kHandleDiameter / 2 - 1, c.y() - kHandleDiameter / 2 - 1,
                                     kHandleDiameter + 2, kHandleDiameter + 2);
                    region += QRegion(box.toAlignedRect(), QRegion::Ellipse);
                }
            }
            if (showsLabel()) {
                QPainterPath label;
                label.addRoundedRect(labelBox().box, 5, 5);
                region += QRegion(label.toFillPolygon().toPolygon());
            }
        }
        return region.intersected(bounds);
    }

    void paint(QPainter& p) const {
        if (!overlay_) return;
        p.setRenderHint(QPainter::Antialiasing);
        const RecordingOverlay& o = *overlay_;
        const QRectF bounds = rect();
        const QRectF area = localArea();
        const bool preparing = o.phase == RecordingOverlay::Phase::preparing;
        if (!translucent()) {
            // Only the shaped parts are shown; they are drawn over black, never over stale pixels.
            p.setClipRegion(shape());
            p.fillRect(bounds, Qt::black);
        } else {
            double dim = 0;
            if (preparing)
                dim = RecordingOverlay::preparingDim;
            else if (o.dimOutside)
                dim = RecordingOverlay::recordingDim;
            if (dim > 0) {
                QPainterPath path;
                path.setFillRule(Qt::OddEvenFill);
                path.addRect(bounds);
                path.addRect(area);
                QColor black(0, 0, 0);
                black.setAlphaF(dim);
                p.fillPath(path, black);
            }
        }
        if (!preparing) {
            if (o.showBorder) {
                const QRectF border = toLocal(RecordingGeometry::outsideBorderPath(o.area, kBorderWidth));
                p.setPen(QPen(systemRed(0.9), kBorderWidth));
                p.setBrush(Qt::NoBrush);
                p.drawRect(border);
            }
            return;
        }
        p.setPen(QPen(Theme::accent(), kLineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRect(area.adjusted(0.75, 0.75, -0.75, -0.75));
        if (o.mode == RecordingOverlay::Mode::region) {
            p.setBrush(Qt::white);
            for (const QPointF& c : handleCentres())
                p.drawEllipse(c, kHandleDiameter / 2, kHandleDiameter / 2);
        }
        if (!showsLabel()) return;
        const LabelBox label = labelBox();
        QColor back(0, 0, 0);
        back.setAlphaF(0.7);
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(label.box, 5, 5);
        p.setFont(labelFont());
        p.setPen(Qt::white);
        p.drawText(label.text_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label.text);
    }

    void updateCursor(Point pointer) {
        if (!overlay_ || overlay_->phase != RecordingOverlay::Phase::preparing) return;
        if (overlay_->mode != RecordingOverlay::Mode::region) {
            setCursor(Qt::CrossCursor);
            return;
        }
        auto handle = SelectionGeometry::handle(pointer, overlay_->area, RecordingOverlay::handleTolerance);
        if (!handle) {
            setCursor(overlay_->area.contains(pointer) ? Qt::OpenHandCursor : Qt::CrossCursor);
            return;
        }
        switch (*handle) {
            case SelectionHandle::top:
            case SelectionHandle::bottom:
                setCursor(Qt::SizeVerCursor);
                break;
            case SelectionHandle::left:
            case SelectionHandle::right:
                setCursor(Qt::SizeHorCursor);
                break;
            default:
                setCursor(Qt::CrossCursor);
                break;
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (translucent()) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(rect(), Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        paint(p);
    }

    Point pointer(const QMouseEvent& event) const {
        return panel_->screens().toGlobal(event.globalPosition());
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!overlay_) return;
        const Point at = pointer(*event);
        if (!drag_) {
            updateCursor(at);
            return;
        }
        const Rect bounds = overlay_->bounds();
        if (auto* r = std::get_if<Resize>(&*drag_)) {
            overlay_->userChanged(SelectionGeometry::resize(r->original, r->handle, at, SelectionRatio::free,
                                                            RecordingOverlay::minimumSide, bounds),
                                  false);
        } else if (auto* m = std::get_if<Move>(&*drag_)) {
            overlay_->userChanged(
                SelectionGeometry::clamp(SelectionGeometry::spaceMove(m->original, m->pressedAt, at), bounds),
                false);
        } else if (auto* d = std::get_if<Draw>(&*drag_)) {
            const Rect drawn = SelectionGeometry::dragRect(d->anchor, at, SelectionRatio::free, false, false)
                                   .intersection(bounds);
            if (SelectionGeometry::isConfirmable(drawn)) overlay_->userChanged(drawn, false);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (!overlay_ || overlay_->phase == RecordingOverlay::Phase::recording) return;
        if (event->button() != Qt::LeftButton) return;
        const Point at = pointer(*event);
        const bool region = overlay_->mode == RecordingOverlay::Mode::region;
        if (region) {
            if (auto handle =
                    SelectionGeometry::handle(at, overlay_->area, RecordingOverlay::handleTolerance)) {
                drag_ = Resize{*handle, overlay_->area};
                return;
            }
            if (overlay_->area.contains(at)) {
                drag_ = Move{at, overlay_->area};
                setCursor(Qt::ClosedHandCursor);
                return;
            }
        }
        drag_ = Draw{at};
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!overlay_ || !drag_) return;
        const Drag drag = *drag_;
        drag_.reset();
        const Point at = pointer(*event);
        Rect final = overlay_->area;
        if (auto* d = std::get_if<Draw>(&drag)) {
            const Rect drawn =
                SelectionGeometry::dragRect(d->anchor, at, SelectionRatio::free, false, false).standardized();
            if (!SelectionGeometry::isConfirmable(drawn)) return;
            // The top-left corner stays; the rectangle grows to the right and downwards.
            const double w = std::max(drawn.width(), RecordingOverlay::minimumSide);
            const double h = std::max(drawn.height(), RecordingOverlay::minimumSide);
            final = SelectionGeometry::clamp(Rect(drawn.minX(), drawn.maxY() - h, w, h), overlay_->bounds());
        }
        // The report may close the overlay; nothing of it is touched afterwards but through the
        // pointer that close() clears.
        overlay_->userChanged(final, true);
        updateCursor(at);
    }

private:
    RecordingOverlay* overlay_;
    RecordingPanel* panel_;
    std::optional<Drag> drag_;
};

RecordingOverlay::RecordingOverlay(const Rect& area, Mode mode, std::optional<std::string> label,
                                   std::shared_ptr<const RecordingScreens> screens)
    : area(area),
      mode(mode),
      label(std::move(label)),
      screens_(screens ? std::move(screens) : RecordingScreens::shared()) {
    context_ = new QObject;
    if (auto* watch = platform::CompositingManagerWatch::shared())
        QObject::connect(watch, &platform::CompositingManagerWatch::changed, context_,
                         [this](bool) { rebuildForCompositor(); });
}

RecordingOverlay::~RecordingOverlay() {
    close();
    delete context_;
}

void RecordingOverlay::setKeyHandler(RecordingPanel::KeyHandler handler) {
    keyHandler_ = std::move(handler);
    for (RecordingPanel* panel : panels_) panel->keyHandler = keyHandler_;
}

void RecordingOverlay::show() {
    close();
    for (const RecordingScreens::Screen& screen : screens_->screens()) {
        auto* panel = new RecordingPanel(screen.frame, RecordingPanel::overlayLevel, screens_);
        panel->setCanTakeKey(true);
        panel->keyHandler = keyHandler_;
        panel->setMouseTracking(true);
        auto* view = new RecordingOverlayView(this, panel);
        panel->setContent(view);
        panels_.push_back(panel);
        views_.push_back(view);
        panel->orderFront();
    }
    refresh();
}

void RecordingOverlay::close() {
    catchers_.clear();
    for (RecordingOverlayView* view : views_) view->detach();
    for (RecordingPanel* panel : panels_) {
        panel->orderOut();
        // Possibly inside one of its view's own event handlers.
        panel->deleteLater();
    }
    panels_.clear();
    views_.clear();
}

void RecordingOverlay::refresh() {
    const bool recording = phase == Phase::recording;
    for (size_t i = 0; i < panels_.size(); ++i) {
        RecordingPanel* panel = panels_[i];
        if (panel->ignoresMouseEvents() != recording) panel->setIgnoresMouseEvents(recording);
        if (!panel->isTranslucent()) {
            const QRegion region = views_[i]->shape();
            // An empty mask means no mask at all to Qt: a panel with nothing to show goes away.
            if (region.isEmpty()) {
                panel->orderOut();
            } else {
                panel->setMask(region);
                if (!panel->isVisible()) {
                    panel->orderFront();
                    panel->setIgnoresMouseEvents(recording);
                }
            }
        }
        refreshCatcher(i);
        views_[i]->update();
    }
}

void RecordingOverlay::refreshCatcher(size_t index) {
    // While preparing, the Part's overlay takes the pointer everywhere outside the area; a shaped
    // panel does so through an input-only window beneath it. While recording, everything passes.
    if (catchers_.size() < panels_.size()) catchers_.resize(panels_.size());
    RecordingPanel* panel = panels_[index];
    const bool wanted = !panel->isTranslucent() && phase == Phase::preparing && panel->isVisible();
    if (!wanted) {
        catchers_[index].reset();
        return;
    }
    if (!catchers_[index]) {
        RecordingOverlayView* view = views_[index];
        catchers_[index] = platform::windowSystem::pointerCatcher(
            panel, [view](platform::PointerCatcher::Kind kind, QPoint at, int button) { view->caught(kind, at, button); });
    }
    catchers_[index]->setRegion(views_[index]->catchRegion());
}

void RecordingOverlay::setPhase(Phase newPhase) {
    phase = newPhase;
    refresh();
}

void RecordingOverlay::rebuildForCompositor() {
    if (panels_.empty()) return;
    // A translucent window needs a visual of its own: the panels are made anew.
    show();
}

std::vector<int64_t> RecordingOverlay::windowNumbers() const {
    std::vector<int64_t> out;
    for (RecordingPanel* panel : panels_) out.push_back(panel->windowNumber());
    return out;
}

Rect RecordingOverlay::bounds() const {
    return screens_->bounds();
}

QString RecordingOverlay::labelText() const {
    if (label) return QString::fromStdString(*label);
    const Rect a = area.standardized();
    return QStringLiteral("%1 × %2").arg(std::lround(a.width())).arg(std::lround(a.height()));
}

QImage RecordingOverlay::renderPanel(size_t index) const {
    if (index >= views_.size()) return {};
    RecordingOverlayView* view = views_[index];
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    view->paint(p);
    return image;
}

QRegion RecordingOverlay::visibleRegion(size_t index) const {
    if (index >= views_.size()) return {};
    return views_[index]->shape();
}

void RecordingOverlay::userChanged(const Rect& rect, bool final) {
    area = rect;
    mode = Mode::region;
    label.reset();
    refresh();
    // A copy: the closure may close or replace the overlay's closures.
    auto report = onAreaChange;
    if (report) report(rect, final);
}

}  // namespace capture::app
