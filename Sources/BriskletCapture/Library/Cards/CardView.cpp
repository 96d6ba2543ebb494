#include "BriskletCapture/Library/Cards/CardView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGraphicsEffect>
#include <QInputDevice>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>

#include "BriskletCapture/Library/Cards/QuickAccess.h"
#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "Platform/X11/PanelWindowHints.h"
#include "BriskletCapture/Widgets/UiTiming.h"
#include "Platform/Qt/QtImage.h"

namespace capture::app {

namespace {

constexpr int kCornerRadius = 14;
// A phaseless scroll (X11) ends after this long without another event.
constexpr double kScrollPause = 0.2;

// The card's rounded rectangle as a window shape: a cross of two rectangles and a disc in each
// corner, so the corners outside the card show what lies beneath.
QRegion roundedRegion(const QRect& r, int radius) {
    if (r.width() < 2 * radius || r.height() < 2 * radius) return QRegion(r);
    const int d = 2 * radius;
    QRegion region(r.adjusted(radius, 0, -radius, 0));
    region += QRegion(r.adjusted(0, radius, 0, -radius));
    region += QRegion(QRect(r.left(), r.top(), d, d), QRegion::Ellipse);
    region += QRegion(QRect(r.right() - d + 1, r.top(), d, d), QRegion::Ellipse);
    region += QRegion(QRect(r.left(), r.bottom() - d + 1, d, d), QRegion::Ellipse);
    region += QRegion(QRect(r.right() - d + 1, r.bottom() - d + 1, d, d), QRegion::Ellipse);
    return region;
}

}  // namespace

// MARK: host

// The host's look around its content: opacity, the swipe's tilt and the hover lift (a shadow
// that deepens and a 1.015 scale), all about the card's centre. At rest it draws the content
// untouched.
class CardHost::Effect : public QGraphicsEffect {
public:
    explicit Effect(CardHost* host) : QGraphicsEffect(host), host_(host) {}

    QRectF boundingRectFor(const QRectF& rect) const override {
        // Room for the shadow (radius 10, 3 down) and a tilted corner.
        const double angle = std::fabs(host_->rotation) * M_PI / 180;
        const double w = rect.width(), h = rect.height();
        const double dx = std::max(0.0, (w * std::cos(angle) + h * std::sin(angle) - w) / 2) + 16;
        const double dy = std::max(0.0, (w * std::sin(angle) + h * std::cos(angle) - h) / 2) + 16;
        return rect.adjusted(-dx, -dy, dx, dy);
    }

    void tiltChanged() { updateBoundingRect(); }

    double hover() const {
        auto* content = qobject_cast<CardContent*>(host_->root_);
        return content ? content->hoverAmount() : 0;
    }

protected:
    void draw(QPainter* painter) override {
        const double hoverAmount = hover();
        const double rotation = host_->rotation;
        const double alpha = host_->alpha_;
        const bool translucent = Theme::translucencyAvailable();
        // Without a compositor a card at part strength shows the dock window's own dark ground,
        // not the desktop: a card that comes or goes only moves, drawn whole.
        const double strength = translucent ? alpha : 1;
        if (rotation == 0 && hoverAmount == 0 && alpha >= 1 && !translucent) {
            drawSource(painter);
            return;
        }
        // A moving card looks the same from frame to frame: its picture is taken again only when
        // the face changed. At rest it is always fresh (a button's own hover highlight).
        auto* content = qobject_cast<CardContent*>(host_->root_);
        const bool moving = rotation != 0 || alpha < 1;
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1;
        if (!moving || !content || content->version() != cachedVersion_ || cached_.isNull() ||
            cachedDpr_ != dpr) {
            cached_ = sourcePixmap(Qt::LogicalCoordinates, &cachedOffset_, QGraphicsEffect::NoPad);
            cachedVersion_ = content ? content->version() : 0;
            cachedDpr_ = dpr;
        }
        if (cached_.isNull()) return;
        const QRectF box(QPointF(cachedOffset_), QSizeF(cached_.size()) / cached_.devicePixelRatio());
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setOpacity(painter->opacity() * strength);
        painter->translate(box.center());
        painter->rotate(rotation);
        const double scale = 1 + 0.015 * hoverAmount;
        painter->scale(scale, scale);
        const QRectF local(-box.width() / 2, -box.height() / 2, box.width(), box.height());
        if (translucent) {
            // Black at 0.24, radius 6, 3 down at rest; 0.34 and radius 10 while hovered. The card
            // is laid on its shadow once per face and look, and the two go through the turned,
            // smoothed drawing together: one resampling a frame instead of two, and the card
            // fades as one layer, shadow and face together.
            const QPixmap& shadow = shadowFor(box.size(), hoverAmount, dpr);
            const qreal margin = 12;
            if (composite_.isNull() || compositeVersion_ != cachedVersion_ || compositeShadow_ != shadow.cacheKey() ||
                compositeFace_ != cached_.cacheKey()) {
                QPixmap both = shadow.copy();
                both.setDevicePixelRatio(dpr);
                QPainter p(&both);
                p.drawPixmap(QRectF(QPointF(margin, margin - 3), box.size()), cached_, QRectF(cached_.rect()));
                p.end();
                composite_ = both;
                compositeVersion_ = cachedVersion_;
                compositeShadow_ = shadow.cacheKey();
                compositeFace_ = cached_.cacheKey();
            }
            painter->drawPixmap(local.adjusted(-margin, -margin + 3, margin, margin + 3).topLeft(), composite_);
        } else {
            painter->drawPixmap(local, cached_, QRectF(cached_.rect()));
        }
        painter->restore();
    }

private:
    const QPixmap& shadowFor(QSizeF size, double hoverAmount, qreal dpr) {
        const int step = int(std::lround(hoverAmount * 10));
        if (!shadow_.isNull() && shadowStep_ == step && shadowSize_ == size && shadowDpr_ == dpr) return shadow_;
        const qreal margin = 12;
        const QSizeF whole = size + QSizeF(2 * margin, 2 * margin);
        QPixmap pixmap((whole * dpr).toSize());
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double amount = step / 10.0;
        const double opacity = 0.24 + 0.10 * amount;
        const int radius = int(std::lround(6 + 4 * amount));
        const QRectF card(margin, margin, size.width(), size.height());
        for (int i = radius; i >= 1; --i) {
            QPainterPath layer;
            const QRectF spread = card.adjusted(-i, -i, i, i);
            layer.addRoundedRect(spread, 14 + i, 14 + i);
            p.fillPath(layer, QColor::fromRgbF(0, 0, 0, float(opacity / radius)));
        }
        p.end();
        shadow_ = pixmap;
        shadowStep_ = step;
        shadowSize_ = size;
        shadowDpr_ = dpr;
        return shadow_;
    }

    QPixmap cached_;
    QPoint cachedOffset_;
    quint64 cachedVersion_ = ~quint64(0);
    qreal cachedDpr_ = 0;
    QPixmap shadow_;
    // The face laid on its shadow, for the face and shadow pictures it was made of.
    QPixmap composite_;
    quint64 compositeVersion_ = ~quint64(0);
    qint64 compositeShadow_ = 0, compositeFace_ = 0;
    int shadowStep_ = -1;
    QSizeF shadowSize_;
    qreal shadowDpr_ = 0;

    CardHost* host_;
};

CardHost::CardHost(std::weak_ptr<QuickAccess> owner, Uuid cardID, QWidget* parent)
    : QWidget(parent), owner_(std::move(owner)), cardID_(cardID) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    effect_ = new Effect(this);
    setGraphicsEffect(effect_);
    runDrag = [](QDrag& drag, Qt::DropActions offered) { return drag.exec(offered, Qt::CopyAction); };
}

void CardHost::setRootView(QWidget* view) {
    if (root_ == view) return;
    delete root_;
    root_ = view;
    if (root_) {
        root_->setParent(this);
        root_->setGeometry(rect());
        root_->show();
        watch(root_);
        if (auto* content = qobject_cast<CardContent*>(root_))
            connect(content, &CardContent::hoverFrame, this, [this] {
                if (effect_) effect_->update();
                update();
            });
    }
}

void CardHost::watch(QObject* object) {
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType()) watch(child);
}

void CardHost::resizeEvent(QResizeEvent*) {
    if (root_) root_->setGeometry(rect());
}

void CardHost::setAlpha(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    if (effect_) effect_->update();
    update();
}

double CardHost::edge() const {
    auto owner = owner_.lock();
    return owner && owner->preferences().cardOnLeft ? -1.0 : 1.0;
}

void CardHost::enterEvent(QEnterEvent*) {
    if (auto owner = owner_.lock()) owner->hover(cardID_, true);
}

void CardHost::leaveEvent(QEvent*) {
    if (auto owner = owner_.lock()) owner->hover(cardID_, false);
}

// The content's buttons take their own presses; the host sees them first, so a drag that starts
// on a button still swipes, and a radial press (Shift or Alt) or a double click never reaches the
// button.
bool CardHost::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType()) watch(child);
        return false;
    }
    // Events of the content itself come on to the host's own handlers.
    if (watched == root_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            return pressed(static_cast<QMouseEvent*>(event), qobject_cast<QAbstractButton*>(watched));
        case QEvent::MouseMove: return dragged(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease: return released(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) return doubleClicked();
            return false;
        default: return false;
    }
}

void CardHost::mousePressEvent(QMouseEvent* event) {
    if (!pressed(event, nullptr)) event->ignore();
}

void CardHost::mouseMoveEvent(QMouseEvent* event) {
    if (!dragged(event)) event->ignore();
}

void CardHost::mouseReleaseEvent(QMouseEvent* event) {
    if (!released(event)) event->ignore();
}

void CardHost::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) doubleClicked();
}

bool CardHost::doubleClicked() {
    endPress();
    if (auto owner = owner_.lock()) owner->edit(cardID_);
    return true;
}

bool CardHost::pressed(QMouseEvent* event, QAbstractButton* button) {
    if (event->button() != Qt::LeftButton) return false;
    // Super stands where the Mac's Control is: its click is the context menu's, not a press.
    if (event->modifiers() & Qt::MetaModifier) return false;
    pressing_ = true;
    downPoint_ = event->globalPosition();
    origin_ = pos();
    outcome_ = CardGesture::Outcome::none;
    radial_ = event->modifiers() & kRadialModifiers;
    lastSample_ = {double(event->timestamp()) / 1000, downPoint_.x()};
    velocity_ = 0;
    pressedButton_ = button;
    // A press with Shift or Alt is the radial menu's alone.
    return radial_;
}

void CardHost::cancelContentPress() {
    if (pressedButton_) pressedButton_->setDown(false);
    pressedButton_ = nullptr;
}

bool CardHost::dragged(QMouseEvent* event) {
    auto owner = owner_.lock();
    if (!pressing_ || !owner || !(event->buttons() & Qt::LeftButton)) return false;
    const QPointF p = event->globalPosition();
    const double dx = p.x() - downPoint_.x();
    const double dyUp = downPoint_.y() - p.y();
    if (radial_) {
        if (outcome_ == CardGesture::Outcome::none && std::hypot(dx, dyUp) > 6) {
            outcome_ = CardGesture::Outcome::swipe;
            owner->beginRadial(cardID_, downPoint_.toPoint());
        }
        if (RadialMenu* menu = owner->radial()) menu->track(p.toPoint());
        return true;
    }
    const double side = edge();
    if (outcome_ == CardGesture::Outcome::none) {
        outcome_ = CardGesture::classify(Size(dx, dyUp), side);
        if (outcome_ == CardGesture::Outcome::fileDrag && !owner->preferences().cardDrag)
            outcome_ = CardGesture::Outcome::none;
        if (outcome_ == CardGesture::Outcome::none) return false;
        cancelContentPress();
        if (outcome_ == CardGesture::Outcome::fileDrag) {
            owner.reset();
            startFileDrag();
            return true;
        }
        // The card leaves its slot: an arrangement still easing it there stops.
        if (motion) motion->stop();
        motion = nullptr;
    }
    if (outcome_ != CardGesture::Outcome::swipe) return true;
    const double time = double(event->timestamp()) / 1000;
    if (time - lastSample_.time > 0.01) {
        velocity_ = (p.x() - lastSample_.x) * side / (time - lastSample_.time);
        lastSample_ = {time, p.x()};
    }
    const double outward = dx * side;
    follow(std::isnan(outward) || outward < 0 ? 0 : outward, side);
    return true;
}

void CardHost::follow(double t, double side) {
    move(origin_.x() + int(std::lround(side * t)), origin_.y());
    rotation = CardGesture::tilt(t) * side;
    if (effect_) effect_->tiltChanged();
    update();
    if (auto* panel = qobject_cast<CardPanel*>(window())) panel->updateShape();
}

bool CardHost::released(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressing_) return false;
    auto owner = owner_.lock();
    const bool radial = radial_;
    const CardGesture::Outcome outcome = outcome_;
    endPress();
    if (!owner) return radial;
    const QPointF p = event->globalPosition();
    if (radial) {
        if (outcome == CardGesture::Outcome::swipe)
            if (RadialMenu* menu = owner->radial()) menu->finish(p.toPoint());
        return true;
    }
    if (outcome != CardGesture::Outcome::swipe) return false;
    const double side = edge();
    const double distance = std::max(0.0, side * (p.x() - downPoint_.x()));
    owner->endSwipe(cardID_, std::isnan(distance) ? 0 : distance, velocity_ > 0 ? velocity_ : 0);
    return true;
}

void CardHost::endPress() {
    pressing_ = false;
    outcome_ = CardGesture::Outcome::none;
    radial_ = false;
    pressedButton_ = nullptr;
}

void CardHost::startFileDrag() {
    auto owner = owner_.lock();
    if (!owner) return;
    const std::optional<MediaItem> item = owner->item(cardID_);
    if (!item) return;
    const QString path = QString::fromStdString(item->url.path());
    const std::optional<Image> thumbnail = owner->thumbnail(cardID_);
    owner.reset();

    // The drag image: the picture stretched over 120 × 75 points at 0.8 opacity.
    const qreal dpr = devicePixelRatioF();
    QPixmap picture(QSize(120, 75) * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(0.8);
        const QRectF whole(0, 0, 120, 75);
        if (thumbnail) {
            p.drawImage(whole, platform::toQImage(*thumbnail));
        } else {
            const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
            p.drawPixmap(whole, icon.pixmap(QSize(120, 75), dpr), QRectF());
        }
    }
    lastDragImage_ = picture;

    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    // The panel, not the host, is the source: the host may leave while the drag runs.
    auto* drag = new QDrag(window());
    drag->setMimeData(data);
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(60, 37));
    QPointer<CardHost> self(this);
    const std::weak_ptr<QuickAccess> weakOwner = owner_;
    const Uuid id = cardID_;
    const Qt::DropAction action = runDrag ? runDrag(*drag, Qt::CopyAction) : Qt::IgnoreAction;
    if (self) self->endPress();
    if (action == Qt::IgnoreAction) return;
    // After the drag has finished reporting: the card leaves as dropped.
    QTimer::singleShot(0, qApp, [self, weakOwner, id] {
        if (!self) return;
        if (auto owner = weakOwner.lock()) owner->dropped(id);
    });
}

void CardHost::wheelEvent(QWheelEvent* event) {
    auto owner = owner_.lock();
    event->accept();
    if (!owner) return;
    const CapturePreferences prefs = owner->preferences();
    if (!prefs.cardSwipe) return;
    const bool touchpad = event->device() && event->device()->type() == QInputDevice::DeviceType::TouchPad;
    // Only touchpads send phases and pixel deltas; a classic wheel sends neither.
    const bool phased = event->phase() != Qt::NoScrollPhase;
    if (event->pixelDelta().isNull() && !touchpad && !phased) return;
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return;
    if (event->phase() == Qt::ScrollMomentum) return;
    const double side = prefs.cardOnLeft ? -1.0 : 1.0;
    const double sensitivity = prefs.cardSwipeSensitivity;
    // X11 delivers no phases: a gesture begins with its first event and ends after a pause.
    if (event->phase() == Qt::ScrollBegin || (!phased && !scrollActive_)) {
        scrollDX_ = 0;
        scrollDY_ = 0;
        scrolling_ = false;
        scrollActive_ = true;
        origin_ = pos();
    }
    const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 8 : QPointF(event->pixelDelta());
    scrollDX_ += sensitivity * delta.x();
    scrollDY_ += delta.y();
    if (!scrolling_) {
        scrolling_ = std::fabs(scrollDX_) > 4 && CardGesture::isHorizontal(scrollDX_, scrollDY_);
        if (scrolling_ && motion) {
            motion->stop();
            motion = nullptr;
        }
    }
    const double t = std::max(0.0, -scrollDX_ * side);
    if (scrolling_) follow(t, side);
    if (event->phase() == Qt::ScrollEnd) {
        endScroll();
        return;
    }
    if (!phased) {
        if (scrollIdle_) scrollIdle_->cancel();
        QPointer<CardHost> self(this);
        scrollIdle_ = UiTiming::shared().scheduler->schedule(kScrollPause, [self] {
            if (self) self->endScroll();
        });
    }
}

void CardHost::endScroll() {
    if (scrollIdle_) {
        scrollIdle_->cancel();
        scrollIdle_.reset();
    }
    const bool wasScrolling = scrolling_;
    const double t = std::max(0.0, -scrollDX_ * edge());
    scrolling_ = false;
    scrollActive_ = false;
    if (!wasScrolling) return;
    if (auto owner = owner_.lock()) owner->endSwipe(cardID_, t, 0);
}

void CardHost::contextMenuEvent(QContextMenuEvent* event) {
    auto owner = owner_.lock();
    if (!owner) return;
    std::unique_ptr<QMenu> menu = owner->contextMenu(cardID_);
    owner.reset();
    if (menu) menu->exec(event->globalPos());
}

// MARK: panel

CardPanel::CardPanel() : QWidget(nullptr), content_(new QWidget(this)) {
    setWindowTitle(QStringLiteral("Brisklet Capture cards"));
    platform::markAsFloatingPanel(this);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    if (Theme::translucencyAvailable()) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        // The shape is cut without anti-aliasing: the card's soft edge blends into its own colour.
        Theme::tint(this, QPalette::Window, [](const QPalette&) { return QColor(36, 36, 40); });
        setAutoFillBackground(true);
    }
}

void CardPanel::resizeEvent(QResizeEvent*) { content_->setGeometry(rect()); }

void CardPanel::updateShape() {
    content_->setGeometry(rect());
    if (Theme::translucencyAvailable()) return;
    // No compositor: the window is cut to its cards, so the corner around them stays visible.
    QRegion shape;
    const QWidget* card = nullptr;
    for (QObject* child : content_->children())
        if (auto* host = qobject_cast<CardHost*>(child); host && host->isVisibleTo(this)) {
            shape += roundedRegion(host->geometry(), kCornerRadius);
            if (!card && host->rootView()) card = host->rootView();
        }
    if (shape.isEmpty()) shape = QRegion(0, 0, 1, 1);
    setMask(shape);
    // Where the shape grows (a card rising or sliding) the server shows the window's background
    // until our paint arrives, a busy moment later: the cards' own face, not black.
    if (!card) return;
    const uint32_t face = materialColor(Material::regular, GlassEnvironment::of(card)).rgb() & 0xffffffu;
    if (face != undrawnColour_ && platform::setUndrawnColour(this, face)) undrawnColour_ = face;
}

}  // namespace capture::app
