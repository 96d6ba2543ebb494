#pragma once
// The windows and dialogs that concern the application itself: onboarding on first launch and on
// request, what is new after an update, the problem-report offer after an unexpected end and the
// report itself, the shortcut sheet, and the capture-folder chooser of the settings. They stand in
// the shared window table beside the document windows, which this service hands to `documents`.
//
// The settings window is one for the process: its store (selected pane, preferences) is made on
// first use and outlives the window, so reopening shows the same pane and the current values.

#include <QSize>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Capture/CaptureFolderAccess.h"
#include "BriskletCapture/Services/AlertPresenter.h"
#include "BriskletCapture/Services/FileRevealer.h"
#include "BriskletCapture/Shell/OnboardingView.h"
#include "BriskletCapture/Shell/WindowService.h"
#include "BriskletCapture/Services/WindowTable.h"
#include "Platform/Desktop/LoginItem.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Shortcuts/SystemShortcuts.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"

namespace capture::app {

class GlobalShortcuts;
class CaptureDeviceList;
class MediaLibrary;
class PersonalStorage;
class SettingsStore;
class CaptureSettingsView;

class ShellWindows : public WindowService, public std::enable_shared_from_this<ShellWindows> {
public:
    static constexpr const char* kOnboardingDoneKey = "app.onboardingDone";
    static constexpr const char* kLastPaneKey = "settings.lastPane";
    static constexpr const char* kSettingsId = "settings";
    // The settings window's last frame (Qt's saved geometry, Base64).
    static constexpr const char* kSettingsFrameKey = "window.BriskletCaptureSettings";
    static constexpr const char* kOnboardingId = "onboarding";
    static constexpr const char* kWhatsNewId = "whatsnew";
    static constexpr const char* kShortcutsId = "shortcuts";

    // Empty members fall back as noted.
    struct Dependencies {
        UserDefaults* defaults = nullptr;                    // the standard store
        Diagnostics* diagnostics = nullptr;                  // Diagnostics::shared()
        std::shared_ptr<Clock> clock;                        // the system clock
        std::shared_ptr<Scheduler> scheduler;                // required: onboarding's permission poll
        std::shared_ptr<Executor> background;                // onboarding's probes; null: the main thread
        std::string version;                                 // "1.4.2 (57)", written into problem reports
        Permissions* permissions = nullptr;                  // Permissions::shared()
        std::function<GlobalShortcuts*()> shortcuts;         // GlobalShortcuts::shared()
        std::shared_ptr<CaptureFolderAccess> captureFolder;  // none: no usable folder, no chooser
        std::shared_ptr<AlertPresenter> alerts;              // none: the report offer shows nothing
        std::shared_ptr<FileRevealer> revealer;              // the desktop's file manager
        // The notice; null: the bus's notice.
        std::function<void(const std::string& title, const std::optional<std::string>& detail)> notify;
        // Notification permission; all three null: the desktop's notification server.
        std::function<bool()> notificationsAvailable;
        std::function<void(std::function<void(SystemNotifier::AuthorizationStatus)>)> notificationStatus;
        std::function<void(std::function<void(bool granted)>)> requestNotifications;
        std::function<std::vector<SystemShortcuts::Hotkey>()> systemShortcuts;  // SystemShortcuts::current
        std::function<bool(const std::string& processName)> programRunning;     // the process table
        std::function<void()> openKeyboardSettings;  // the desktop's keyboard-shortcut page
        // The size of the main screen's area left free by panels; null: the primary screen's.
        std::function<std::optional<QSizeF>()> mainScreenVisibleSize;
        // The document windows (editors, result panels); null: none open.
        std::shared_ptr<WindowService> documents;
        std::shared_ptr<WindowTable> table;  // null: one of its own
        std::shared_ptr<platform::LoginItem> login;           // null: the XDG autostart entry
        std::function<bool(QWidget* parent)> chooseMenuBarIcon;  // null: MenuBarIcon::choose
        std::string supportFolder;  // where the tray's own image lives; empty: the usual folder
        std::shared_ptr<MediaLibrary> library;  // the settings' history pane; null: not listed
        std::shared_ptr<PersonalStorage> storage;  // the settings' storage pane; null: not listed
        // The microphones and cameras of the settings' recording pane, asked for when the window
        // opens; null: the pane's device menus hold only their default entries.
        std::function<CaptureDeviceList*()> devices;
    };

    static std::shared_ptr<ShellWindows> create(Dependencies dependencies);
    ~ShellWindows() override;
    ShellWindows(const ShellWindows&) = delete;
    ShellWindows& operator=(const ShellWindows&) = delete;

    WindowTable& table() const { return *table_; }

    // 85 % of the visible area in each direction (1088 × 680 without a screen), the width then
    // clamped to 700…1200 and the height to 500…800.
    static QSizeF onboardingSize(const std::optional<QSizeF>& visibleArea);

    // MARK: WindowService
    void openImageEditor(const std::vector<Url>& files) override;
    void openVideoEditor(const Url& file) override;
    void openSettings(const std::optional<std::string>& pane) override;
    // Always a fresh window: an open one is closed first.
    void showOnboarding() override;
    void offerReport() override;
    void showWhatsNew(const std::string& version) override;
    void showTextResult(const std::string& text, const std::vector<Url>& links,
                        const std::vector<TextRecognition::Code>& codes) override;
    void translate(const std::string& text) override;
    void showColor(const ColRGB& colour) override;
    bool hasVideoEditor() const override { return deps_.documents && deps_.documents->hasVideoEditor(); }
    bool hasTranslation() const override { return deps_.documents && deps_.documents->hasTranslation(); }
    bool openCombine(const std::vector<Url>& files, std::function<void(const CombineOptions&)> combine) override {
        return deps_.documents && deps_.documents->openCombine(files, std::move(combine));
    }
    bool hasVisibleWindows() const override;

    // The one store of the settings window, made on first use.
    SettingsStore& settingsStore();
    CaptureSettingsView* settingsView() const;

    // Zips the diagnostic logs into a report and shows it in the file manager; a failure is a notice.
    void makeReport();
    // The settings' folder chooser; only while the settings window is open.
    void chooseCaptureFolder();
    // Opens the sheet, or closes it when it is open.
    bool showShortcutSheet() override;
    // What "완료" of onboarding does.
    void finishOnboarding(bool useShortcuts);

    OnboardingView* onboardingView() const;

private:
    explicit ShellWindows(Dependencies dependencies);
    UserDefaults& defaults() const;
    GlobalShortcuts* shortcuts() const;
    void notify(const std::string& title, const std::optional<std::string>& detail) const;
    void openKeyboardSettings() const;
    OnboardingServices onboardingServices() const;
    // Makes the window tall enough for its wrapped text at its width, within the screen.
    static void fitHeightToContent(QWidget* window);

    Dependencies deps_;
    std::shared_ptr<WindowTable> table_;
    std::unique_ptr<SettingsStore> store_;
};

}  // namespace capture::app
