#include "BriskletCapture/Shell/StatusItemController.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QWidget>

#include "BriskletCapture/Shell/StatusItemArt.h"

namespace capture::app {

StatusItemController::StatusItemController(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), menu_(new QMenu()) {
    connect(menu_, &QMenu::aboutToShow, this, &StatusItemController::rebuildStatusMenu);
}

StatusItemController::~StatusItemController() {
    stopRecordingClock();
    delete tray_;
    delete menu_;
    delete captureMenu_.data();
    delete recordingMenu_.data();
}

void StatusItemController::attach(std::weak_ptr<StatusMenuSource> source) {
    source_ = std::move(source);
}

StatusMenuBuilder::Handlers StatusItemController::handlers(QObject* context) {
    StatusMenuBuilder::Handlers h;
    h.icon = options_.menuIcon;
    std::weak_ptr<StatusMenuSource> weak = source_;
    h.runCommand = [weak](const std::string& id) {
        if (auto source = weak.lock()) source->runCommand(id);
    };
    h.perform = [weak](MenuAction action) {
        if (auto source = weak.lock()) source->performMenuAction(action);
    };
    h.context = context;
    return h;
}

void StatusItemController::installApplicationMenu() {
    if (captureMenu_) return;
    captureMenu_ = new QMenu(QStringLiteral("캡처"));
    recordingMenu_ = new QMenu(QStringLiteral("녹화"));
    connect(captureMenu_, &QMenu::aboutToShow, this, &StatusItemController::rebuildCaptureMenu);
    connect(recordingMenu_, &QMenu::aboutToShow, this, &StatusItemController::rebuildRecordingMenu);
}

QMenuBar* StatusItemController::makeMenuBar(QWidget* window) {
    installApplicationMenu();
    auto* bar = new QMenuBar(window);
    QPointer<QWidget> target(window);
    StatusMenuBuilder::Handlers h = handlers(bar);
    const auto toSource = h.perform;
    // The editing and window items act on this window; the others go to the source.
    h.perform = [target, toSource](MenuAction action) {
        switch (action) {
            case MenuAction::closeWindow:
                if (target) target->close();
                return;
            case MenuAction::minimizeWindow:
                if (target) target->showMinimized();
                return;
            case MenuAction::undo:
            case MenuAction::redo:
            case MenuAction::cut:
            case MenuAction::copy:
            case MenuAction::paste:
            case MenuAction::selectAll:
                if (target) StatusMenuBuilder::sendEditAction(target->focusWidget(), action);
                return;
            default:
                if (toSource) toSource(action);
        }
    };
    for (const MenuItem& top : StatusMenuModel::applicationMenu()) {
        if (top.id == "capture") {
            bar->addMenu(captureMenu_);
        } else if (top.id == "recording") {
            bar->addMenu(recordingMenu_);
            showRecordingMenuWhenOffered();
        } else {
            QMenu* menu = bar->addMenu(QString::fromStdString(top.title));
            menu->setObjectName(QString::fromStdString(top.id));
            StatusMenuBuilder::fill(*menu, top.items, h);
        }
    }
    return bar;
}

void StatusItemController::createStatusItem(const std::string& toolTip, bool visible) {
    if (tray_) return;
    baseToolTip_ = toolTip;
    tray_ = new QSystemTrayIcon(this);
    tray_->setContextMenu(menu_);
    tray_->setToolTip(this->toolTip());
    // The status item opens its menu on a plain click too, not only on the context click.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && !menu_->isVisible()) menu_->popup(QCursor::pos());
    });
    // Some trays read the menu without announcing that they show it: give them a current one.
    rebuildStatusMenu();
    // A tray icon is never shown without an image: the one of the current state from the start.
    showIcon();
    tray_->setVisible(visible);
}

QString StatusItemController::toolTip() const {
    std::string text = baseToolTip_;
    if (!title_.empty()) text += "  " + title_;
    return QString::fromStdString(text);
}

void StatusItemController::showTitle(const std::string& title) {
    if (title == title_) return;
    title_ = title;
    if (tray_) tray_->setToolTip(toolTip());
}

void StatusItemController::updateStatus() {
    showRecordingMenuWhenOffered();
    if (!tray_) return;
    stopRecordingClock();
    if (!showIcon()) return;
    showTitle(shown_.title);
    tray_->setVisible(shown_.visible);
    if (shown_.runsClock && options_.scheduler) {
        QPointer<StatusItemController> self(this);
        clock_ = options_.scheduler->scheduleRepeating(clockInterval, [self] {
            if (self) self->tick();
        });
    }
    // A recording that starts or ends changes the menu's first items.
    if (!menu_->isVisible()) rebuildStatusMenu();
}

void StatusItemController::showRecordingMenuWhenOffered() {
    auto source = source_.lock();
    if (!source || !recordingMenu_) return;
    // One menu object serves every window's menu bar, so its action hides it in all of them.
    recordingMenu_->menuAction()->setVisible(!source->recordingMenuItems().empty());
}

bool StatusItemController::showIcon() {
    auto source = source_.lock();
    const StatusIconInputs inputs = source ? source->statusIconInputs() : StatusIconInputs{};
    // The file is read only when the preference asks for it.
    std::optional<MenuBarIcon::Picture> custom;
    if (inputs.menuBarSymbol == StatusMenuModel::customSymbol)
        custom = MenuBarIcon::custom(options_.supportFolder);
    shown_ = StatusMenuModel::statusIcon(inputs, custom.has_value(), StatusItemArt::hasSymbol);
    const QPalette palette = QApplication::palette();
    tray_->setIcon(StatusItemArt::icon(shown_, custom, palette.color(QPalette::WindowText),
                                       palette.color(QPalette::Window)));
    return source != nullptr;
}

void StatusItemController::tick() {
    auto source = source_.lock();
    if (!source) return;
    const StatusIconInputs inputs = source->statusIconInputs();
    if (inputs.recording != RecordingState::recording) return;
    showTitle(inputs.menuBarTitle);
}

void StatusItemController::stopRecordingClock() {
    if (clock_) clock_->cancel();
    clock_.reset();
}

void StatusItemController::rebuildStatusMenu() {
    auto source = source_.lock();
    if (!source) return;
    StatusMenuBuilder::fill(*menu_, source->statusMenuItems(), handlers(this));
}

void StatusItemController::rebuildCaptureMenu() {
    auto source = source_.lock();
    if (!source || !captureMenu_) return;
    StatusMenuBuilder::fill(*captureMenu_, source->captureMenuItems(), handlers(this));
}

void StatusItemController::rebuildRecordingMenu() {
    auto source = source_.lock();
    if (!source || !recordingMenu_) return;
    StatusMenuBuilder::fill(*recordingMenu_, source->recordingMenuItems(), handlers(this));
}

}  // namespace capture::app
