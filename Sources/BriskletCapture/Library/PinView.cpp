#include "BriskletCapture/Library/PinView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>

#include "BriskletCapture/Library/PinWindow.h"
#include "BriskletCapture/Shared/SymbolIcons.h"
#include "Platform/PanelWindowHints.h"

namespace capture::app {

namespace {

constexpr double kButtonAlpha = 0.68;
constexpr double kButtonBorderAlpha = 0.22;
constexpr double kButtonBorder = 0.75;
// A press this close to an edge resizes the window instead of moving it.
constexpr int kResizeEdge = 5;

QRect toQRect(const Rect& r) {
    return QRect(int(std::lround(r.minX())), int(std::lround(r.minY())), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}

}  // namespace

// MARK: PinButton

PinButton::PinButton(std::string_view symbol, const QString& help, std::function<void()> handler,
                     QWidget* parent)
    : QPushButton(parent), symbol_(symbol) {
    // 24 × 24 unless laid out otherwise (the handle is 40 × 20).
    resize(24, 24);
    setToolTip(help);
    setAccessibleName(help);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    connect(this, &QPushButton::clicked, this, [handler = std::move(handler)] {
        if (handler) handler();
    });
}

PinButton::PinButton(const QString& text, std::function<void()> handler, QWidget* parent)
    : QPushButton(text, parent) {
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setPointSizeF(10);
    f.setWeight(QFont::DemiBold);
    f.setStyleHint(QFont::Monospace);
    setFont(f);
    connect(this, &QPushButton::clicked, this, [handler = std::move(handler)] {
        if (handler) handler();
    });
}

void PinButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box =
        QRectF(rect()).adjusted(kButtonBorder / 2, kButtonBorder / 2, -kButtonBorder / 2, -kButtonBorder / 2);
    // Symbol buttons are round; the text button and the handle have the pin's rounded corners.
    const double radius = symbol_.empty() || width() != height() ? 10 : box.height() / 2;
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, kButtonBorderAlpha), kButtonBorder));
    p.setBrush(QColor::fromRgbF(0, 0, 0, isDown() ? 0.85 : kButtonAlpha));
    p.drawRoundedRect(box, radius, radius);
    if (!symbol_.empty()) {
        const int side = 11 * 4 / 3;  // 11 points
        const QPixmap glyph = SymbolIcons::pixmap(symbol_, side, Qt::white, devicePixelRatioF());
        const QSizeF size = QSizeF(glyph.size()) / glyph.devicePixelRatio();
        p.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), glyph);
    } else {
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
}

// MARK: PinView

PinView::PinView(QImage image, Size imagePoints, PinWindow* window)
    : QWidget(window), image_(std::move(image)), state_(imagePoints), window_(window) {
    setAccessibleName(QStringLiteral("고정된 캡처"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    QPointer<PinWindow> w = window;
    close_ = new PinButton(
        "xmark", QStringLiteral("닫기 (Esc)"),
        [w] {
            if (w) w->close();
        },
        this);
    lock_ = new PinButton(
        "lock.open", QStringLiteral("잠그기 (클릭 통과)"),
        [w] {
            if (w) w->toggleLock();
        },
        this);
    copy_ = new PinButton(
        "doc.on.doc", QStringLiteral("복사 (Ctrl+C)"),
        [w] {
            if (w) w->copyPin();
        },
        this);
    edit_ = new PinButton(
        "pencil", QStringLiteral("편집 (Ctrl+E)"),
        [w] {
            if (w) w->openEditor();
        },
        this);
    QPointer<PinView> self = this;
    zoomLabel_ = new PinButton(
        QStringLiteral("100%"),
        [self] {
            if (self) self->showZoomMenu();
        },
        this);
    handle_ = new PinButton("line.3.horizontal", QStringLiteral("끌어서 다른 앱에 놓기"), {}, this);
    // The view decides what a press near the handle does (a little outside it still drags).
    handle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (size_t i = 0; i < effects_.size(); ++i) {
        effects_[i] = new QGraphicsOpacityEffect(this);
        effects_[i]->setOpacity(0);
        controls()[i]->setGraphicsEffect(effects_[i]);
    }
    setControlsAlpha(0);
    updateLabel();
}

std::array<QWidget*, 6> PinView::controls() const {
    return {close_, lock_, copy_, edit_, zoomLabel_, handle_};
}

void PinView::setControlsAlpha(double alpha) {
    controlsAlpha_ = std::clamp(alpha, 0.0, 1.0);
    for (QGraphicsOpacityEffect* e : effects_) e->setOpacity(controlsAlpha_);
    // Invisible controls take no clicks: a press there reaches the picture.
    const auto c = controls();
    const bool narrow = !PinViewState::layout({double(width()), double(height())}).showsCopyAndEdit;
    for (size_t i = 0; i < c.size(); ++i) {
        const bool bottomButton = c[i] == copy_ || c[i] == edit_;
        c[i]->setVisible(controlsAlpha_ > 0 && !(bottomButton && narrow));
    }
}

void PinView::fadeControls(double to) {
    if (fade_) fade_->stop();
    auto* a = new QVariantAnimation(this);
    a->setStartValue(controlsAlpha_);
    a->setEndValue(to);
    a->setDuration(int(controlsFade * 1000));
    QPointer<PinView> self = this;
    connect(a, &QVariantAnimation::valueChanged, this, [self](const QVariant& v) {
        if (self) self->setControlsAlpha(v.toDouble());
    });
    fade_ = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void PinView::setLocked(bool locked) {
    state_.locked = locked;
    if (locked) fadeControls(0);
}

void PinView::updateLabel() {
    zoomLabel_->setText(QString::fromStdString(state_.label()));
}

void PinView::zoomBy(double factor) {
    state_.zoomBy(factor);
    updateLabel();
    update();
    if (zoomChanged) zoomChanged();
}

void PinView::setZoom(double zoom) {
    state_.setZoom(zoom);
    updateLabel();
    update();
    if (zoomChanged) zoomChanged();
}

void PinView::fit(Size size) {
    state_.fit(size);
    updateLabel();
}

void PinView::syncZoomToBounds() {
    state_.sync({double(width()), double(height())});
    updateLabel();
    update();
}

void PinView::showZoomMenu() {
    if (!window_) return;
    std::unique_ptr<QMenu> menu = window_->menu();
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(mapToGlobal(zoomLabel_->geometry().bottomLeft()));
}

void PinView::layoutControls() {
    const PinViewState::Controls c = PinViewState::layout({double(width()), double(height())});
    close_->setGeometry(toQRect(c.close));
    zoomLabel_->setGeometry(toQRect(c.zoomLabel));
    lock_->setGeometry(toQRect(c.lock));
    copy_->setGeometry(toQRect(c.copy));
    edit_->setGeometry(toQRect(c.edit));
    handle_->setGeometry(toQRect(c.handle));
    setControlsAlpha(controlsAlpha_);
}

void PinView::resizeEvent(QResizeEvent*) {
    layoutControls();
}

void PinView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), borderRadius, borderRadius);
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, !state_.nearestNeighbour());
    const Rect r = state_.imageRect({double(width()), double(height())});
    p.drawImage(QRectF(r.minX(), r.minY(), r.width(), r.height()), image_);
    p.setClipping(false);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.18f);
    const qreal ratio = devicePixelRatioF();
    // The antialiased stroke round the whole window went to Qt's thread pool at every zoom step.
    // Its straight parts are the same pixels all along, so it is drawn once at a small size and
    // laid out as nine pieces: corners as they are, edges stretched from one pixel. At a ratio of
    // 1 only: at 2 Qt's stroke of the small shape differs from the large one's at the corners.
    const int c = int(borderRadius) + 1;  // a corner piece's side in points
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (ratio == 1 && width() > 2 * c + 1 && height() > 2 * c + 1) {
        const QString key = QStringLiteral("%1@%2").arg(border.rgba()).arg(ratio);
        if (key != borderKey_ || borderPieces_.isNull()) {
            const int side = 2 * c + 1;
            QPixmap pieces(QSize(side, side) * int(ratio));
            pieces.setDevicePixelRatio(ratio);
            pieces.fill(Qt::transparent);
            QPainter bp(&pieces);
            bp.setRenderHint(QPainter::Antialiasing);
            bp.setPen(QPen(border, 1));
            bp.setBrush(Qt::NoBrush);
            bp.drawRoundedRect(QRectF(0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5), borderRadius, borderRadius);
            bp.end();
            borderPieces_ = pieces;
            borderKey_ = key;
        }
        const int W = width(), H = height(), k = 1;
        auto piece = [&](int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
            p.drawPixmap(QRect(x, y, w, h), borderPieces_, QRect(sx * k, sy * k, sw * k, sh * k));
        };
        piece(0, 0, c, c, 0, 0, c, c);
        piece(W - c, 0, c, c, c + 1, 0, c, c);
        piece(0, H - c, c, c, 0, c + 1, c, c);
        piece(W - c, H - c, c, c, c + 1, c + 1, c, c);
        piece(c, 0, W - 2 * c, c, c, 0, 1, c);
        piece(c, H - c, W - 2 * c, c, c, c + 1, 1, c);
        piece(0, c, c, H - 2 * c, 0, c, c, 1);
        piece(W - c, c, c, H - 2 * c, c + 1, c, c, 1);
        return;
    }
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), borderRadius, borderRadius);
}

void PinView::hoverChanged(bool inside) {
    if (inside) {
        if (window_) window_->pointerEntered();
        if (locked() || (window_ && window_->selectionActive())) return;
        fadeControls(1);
        return;
    }
    fadeControls(0);
    if (window_) window_->pointerLeft();
}

void PinView::enterEvent(QEnterEvent*) {
    hoverChanged(true);
}
void PinView::leaveEvent(QEvent*) {
    hoverChanged(false);
}

void PinView::scrolled(QPointF delta, bool zoomModifier) {
    const bool zoomed =
        state_.scroll(delta.x(), delta.y(), zoomModifier, {double(width()), double(height())});
    if (locked()) return;
    updateLabel();
    update();
    if (zoomed && zoomChanged) zoomChanged();
}

void PinView::magnified(double magnification) {
    if (!state_.magnify(magnification)) return;
    updateLabel();
    update();
    if (zoomChanged) zoomChanged();
}

void PinView::wheelEvent(QWheelEvent* event) {
    // A touchpad reports points; a wheel notch (120) pans 20 points.
    QPointF delta = event->pixelDelta();
    if (delta.isNull()) delta = QPointF(event->angleDelta()) / 120.0 * 20.0;
    scrolled(delta, event->modifiers() & Qt::ControlModifier);
    event->accept();
}

bool PinView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            magnified(gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

void PinView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (window_) window_->claimKeyForInteraction();
    const QPointF at = event->position();
    if (PinViewState::onHandle({at.x(), at.y()}, {double(width()), double(height())})) {
        beginFileDrag();
        return;
    }
    pressedAt_ = event->globalPosition().toPoint();
    manualMove_.reset();
}

void PinView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    if (manualMove_) {
        window()->move(event->globalPosition().toPoint() - *manualMove_);
        return;
    }
    if (!pressedAt_) return;
    // The window manager's move starts once the pointer really moves with the button held: asked
    // for on a plain click it would go on following the pointer after the button is up.
    const QPoint from = *pressedAt_;
    if ((event->globalPosition().toPoint() - from).manhattanLength() < 2) return;
    pressedAt_.reset();
    const QPoint local = mapFromGlobal(from);
    Qt::Edges edges;
    if (local.x() < kResizeEdge) edges |= Qt::LeftEdge;
    if (local.x() >= width() - kResizeEdge) edges |= Qt::RightEdge;
    if (local.y() < kResizeEdge) edges |= Qt::TopEdge;
    if (local.y() >= height() - kResizeEdge) edges |= Qt::BottomEdge;
    QWindow* handle = window()->windowHandle();
    // The user's resize keeps the picture's shape (a window at another ratio, such as the
    // smallest pin of a wide picture, takes it on as the resize begins).
    if (edges && handle)
        platform::keepAspectWhileResizing(window(), state_.image().width, state_.image().height);
    if (handle && (edges ? handle->startSystemResize(edges) : handle->startSystemMove())) return;
    manualMove_ = from - window()->pos();
    window()->move(event->globalPosition().toPoint() - *manualMove_);
}

void PinView::mouseReleaseEvent(QMouseEvent*) {
    pressedAt_.reset();
    manualMove_.reset();
}

void PinView::contextMenuEvent(QContextMenuEvent* event) {
    if (!window_) return;
    std::unique_ptr<QMenu> menu = window_->menu();
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event->globalPos());
}

void PinView::beginFileDrag() {
    if (!window_) return;
    draggingFile_ = true;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(window_->item().url.path()))});
    QPixmap picture(120, 75);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setOpacity(0.8);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, 120, 75), image_);
    }
    QPointer<PinView> self = this;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(60, 75 - 37));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    if (self) self->draggingFile_ = false;
}

}  // namespace capture::app
