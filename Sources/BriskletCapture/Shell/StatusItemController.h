#pragma once
// BriskletCapture/Shell: status item and menus, onboarding, what's new, shell windows, notices, permissions.
// The application's face on the desktop: the tray icon with its menu, and the main capture and
// recording menus. A tray icon has no text of its own, so the recording clock is shown in its
// tool tip. The menus are rebuilt from the source every time they are about to open; the icon
// follows the recording state whenever the delegate asks for a refresh.

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "BriskletCapture/Shell/MenuBarIcon.h"
#include "BriskletCapture/Shell/StatusMenuBuilder.h"
#include "BriskletCapture/Shell/StatusMenuService.h"
#include "CaptureCore/Shared/Concurrency.h"

class QMenuBar;
class QSystemTrayIcon;
class QWidget;

namespace capture::app {

class StatusItemController : public QObject, public StatusMenuService {
    Q_OBJECT

public:
    static constexpr double clockInterval = 0.4;

    struct Options {
        std::shared_ptr<Scheduler> scheduler;  // the recording clock's timer; required
        std::string supportFolder;             // where the user's image lives; empty: the usual folder
        // Images of the menu items by symbol name; none: items without images.
        std::function<QIcon(std::string_view symbol)> menuIcon;
    };

    explicit StatusItemController(Options options, QObject* parent = nullptr);
    ~StatusItemController() override;

    // StatusMenuService
    void attach(std::weak_ptr<StatusMenuSource> source) override;
    void installApplicationMenu() override;
    void createStatusItem(const std::string& toolTip, bool visible) override;
    void updateStatus() override;
    void rebuildCaptureMenu() override;
    void rebuildRecordingMenu() override;
    void stopRecordingClock() override;

    // The status menu, rebuilt from the source.
    void rebuildStatusMenu();
    // The "녹화" menu shows in the menu bars only while it has items (recording is built).
    void showRecordingMenuWhenOffered();
    // The application menu for a document window: the application, editing and window menus
    // around the shared capture and recording menus. Owned by `window`.
    QMenuBar* makeMenuBar(QWidget* window);

    QSystemTrayIcon* trayIcon() const { return tray_; }
    QMenu* statusMenu() const { return menu_; }
    QMenu* captureMenu() const { return captureMenu_; }
    QMenu* recordingMenu() const { return recordingMenu_; }
    // What the icon shows now and its tool tip (the clock follows the base text while recording).
    const StatusIcon& shownIcon() const { return shown_; }
    QString toolTip() const;
    bool clockRunning() const { return static_cast<bool>(clock_); }

private:
    StatusMenuBuilder::Handlers handlers(QObject* context);
    // Draws the icon of the source's state (the idle one without a source); false without one.
    bool showIcon();
    void showTitle(const std::string& title);
    void tick();

    Options options_;
    std::weak_ptr<StatusMenuSource> source_;
    QMenu* menu_;  // the status menu; exists from construction, as the delegate's does
    QPointer<QMenu> captureMenu_;
    QPointer<QMenu> recordingMenu_;
    QSystemTrayIcon* tray_ = nullptr;
    std::string baseToolTip_;
    std::string title_;
    StatusIcon shown_;
    std::shared_ptr<TimerHandle> clock_;
};

}  // namespace capture::app
