#pragma once
// The settings window's content: a sidebar with a search field and the panes in their groups, and
// a detail area that shows the selected pane under its title. The panes keep no state: every
// control shows a field of the store's preferences and writes a whole new value through the
// store, which saves and reports it. Panes of subsystems that this build lacks are not listed.
// Main thread only.
//
//   CaptureSettingsView view(services);   // services.store is required
//   view.refresh();                       // re-reads permissions and opening at login

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BriskletCapture/Capture/CaptureFolderAccess.h"
#include "BriskletCapture/Services/FileRevealer.h"
#include "BriskletCapture/Services/SystemNotifier.h"
#include "BriskletCapture/Shell/Permissions.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Shortcuts/SystemShortcuts.h"
#include "Platform/Desktop/LoginItem.h"

class QLabel;
class QLineEdit;
class QAbstractButton;

namespace capture::app {

class ActionRegistry;
class AlertPresenter;
class CaptureDeviceList;
class GlobalShortcuts;
class HoverPillButton;
class MediaLibrary;
class PersonalStorage;
class SettingsStore;

struct PaneItem {
    std::string id;
    std::string group;
    std::string title;
    std::string symbol;
    std::string keywords;  // extra search words, separated by spaces
};

// Empty members fall back as noted.
struct SettingsServices {
    SettingsStore* store = nullptr;                      // required
    GlobalShortcuts* shortcuts = nullptr;                // null: the shortcut pane lists nothing
    Permissions* permissions = nullptr;                  // null: Permissions::shared()
    std::shared_ptr<CaptureFolderAccess> captureFolder;  // null: the folder counts as unusable
    std::shared_ptr<platform::LoginItem> login;          // null: the XDG autostart entry
    const ActionRegistry* registry = nullptr;            // null: ActionRegistry::shared()
    std::shared_ptr<FileRevealer> revealer;              // null: the desktop's file manager
    std::function<void(const std::string& folder)> openFolder;  // null: the desktop opens it
    std::function<bool()> notificationsAvailable;               // null: SystemNotifier
    std::function<void(std::function<void(SystemNotifier::AuthorizationStatus)>)> notificationStatus;
    std::function<void(std::function<void(bool granted)>)> requestNotifications;
    std::function<std::vector<SystemShortcuts::Hotkey>()> systemShortcuts;  // null: SystemShortcuts::current
    std::function<void()> openKeyboardSettings;
    // Lets the user pick a PNG for the tray; true when one was installed. Null: MenuBarIcon::choose.
    std::function<bool(QWidget* parent)> chooseMenuBarIcon;
    std::string supportFolder;  // where "MenuBarIcon.png" lives; empty: the usual folder
    std::string version;        // "1.4.2 (57)"
    // Where the device and accessibility probes run (each may wait for a server); null: inline.
    std::shared_ptr<Executor> background;
    // The capture history, edited by the history pane; null: the pane is not listed.
    std::shared_ptr<MediaLibrary> library;
    // The user's own bucket, edited by the storage pane; null: the pane is not listed.
    std::shared_ptr<PersonalStorage> storage;
    std::shared_ptr<Scheduler> scheduler;     // the history's delayed refresh; null: Qt's timers
    std::shared_ptr<AlertPresenter> alerts;   // confirmations; null: Qt's message boxes
    // The microphones and cameras the recording pane offers; null: only the default entries.
    CaptureDeviceList* devices = nullptr;
    // The text-recognition languages installed (identifiers such as "ko-KR"); null: the
    // recognition data found on this machine.
    std::function<std::vector<std::string>()> recognitionLanguages;
    // The four actions of the shell.
    std::function<void()> chooseFolder;
    std::function<void()> showOnboarding;
    std::function<void()> makeReport;
    std::function<void()> checkUpdates;
};

class CaptureSettingsView : public QWidget {
public:
    static const std::vector<PaneItem>& panes();
    static const std::vector<std::string>& paneGroups();
    // The panes whose title or keywords hold `search` (spaces and tabs at both ends removed,
    // compared case-insensitively), in table order; every pane for an empty search.
    static std::vector<PaneItem> filteredPanes(const QString& search, const std::vector<PaneItem>& from = panes());
    // The panes this build has (the others join with their subsystems), in table order; the
    // sidebar lists only these, and the history pane only while there is a history.
    static const std::vector<PaneItem>& builtPanes();
    const std::vector<PaneItem>& listedPanes() const { return listed_; }
    // The title of a pane id, "설정" for an id not in the table.
    static QString title(const std::string& pane);

    explicit CaptureSettingsView(SettingsServices services, QWidget* parent = nullptr);
    ~CaptureSettingsView() override;

    // Re-reads what can change outside the window: the screen permission, opening at login and
    // the notification permission.
    void refresh();

    // View state.
    const Permissions::ScreenState& screen() const { return screen_; }
    bool login() const { return login_; }
    const QString& error() const { return error_; }
    const QString& notifications() const { return notifications_; }
    // Opening at login as the toggle asks: the entry is written or removed, then read again.
    void setLogin(bool enabled);

    // Parts, for tests.
    QLineEdit* searchField() const { return search_; }
    QAbstractButton* clearSearchButton() const { return clearSearch_; }
    // The sidebar buttons shown now, in order (pane id → button).
    std::vector<std::pair<std::string, HoverPillButton*>> visiblePaneButtons() const;
    HoverPillButton* paneButton(const std::string& id) const;
    QString header() const;
    // The pane widget shown now, and which pane it is ("general" for unknown ids).
    QWidget* currentPane() const;
    std::string shownPane() const;
    // The panes, each built the first time it is shown or asked for and kept for the life of the
    // view, so the window's first paint builds only the pane it opens on.
    template <class Pane>
    Pane* pane() const;
    // Whether a pane has been built yet.
    bool built(const std::string& id) const { return paneWidgets_.count(id) > 0; }

    const SettingsServices& services() const { return services_; }
    SettingsStore& store() const { return *services_.store; }
    Permissions& permissions() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildSidebar();
    void applySearch();
    void applyPane();
    void selectFirstFiltered();
    void readNotifications();
    void updatePanes();
    QWidget* ensurePane(const std::string& id) const;
    template <class Pane>
    Pane* existing(const char* id) const;

    SettingsServices services_;
    // The hot keys may end before the window does (at the application's end).
    QPointer<GlobalShortcuts> keys_;
    Permissions::ScreenState screen_ = Permissions::ScreenState::denied();
    bool login_ = false;
    QString error_;
    QString notifications_ = QStringLiteral("확인 중");
    bool screenPending_ = false;
    bool shownOnce_ = false;

    QLineEdit* search_ = nullptr;
    QAbstractButton* clearSearch_ = nullptr;
    std::vector<std::pair<std::string, HoverPillButton*>> buttons_;
    std::map<std::string, QLabel*> groupLabels_;
    QLabel* header_ = nullptr;
    QWidget* stack_ = nullptr;
    QWidget* current_ = nullptr;
    mutable std::map<std::string, QWidget*> paneWidgets_;
    std::vector<PaneItem> listed_;
};

class GeneralSettingsPane;
class MenuBarSettingsPane;
class ShortcutSettingsPane;
class PermissionSettingsPane;
class CaptureSettingsPane;
class AfterCaptureSettingsPane;
class CardSettingsPane;
class OcrSettingsPane;
class HistorySettingsSection;
template <>
CaptureSettingsPane* CaptureSettingsView::pane<CaptureSettingsPane>() const;
template <>
AfterCaptureSettingsPane* CaptureSettingsView::pane<AfterCaptureSettingsPane>() const;
template <>
CardSettingsPane* CaptureSettingsView::pane<CardSettingsPane>() const;
template <>
OcrSettingsPane* CaptureSettingsView::pane<OcrSettingsPane>() const;
template <>
HistorySettingsSection* CaptureSettingsView::pane<HistorySettingsSection>() const;
class EditorSettingsSection;
template <>
EditorSettingsSection* CaptureSettingsView::pane<EditorSettingsSection>() const;
template <>
GeneralSettingsPane* CaptureSettingsView::pane<GeneralSettingsPane>() const;
template <>
MenuBarSettingsPane* CaptureSettingsView::pane<MenuBarSettingsPane>() const;
template <>
ShortcutSettingsPane* CaptureSettingsView::pane<ShortcutSettingsPane>() const;
template <>
PermissionSettingsPane* CaptureSettingsView::pane<PermissionSettingsPane>() const;
class RecordingSettingsPane;
template <>
RecordingSettingsPane* CaptureSettingsView::pane<RecordingSettingsPane>() const;

// Building blocks every pane uses.
namespace SettingsBlocks {
// A row of a title and a control, the control at the trailing edge.
QWidget* settingRow(const QString& title, QWidget* control);
// A small pill with a pull-down menu; items are added to its menu() by the caller.
class MenuControl;
class Stepper;
class Segmented;
MenuControl* menuControl(const QString& label);
// The "info.circle" badge with `text` as its tooltip.
QWidget* help(const QString& text);
QLabel* caption(const QString& text, bool secondary = true);
QWidget* divider();
// "✓ " before the title of the current choice.
QString checked(const QString& title, bool current);
// Wheel turns over a slider or pop-up menu that does not have the focus scroll the page instead of
// changing the value under the pointer.
void scrollsPage(QWidget* control);
}  // namespace SettingsBlocks

}  // namespace capture::app
