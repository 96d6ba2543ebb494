#include "BriskletCapture/Library/CardView.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "BriskletCapture/Library/QuickAccess.h"
#include "BriskletCapture/Shared/Theme.h"
#include "Platform/PanelWindowHints.h"
#include "Platform/QtImage.h"

namespace capture::app {

namespace {

constexpr int kCornerRadius = 12;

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

// MARK: content

CardContent::CardContent(CardModel& card, CardContentActions actions, QWidget* parent)
    : QWidget(parent), card_(&card), actions_(std::move(actions)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&card, &CardModel::changed, this, qOverload<>(&QWidget::update));
}

CardContentFactory CardContent::factory() {
    return [](CardModel& card, const CardSlots&, QSize size, CardContentActions actions, QWidget* parent) -> QWidget* {
        auto* view = new CardContent(card, std::move(actions), parent);
        view->resize(size);
        return view;
    };
}

void CardContent::paintEvent(QPaintEvent*) {
    if (!card_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    p.fillPath(shape, QColor(36, 36, 40));
    p.save();
    p.setClipPath(shape);
    if (card_->thumbnail) {
        const QImage image = platform::toQImage(*card_->thumbnail);
        // Filled to the card, the middle kept.
        const QSizeF fitted = QSizeF(image.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(bounds.center().x() - fitted.width() / 2, bounds.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        p.drawImage(target, image);
    } else {
        p.setPen(QColor(200, 200, 205));
        p.drawText(bounds, Qt::AlignCenter, QString::fromStdString(card_->title));
    }
    if (card_->progress) {
        const QRectF track(bounds.left() + 16, bounds.center().y() - 3, bounds.width() - 32, 6);
        p.fillRect(track, QColor(255, 255, 255, 60));
        p.fillRect(QRectF(track.topLeft(), QSizeF(track.width() * *card_->progress, track.height())), Qt::white);
    }
    // The countdown bar along the bottom edge.
    const double fraction = std::clamp(card_->remainingFraction, 0.0, 1.0);
    p.fillRect(QRectF(bounds.left(), bounds.bottom() - 3, bounds.width() * fraction, 3), QColor(10, 132, 255));
    p.restore();
    if (card_->hovered) {
        p.setPen(QPen(QColor(255, 255, 255, 200), 2));
        p.drawPath(shape);
    }
    if (card_->feedback) {
        QFont font = p.font();
        font.setBold(true);
        p.setFont(font);
        const QString text = QString::fromStdString(*card_->feedback);
        const QRectF badge(bounds.center().x() - 48, bounds.center().y() - 16, 96, 32);
        QPainterPath pill;
        pill.addRoundedRect(badge, 16, 16);
        p.fillPath(pill, QColor(0, 0, 0, 190));
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, text);
    }
}

// MARK: host

CardHost::CardHost(std::weak_ptr<QuickAccess> owner, Uuid cardID, QWidget* parent)
    : QWidget(parent), owner_(std::move(owner)), cardID_(cardID) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void CardHost::setRootView(QWidget* view) {
    if (root_ == view) return;
    delete root_;
    root_ = view;
    if (root_) {
        root_->setParent(this);
        root_->setGeometry(rect());
        root_->show();
    }
}

void CardHost::resizeEvent(QResizeEvent*) {
    if (root_) root_->setGeometry(rect());
}

void CardHost::setAlpha(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    if (alpha_ >= 1) {
        if (graphicsEffect()) setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha_);
}

void CardHost::enterEvent(QEnterEvent*) {
    if (auto owner = owner_.lock()) owner->hover(cardID_, true);
}

void CardHost::leaveEvent(QEvent*) {
    if (auto owner = owner_.lock()) owner->hover(cardID_, false);
}

void CardHost::mouseDoubleClickEvent(QMouseEvent*) {
    if (auto owner = owner_.lock()) owner->edit(cardID_);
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
        QPalette dark = palette();
        dark.setColor(QPalette::Window, QColor(36, 36, 40));
        setPalette(dark);
        setAutoFillBackground(true);
    }
}

void CardPanel::resizeEvent(QResizeEvent*) { content_->setGeometry(rect()); }

void CardPanel::updateShape() {
    content_->setGeometry(rect());
    if (Theme::translucencyAvailable()) return;
    // No compositor: the window is cut to its cards, so the corner around them stays visible.
    QRegion shape;
    for (QObject* child : content_->children())
        if (auto* host = qobject_cast<CardHost*>(child); host && host->isVisibleTo(this))
            shape += roundedRegion(host->geometry(), kCornerRadius);
    if (shape.isEmpty()) shape = QRegion(0, 0, 1, 1);
    setMask(shape);
}

}  // namespace capture::app
