#include "BriskletCapture/Library/Cards/CardContent.h"

#include <QEnterEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "BriskletCapture/Library/Cards/QuickAccess.h"
#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/QuickAccess/CardFace.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "Platform/Qt/QtImage.h"

namespace capture::app {

namespace {

constexpr qreal kCorner = 14;
constexpr qreal kDockPadding = 7;
constexpr qreal kDockSpacing = 4;
constexpr qreal kCornerInset = 6;
constexpr qreal kCornerSpacing = 5;
constexpr int kCornerSide = 22;

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

int symbolPixels(double points) { return std::max(1, int(std::lround(points * 1.15))); }

}  // namespace

// MARK: buttons

CardButton::CardButton(Look look, QWidget* parent) : QAbstractButton(parent), look_(look) {
    setAttribute(Qt::WA_Hover);
    // The dock never becomes the active window, and Qt shows tooltips only there otherwise.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void CardButton::setSymbol(std::string symbol) {
    if (symbol_ == symbol) return;
    symbol_ = std::move(symbol);
    updateGeometry();
    update();
}

void CardButton::setTinted(bool tinted) {
    if (tinted_ == tinted) return;
    tinted_ = tinted;
    update();
}

QSize CardButton::sizeHint() const {
    switch (look_) {
        case Look::prominentPill:
        case Look::pill: {
            const QFontMetricsF metrics(Theme::systemFont(11, QFont::DemiBold));
            const qreal width = 7 + symbolPixels(10.5) + 3 + metrics.horizontalAdvance(text()) + 7;
            const qreal height = 4 + std::max<qreal>(metrics.height(), symbolPixels(10.5)) + 4;
            return QSize(int(std::ceil(width)), int(std::ceil(height)));
        }
        case Look::icon: return QSize(24, 24);
        case Look::corner:
        case Look::pinHold: return QSize(kCornerSide, kCornerSide);
        case Look::overflow: return QSize(22, 24);
    }
    return QSize(24, 24);
}

void CardButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CardButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CardButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = QRectF(rect());
    const qreal dpr = devicePixelRatioF();
    const bool round = look_ == Look::corner || look_ == Look::pinHold;
    p.setOpacity(isEnabled() ? 1.0 : (round ? 0.5 : 0.45));
    const QColor primary = Theme::primary(this);
    if (round) {
        LiquidGlass glass;
        glass.interactive = true;
        if (look_ == Look::pinHold && tinted_) glass.tint = Theme::accent();
        else glass.darkTint = true;
        paintLiquidGlass(p, GlassShape::capsule(r), glass, GlassEnvironment::of(this));
        if (isDown()) p.fillPath(GlassShape::capsule(r).path(), QColor(0, 0, 0, 40));
        const int side = symbolPixels(10);
        p.drawPixmap(QRectF(r.center().x() - side / 2.0, r.center().y() - side / 2.0, side, side),
                     SymbolIcons::pixmap(symbol_, side, Qt::white, dpr), QRectF());
        return;
    }
    // The hover pill: clear at rest, faint while hovered, stronger while pressed.
    QPainterPath pill;
    pill.addRoundedRect(r, 6, 6);
    const bool prominent = look_ == Look::prominentPill;
    if (look_ == Look::prominentPill || look_ == Look::pill)
        p.fillPath(pill, prominent ? withAlpha(Theme::accent(), 0.16) : withAlpha(primary, 0.06));
    if (isEnabled() && (hovered_ || isDown()))
        p.fillPath(pill, withAlpha(prominent ? Theme::accent() : primary, isDown() ? 0.16 : 0.08));
    // The accent as a text: the plain accent on its own faint pill stays under 4.5 : 1.
    const QColor foreground = prominent ? Theme::accentText(this) : primary;
    if (look_ == Look::prominentPill || look_ == Look::pill) {
        const int side = symbolPixels(10.5);
        const QFont font = Theme::systemFont(11, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const qreal textWidth = metrics.horizontalAdvance(text());
        const qreal contentWidth = side + 3 + textWidth;
        qreal x = r.center().x() - contentWidth / 2;
        p.drawPixmap(QRectF(x, r.center().y() - side / 2.0, side, side),
                     SymbolIcons::pixmap(symbol_, side, foreground, dpr), QRectF());
        x += side + 3;
        p.setFont(font);
        p.setPen(foreground);
        p.drawText(QRectF(x, r.top(), textWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        return;
    }
    const int side = symbolPixels(look_ == Look::icon ? 11.5 : 11);
    p.drawPixmap(QRectF(r.center().x() - side / 2.0, r.center().y() - side / 2.0, side, side),
                 SymbolIcons::pixmap(symbol_, side, primary, dpr), QRectF());
}

// MARK: content

CardContent::CardContent(CardModel& card, CardSlots cardSlots, QSize size, CardContentActions actions, QWidget* parent,
                         UiTiming timing)
    : QWidget(parent), card_(&card), slots_(cardSlots), actions_(std::move(actions)), timing_(std::move(timing)) {
    resize(size);
    setAttribute(Qt::WA_Hover);
    ticker_ = std::make_unique<FrameTicker>(
        timing_.scheduler,
        [this] {
            return hover_.isRunning(now()) || feedback_.isRunning(now()) ||
                   (card_ && card_->busy && !card_->progress && !card_->feedback && isVisible());
        },
        [this] {
            ++version_;
            update();
            emit hoverFrame();
        });

    auto cornerButton = [this](CardAction action) -> CardButton* {
        if (action == CardAction::none) return nullptr;
        return makeActionButton(CardButton::Look::corner, action);
    };
    topLeft_ = cornerButton(slots_.topLeft);
    topRight_ = cornerButton(slots_.topRight);
    if (actions_.togglePinOpen) {
        pinHold_ = new CardButton(CardButton::Look::pinHold, this);
        connect(pinHold_, &QAbstractButton::clicked, this, [this] {
            if (actions_.togglePinOpen) actions_.togglePinOpen();
        });
    }
    for (CardAction action : CardFace::dockPills(slots_)) {
        const bool prominent = pills_.empty() && action == slots_.centerTop;
        pills_.push_back(makeActionButton(prominent ? CardButton::Look::prominentPill : CardButton::Look::pill, action));
    }
    overflow_ = new CardButton(CardButton::Look::overflow, this);
    overflow_->setSymbol("ellipsis");
    overflow_->setToolTip(QStringLiteral("더 많은 동작"));
    overflow_->setAccessibleName(QStringLiteral("더 많은 동작"));
    connect(overflow_, &QAbstractButton::clicked, this, [this] {
        std::unique_ptr<QMenu> menu = overflowMenu();
        QPointer<CardContent> alive(this);
        menu->exec(overflow_->mapToGlobal(QPoint(0, overflow_->height())));
        Q_UNUSED(alive);
    });
    connect(&card, &CardModel::changed, this, &CardContent::refresh);
    rebuildDock();
    refresh();
}

CardContent::~CardContent() = default;

CardContentFactory CardContent::factory() {
    return [](CardModel& card, const CardSlots& cardSlots, QSize size, CardContentActions actions,
              QWidget* parent) -> QWidget* { return new CardContent(card, cardSlots, size, std::move(actions), parent); };
}

int64_t CardContent::now() const { return timing_.clock->monotonicNanos(); }

QString CardContent::hint(CardAction action, const std::optional<MediaItem>& item) {
    const QString title = qs(CardFace::hintTitle(action, item));
    for (const QuickAccess::HoverKey& row : QuickAccess::hoverKeyTable)
        if (row.action == action)
            return title + QStringLiteral(" (") + qs(KeyCodes::pcLabel(row.keyCode, QuickAccess::hoverModifiers)) +
                   QStringLiteral(")");
    return title;
}

double CardContent::dockHeight() const { return CardFace::dockHeight(height()); }
double CardContent::previewHeight() const { return CardFace::previewHeight(height()); }
QRectF CardContent::previewRect() const { return QRectF(0, 0, width(), previewHeight()); }
QRectF CardContent::dockRect() const { return QRectF(0, previewHeight(), width(), dockHeight()); }

double CardContent::hoverAmount() const { return hover_.value(now()); }

CardButton* CardContent::makeActionButton(CardButton::Look look, CardAction action) {
    auto* button = new CardButton(look, this);
    connect(button, &QAbstractButton::clicked, this, [this, action] {
        if (actions_.perform) actions_.perform(action);
    });
    button->setProperty("cardAction", int(action));
    return button;
}

void CardContent::updateActionButton(CardButton* button, CardAction action) {
    const std::optional<MediaItem> item = card_ ? card_->item : std::nullopt;
    button->setSymbol(CardFace::symbol(action, item));
    const QString title = qs(CardFace::title(action, item));
    if (button->look() == CardButton::Look::prominentPill || button->look() == CardButton::Look::pill)
        button->setText(title);
    button->setToolTip(hint(action, item));
    button->setAccessibleName(title);
    button->setEnabled(actions_.enabled && actions_.enabled(action));
}

void CardContent::rebuildDock() {
    const std::optional<MediaItem> item = card_ ? card_->item : std::nullopt;
    const std::vector<CardAction> wanted = CardFace::dockIcons(slots_, item);
    if (wanted == iconActions_ && !icons_.empty() == !wanted.empty()) return;
    for (CardButton* old : icons_) delete old;
    icons_.clear();
    iconActions_ = wanted;
    for (CardAction action : wanted) {
        CardButton* button = makeActionButton(CardButton::Look::icon, action);
        button->show();
        icons_.push_back(button);
    }
}

void CardContent::refresh() {
    if (!card_) return;
    ++version_;
    const CardModel& c = *card_;
    setAccessibleName(c.item ? qs(c.item->url.lastPathComponent()) : qs(c.title));
    if (c.hovered != wasHovered_) {
        wasHovered_ = c.hovered;
        hover_.setTarget(c.hovered ? 1 : 0, now());
        ticker_->kick(hover_.duration());
    }
    if (c.feedback) lastFeedback_ = qs(*c.feedback);
    if (bool has = c.feedback.has_value(); has != hadFeedback_) {
        hadFeedback_ = has;
        feedback_.setTarget(has ? 1 : 0, now());
        ticker_->kick(feedback_.duration());
    }
    if (c.busy) ticker_->kick();
    rebuildDock();
    const bool cornersShown = !c.progress && (c.hovered || c.pinnedOpen);
    if (topLeft_) {
        updateActionButton(topLeft_, slots_.topLeft);
        topLeft_->setVisible(cornersShown && c.hovered);
    }
    if (topRight_) {
        updateActionButton(topRight_, slots_.topRight);
        topRight_->setVisible(cornersShown && c.hovered);
    }
    if (pinHold_) {
        pinHold_->setSymbol(c.pinnedOpen ? "pin.fill" : "pin");
        pinHold_->setTinted(c.pinnedOpen);
        pinHold_->setToolTip(c.pinnedOpen ? QStringLiteral("자동 닫힘 다시 켜기") : QStringLiteral("카드 화면에 계속 띄워 두기"));
        pinHold_->setAccessibleName(c.pinnedOpen ? QStringLiteral("유지 해제") : QStringLiteral("계속 유지"));
        pinHold_->setVisible(cornersShown);
    }
    const std::vector<CardAction> pillActions = CardFace::dockPills(slots_);
    for (size_t i = 0; i < pills_.size() && i < pillActions.size(); ++i) updateActionButton(pills_[i], pillActions[i]);
    for (size_t i = 0; i < icons_.size(); ++i) updateActionButton(icons_[i], iconActions_[i]);
    layoutChildren();
    update();
}

void CardContent::layoutChildren() {
    const qreal w = width();
    const QRectF dock = dockRect();
    qreal x = kDockPadding;
    for (CardButton* pill : pills_) {
        const QSize hint = pill->sizeHint();
        pill->setGeometry(QRect(int(std::lround(x)), int(std::lround(dock.center().y() - hint.height() / 2.0)),
                                hint.width(), hint.height()));
        x += hint.width() + kDockSpacing;
    }
    qreal right = w - kDockPadding;
    auto placeFromRight = [&](CardButton* button) {
        const QSize hint = button->sizeHint();
        right -= hint.width();
        button->setGeometry(QRect(int(std::lround(right)), int(std::lround(dock.center().y() - hint.height() / 2.0)),
                                  hint.width(), hint.height()));
        right -= kDockSpacing;
    };
    placeFromRight(overflow_);
    for (auto it = icons_.rbegin(); it != icons_.rend(); ++it) placeFromRight(*it);

    // The corner row: top left alone, then on the right the pin-hold button and top right.
    if (topLeft_) topLeft_->setGeometry(int(kCornerInset), int(kCornerInset), kCornerSide, kCornerSide);
    qreal cornerRight = w - kCornerInset;
    if (topRight_ && topRight_->isVisibleTo(this)) {
        cornerRight -= kCornerSide;
        topRight_->setGeometry(int(std::lround(cornerRight)), int(kCornerInset), kCornerSide, kCornerSide);
        cornerRight -= kCornerSpacing;
    } else if (topRight_) {
        topRight_->setGeometry(int(std::lround(cornerRight - kCornerSide)), int(kCornerInset), kCornerSide, kCornerSide);
    }
    if (pinHold_)
        pinHold_->setGeometry(int(std::lround(cornerRight - kCornerSide)), int(kCornerInset), kCornerSide, kCornerSide);
}

std::unique_ptr<QMenu> CardContent::overflowMenu() {
    auto menu = std::make_unique<QMenu>();
    const std::optional<MediaItem> item = card_ ? card_->item : std::nullopt;
    QPointer<CardContent> self(this);
    for (CardAction action : CardFace::overflowActions(actions_.enabled)) {
        QAction* entry = menu->addAction(SymbolIcons::icon(CardFace::symbol(action, item)), qs(CardFace::title(action, item)));
        connect(entry, &QAction::triggered, menu.get(), [self, action] {
            if (self && self->actions_.perform) self->actions_.perform(action);
        });
    }
    if (actions_.revealFile) {
        QAction* entry = menu->addAction(SymbolIcons::icon("folder"), QStringLiteral("파일 관리자에서 보기"));
        connect(entry, &QAction::triggered, menu.get(), [self] {
            if (self && self->actions_.revealFile) self->actions_.revealFile();
        });
    }
    menu->addSeparator();
    QAction* remove = menu->addAction(SymbolIcons::icon("trash"), QStringLiteral("삭제"));
    remove->setProperty("destructive", true);
    connect(remove, &QAction::triggered, menu.get(), [self] {
        if (self && self->actions_.perform) self->actions_.perform(CardAction::delete_);
    });
    return menu;
}

void CardContent::paintEvent(QPaintEvent*) {
    if (!card_) return;
    const CardModel& c = *card_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const GlassEnvironment environment = GlassEnvironment::of(this);
    const QRectF bounds = QRectF(rect());
    const GlassShape shape = GlassShape::rounded(bounds, kCorner);
    const QPainterPath outline = shape.path();
    const qreal dpr = devicePixelRatioF();
    const QColor primary = Theme::primary(this);

    paintLiquidGlass(p, shape, LiquidGlass{}, environment);
    p.save();
    p.setClipPath(outline);

    // The preview.
    const QRectF preview = previewRect();
    p.save();
    p.setClipRect(preview, Qt::IntersectClip);
    p.fillRect(preview, withAlpha(primary, 0.05));
    if (c.thumbnail) {
        // Fitted within the preview, proportions kept, centred.
        const QSizeF fitted = QSizeF(c.thumbnail->width(), c.thumbnail->height()).scaled(preview.size(), Qt::KeepAspectRatio);
        const QSize device = (fitted * dpr).toSize();
        if (scaledFrom_ != c.thumbnail->row(0) || scaledSize_ != device) {
            scaledPreview_ = QPixmap::fromImage(platform::toQImage(*c.thumbnail).scaled(
                device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            scaledPreview_.setDevicePixelRatio(dpr);
            scaledFrom_ = c.thumbnail->row(0);
            scaledSize_ = device;
        }
        p.drawPixmap(QPointF(preview.center().x() - fitted.width() / 2, preview.center().y() - fitted.height() / 2),
                     scaledPreview_);
    } else {
        const bool image = c.item && c.item->kind == MediaItem::Kind::image;
        const int side = symbolPixels(17);
        p.drawPixmap(QRectF(preview.center().x() - side / 2.0, preview.center().y() - side / 2.0, side, side),
                     SymbolIcons::pixmap(image ? "photo" : "film", side, Theme::secondary(this), dpr), QRectF());
    }
    // The duration badge of a movie, bottom left.
    if (c.item && c.item->duration && c.item->kind != MediaItem::Kind::image) {
        QFont font = Theme::systemFont(9, QFont::DemiBold);
        font.setStyleHint(QFont::Monospace);
        const QString text = qs(CardFace::time(*c.item->duration));
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
        const QRectF badge(preview.left() + 6, preview.bottom() - 6 - size.height(), size.width(), size.height());
        LiquidGlass glass;
        glass.darkTint = true;
        paintLiquidGlass(p, GlassShape::capsule(badge), glass, environment);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, text);
    }
    // The state layer: processing, then confirmation, then busy.
    if (c.progress) {
        p.fillRect(preview, QColor::fromRgbF(0, 0, 0, 0.45f));
        const QFont font = Theme::systemFont(10, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const qreal barWidth = 0.62 * width();
        const qreal columnHeight = metrics.height() + 8 + 4;
        const qreal top = preview.center().y() - columnHeight / 2;
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(preview.left(), top, preview.width(), metrics.height()), Qt::AlignCenter, qs(c.title));
        const QRectF track(preview.center().x() - barWidth / 2, top + metrics.height() + 8, barWidth, 4);
        QPainterPath trackPath;
        trackPath.addRoundedRect(track, 2, 2);
        p.fillPath(trackPath, QColor(255, 255, 255, 70));
        QPainterPath done;
        done.addRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * std::clamp(*c.progress, 0.0, 1.0), 4)), 2, 2);
        p.fillPath(done, Theme::accent());
    } else if (c.feedback || feedback_.value(now()) > 0) {
        const double amount = feedback_.value(now());
        const QString& lastText = lastFeedback_;
        const QFont font = Theme::systemFont(10, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const int side = symbolPixels(10);
        const QSizeF size(10 + side + 4 + metrics.horizontalAdvance(lastText) + 10,
                          5 + std::max<qreal>(metrics.height(), side) + 5);
        p.save();
        p.setOpacity(amount);
        p.translate(preview.center());
        const qreal scale = 0.9 + 0.1 * amount;
        p.scale(scale, scale);
        const QRectF pill(-size.width() / 2, -size.height() / 2, size.width(), size.height());
        // Its shadow: black at 0.25, radius 4, two points down.
        for (int i = 4; i >= 1; --i) {
            QPainterPath blur;
            const QRectF spread = pill.adjusted(-i, -i + 2, i, i + 2);
            blur.addRoundedRect(spread, spread.height() / 2, spread.height() / 2);
            p.fillPath(blur, QColor::fromRgbF(0, 0, 0, 0.25f / 4));
        }
        LiquidGlass glass;
        glass.tint = Theme::accent();
        paintLiquidGlass(p, GlassShape::capsule(pill), glass, environment);
        p.drawPixmap(QRectF(pill.left() + 10, -side / 2.0, side, side),
                     SymbolIcons::pixmap("checkmark.circle.fill", side, Qt::white, dpr), QRectF());
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(pill.left() + 10 + side + 4, pill.top(), metrics.horizontalAdvance(lastText) + 2, pill.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, lastText);
        p.restore();
    } else if (c.busy) {
        const qreal spinner = 16;
        const QRectF circle(preview.center().x() - spinner / 2 - 7, preview.center().y() - spinner / 2 - 7,
                            spinner + 14, spinner + 14);
        paintLiquidGlass(p, GlassShape::capsule(circle), LiquidGlass{}, environment);
        const double turn = std::fmod(double(now()) / 1e9, 1.0);
        QPen pen(primary, 2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawArc(circle.adjusted(8, 8, -8, -8), int(-turn * 360 * 16), 270 * 16);
    }
    // The countdown bar along the preview's bottom edge.
    const double fraction = CardFace::barFraction(c.remainingFraction);
    p.fillRect(QRectF(preview.left(), preview.bottom() - 2, preview.width() * fraction, 2),
               c.pinnedOpen || c.hovered ? withAlpha(Theme::secondary(this), 0.28) : Theme::accent());
    p.restore();

    // The dock on its material, a hairline along its top.
    const QRectF dock = dockRect();
    p.fillRect(dock, materialColor(Material::ultraThin, environment));
    p.fillRect(QRectF(dock.left(), dock.top(), dock.width(), 1), Theme::hairline(this));
    p.restore();

    const double hover = hover_.value(now());
    if (hover > 0) {
        p.setPen(QPen(withAlpha(Theme::accent(), 0.48 * hover), 1.25));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape.path(0.625));
    }
}

}  // namespace capture::app
