#include "BriskletCapture/Library/Cards/RadialMenu.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/SymbolIcons.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "BriskletCapture/Widgets/UiTiming.h"

namespace capture::app {

namespace {

constexpr double kDiscDiameter = 2 * RadialMenu::kRadius + 76;  // 260
constexpr double kCentreMark = 40;
constexpr QSizeF kTile{58, 46};
constexpr int kSymbolSize = 16;
constexpr int kTileGap = 3;
constexpr QRect kNoScreen{0, 0, 1440, 900};

QRectF discRect(const QWidget* w) {
    const QPointF c(w->width() / 2.0, w->height() / 2.0);
    return QRectF(c.x() - kDiscDiameter / 2, c.y() - kDiscDiameter / 2, kDiscDiameter, kDiscDiameter);
}

// A floating window that the pointer, the keyboard and the window manager all pass by.
class RadialPanel : public QWidget {
public:
    RadialPanel()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                               Qt::X11BypassWindowManagerHint) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_DeleteOnClose, false);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(RadialMenu::kPanelSide, RadialMenu::kPanelSide);
        if (Theme::translucencyAvailable()) {
            setAttribute(Qt::WA_TranslucentBackground);
        } else {
            // No compositor: a square window would hide what lies around the ring.
            const QRect disc = discRect(this).toAlignedRect();
            setMask(QRegion(disc, QRegion::Ellipse));
        }
    }
};

}  // namespace

// --- model ------------------------------------------------------------------------------------

void RadialMenu::Model::setSelected(std::optional<int> index) {
    if (index == selected_) return;
    selected_ = index;
    if (changed) changed();
}

// --- menu -------------------------------------------------------------------------------------

std::optional<int> RadialMenu::slice(Size offset, int count) {
    if (count <= 0) return std::nullopt;
    const double dx = offset.width, dy = offset.height;
    if (!(std::hypot(dx, dy) > kDeadZone)) return std::nullopt;
    double angle = std::atan2(dx, dy);  // from straight up, clockwise
    if (angle < 0) angle += 2 * std::numbers::pi;
    const double width = 2 * std::numbers::pi / count;
    return static_cast<int>(std::floor((angle + width / 2) / width)) % count;
}

QPoint RadialMenu::panelOrigin(QPoint center, const ScreenLocator& screens) {
    std::optional<QRect> visible;
    for (const ScreenArea& s : screens.screens()) {
        if (s.frame.contains(center)) {
            visible = s.visibleFrame;
            break;
        }
    }
    if (!visible) {
        if (auto main = screens.mainScreen()) visible = main->visibleFrame;
    }
    const QRect bounds = visible ? visible->adjusted(kScreenInset, kScreenInset, -kScreenInset, -kScreenInset)
                                 : kNoScreen;
    const int half = kPanelSide / 2;
    // Bounds in exclusive-edge arithmetic: right = x + width.
    const int minX = bounds.x(), maxX = bounds.x() + bounds.width();
    const int minY = bounds.y(), maxY = bounds.y() + bounds.height();
    const int x = std::min(std::max(center.x() - half, minX), std::max(minX, maxX - kPanelSide));
    // y grows downwards here: a frame smaller than the panel keeps the panel on its bottom edge.
    const int y = std::min(std::max(center.y() - half, minY), maxY - kPanelSide);
    return {x, y};
}

RadialMenu::RadialMenu(QPoint center, std::vector<Item> items, std::function<void()> done, Dependencies dependencies)
    : items_(std::move(items)), done_(std::move(done)), deps_(std::move(dependencies)) {
    if (!deps_.screens) deps_.screens = std::make_shared<QtScreenLocator>();
    if (!deps_.clock) deps_.clock = UiTiming::shared().clock;
    if (!deps_.scheduler) deps_.scheduler = UiTiming::shared().scheduler;

    const QPoint origin = panelOrigin(center, *deps_.screens);
    // The ring is drawn around the panel's middle, so slices are measured from there.
    center_ = origin + QPoint(kPanelSide / 2, kPanelSide / 2);

    std::vector<std::pair<QString, std::string>> shown;
    for (const Item& item : items_) shown.emplace_back(item.title, item.symbol);
    panel_ = new RadialPanel();
    view_ = new RadialView(std::move(shown), kRadius, model_, panel_);
    view_->setGeometry(0, 0, kPanelSide, kPanelSide);
    model_.changed = [view = QPointer<QWidget>(view_)] {
        if (view) view->update();
    };

    ticker_ = std::make_unique<FrameTicker>(
        deps_.scheduler, [this] { return fade_.isRunning(deps_.clock->monotonicNanos()); },
        [this] {
            if (panel_) panel_->setWindowOpacity(opacity());
        });
    panel_->move(origin);
    panel_->setWindowOpacity(0);
    panel_->show();
    fade_.setTarget(1, deps_.clock->monotonicNanos());
    ticker_->kick(kFadeIn);
}

RadialMenu::~RadialMenu() {
    ticker_.reset();
    delete panel_.data();
}

double RadialMenu::opacity() const { return fade_.value(deps_.clock->monotonicNanos()); }

std::optional<int> RadialMenu::sliceAt(QPoint p) const {
    // Qt's y grows downwards; the ring's angles are measured with y up.
    return slice(Size{double(p.x() - center_.x()), double(center_.y() - p.y())}, int(items_.size()));
}

void RadialMenu::track(QPoint globalPointer) {
    if (!finished_) model_.setSelected(sliceAt(globalPointer));
}

void RadialMenu::finish(QPoint globalPointer) {
    if (finished_) return;
    finished_ = true;
    model_.setSelected(sliceAt(globalPointer));
    std::function<void()> chosen;
    if (auto index = model_.selected()) chosen = items_[size_t(*index)].run;
    ticker_->stop();
    if (panel_) panel_->hide();
    // `done` may destroy this menu: nothing of it is touched afterwards.
    auto done = std::move(done_);
    if (done) done();
    if (chosen) chosen();
}

// --- view -------------------------------------------------------------------------------------

RadialView::RadialView(std::vector<std::pair<QString, std::string>> items, double radius,
                       const RadialMenu::Model& model, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), radius_(radius), model_(model) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRectF RadialView::tileRect(int index) const {
    const int n = int(items_.size());
    const double a = 2 * std::numbers::pi * index / std::max(n, 1);
    const QPointF c(width() / 2.0 + radius_ * std::sin(a), height() / 2.0 - radius_ * std::cos(a));
    return QRectF(c.x() - kTile.width() / 2, c.y() - kTile.height() / 2, kTile.width(), kTile.height());
}

void RadialView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const GlassEnvironment env = GlassEnvironment::of(this);
    const QRectF disc = discRect(this);
    paintLiquidGlass(p, GlassShape::capsule(disc), LiquidGlass{}, env);

    QColor mark = Theme::primary(this);
    mark.setAlphaF(0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    const QPointF mid(width() / 2.0, height() / 2.0);
    p.drawEllipse(QRectF(mid.x() - kCentreMark / 2, mid.y() - kCentreMark / 2, kCentreMark, kCentreMark));

    const QFont titleFont = Theme::systemFont(10, QFont::Medium);
    const QFontMetricsF metrics(titleFont);
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < int(items_.size()); ++i) {
        const QRectF tile = tileRect(i);
        const bool highlighted = model_.selected() == i;
        const QColor content = highlighted ? QColor(Qt::white) : Theme::primary(this);
        if (highlighted) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::accent());
            p.drawRoundedRect(tile, 10, 10);
        }
        const qreal stack = kSymbolSize + kTileGap + metrics.height();
        const qreal top = tile.center().y() - stack / 2;
        const QPixmap symbol = SymbolIcons::pixmap(items_[size_t(i)].second, kSymbolSize, content, dpr);
        p.drawPixmap(QPointF(tile.center().x() - kSymbolSize / 2.0, top), symbol);
        p.setFont(titleFont);
        p.setPen(content);
        const QRectF titleBox(tile.left(), top + kSymbolSize + kTileGap, tile.width(), metrics.height());
        p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop,
                   metrics.elidedText(items_[size_t(i)].first, Qt::ElideRight, tile.width()));
    }
}

}  // namespace capture::app
