#include "BriskletCapture/Capture/Selection/OverlayPool.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <set>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Capture/ScreenSource.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "Platform/Qt/QtScheduler.h"
#include "Platform/X11/CompositingManagerWatch.h"
#include "Platform/X11/QtX11Connection.h"

namespace capture::app {

namespace {

constexpr double kRebuildDelay = 0.3;

// The modifiers after a modifier key went down or up: Qt reports the state from before the event.
uint32_t modifiersAfter(const QKeyEvent& event, bool pressed) {
    uint32_t mask = OverlayPanel::modifierMask(event.modifiers());
    uint32_t bit = 0;
    switch (event.key()) {
        case Qt::Key_Shift:
            bit = KeyCodes::shift;
            break;
        case Qt::Key_Control:
            bit = KeyCodes::command;
            break;
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            bit = KeyCodes::option;
            break;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            bit = KeyCodes::control;
            break;
        default:
            break;
    }
    return pressed ? (mask | bit) : (mask & ~bit);
}

}  // namespace

// Wakes from sleep come from logind on the system bus; Qt reports screen changes itself.
class OverlayPoolObservers : public QObject {
    Q_OBJECT
public:
    explicit OverlayPoolObservers(OverlayPool& pool) : pool_(pool) {}

public slots:
    void prepareForSleep(bool sleeping) {
        if (!sleeping) pool_.scheduleRebuild();
    }

private:
    OverlayPool& pool_;
};

Point OverlayScreen::toGlobal(QPointF qt) const {
    const double k = geometry.width() > 0 ? frame.width() / geometry.width() : 1;
    return Point{frame.minX() + (qt.x() - geometry.x()) * k, frame.maxY() - (qt.y() - geometry.y()) * k};
}

QPointF OverlayScreen::toQt(Point global) const {
    const double k = frame.width() > 0 ? geometry.width() / frame.width() : 1;
    return QPointF(geometry.x() + (global.x - frame.minX()) * k,
                   geometry.y() + (frame.maxY() - global.y) * k);
}

// --- OverlayPanel ---

uint32_t OverlayPanel::modifierMask(Qt::KeyboardModifiers m) {
    uint32_t mask = 0;
    if (m & Qt::ShiftModifier) mask |= KeyCodes::shift;
    if (m & Qt::ControlModifier) mask |= KeyCodes::command;
    if (m & Qt::AltModifier) mask |= KeyCodes::option;
    if (m & Qt::MetaModifier) mask |= KeyCodes::control;
    return mask;
}

OverlayPanel::OverlayPanel(const OverlayScreen& screen, bool translucent)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    if (translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        // The surface paints every pixel; no server background flashes before it does.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setWindowTitle(QStringLiteral("Brisklet Capture overlay"));
    setFrame(screen);
    number_ = static_cast<int64_t>(winId());
    if (QWindow* window = windowHandle()) window->installEventFilter(this);
}

bool OverlayPanel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (watched == windowHandle()) pointer_ = static_cast<QMouseEvent*>(event)->globalPosition();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayPanel::forward(QMouseEvent* event) {
    // Thread: main. An event the content ignores comes back up to its parent, this panel: passing
    // it on again would never end.
    static bool forwarding = false;
    if (!content_ || forwarding) {
        event->ignore();
        return;
    }
    QMouseEvent forwarded(event->type(), content_->mapFrom(this, event->position()), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                          event->pointingDevice());
    forwarding = true;
    QCoreApplication::sendEvent(content_, &forwarded);
    forwarding = false;
    event->setAccepted(forwarded.isAccepted());
}

void OverlayPanel::mousePressEvent(QMouseEvent* event) {
    forward(event);
}

void OverlayPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    forward(event);
}

void OverlayPanel::mouseMoveEvent(QMouseEvent* event) {
    forward(event);
}

void OverlayPanel::mouseReleaseEvent(QMouseEvent* event) {
    forward(event);
}

QPointF OverlayPanel::exactGlobal(QPointF rounded) const {
    if (pointer_ && std::abs(pointer_->x() - rounded.x()) <= 0.5 && std::abs(pointer_->y() - rounded.y()) <= 0.5)
        return *pointer_;
    return rounded;
}

void OverlayPanel::setFrame(const OverlayScreen& screen) {
    frame_ = screen.frame;
    if (geometry() != screen.geometry) setGeometry(screen.geometry);
}

void OverlayPanel::setContent(QWidget* content) {
    if (content_ == content) return;
    if (content_) {
        content_->hide();
        content_->setParent(nullptr);
        // Possibly still inside one of its own event handlers.
        content_->deleteLater();
    }
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
    }
}

void OverlayPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
}

void OverlayPanel::keyPressEvent(QKeyEvent* event) {
    auto handler = keyHandler.lock();
    if (!handler) {
        QWidget::keyPressEvent(event);
        return;
    }
    auto press = platform::KeyPress::from(*event);
    if (!press) {
        handler->overlayFlagsChanged(modifiersAfter(*event, true));
        event->accept();
        return;
    }
    if (handler->overlayKeyDown(*press)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OverlayPanel::keyReleaseEvent(QKeyEvent* event) {
    auto handler = keyHandler.lock();
    if (!handler) return;
    auto press = platform::KeyPress::from(*event);
    if (!press) {
        handler->overlayFlagsChanged(modifiersAfter(*event, false));
        return;
    }
    // A held key repeats as releases and presses; only the real release ends a Space move.
    if (event->isAutoRepeat()) return;
    handler->overlayKeyUp(*press);
}

// --- OverlayPool ---

OverlayPool& OverlayPool::shared() {
    // Never destroyed: panels must not outlive the Qt application in static destruction.
    static OverlayPool* pool = [] {
        auto* p = new OverlayPool(std::make_shared<platform::QtScheduler>(), qtScreens,
                                  std::function<bool()>([] { return Theme::translucencyAvailable(); }));
        p->observeSystem();
        return p;
    }();
    return *pool;
}

std::vector<OverlayScreen> OverlayPool::qtScreens() {
    std::vector<OverlayScreen> out;
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    const double primaryBottom = primary ? primary->geometry().y() + primary->geometry().height() : 0;
    for (QScreen* screen : screens) {
        OverlayScreen s;
        s.geometry = screen->geometry();
        std::optional<ScreenSource::Display> display;
        try {
            display = ScreenSource::displayNamed(screen->name().toStdString());
        } catch (const std::exception&) {
        }
        if (display) {
            s.displayId = display->id;
            s.frame = display->frame;
            s.scale = display->scale;
        } else {
            s.frame = Rect(s.geometry.x(), primaryBottom - s.geometry.y() - s.geometry.height(),
                           s.geometry.width(), s.geometry.height());
            s.scale = screen->devicePixelRatio();
        }
        const QRect available = screen->availableGeometry();
        const Point topLeft = s.toGlobal(available.topLeft());
        const Point bottomRight =
            s.toGlobal(QPointF(available.x() + available.width(), available.y() + available.height()));
        s.visibleFrame = Rect(topLeft.x, bottomRight.y, bottomRight.x - topLeft.x, topLeft.y - bottomRight.y);
        out.push_back(s);
    }
    return out;
}

Point OverlayPool::globalAt(const std::vector<OverlayScreen>& screens, QPointF at) {
    const OverlayScreen* best = nullptr;
    double bestDistance = 0;
    for (const OverlayScreen& s : screens) {
        const QRectF g(s.geometry);
        if (at.x() >= g.left() && at.x() < g.left() + g.width() && at.y() >= g.top() &&
            at.y() < g.top() + g.height())
            return s.toGlobal(at);
        const double dx = std::max({g.left() - at.x(), 0.0, at.x() - (g.left() + g.width())});
        const double dy = std::max({g.top() - at.y(), 0.0, at.y() - (g.top() + g.height())});
        const double d = std::hypot(dx, dy);
        if (!best || d < bestDistance) {
            best = &s;
            bestDistance = d;
        }
    }
    if (best) return best->toGlobal(at);
    return Point{at.x(), at.y()};
}

OverlayPool::OverlayPool(std::shared_ptr<Scheduler> scheduler, ScreenList screens, bool translucent)
    : OverlayPool(std::move(scheduler), std::move(screens), [translucent] { return translucent; }) {}

OverlayPool::OverlayPool(std::shared_ptr<Scheduler> scheduler, ScreenList screens,
                         std::function<bool()> translucency)
    : scheduler_(std::move(scheduler)),
      screens_(std::move(screens)),
      translucency_(std::move(translucency)),
      translucent_(translucency_ ? translucency_() : false) {}

bool OverlayPool::decideTranslucency() {
    if (inUse_ || !translucency_) return translucent_;
    const bool now = translucency_();
    if (now == translucent_) return now;
    logEvent("capture", std::string("overlays: compositing manager ") + (now ? "started" : "stopped") +
                            ", panels made anew");
    // A see-through panel has a window with an alpha channel, which only a compositing manager
    // shows as such; the kind of window is fixed when it is made.
    discard();
    translucent_ = now;
    return now;
}

OverlayPool::~OverlayPool() {
    if (rebuild_) rebuild_->cancel();
    discard();
}

void OverlayPool::observeSystem() {
    if (observers_) return;
    auto* app = qobject_cast<QGuiApplication*>(QGuiApplication::instance());
    if (!app) return;
    auto observers = std::make_unique<OverlayPoolObservers>(*this);
    QObject* context = observers.get();
    auto watch = [this, context](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, context, [this] { scheduleRebuild(); });
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    QObject::connect(app, &QGuiApplication::screenAdded, context, [this, watch](QScreen* screen) {
        watch(screen);
        scheduleRebuild();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, context, [this] { scheduleRebuild(); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, context, [this] { scheduleRebuild(); });
    // Panels of the right kind are ready before the next selection asks for them.
    if (auto* watch = platform::CompositingManagerWatch::shared())
        QObject::connect(watch, &platform::CompositingManagerWatch::changed, context,
                         [this] { scheduleRebuild(); });
    QDBusConnection::systemBus().connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), observers.get(),
        SLOT(prepareForSleep(bool)));
    observers_ = std::move(observers);
}

OverlayPanel* OverlayPool::panel(const OverlayScreen& screen) {
    if (!screen.displayId) return nullptr;
    auto it = panels_.find(*screen.displayId);
    if (it != panels_.end()) {
        if (it->second->frame() == screen.frame && it->second->geometry() == screen.geometry)
            return it->second;
        close(it->second);
        panels_.erase(it);
    }
    auto* panel = new OverlayPanel(screen, translucent_);
    ++made_;
    ChromeWindows::insert(panel->windowNumber());
    panels_[*screen.displayId] = panel;
    return panel;
}

void OverlayPool::warmUp() {
    for (const OverlayScreen& screen : screens_()) panel(screen);
}

std::vector<std::pair<OverlayScreen, OverlayPanel*>> OverlayPool::begin() {
    decideTranslucency();
    inUse_ = true;
    if (rebuild_) {
        rebuild_->cancel();
        rebuild_.reset();
    }
    const std::vector<OverlayScreen> screens = screens_();
    std::set<uint32_t> ids;
    for (const OverlayScreen& s : screens)
        if (s.displayId) ids.insert(*s.displayId);
    for (auto it = panels_.begin(); it != panels_.end();) {
        if (ids.count(it->first)) {
            ++it;
            continue;
        }
        close(it->second);
        it = panels_.erase(it);
    }
    std::vector<std::pair<OverlayScreen, OverlayPanel*>> out;
    for (const OverlayScreen& s : screens)
        if (OverlayPanel* p = panel(s)) out.emplace_back(s, p);
    return out;
}

OverlayPanel* OverlayPool::replace(OverlayPanel* old, const OverlayScreen& screen) {
    auto it = std::find_if(panels_.begin(), panels_.end(),
                           [old](const auto& entry) { return entry.second == old; });
    if (it == panels_.end()) return nullptr;
    close(old);
    panels_.erase(it);
    return panel(screen);
}

void OverlayPool::handBack() {
    for (auto& [id, panel] : panels_) {
        if (panel->isVisible()) ChromeWindows::leaving(panel->windowNumber());
        panel->hide();
        panel->setContent(nullptr);
        panel->keyHandler.reset();
    }
    inUse_ = false;
}

void OverlayPool::close(OverlayPanel* panel) {
    // Every path that closes a panel takes its number out: a stale number would hide a window that
    // later reuses it from every grab.
    ChromeWindows::remove(panel->windowNumber());
    if (panel->isVisible()) ChromeWindows::leaving(panel->windowNumber());
    panel->keyHandler.reset();
    panel->hide();
    panel->deleteLater();
}

void OverlayPool::discard() {
    for (auto& [id, panel] : panels_) close(panel);
    panels_.clear();
}

void OverlayPool::scheduleRebuild() {
    if (rebuild_) rebuild_->cancel();
    rebuild_ = scheduler_->schedule(kRebuildDelay, [this] {
        if (inUse_) return;
        discard();
        if (translucency_) translucent_ = translucency_();
        warmUp();
    });
}

std::vector<OverlayPanel*> OverlayPool::panels() const {
    std::vector<OverlayPanel*> out;
    for (const auto& [id, panel] : panels_) out.push_back(panel);
    return out;
}

bool OverlayPool::isOnScreen(const OverlayPanel& panel) {
    if (auto viewable = platform::x11WindowViewable(uint64_t(panel.windowNumber()))) return *viewable;
    return panel.isVisible();
}

}  // namespace capture::app

#include "OverlayPool.moc"
