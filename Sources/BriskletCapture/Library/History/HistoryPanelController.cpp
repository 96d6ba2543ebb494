#include "BriskletCapture/Library/History/HistoryPanelController.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "BriskletCapture/Library/History/HistoryPanelView.h"
#include "BriskletCapture/Library/ThumbnailMemory.h"
#include "BriskletCapture/Services/ScreenLocator.h"
#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "BriskletCapture/Widgets/Theme.h"
#include "CaptureCore/History/HistoryPanelLayout.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/ScreenGeometry.h"
#include "Platform/X11/PanelWindowHints.h"

namespace capture::app {

class HistoryFloatingPanel : public QWidget {
public:
    HistoryFloatingPanel() {
        translucent_ = Theme::translucencyAvailable();
        if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
        setWindowTitle(QStringLiteral("캡처 기록"));
        setObjectName(QStringLiteral("HistoryPanel"));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Without a compositor the corners would show the window's opaque background; the
        // window takes the rounded shape instead.
        if (!translucent_) {
            const GlassShape shape = GlassShape::rounded(QRectF(rect()), 16);
            setMask(QRegion(shape.path().toFillPolygon().toPolygon()));
        }
    }

private:
    bool translucent_ = false;
};

namespace {

platform::ScreenGeometry screenGeometry() { return QtScreenLocator().space(); }

QRect qRect(const Rect& r) {
    return QRect(int(std::lround(r.minX())), int(std::lround(r.minY())), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}

}  // namespace

std::shared_ptr<HistoryPanelController> HistoryPanelController::create(
    std::shared_ptr<MediaLibrary> library, std::function<void(const MediaItem&)> edit, Services services) {
    std::shared_ptr<HistoryPanelController> controller(
        new HistoryPanelController(std::move(library), std::move(services)));
    std::weak_ptr<HistoryPanelController> weak = controller;
    HistoryPanelModel& model = *controller->model_;
    model.edit = std::move(edit);
    model.finishAction = [weak] {
        auto self = weak.lock();
        if (self && !self->model_->pinned()) self->hide();
    };
    model.close = [weak] {
        if (auto self = weak.lock()) self->hide();
    };
    model.expandedChanged = [weak](bool expanded) {
        auto self = weak.lock();
        if (!self) return;
        self->layout(false);
        if (expanded && self->panel_) self->panel_->activateWindow();
    };
    model.restoreCard = [weak](const MediaItem& item) {
        if (auto self = weak.lock()) self->restoreCard(item);
    };
    model.observe([weak] {
        if (auto self = weak.lock()) self->layoutSoon();
    });
    controller->library_->observe([weak](MediaLibrary::Published) {
        if (auto self = weak.lock()) self->layoutSoon();
    });
    return controller;
}

HistoryPanelController::HistoryPanelController(std::shared_ptr<MediaLibrary> library, Services services)
    : library_(std::move(library)), services_(std::move(services)) {
    model_ = HistoryPanelModel::create(library_, services_.model);
}

HistoryPanelController::~HistoryPanelController() {
    removeMonitors();
    delete panel_.data();
}

QWidget* HistoryPanelController::panel() const {
    return panel_.data();
}
bool HistoryPanelController::isVisible() const {
    return panel_ && panel_->isVisible();
}

void HistoryPanelController::makePanel() {
    auto* panel = new HistoryFloatingPanel();
    panel->resize(600, 200);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    view_ = new HistoryPanelView(model_, services_.thumbnails, panel);
    column->addWidget(view_);
    panel_ = panel;
    level_.reset();
}

void HistoryPanelController::applyLevel() {
    const bool floating = library_->preferences().floatingPanel;
    // The window manager reads the level when the window is mapped.
    if (level_ == floating || panel_->isVisible()) return;
    platform::markAsKeyablePanel(panel_, floating);
    level_ = floating;
    // The window system may move the panel to another screen (the user dragged it there); the
    // layout follows it. New flags may have given the panel another window handle.
    QWindow* handle = panel_->windowHandle();
    if (handle && handle != watchedHandle_) {
        watchedHandle_ = handle;
        std::weak_ptr<HistoryPanelController> weak = weak_from_this();
        connect(handle, &QWindow::screenChanged, this, [weak](QScreen* screen) {
            if (auto self = weak.lock(); self && screen) self->screen_ = screen;
        });
    }
}

void HistoryPanelController::show(bool focus) {
    if (!panel_) makePanel();
    if (!panel_->isVisible()) {
        model_->resetForOpening();
        model_->setPinned(false);
    }
    const QPoint pointer = services_.pointer ? services_.pointer() : QCursor::pos();
    QScreen* chosen = nullptr;
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().contains(pointer)) {
            chosen = s;
            break;
        }
    screen_ = chosen ? chosen : QGuiApplication::primaryScreen();
    applyLevel();
    view_->refresh();
    layout(true);
    panel_->show();
    panel_->raise();
    if (focus) panel_->activateWindow();
    library_->refreshAvailability();
    installMonitors();
    logEvent("history", "panel opened", Diagnostics::Level::info);
}

void HistoryPanelController::toggle() {
    if (!panel_ || !panel_->isVisible())
        show(true);
    else
        hide();
}

void HistoryPanelController::hide() {
    removeMonitors();
    if (panel_) panel_->hide();
    model_->setPinned(false);
    // Every capture's card and this panel leave their thumbnails decoded in the shared memory, up
    // to its 64 MB: with the panel closed almost none of them is shown, and a panel that opens
    // again is laid out afresh, reading what it shows from the thumbnail files.
    (services_.thumbnails.memory ? *services_.thumbnails.memory : ThumbnailMemory::shared()).clear();
}

void HistoryPanelController::layoutSoon() {
    if (layoutPending_) return;
    layoutPending_ = true;
    std::weak_ptr<HistoryPanelController> weak = weak_from_this();
    QTimer::singleShot(0, this, [weak] {
        if (auto self = weak.lock()) self->flushChanges();
    });
}

void HistoryPanelController::flushChanges() {
    layoutPending_ = false;
    model_->pruneSelection();
    // A hidden panel is brought up to date when it is shown.
    if (!panel_ || !panel_->isVisible()) return;
    view_->refresh();
    layout(false);
}

void HistoryPanelController::layout(bool force) {
    if (!panel_) return;
    QScreen* screen = screen_ ? screen_.data() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const platform::ScreenGeometry space = screenGeometry();
    const QRect available = screen->availableGeometry();
    const Rect visible =
        space.toGlobal(Rect(available.x(), available.y(), available.width(), available.height()));
    const HistoryPreferences& prefs = library_->preferences();
    HistoryPanelLayout::Input input;
    input.expanded = model_->expanded();
    input.stripCount = input.expanded ? 0 : static_cast<int>(model_->visibleRecords().size());
    input.scale = prefs.panelScale;
    input.position = prefs.panelPosition;
    const QRect frame = qRect(space.fromGlobal(HistoryPanelLayout::frame(visible, input)));
    if (animation_) {
        auto* running = static_cast<QPropertyAnimation*>(animation_.data());
        if (!force && running->endValue().toRect() == frame) return;
        running->stop();
        delete running;
    }
    if (force || !services_.animate || !panel_->isVisible()) {
        if (panel_->geometry() != frame) panel_->setGeometry(frame);
        return;
    }
    if (panel_->geometry() == frame) return;
    auto* animation = new QPropertyAnimation(panel_, "geometry", this);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(panel_->geometry());
    animation->setEndValue(frame);
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// MARK: monitors

void HistoryPanelController::installMonitors() {
    if (monitoring_) return;
    monitoring_ = true;
    qApp->installEventFilter(this);
    if (services_.presses && !services_.presses->watching()) {
        std::weak_ptr<HistoryPanelController> weak = weak_from_this();
        services_.presses->start([weak](const std::vector<unsigned long>& windows) {
            if (auto self = weak.lock()) self->pointerPressed(windows);
        });
    }
}

void HistoryPanelController::removeMonitors() {
    if (!monitoring_) return;
    monitoring_ = false;
    if (qApp) qApp->removeEventFilter(this);
    if (services_.presses) services_.presses->stop();
}

bool HistoryPanelController::hidesOnOutsideClick() const {
    return !model_->pinned() && library_->preferences().floatingPanel && !QApplication::activeModalWidget();
}

void HistoryPanelController::pointerPressed(const std::vector<unsigned long>& windows) {
    if (!isVisible()) return;
    // A press on one of our own windows is the application filter's to judge.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The window's own handle: the widget's id may name a native window that new flags
        // replaced.
        const QWindow* handle = top->windowHandle();
        const WId id = handle && handle->handle() ? handle->winId() : 0;
        if (id && std::find(windows.begin(), windows.end(), static_cast<unsigned long>(id)) != windows.end())
            return;
    }
    if (hidesOnOutsideClick()) hide();
}

bool HistoryPanelController::textEditing() const {
    return panel_ && qobject_cast<QLineEdit*>(panel_->focusWidget()) && panel_->focusWidget()->hasFocus();
}

bool HistoryPanelController::eventFilter(QObject* watched, QEvent* event) {
    if (!panel_ || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress) {
        if (widget->window() != panel_ || QApplication::activeModalWidget()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        return handleKey(keyOf(key->key()), key->modifiers().testFlag(Qt::ControlModifier));
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton) return false;
        QWidget* window = widget->window();
        if (window == panel_) {
            // A click on a card or into the search field makes the panel take the keyboard;
            // the other controls leave it as it is.
            if (qobject_cast<QLineEdit*>(widget) || widget->property(kTakesKeyboard).toBool())
                panel_->activateWindow();
            return false;
        }
        const Qt::WindowType type = window->windowType();
        const bool ordinary = !(window->windowFlags() & Qt::WindowStaysOnTopHint) && type != Qt::Popup &&
                              type != Qt::ToolTip && type != Qt::SplashScreen;
        if (ordinary && hidesOnOutsideClick()) {
            // Hidden after the event has gone on to its window.
            std::weak_ptr<HistoryPanelController> weak = weak_from_this();
            QTimer::singleShot(0, this, [weak] {
                if (auto self = weak.lock()) self->hide();
            });
        }
    }
    return false;
}

// MARK: keys

HistoryPanelKeys::Key HistoryPanelController::keyOf(int qtKey) {
    using K = HistoryPanelKeys::Key;
    switch (qtKey) {
        case Qt::Key_A:
            return K::a;
        case Qt::Key_F:
            return K::f;
        case Qt::Key_C:
            return K::c;
        case Qt::Key_R:
            return K::r;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return K::enter;
        case Qt::Key_Backspace:
            return K::backspace;
        case Qt::Key_Escape:
            return K::escape;
        case Qt::Key_Left:
            return K::left;
        case Qt::Key_Right:
            return K::right;
        case Qt::Key_Up:
            return K::up;
        case Qt::Key_Down:
            return K::down;
        default:
            return K::other;
    }
}

bool HistoryPanelController::handleKey(HistoryPanelKeys::Key key, bool command) {
    using A = HistoryPanelKeys::Action;
    HistoryPanelKeys::Context context;
    context.command = command;
    context.textEditing = textEditing();
    context.expanded = model_->expanded();
    context.searchEmpty = model_->query().empty();
    const HistoryPanelKeys::Decision decision = HistoryPanelKeys::decide(key, context);
    HistoryPanelModel& m = *model_;
    switch (decision.action) {
        case A::none:
            break;
        case A::selectAll: {
            HistorySelection all = m.selection();
            all.selectAll(m.visibleIds());
            m.setSelection(all);
            break;
        }
        case A::focusSearch:
            m.requestSearchFocus();
            break;
        case A::expand:
            m.setExpanded(true);
            break;
        case A::copy:
            m.copy(m.targets(m.focusedRecord()));
            break;
        case A::restoreCard:
            if (auto record = m.focusedRecord()) m.reopenCard(*record);
            break;
        case A::open: {
            std::optional<HistoryRecord> record = m.focusedRecord();
            if (!record && context.textEditing) {
                const auto shown = m.visibleList();
                if (!shown->empty()) record = shown->front();
            }
            if (record) m.open(*record);
            break;
        }
        case A::deleteTargets:
            m.deleteRecords(m.targets(m.focusedRecord()));
            break;
        case A::clearSearch:
            m.setQuery("");
            break;
        case A::hide:
            hide();
            break;
        case A::leaveSearchAndMoveDown:
            if (panel_ && panel_->focusWidget()) panel_->focusWidget()->clearFocus();
            m.move(HistoryNavigation::Direction::down);
            break;
        case A::moveLeft:
            m.move(HistoryNavigation::Direction::left);
            break;
        case A::moveRight:
            m.move(HistoryNavigation::Direction::right);
            break;
        case A::moveUp:
            m.move(HistoryNavigation::Direction::up);
            break;
        case A::moveDown:
            m.move(HistoryNavigation::Direction::down);
            break;
    }
    return decision.consumed;
}

}  // namespace capture::app
