#pragma once
// The first-run guide: five steps (welcome, permissions, shortcuts, diagnostic log, done) over a
// progress bar and a button bar. It shows the state of every permission the program uses and lets
// the user grant them (the screen and a writable capture folder are required before "다음"), lists
// the default shortcuts with a warning when they collide with the desktop's own screenshot keys,
// and offers the diagnostic log. The log choice is stored the moment it is toggled; the choice of
// shortcuts goes to `finish` when the user presses "완료". Closing the window any other way
// finishes nothing.
//
// The permission states are read afresh when the view is first shown, every 1.5 s while the
// permissions step is shown, whenever the application becomes active, and after each request.
// Everything runs on the main thread; probes that may wait go to the background executor.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Capture/CaptureFolderAccess.h"
#include "BriskletCapture/Services/SystemNotifier.h"
#include "BriskletCapture/Shell/Permissions.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Shortcuts/SystemShortcuts.h"

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace capture::app {

class GlobalShortcuts;
class PermissionRow;
class SymbolLabel;
class ToggleSwitch;

// What the guide reads and asks. Empty members fall back as noted.
struct OnboardingServices {
    Permissions* permissions = nullptr;                  // null: Permissions::shared()
    GlobalShortcuts* shortcuts = nullptr;                // null: no shortcut rows, no conflicts
    std::shared_ptr<CaptureFolderAccess> captureFolder;  // null: the folder counts as unusable
    UserDefaults* defaults = nullptr;                    // null: the standard store
    Diagnostics* diagnostics = nullptr;                  // null: Diagnostics::shared()
    std::shared_ptr<Scheduler> scheduler;                // required: the permission poll
    // Where the device and accessibility probes run (each may wait up to half a second for a
    // server); null: on the main thread.
    std::shared_ptr<Executor> background;

    std::function<bool()> notificationsAvailable;  // null: unavailable
    std::function<void(std::function<void(SystemNotifier::AuthorizationStatus)>)> notificationStatus;
    // Asks for notification permission; `done` runs once it has answered (true: notifications
    // can be shown) or failed.
    std::function<void(std::function<void(bool granted)> done)> requestNotifications;
    // Where the guide says what it cannot do (title, detail); null: the application's notice.
    std::function<void(const std::string& title, const std::string& detail)> notify;
    std::function<std::vector<SystemShortcuts::Hotkey>()> systemShortcuts;  // null: SystemShortcuts::current
    std::function<void()> openKeyboardSettings;
};

class OnboardingView : public QWidget {
public:
    enum class Row { screen, folder, microphone, camera, accessibility, notifications };
    static constexpr int kStepCount = 5;
    static constexpr double kRefreshInterval = 1.5;

    OnboardingView(OnboardingServices services, std::function<void(bool useShortcuts)> finish,
                   QWidget* parent = nullptr);
    ~OnboardingView() override;

    int step() const { return step_; }
    const Permissions::ScreenState& screen() const { return screen_; }
    bool folderOK() const { return folderOK_; }
    const QString& notifications() const { return notifications_; }
    bool useShortcuts() const { return useShortcuts_; }
    bool diagnostics() const { return diagnostics_; }
    // The screen is allowed and the capture folder usable.
    bool requiredSatisfied() const;

    // Reads the screen, folder and notification states again, then the rows.
    void reload();

    // The status texts of the rows.
    static QString screenStatusText(const Permissions::ScreenState& state);
    static QString mediaStatusText(platform::MediaAuthorization status);
    static QString notificationStatusText(SystemNotifier::AuthorizationStatus status);
    // The shortcut step's advice and the done step's line of default keys, in PC key names.
    static std::string shortcutStepText();
    static std::string doneShortcutText();

    // Parts, for the window's tests.
    QAbstractButton* backButton() const { return back_; }
    QAbstractButton* laterButton() const { return later_; }
    QAbstractButton* primaryButton() const { return primary_; }
    ToggleSwitch* shortcutToggle() const { return shortcutToggle_; }
    ToggleSwitch* diagnosticsToggle() const { return diagnosticsToggle_; }
    PermissionRow* row(Row row) const { return rows_[static_cast<size_t>(row)]; }
    QWidget* page(int step) const;
    QString heading(int step) const;
    // The shortcut step's list as shown: (command title, key label) pairs.
    std::vector<std::pair<QString, QString>> shortcutRows() const;
    double shortcutListOpacity() const;
    // The conflict warning's text; empty while hidden.
    QString conflictWarning() const;
    QString identityMessage() const;  // the orange line under the screen row; empty while hidden
    bool doneShortcutLineVisible() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The notice that no notification server answers.
    void noNotificationServer();
    // The device and accessibility states as last read; none until the first read answers.
    struct MediaStates {
        std::optional<platform::MediaAuthorization> microphone;
        std::optional<platform::MediaAuthorization> camera;
        std::optional<bool> accessibility;
    };

    void build();
    QWidget* buildWelcome();
    QWidget* buildPermissions();
    QWidget* buildShortcuts();
    QWidget* buildDiagnostics();
    QWidget* buildDone();

    void setStep(int step);
    void updateBar();
    void decideScreen();
    void readNotifications();
    void refreshRows();
    void applyRows();
    void refreshShortcuts();
    void setDiagnostics(bool enabled);
    void setUseShortcuts(bool enabled);
    Url folder() const;
    UserDefaults& defaults() const;

    OnboardingServices services_;
    std::function<void(bool)> finish_;
    Permissions* permissions_;
    Diagnostics* diagnosticsLog_;

    int step_ = 0;
    Permissions::ScreenState screen_ = Permissions::ScreenState::denied();
    bool folderOK_ = false;
    QString notifications_ = QStringLiteral("확인 중");
    bool useShortcuts_ = true;
    bool diagnostics_ = true;
    bool shownOnce_ = false;
    bool screenPending_ = false;
    bool rowsPending_ = false;
    MediaStates media_;
    std::shared_ptr<TimerHandle> refresh_;

    class Progress;
    Progress* progress_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    std::vector<QWidget*> pageWidgets_;
    std::vector<QLabel*> headings_;
    QAbstractButton* back_ = nullptr;
    QAbstractButton* later_ = nullptr;
    QAbstractButton* primary_ = nullptr;
    std::vector<PermissionRow*> rows_;
    QLabel* identity_ = nullptr;
    ToggleSwitch* shortcutToggle_ = nullptr;
    ToggleSwitch* diagnosticsToggle_ = nullptr;
    QWidget* shortcutList_ = nullptr;
    std::vector<std::pair<QLabel*, QLabel*>> shortcutLabels_;
    QWidget* conflictBox_ = nullptr;
    SymbolLabel* conflictLabel_ = nullptr;
    QLabel* doneShortcutLine_ = nullptr;
};

}  // namespace capture::app
