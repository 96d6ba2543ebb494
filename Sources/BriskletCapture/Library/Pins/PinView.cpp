#include "BriskletCapture/Library/Pins/PinView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QUrl>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "BriskletCapture/Library/Pins/PinWindow.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "CaptureCore/Shared/Imaging/ImageSampler.h"
#include "Platform/X11/PanelWindowHints.h"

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
    if (!image_.isNull() && image_.format() != QImage::Format_ARGB32_Premultiplied)
        image_.convertTo(QImage::Format_ARGB32_Premultiplied);
    opaque_ = !image_.isNull();
    for (int y = 0; y < image_.height() && opaque_; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
        uint32_t all = 0xff000000u;
        for (int x = 0; x < image_.width(); ++x) all &= row[x];
        opaque_ = all == 0xff000000u;
    }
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

namespace {

// a × alpha / 255 for each byte of a premultiplied pixel, rounded.
inline QRgb scaled(QRgb pixel, uint32_t alpha) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t t = ((pixel >> shift) & 0xff) * alpha + 128;
        out |= ((t + (t >> 8)) >> 8) << shift;
    }
    return out;
}
inline QRgb over(QRgb top, QRgb below) {
    return top + scaled(below, 255 - qAlpha(top));
}

}  // namespace

void PinView::makeFramePieces(const QColor& border) {
    if (!borderPieces_.isNull() && borderKey_ == border.rgba()) return;
    // The border's rounded rectangle stroked once at a small size (corners and one pixel of each
    // edge); and the rectangle filled, whose alpha says how much of each corner pixel the window shows.
    const int side = 2 * cornerPiece + 1;
    borderPieces_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    borderPieces_.fill(Qt::transparent);
    cornerCover_ = borderPieces_;
    QPainter bp(&borderPieces_);
    bp.setRenderHint(QPainter::Antialiasing);
    bp.setPen(QPen(border, 1));
    bp.setBrush(Qt::NoBrush);
    bp.drawRoundedRect(QRectF(0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5), borderRadius, borderRadius);
    bp.end();
    QPainter cp(&cornerCover_);
    cp.setRenderHint(QPainter::Antialiasing);
    cp.setPen(Qt::NoPen);
    cp.setBrush(Qt::white);
    cp.drawRoundedRect(QRectF(0, 0, side, side), borderRadius, borderRadius);
    cp.end();
    borderKey_ = border.rgba();
}

// The picture, its rounded corners and its border written straight into the pixels being painted.
// Qt's painter scales the whole picture through its general path, hands every tall drawing (the
// picture, the border's sides) to its thread pool in pieces and waits for them; a wheel step then
// takes several milliseconds on a busy machine. Here only the exposed pixels are sampled, once.
// Taken only where the outcome is the same as the painter's: an opaque picture, a raster image of
// premultiplied or opaque pixels, whole-pixel placement at a pixel ratio of 1.
bool PinView::drawDirectly(QPainter& p, const QColor& border) {
    const int W = width(), H = height(), c = cornerPiece;
    if (!opaque_ || devicePixelRatioF() != 1 || W <= 2 * c + 1 || H <= 2 * c + 1) return false;
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    auto* target = static_cast<QImage*>(device);
    if (target->format() != QImage::Format_RGB32 && target->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return false;
    makeFramePieces(border);

    const QPoint at(int(t.dx()), int(t.dy()));  // this view's top-left in the target
    const QRect view = QRect(at, size()) & target->rect();
    // The painter may touch only its system clip: the exposed part of the window.
    const QRegion allowed = engine->systemClip().isEmpty() ? QRegion(view) : engine->systemClip() & view;
    const Rect r = state_.imageRect({double(W), double(H)});
    const double left = at.x() + r.minX(), top = at.y() + r.minY();
    // The pixels whose centres the picture covers.
    auto firstCovered = [](double edge) { return int(std::ceil(std::clamp(edge, -1e9, 1e9) - 0.5)); };
    const QRect picture(QPoint(firstCovered(left), firstCovered(top)),
                        QPoint(firstCovered(at.x() + r.maxX()) - 1, firstCovered(at.y() + r.maxY()) - 1));
    const QRect corners[4] = {{at.x(), at.y(), c, c},
                              {at.x() + W - c, at.y(), c, c},
                              {at.x(), at.y() + H - c, c, c},
                              {at.x() + W - c, at.y() + H - c, c, c}};
    // Where the painter itself writes (bits() could detach a copy the painter never shows).
    uchar* const pixels = const_cast<uchar*>(target->constBits());
    const qsizetype rowBytes = target->bytesPerLine();
    auto pixel = [&](int x, int y) { return reinterpret_cast<QRgb*>(pixels + y * rowBytes) + x; };
    auto piecePixel = [](const QImage& piece, QPoint q) {
        return reinterpret_cast<const QRgb*>(piece.constScanLine(q.y()))[q.x()];
    };
    // A target pixel's place in the frame pieces: corners as they are, edges from the middle.
    auto pieceAt = [&](int x, int y) {
        const int px = x - at.x(), py = y - at.y();
        return QPoint(px < c        ? px
                      : px >= W - c ? px - (W - c) + c + 1
                                    : c,
                      py < c        ? py
                      : py >= H - c ? py - (H - c) + c + 1
                                    : c);
    };
    const QRgb edge = qPremultiply(border.rgba());

    for (const QRect& exposed : allowed) {
        const QRect sampled = exposed & picture;
        // What lies under the corners is kept to mix the picture's rounded edge into it.
        std::array<QImage, 4> under;
        for (int i = 0; i < 4; ++i)
            if (const QRect k = corners[i] & sampled; !k.isEmpty()) under[size_t(i)] = target->copy(k);
        if (!sampled.isEmpty())
            ImageSampler::draw(
                {image_.constBits(), image_.width(), image_.height(), size_t(image_.bytesPerLine())},
                {left - sampled.x(), top - sampled.y(), r.width() / image_.width(),
                 r.height() / image_.height()},
                !state_.nearestNeighbour(),
                {reinterpret_cast<uint8_t*>(pixel(sampled.x(), sampled.y())), sampled.width(),
                 sampled.height(), size_t(target->bytesPerLine())});
        for (int i = 0; i < 4; ++i) {
            const QRect k = corners[i] & sampled;
            for (int y = k.top(); y <= k.bottom(); ++y)
                for (int x = k.left(); x <= k.right(); ++x) {
                    const QPoint q = pieceAt(x, y);
                    const uint32_t cover = qAlpha(piecePixel(cornerCover_, q));
                    const QRgb was = under[size_t(i)].pixel(x - k.x(), y - k.y());
                    *pixel(x, y) = scaled(*pixel(x, y), cover) + scaled(was, 255 - cover);
                }
        }
        // The border over everything: the corner pieces, then the outermost pixels of each side.
        for (const QRect& k : corners) {
            const QRect part = k & exposed;
            for (int y = part.top(); y <= part.bottom(); ++y)
                for (int x = part.left(); x <= part.right(); ++x)
                    *pixel(x, y) = over(piecePixel(borderPieces_, pieceAt(x, y)), *pixel(x, y));
        }
        const QRect sides[4] = {{at.x() + c, at.y(), W - 2 * c, 1},
                                {at.x() + c, at.y() + H - 1, W - 2 * c, 1},
                                {at.x(), at.y() + c, 1, H - 2 * c},
                                {at.x() + W - 1, at.y() + c, 1, H - 2 * c}};
        for (const QRect& side : sides) {
            const QRect part = side & exposed;
            for (int y = part.top(); y <= part.bottom(); ++y)
                for (int x = part.left(); x <= part.right(); ++x) *pixel(x, y) = over(edge, *pixel(x, y));
        }
    }
    return true;
}

void PinView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.18f);
    if (drawDirectly(p, border)) return;
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), borderRadius, borderRadius);
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, !state_.nearestNeighbour());
    const Rect r = state_.imageRect({double(width()), double(height())});
    p.drawImage(QRectF(r.minX(), r.minY(), r.width(), r.height()), image_);
    p.setClipping(false);
    const qreal ratio = devicePixelRatioF();
    // The antialiased stroke round the whole window went to Qt's thread pool at every zoom step.
    // Its straight parts are the same pixels all along, so it is drawn once at a small size and
    // laid out as nine pieces: corners as they are, edges stretched from one pixel. At a ratio of
    // 1 only: at 2 Qt's stroke of the small shape differs from the large one's at the corners.
    const int c = cornerPiece;
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (ratio == 1 && width() > 2 * c + 1 && height() > 2 * c + 1) {
        makeFramePieces(border);
        const int W = width(), H = height();
        auto piece = [&](int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
            p.drawImage(QRect(x, y, w, h), borderPieces_, QRect(sx, sy, sw, sh));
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
