#include "BriskletCapture/Library/Pins/PinWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainterPath>
#include <QRegion>
#include <QVariantAnimation>
#include <cmath>
#include <filesystem>

#include "BriskletCapture/Library/MediaClipboard.h"
#include "BriskletCapture/Library/Pins/PinView.h"
#include "BriskletCapture/Services/FileRevealer.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/QuickAccess/PinGeometry.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/Qt/QtImage.h"
#include "Platform/X11/PanelWindowHints.h"

namespace capture::app {

namespace {

QRect rounded(const QRectF& r) {
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}

platform::Pasteboard& boardOf(platform::Pasteboard* given) {
    return given ? *given : platform::SystemPasteboard::general();
}

PinKeys::Key keyOf(const QKeyEvent& e) {
    PinKeys::Key key;
    switch (e.key()) {
        case Qt::Key_Escape:
            key.code = PinKeys::Code::escape;
            break;
        case Qt::Key_Left:
            key.code = PinKeys::Code::left;
            break;
        case Qt::Key_Right:
            key.code = PinKeys::Code::right;
            break;
        case Qt::Key_Down:
            key.code = PinKeys::Code::down;
            break;
        case Qt::Key_Up:
            key.code = PinKeys::Code::up;
            break;
        default:
            break;
    }
    // Qt names a key by its unmodified character: Ctrl+5 is Key_5, Ctrl+c is Key_C.
    const int k = e.key();
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        key.character = U'0' + char32_t(k - Qt::Key_0);
    else if (k >= Qt::Key_A && k <= Qt::Key_Z)
        key.character = U'a' + char32_t(k - Qt::Key_A);
    else if (k == Qt::Key_Equal)
        key.character = U'=';
    else if (k == Qt::Key_Plus)
        key.character = U'+';
    else if (k == Qt::Key_Minus)
        key.character = U'-';
    const Qt::KeyboardModifiers m = e.modifiers();
    key.command = m & Qt::ControlModifier;
    key.shift = m & Qt::ShiftModifier;
    key.option = m & Qt::AltModifier;
    key.control = m & Qt::MetaModifier;
    return key;
}

}  // namespace

PinWindow::PinWindow(MediaItem item, const Image& image, std::shared_ptr<PinServices> services)
    : QWidget(nullptr), item_(std::move(item)), services_(std::move(services)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("고정된 캡처"));
    platform::markAsFloatingPanel(this, platform::PanelFocus::onClick);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(120, 90);
    content_ = new PinView(platform::toQImage(image), image.pointSize(), this);
    QPointer<PinWindow> self = this;
    content_->zoomChanged = [self] {
        if (self) self->zoomChanged();
    };
}

PinWindow::~PinWindow() {
    if (hoverTimer_) hoverTimer_->cancel();
    delete lockPanel_.data();
}

QRect PinWindow::toQt(const Rect& r) const {
    const Rect q = services_->screens->space().fromGlobal(r.standardized());
    return rounded(QRectF(q.minX(), q.minY(), q.width(), q.height()));
}

Rect PinWindow::fromQt(const QRect& r) const {
    return services_->screens->space().toGlobal(Rect(r.x(), r.y(), r.width(), r.height()));
}

std::vector<PinPlacement::Screen> PinWindow::screens() const {
    std::vector<PinPlacement::Screen> out;
    for (const ScreenArea& s : services_->screens->screens())
        out.push_back({fromQt(s.frame), fromQt(s.visibleFrame)});
    return out;
}

Rect PinWindow::frame() const {
    return fromQt(geometry());
}
void PinWindow::setFrame(const Rect& frame) {
    setGeometry(toQt(frame));
}

void PinWindow::notify(const std::string& title, const std::optional<std::string>& detail) {
    if (services_->bus->notify) services_->bus->notify(title, detail);
}

// MARK: showing and closing

void PinWindow::animate(const QRect& to, double toAlpha, double seconds, bool overshoot,
                        std::function<void()> done) {
    settleMove();
    if (animation_) animation_->stop();
    const QRect from = geometry();
    const double fromAlpha = windowOpacity();
    auto* a = new QVariantAnimation(this);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(int(std::lround(seconds * 1000)));
    if (overshoot) {
        // A slight overshoot, so the pin seems to spring out of the capture.
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.3, 1.2), QPointF(0.5, 1.0), QPointF(1, 1));
        a->setEasingCurve(curve);
    } else {
        a->setEasingCurve(QEasingCurve::InOutQuad);
    }
    QPointer<PinWindow> self = this;
    const bool moves = from != to;
    connect(a, &QVariantAnimation::valueChanged, this,
            [self, from, to, fromAlpha, toAlpha, moves](const QVariant& v) {
                if (!self) return;
                const double t = v.toDouble();
                if (moves)
                    self->setGeometry(
                        rounded(QRectF(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
                                       from.width() + (to.width() - from.width()) * t,
                                       from.height() + (to.height() - from.height()) * t)));
                // The curve may overshoot; the alpha must not.
                self->setWindowOpacity(std::clamp(fromAlpha + (toAlpha - fromAlpha) * t, 0.0, 1.0));
            });
    connect(a, &QVariantAnimation::finished, this, [self, to, toAlpha, moves, done = std::move(done)] {
        if (!self) return;
        if (moves) self->setGeometry(to);
        self->setWindowOpacity(toAlpha);
        if (done) done();
    });
    animation_ = a;
    animationMoves_ = moves;
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void PinWindow::settleMove() {
    // A window still growing or shrinking gets its final frame first: cut short, it would stay
    // at the size it had reached. A fade simply turns round from where it is.
    if (animation_ && animation_->state() == QAbstractAnimation::Running && animationMoves_)
        animation_->setCurrentTime(animation_->duration());
}

void PinWindow::finishAnimations() {
    if (animation_) animation_->setCurrentTime(animation_->duration());
}

void PinWindow::present(const std::optional<Rect>& from) {
    const std::vector<PinPlacement::Screen> all = screens();
    const QPoint pointer = services_->screens->pointerPosition();
    const Rect at = fromQt(QRect(pointer, QSize(1, 1)));
    const Rect final = PinPlacement::initial(content_->state().image(), item_.screenRect, all, at.origin);
    content_->fit(final.size);
    source_ = from ? from : item_.screenRect;
    const QRect target = toQt(final);
    const bool grows = source_ && !services_->reduceMotion() && PinPlacement::growsFrom(*source_, all);
    if (grows) {
        setGeometry(toQt(PinPlacement::towards(*source_, final)));
        setWindowOpacity(0.6);
        show();
        raise();
        animate(target, 1, openDuration, true, {});
    } else {
        setGeometry(target);
        setWindowOpacity(0);
        show();
        raise();
        animate(target, 1, fadeInDuration, false, {});
    }
    services_->windowsChanged();
}

void PinWindow::bringForward() {
    // Forward, not active: the keyboard stays where the user is typing.
    show();
    raise();
}

void PinWindow::close() {
    if (closing_) return;
    closing_ = true;
    if (hoverTimer_) hoverTimer_->cancel();
    hoverTimer_.reset();
    if (lockPanel_) lockPanel_->deleteLater();
    lockPanel_ = nullptr;
    settleMove();
    if (source_ && !services_->reduceMotion() && isVisible()) {
        const Rect now = frame();
        QPointer<PinWindow> self = this;
        animate(toQt(PinPlacement::towards(*source_, now)), 0, closeDuration, false, [self] {
            if (self) self->finishClose();
        });
        return;
    }
    finishClose();
}

void PinWindow::finishClose() {
    if (closed_) return;
    closed_ = true;
    closing_ = true;
    if (animation_) animation_->stop();
    hide();
    services_->windowsChanged();
    std::function<void()> done = std::move(onClose);
    onClose = nullptr;
    if (done) done();
    deleteLater();
}

void PinWindow::closeEvent(QCloseEvent* event) {
    // The window manager's close (Alt+F4) ends the pin like its own close button.
    event->ignore();
    close();
}

// MARK: size and zoom

void PinWindow::resizeEvent(QResizeEvent*) {
    content_->setGeometry(rect());
    if (!Theme::translucencyAvailable()) {
        // No compositor: the window is cut to the picture's rounded corners, which would
        // otherwise show the black of a clear background.
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), PinView::borderRadius, PinView::borderRadius);
        setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }
    content_->syncZoomToBounds();
    placeLockPanel();
}

void PinWindow::moveEvent(QMoveEvent*) {
    placeLockPanel();
}

void PinWindow::zoomChanged() {
    if (!services_->preferences().pinGrowsWindow) return;
    const QSize before = size();
    const Rect now = frame();
    setFrame(PinPlacement::zoomed(now, content_->state().image(), content_->state().zoom(),
                                  PinPlacement::visibleFrameOf(now, screens())));
    // Already at its smallest, the window does not change and so would not re-derive the zoom:
    // the picture would shrink inside a window that is meant to follow it.
    if (size() == before) content_->syncZoomToBounds();
}

// MARK: keys

bool PinWindow::handleKey(const PinKeys::Key& key) {
    const PinKeys::Action a = PinKeys::action(key);
    switch (a.kind) {
        case PinKeys::Kind::close:
            close();
            return true;
        case PinKeys::Kind::opacity:
            setOpacity(a.value);
            return true;
        case PinKeys::Kind::copy:
            copyPin();
            return true;
        case PinKeys::Kind::save:
            saveCopy();
            return true;
        case PinKeys::Kind::edit:
            openEditor();
            return true;
        case PinKeys::Kind::zoom:
            content_->zoomBy(a.value);
            return true;
        case PinKeys::Kind::move:
            move(pos() + QPoint(int(a.offset.x), int(-a.offset.y)));
            return true;
        case PinKeys::Kind::pass:
            return false;
    }
    return false;
}

void PinWindow::keyPressEvent(QKeyEvent* event) {
    if (handleKey(keyOf(*event))) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PinWindow::ours(uint64_t window) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->internalWinId() && uint64_t(w->internalWinId()) == window) return true;
    return false;
}

void PinWindow::pointerEntered() {
    const std::optional<uint64_t> active = services_->activeWindow();
    otherActiveAtEntry_ = active && !ours(*active) ? active : std::nullopt;
}

void PinWindow::claimKeyForInteraction() {
    if (services_->selectionActive() || locked_) return;
    // Only another program's window: going back to one of ours would be no return at all. A
    // window manager that focuses on click has often given the pin the keyboard before the press
    // reaches us; then the program that was active when the pointer came in is the one.
    const std::optional<uint64_t> active = services_->activeWindow();
    if (active && !ours(*active))
        previousWindow_ = active;
    else if (!isActiveWindow() || !previousWindow_)
        previousWindow_ = otherActiveAtEntry_;
    activateWindow();
    setFocus(Qt::MouseFocusReason);
}

void PinWindow::pointerLeft() {
    // The pin holds the keyboard but no other window of ours does: the user came from elsewhere.
    if (!isActiveWindow() || !previousWindow_) return;
    services_->activateWindow(*previousWindow_);
    previousWindow_.reset();
}

// MARK: actions

void PinWindow::setOpacity(double opacity) {
    opacity_ = std::clamp(opacity, 0.1, 1.0);
    setWindowOpacity(opacity_);
}

void PinWindow::copyPin() {
    const bool includeFile = services_->preferences().copyFileAlongsideImage;
    if (MediaClipboard::copy(item_, includeFile, boardOf(services_->pasteboard))) {
        services_->play(AppSound::copy);
        notify("복사했어요");
    } else {
        notify("파일을 복사하지 못했어요", item_.url.lastPathComponent());
    }
}

void PinWindow::saveCopy() {
    // The folder's disk checks and the copy run on the background, and choosing the folder may
    // run a dialog with its own event loop; the pin can close meanwhile ("close all pins", its own
    // keys): nothing of the window is used, only the services it shares.
    const Url source = item_.url;
    const std::shared_ptr<PinServices> services = services_;
    services->captureFolder.run(
        services->background,
        [source](const Url& folder) {
            return CaptureFiles::copyToNewFile(source, folder.appending(source.lastPathComponent()));
        },
        [services](CaptureFolderSteps::Outcome outcome) {
            if (const Url* target = std::get_if<Url>(&outcome)) {
                if (services->revealer) services->revealer->reveal(*target);
                return;
            }
            const std::exception_ptr error = std::get<std::exception_ptr>(outcome);
            if (isCancellation(error)) return;
            if (services->bus->notify)
                services->bus->notify("저장하지 못했어요", exceptionText(error, "알 수 없는 오류예요."));
        });
}

void PinWindow::copyText() {
    if (!services_->bus->recognizeText) return;
    QPointer<PinWindow> self = this;
    services_->bus->recognizeText(item_.url, [self](std::string text) {
        if (!self || text.empty()) return;
        auto content = std::make_unique<QMimeData>();
        const QString whole = QString::fromStdString(text);
        content->setText(whole);
        boardOf(self->services_->pasteboard).setContent(std::move(content));
        // 80 characters of UTF-16, so Korean text is never cut inside a letter.
        self->notify("글자를 복사했어요", whole.left(80).toStdString());
    });
}

void PinWindow::openEditor() {
    if (services_->bus->openEditor) services_->bus->openEditor({item_.url});
}

void PinWindow::reveal() {
    if (services_->revealer) services_->revealer->reveal(item_.url);
}

std::unique_ptr<QMenu> PinWindow::menu() {
    auto menu = std::make_unique<QMenu>();
    QPointer<PinWindow> self = this;
    auto add = [&](QMenu* to, const QString& title, std::function<void(PinWindow&)> run) {
        QAction* action = to->addAction(title);
        QObject::connect(action, &QAction::triggered, action, [self, run = std::move(run)] {
            if (self) run(*self);
        });
        return action;
    };
    const double current = content_->state().zoom();
    QMenu* zoom = menu->addMenu(QStringLiteral("확대/축소"));
    for (double value : PinViewState::zoomChoices(current)) {
        QAction* a = add(zoom, QString::fromStdString(PinViewState::percent(value)),
                         [value](PinWindow& w) { w.content_->setZoom(value); });
        a->setCheckable(true);
        a->setChecked(PinViewState::sameZoom(value, current));
    }
    add(menu.get(), QStringLiteral("100%로"), [](PinWindow& w) { w.content_->setZoom(1.0); });
    QMenu* opacity = menu->addMenu(QStringLiteral("불투명도"));
    for (int number = 100; number >= 10; number -= 10) {
        QAction* a = add(opacity, QString::number(number) + "%",
                         [number](PinWindow& w) { w.setOpacity(number / 100.0); });
        a->setCheckable(true);
        a->setChecked(std::lround(opacity_ * 100) == number);
    }
    menu->addSeparator();
    add(menu.get(), QStringLiteral("복사"), [](PinWindow& w) { w.copyPin(); });
    add(menu.get(), QStringLiteral("사본 저장"), [](PinWindow& w) { w.saveCopy(); });
    add(menu.get(), QStringLiteral("편집"), [](PinWindow& w) { w.openEditor(); });
    add(menu.get(), QStringLiteral("글자 복사"), [](PinWindow& w) { w.copyText(); });
    add(menu.get(), QStringLiteral("파일 관리자에서 보기"), [](PinWindow& w) { w.reveal(); });
    menu->addSeparator();
    add(menu.get(), locked_ ? QStringLiteral("잠금 풀기") : QStringLiteral("잠그기 (클릭 통과)"),
        [](PinWindow& w) { w.toggleLock(); });
    add(menu.get(), QStringLiteral("닫기"), [](PinWindow& w) { w.close(); });
    return menu;
}

// MARK: lock

void PinWindow::placeLockPanel() {
    if (!lockPanel_) return;
    const QRect g = geometry();
    lockPanel_->setGeometry(g.x() + g.width() - lockPanelSide, g.y(), lockPanelSide, lockPanelSide);
}

void PinWindow::toggleLock() {
    if (!locked_) {
        locked_ = true;
        content_->setLocked(true);
        services_->setInputTransparent(this, true);
        auto* panel = new QWidget(this);
        panel->setAttribute(Qt::WA_TranslucentBackground);
        platform::markAsFloatingPanel(panel);
        panel->setWindowTitle(QStringLiteral("잠금 풀기"));
        QPointer<PinWindow> self = this;
        auto* unlock = new PinButton(
            "lock.fill", QStringLiteral("잠금 풀기"),
            [self] {
                if (self) self->toggleLock();
            },
            panel);
        unlock->setGeometry(12, 12, 24, 24);
        // Without a compositor only the round button shows, not the clear square around it.
        if (!Theme::translucencyAvailable()) panel->setMask(QRegion(QRect(12, 12, 24, 24), QRegion::Ellipse));
        lockPanel_ = panel;
        placeLockPanel();
        panel->show();
        panel->raise();
        hoverTimer_ = services_->scheduler->scheduleRepeating(lockTick, [self] {
            if (self) self->lockTickNow();
        });
        return;
    }
    locked_ = false;
    content_->setLocked(false);
    services_->setInputTransparent(this, false);
    if (hoverTimer_) hoverTimer_->cancel();
    hoverTimer_.reset();
    if (lockPanel_) lockPanel_->deleteLater();
    lockPanel_ = nullptr;
    settleMove();
    if (animation_) animation_->stop();
    setWindowOpacity(opacity_);
}

void PinWindow::lockTickNow() {
    if (!locked_ || services_->selectionActive()) return;
    settleMove();
    const bool under = geometry().contains(services_->screens->pointerPosition());
    const double target = under ? lockedUnderPointer : opacity_;
    const bool running = animation_ && animation_->state() == QAbstractAnimation::Running;
    // A fade already on its way there runs on; one towards the other alpha turns round at once.
    if (running ? lockTarget_ != target : std::fabs(windowOpacity() - target) > 0.01) {
        lockTarget_ = target;
        animate(geometry(), target, lockFade, false, {});
    }
    placeLockPanel();
}

}  // namespace capture::app
