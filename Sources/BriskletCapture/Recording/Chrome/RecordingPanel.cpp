#include "BriskletCapture/Recording/Chrome/RecordingPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <set>

#include "BriskletCapture/Capture/ChromeWindows.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "Platform/X11/PanelWindowHints.h"

namespace capture::app {

namespace {

// The shown panels above the overlay, raised again whenever an overlay panel is mapped over them.
std::set<RecordingPanel*>& floatingPanels() {
    static std::set<RecordingPanel*> panels;
    return panels;
}

// The panel last made key while it is shown: the one that keeps the keyboard.
RecordingPanel*& keyPanel() {
    static RecordingPanel* panel = nullptr;
    return panel;
}

}  // namespace

RecordingPanel::RecordingPanel(const Rect& frame, int level, std::shared_ptr<const RecordingScreens> screens)
    : QWidget(nullptr), screens_(screens ? std::move(screens) : RecordingScreens::shared()), level_(level) {
    translucent_ = Theme::translucencyAvailable();
    // The visual is chosen when the native window is made: translucency must come first.
    if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Brisklet Capture recording"));
    applyFlags();
    setFrame(frame);
}

RecordingPanel::~RecordingPanel() {
    if (keyPanel() == this) keyPanel() = nullptr;
    floatingPanels().erase(this);
    if (registered_) ChromeWindows::remove(*registered_);
}

void RecordingPanel::applyFlags() {
    // Every level is an override-redirect window. The window manager keeps the windows it
    // manages below its own support window, so a managed panel could never rise above the
    // overlay; unmanaged, the chrome stacks itself: each panel above the overlay is raised
    // whenever an overlay panel appears, and is on every desktop and out of the taskbar by nature.
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                            Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    if (!canTakeKey_) flags |= Qt::WindowDoesNotAcceptFocus;
    setWindowFlags(flags);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(canTakeKey_ ? Qt::StrongFocus : Qt::NoFocus);
    watchWindow();
}

void RecordingPanel::watchWindow() {
    // Key presses reach the window before any widget in it: one look at each, however focus lies.
    QWindow* handle = windowHandle();
    if (!handle) {
        winId();
        handle = windowHandle();
    }
    if (handle == watchedWindow_) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = handle;
    if (handle) handle->installEventFilter(this);
}

void RecordingPanel::setCanTakeKey(bool canTakeKey) {
    if (canTakeKey == canTakeKey_) return;
    canTakeKey_ = canTakeKey;
    const Rect keep = frame();
    applyFlags();
    setFrame(keep);
}

Rect RecordingPanel::frame() const {
    return screens_->toGlobal(QRectF(geometry()));
}

void RecordingPanel::setFrame(const Rect& global) {
    const QRect target = screens_->toQt(global).toRect();
    if (geometry() != target) setGeometry(target);
}

QPointF RecordingPanel::localPoint(Point global) const {
    return screens_->toQt(global, QRectF(geometry()).center()) - QPointF(geometry().topLeft());
}

Point RecordingPanel::globalPoint(QPointF local) const {
    return screens_->toGlobal(local + QPointF(geometry().topLeft()));
}

void RecordingPanel::setContent(QWidget* content) {
    if (content == content_) return;
    if (content_) content_->deleteLater();
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
    }
}

void RecordingPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
}

void RecordingPanel::orderFront() {
    watchWindow();
    show();
    // After the map request, on the same connection: the server stacks in this order.
    raise();
    if (level_ <= overlayLevel)
        for (RecordingPanel* panel : floatingPanels())
            if (panel->isVisible()) panel->raise();
}

void RecordingPanel::orderOut() {
    hide();
}

void RecordingPanel::makeKey() {
    if (!canTakeKey_ || !isVisible()) return;
    keyPanel() = this;
    activateWindow();
    if (content_ && content_->focusPolicy() != Qt::NoFocus)
        content_->setFocus(Qt::ActiveWindowFocusReason);
    else
        setFocus(Qt::ActiveWindowFocusReason);
    // Qt's own request waits for the map and carries the time of the last event it saw, which a
    // later focus change outranks; and a window manager may hand the keyboard elsewhere once the
    // panel shown before this one went away. Asked again now and a few times while that settles.
    platform::takeKeyboard(this);
    for (int ms : {30, 100, 250, 500}) holdKeyboardSoon(ms);
}

void RecordingPanel::holdKeyboardSoon(int milliseconds) {
    QPointer<RecordingPanel> self(this);
    QTimer::singleShot(milliseconds, this, [self] {
        if (self) self->holdKeyboard();
    });
}

void RecordingPanel::holdKeyboard() {
    if (keyPanel() != this || !isVisible() || !canTakeKey_) return;
    // A window of ours that has the keyboard (an alert, a menu, another panel) keeps it.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
    QWindow* focus = QGuiApplication::focusWindow();
    if (focus && focus != windowHandle()) return;
    if (platform::holdsKeyboard(this)) return;
    platform::takeKeyboard(this);
}

void RecordingPanel::setIgnoresMouseEvents(bool ignores) {
    ignoresMouse_ = ignores;
    applyInputShape();
}

void RecordingPanel::applyInputShape() {
    if (!isVisible()) return;
    platform::setInputTransparent(this, passesMouseThrough());
}

bool RecordingPanel::event(QEvent* event) {
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked) {
        blocked_ = event->type() == QEvent::WindowBlocked;
        applyInputShape();
    }
    // The keyboard went elsewhere while this panel should have it: looked at once things settle.
    if (event->type() == QEvent::WindowDeactivate && keyPanel() == this) holdKeyboardSoon(50);
    return QWidget::event(event);
}

int64_t RecordingPanel::windowNumber() const {
    return static_cast<int64_t>(platform::liveWindow(const_cast<RecordingPanel*>(this)));
}

bool RecordingPanel::eventFilter(QObject* watched, QEvent* event) {
    // No window manager gives an unmanaged window the keyboard: a click into a panel that may
    // take it does.
    if (watched == watchedWindow_ && event->type() == QEvent::MouseButtonPress && canTakeKey_ &&
        !isActiveWindow())
        makeKey();
    if (watched == watchedWindow_ && event->type() == QEvent::KeyPress && keyHandler) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (auto press = platform::KeyPress::from(*key)) {
            // A copy: the handler may replace or clear itself.
            KeyHandler handler = keyHandler;
            if (handler(*press)) {
                key->accept();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RecordingPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchWindow();
    const int64_t number = windowNumber();
    if (registered_ && *registered_ != number) ChromeWindows::remove(*registered_);
    registered_ = number;
    ChromeWindows::insert(number);
    applyInputShape();
    if (level_ > overlayLevel) floatingPanels().insert(this);
}

void RecordingPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (keyPanel() == this) keyPanel() = nullptr;
    floatingPanels().erase(this);
    if (registered_) {
        ChromeWindows::remove(*registered_);
        ChromeWindows::leaving(*registered_);
        registered_.reset();
    }
}

}  // namespace capture::app
