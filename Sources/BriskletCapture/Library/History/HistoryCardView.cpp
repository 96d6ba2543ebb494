#include "BriskletCapture/Library/History/HistoryCardView.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "BriskletCapture/Library/History/HistoryCardArea.h"
#include "BriskletCapture/Library/ThumbnailMemory.h"
#include "BriskletCapture/Widgets/FocusRing.h"
#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Shared/RelativeDate.h"
#include "Platform/Qt/QtImage.h"

namespace capture::app {

namespace {

constexpr qreal kCorner = 8;
const char* const kMissing = "파일 없음";

QPainterPath rounded(const QRectF& r) {
    QPainterPath path;
    path.addRoundedRect(r, kCorner, kCorner);
    return path;
}

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(alpha);
    return c;
}

// A card's outline stroked inside its shape, at the device's pixels. The grid's cards share a
// few sizes and colours, so the antialiased strokes are drawn once each instead of at every
// frame of a scroll.
const QPixmap& outlinePicture(QSize size, qreal width, const QColor& color, qreal ratio) {
    static std::vector<std::pair<QString, QPixmap>> pictures;  // most recently used last
    const QString key = QStringLiteral("%1x%2@%3|%4|%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(width)
                            .arg(color.rgba64().toArgb32());
    for (auto it = pictures.begin(); it != pictures.end(); ++it)
        if (it->first == key) {
            if (std::next(it) != pictures.end()) std::rotate(it, std::next(it), pictures.end());
            return pictures.back().second;
        }
    QPixmap picture(QSize(std::max(1, int(std::ceil(size.width() * ratio))),
                          std::max(1, int(std::ceil(size.height() * ratio)))));
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, width));
        const QRectF r(QPointF(0, 0), QSizeF(size));
        p.drawPath(rounded(r.adjusted(width / 2, width / 2, -width / 2, -width / 2)));
    }
    // Hover easing makes a colour per frame: keep only the last few.
    if (pictures.size() >= 24) pictures.erase(pictures.begin());
    pictures.emplace_back(key, std::move(picture));
    return pictures.back().second;
}

}  // namespace

std::optional<std::string> HistoryCardView::badgeText(const MediaItem& item) {
    switch (item.kind) {
        case MediaItem::Kind::video: {
            if (!item.duration || !std::isfinite(*item.duration)) return std::string("동영상");
            const long long total = std::llround(*item.duration);
            char text[32];
            std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
            return std::string(text);
        }
        case MediaItem::Kind::gif:
            return std::string("GIF");
        default:
            return std::nullopt;
    }
}

std::vector<HistoryCardView::QuickAction> HistoryCardView::quickActions(MediaItem::Kind kind) {
    std::vector<QuickAction> actions{{"doc.on.doc", "복사"}, {"pencil", "편집"}};
    if (kind == MediaItem::Kind::image) actions.push_back({"pin", "화면에 고정"});
    actions.push_back({"arrow.uturn.backward.square", "카드로 복원 (Ctrl+R)"});
    actions.push_back({"trash", "삭제", true});
    return actions;
}

// The thumbnail's top layer: badge, missing label and outline, and the mouse.
class HistoryCardView::Surface : public QWidget {
public:
    explicit Surface(HistoryCardView* card) : QWidget(card), card_(card) {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        setProperty(kTakesKeyboard, true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        const GlassEnvironment env = GlassEnvironment::of(this);
        const bool missing = card_->missing();
        if (!missing && !card_->hovered_) {
            if (const auto badge = badgeText(card_->record_.item)) {
                QFont font = Theme::systemFont(10, QFont::DemiBold);
                font.setStyleHint(QFont::Monospace);
                const QFontMetricsF m(font);
                const QString text = QString::fromStdString(*badge);
                const QRectF capsule(6, r.height() - 6 - (m.height() + 4), m.horizontalAdvance(text) + 12,
                                     m.height() + 4);
                paintLiquidGlass(p, GlassShape::capsule(capsule), LiquidGlass{false, std::nullopt, true},
                                 env);
                p.setFont(font);
                p.setPen(Qt::white);
                p.drawText(capsule, Qt::AlignCenter, text);
            }
        }
        if (missing) {
            QFont font = Theme::font(Theme::TextStyle::caption);
            font.setWeight(QFont::DemiBold);
            const QFontMetricsF m(font);
            const QString text = QString::fromUtf8(kMissing);
            const qreal icon = m.height();
            const qreal width = icon + 4 + m.horizontalAdvance(text) + 16, height = m.height() + 8;
            const QRectF capsule(r.center().x() - width / 2, r.center().y() - height / 2, width, height);
            p.setPen(Qt::NoPen);
            p.setBrush(materialColor(Material::thick, env));
            p.drawRoundedRect(capsule, height / 2, height / 2);
            const QColor ink = Theme::primary(this);
            p.drawPixmap(QRectF(capsule.left() + 8, capsule.top() + 4, icon, icon),
                         SymbolIcons::pixmap("exclamationmark.triangle", int(icon), ink, devicePixelRatioF()),
                         QRectF());
            p.setFont(font);
            p.setPen(ink);
            p.drawText(capsule.adjusted(8 + icon + 4, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        }
        // The outline, stroked inside the shape.
        qreal width = 1;
        QColor color = withAlpha(Theme::primary(this), 0.12);
        if (card_->selected()) {
            width = 2.5, color = Theme::accent();
        } else if (const double h = card_->hoverAmount(); h > 0) {
            // Eases from the resting outline to the hover outline.
            const QColor rest = color, hover = withAlpha(Theme::accent(), 0.55);
            width = 1 + 0.5 * h;
            color = QColor::fromRgbF(float(rest.redF() + (hover.redF() - rest.redF()) * h),
                                     float(rest.greenF() + (hover.greenF() - rest.greenF()) * h),
                                     float(rest.blueF() + (hover.blueF() - rest.blueF()) * h),
                                     float(rest.alphaF() + (hover.alphaF() - rest.alphaF()) * h));
        }
        p.drawPixmap(QPointF(0, 0), outlinePicture(size(), width, color, devicePixelRatioF()));
        if (card_->keyboardFocused()) {
            QPainterPath ring;
            ring.addRoundedRect(r.adjusted(4, 4, -4, -4), 6, 6);
            FocusRing::paint(p, ring);
        }
    }

    void enterEvent(QEnterEvent*) override { card_->setHovered(true); }
    void leaveEvent(QEvent*) override { card_->setHovered(false); }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) {
            e->ignore();
            return;
        }
        // Control stands for the original's command key.
        card_->mouse_.press({e->position().x(), e->position().y()}, 1,
                            e->modifiers().testFlag(Qt::ControlModifier),
                            e->modifiers().testFlag(Qt::ShiftModifier));
        e->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        card_->mouse_.press({e->position().x(), e->position().y()}, 2, false, false);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        const std::vector<MediaItem> items = card_->mouse_.drag({e->position().x(), e->position().y()});
        if (!items.empty()) card_->startDrag(items);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) card_->mouse_.release();
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        card_->mouse_.contextMenu();
        QMenu* menu = card_->buildMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPos());
    }

private:
    HistoryCardView* card_;
};

HistoryCardView::HistoryCardView(std::shared_ptr<HistoryPanelModel> model,
                                 MediaThumbnail::Services thumbnails, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      hover_(0.14),
      ticker_(
          model_->scheduler(), [this] { return hover_.isRunning(model_->clock()->monotonicNanos()); },
          [this] { hoverStep(); }) {
    thumbnail_ = new MediaThumbnail(std::move(thumbnails), this);
    surface_ = new Surface(this);
    // White symbols on a dark glass capsule.
    hoverBar_ = new LiquidGlassSurface(LiquidGlass{false, std::nullopt, true}, -1, surface_);
    hoverBar_->hide();
    barFade_ = new QGraphicsOpacityEffect(hoverBar_);
    barFade_->setOpacity(0);
    hoverBar_->setGraphicsEffect(barFade_);
    name_ = new QLabel(this);
    name_->setFont(Theme::font(Theme::TextStyle::caption));
    age_ = new QLabel(this);
    age_->setFont(Theme::systemFont(10));
    Theme::tint(age_, QPalette::WindowText, [](const QPalette& p) { return Theme::secondary(p); });
    menuButton_ = new QToolButton(this);
    menuButton_->setAutoRaise(true);
    menuButton_->setIcon(
        SymbolIcons::icon("ellipsis"));
    menuButton_->setToolTip(QStringLiteral("동작"));
    menuButton_->setAccessibleName(QStringLiteral("동작"));
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    QMenu* menu = new QMenu(menuButton_);
    connect(menu, &QMenu::aboutToShow, menuButton_, [this, menu] {
        // Rebuilt at each opening, so it sees the current record and selection.
        menu->clear();
        QMenu* fresh = buildMenu(menu);
        for (QAction* action : fresh->actions()) {
            action->setParent(menu);
            menu->addAction(action);
        }
        fresh->deleteLater();
    });
    menuButton_->setMenu(menu);

    mouse_.onClick = [this](HistorySelection::Modifier modifier) { model_->click(record_.id(), modifier); };
    mouse_.onDoubleClick = [this] { model_->open(record_); };
    mouse_.isSelected = [this] { return selected(); };
    mouse_.dragFiles = [this] {
        std::vector<MediaItem> items;
        for (const HistoryRecord& target : model_->targets(record_))
            if (!model_->isMissing(target)) items.push_back(target.item);
        return items;
    };
}

bool HistoryCardView::keyboardFocused() const {
    if (model_->selection().focus != record_.id()) return false;
    for (QWidget* at = parentWidget(); at; at = at->parentWidget())
        if (auto* area = dynamic_cast<HistoryCardArea*>(at)) return area->showsKeyboardFocus();
    return false;
}

bool HistoryCardView::selected() const {
    return model_->selection().selected.count(record_.id()) > 0;
}
bool HistoryCardView::missing() const {
    return model_->isMissing(record_);
}
QWidget* HistoryCardView::thumbnailArea() const {
    return surface_;
}
QString HistoryCardView::ageText() const {
    return age_->text();
}

void HistoryCardView::setRecord(const HistoryRecord& record, Size size) {
    record_ = record;
    if (size != size_ || !thumbnail_->isVisible()) {
        size_ = size;
        const int w = int(size.width), h = int(size.height);
        setFixedSize(w, h + 4 + 30);
        thumbnail_->setGeometry(0, 0, w, h);
        surface_->setGeometry(0, 0, w, h);
        QPainterPath clip = rounded(QRectF(0, 0, w, h));
        thumbnail_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
        const int menuSize = 20;
        name_->setGeometry(0, h + 4, w - menuSize - 2, 15);
        age_->setGeometry(0, h + 4 + 15, w - menuSize - 2, 14);
        menuButton_->setGeometry(w - menuSize, h + 4, menuSize, menuSize);
    }
    thumbnail_->setItem(record.item);
    refresh();
}

QString HistoryCardView::shownName(const QString& name, const QFontMetrics& metrics, int width) {
    // Captures share their leading words ("브리스클릿 캡처") and differ in the date and time at
    // the end: a name too long for the card gives up its start.
    return metrics.elidedText(name, Qt::ElideLeft, width);
}

void HistoryCardView::refresh() {
    const bool gone = missing();
    if (gone != bool(thumbnail_->graphicsEffect())) {
        if (gone) {
            auto* fade = new QGraphicsOpacityEffect(thumbnail_);
            fade->setOpacity(0.3);
            thumbnail_->setGraphicsEffect(fade);
        } else {
            thumbnail_->setGraphicsEffect(nullptr);
        }
    }
    const QString name = QString::fromStdString(record_.fileName());
    name_->setText(shownName(name, name_->fontMetrics(), name_->width()));
    name_->setToolTip(name);
    age_->setText(gone ? QString::fromUtf8(kMissing)
                       : QString::fromStdString(RelativeDate::text(record_.item.created, model_->now())));
    surface_->setAccessibleName(gone ? name + QStringLiteral(", ") + QString::fromUtf8(kMissing) : name);
    if (gone && hoverBar_->isVisible())
        hoverBar_->hide();
    else if (!gone && hovered_)
        rebuildHoverBar();
    surface_->update();
}

void HistoryCardView::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    if (hovered && !missing()) rebuildHoverBar();
    hover_.setTarget(hovered ? 1 : 0, model_->clock()->monotonicNanos());
    ticker_.kick(hover_.duration());
    hoverStep();
}

double HistoryCardView::hoverAmount() const {
    return hover_.value(model_->clock()->monotonicNanos());
}

void HistoryCardView::hoverStep() {
    const double amount = hoverAmount();
    if (!hovered_ && amount <= 0) hoverBar_->hide();
    barFade_->setOpacity(amount);
    surface_->update();
}

void HistoryCardView::rebuildHoverBar() {
    if (barKind_ != record_.item.kind) {
        barKind_ = record_.item.kind;
        qDeleteAll(hoverBar_->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly));
        delete hoverBar_->layout();
        auto* row = new QHBoxLayout(hoverBar_);
        row->setContentsMargins(6, 4, 6, 4);
        row->setSpacing(3);
        const std::vector<QuickAction> actions = quickActions(record_.item.kind);
        for (size_t i = 0; i < actions.size(); ++i) {
            auto* button = new QToolButton(hoverBar_);
            button->setAutoRaise(true);
            button->setFixedSize(22, 20);
            const QColor tint =
                actions[i].destructive ? withAlpha(QColor(255, 59, 48), 0.95) : QColor(Qt::white);
            button->setIcon(QIcon(SymbolIcons::pixmap(actions[i].symbol, 11, tint, devicePixelRatioF())));
            button->setToolTip(QString::fromStdString(actions[i].label));
            button->setAccessibleName(QString::fromStdString(actions[i].label));
            button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
            connect(button, &QToolButton::clicked, this, [this, i] { runQuickAction(i); });
            row->addWidget(button);
        }
        hoverBar_->setAutoFillBackground(false);
        hoverBar_->adjustSize();
    }
    const QSize bar = hoverBar_->sizeHint();
    hoverBar_->setGeometry((surface_->width() - bar.width()) / 2, surface_->height() - 6 - bar.height(),
                           bar.width(), bar.height());
    hoverBar_->show();
    hoverBar_->raise();
}

void HistoryCardView::runQuickAction(size_t index) {
    const std::vector<QuickAction> actions = quickActions(record_.item.kind);
    if (index >= actions.size()) return;
    // The bar's actions apply to the hovered card alone, never to the selection.
    const std::string& symbol = actions[index].symbol;
    const HistoryRecord record = record_;
    if (symbol == "doc.on.doc")
        model_->copy({record});
    else if (symbol == "pencil")
        model_->open(record);
    else if (symbol == "pin")
        model_->pinRecord(record);
    else if (symbol == "arrow.uturn.backward.square")
        model_->reopenCard(record);
    else if (symbol == "trash")
        model_->deleteRecords({record});
}

QMenu* HistoryCardView::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const HistoryMenuEntry& entry : model_->menuEntries(record_)) {
        if (entry.destructive) menu->addSeparator();
        QAction* action = menu->addAction(QString::fromStdString(entry.title));
        action->setEnabled(entry.enabled);
        if (entry.enabled) {
            auto run = entry.action;
            QObject::connect(action, &QAction::triggered, action, [run] { run(); });
        }
    }
    return menu;
}

void HistoryCardView::startDrag(const std::vector<MediaItem>& items) {
    QList<QUrl> urls;
    for (const MediaItem& item : items) urls << QUrl::fromLocalFile(QString::fromStdString(item.url.path()));
    auto* data = new QMimeData;
    data->setUrls(urls);
    // The pictures fan out to the right and downwards and stop moving after the fifth; they come
    // from the thumbnail memory or the file's icon, never from decoding a file now.
    const QSize bounds = surface_->size();
    const int spread = int(HistoryCardMouse::fanOffset(items.size() - 1));
    const qreal dpr = devicePixelRatioF();
    QPixmap picture(QSize(bounds.width() + spread, bounds.height() + spread) * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        QFileIconProvider icons;
        for (size_t i = items.size(); i-- > 0;) {
            const qreal o = HistoryCardMouse::fanOffset(i);
            const QRectF frame(o, o, bounds.width(), bounds.height());
            const std::optional<Image> cached =
                ThumbnailMemory::shared().image(ThumbnailMemory::key(items[i].id, items[i].url.path()));
            if (cached)
                p.drawImage(frame, platform::toQImage(*cached));
            else
                p.drawPixmap(
                    frame.toRect(),
                    icons.icon(QFileInfo(QString::fromStdString(items[i].url.path()))).pixmap(bounds));
        }
    }
    auto* drag = new QDrag(surface_);
    drag->setMimeData(data);
    drag->setPixmap(picture);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

}  // namespace capture::app
