#pragma once
// BriskletCapture/Sharing: the updater and personal storage uploads.
// Keeps the installed program up to date: reads the release record from the update server on a
// schedule (first 20 s after launch, then every six hours, checking only when 82080 s have passed
// since the last finished check) or when the user asks, offers a newer version in the update
// window, and installs it: the archive is downloaded, its size, digest and signature checked,
// unpacked into a stage folder beside the install folder and swapped in by a script once the
// program has quit.
//
// One check runs at a time: a user's check during an automatic one takes it over (the window
// shows it). An automatic check's result is applied only while nothing is shown (`idle`), so it
// never replaces a phase the user asked for. Nothing updates while quitting is refused (a
// recording) or when this build's version is unknown.
//
// Network, digest and unpacking run on `background`; the phase changes on the main thread.
//
// Thread: main (every member).
//
//   auto updater = CaptureUpdater::create(CaptureUpdater::productionServices(defaults, scheduler, background));
//   updater->startAutomaticChecks();

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

#include "BriskletCapture/Shell/UpdaterService.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Sharing/CaptureRelease.h"
#include "Platform/Network/HttpDownload.h"

class QWidget;

namespace capture {
class UserDefaults;
}

namespace capture::app {

class CaptureUpdateWindow;

enum class CaptureUpdateError { server, corrupt, untrusted, notWritable, other };
// The text the window shows for a failed installation.
std::string updateFailureText(CaptureUpdateError error);

class CaptureUpdater : public QObject, public UpdaterService, public std::enable_shared_from_this<CaptureUpdater> {
    Q_OBJECT
public:
    static constexpr double kFirstCheckDelay = 20;
    static constexpr double kCheckInterval = 21600;
    static constexpr double kDueAfter = 82080;
    static constexpr const char* kLastCheckKey = "update.lastCheck";
    static constexpr const char* kSkippedVersionKey = "update.skippedVersion";

    struct Phase {
        enum class Kind { idle, checking, upToDate, available, downloading, installing, failed };
        Kind kind = Kind::idle;
        std::optional<CaptureRelease> release;  // available, downloading, installing
        std::string text;                       // failed
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    struct Services {
        UserDefaults* defaults = nullptr;       // required
        std::shared_ptr<Clock> clock;           // required
        std::shared_ptr<Scheduler> scheduler;   // required
        std::shared_ptr<Executor> background;   // required: network and files
        std::string manifestURL;
        std::string downloadPage;
        std::string currentVersion = AppVersion::current();
        // The self-contained install folder of the running copy; nothing when it runs from
        // elsewhere (the build tree): then no automatic checks, and an install is not writable.
        std::optional<std::string> installRoot;
        std::string publicKey;                  // PEM of the release key
        bool autoInstall = false;               // install as soon as a newer version is found
        pid_t pid = 0;                          // the process the swap waits for
        std::function<platform::HttpAnswer(const platform::HttpGetRequest&)> fetch;
        std::function<platform::HttpAnswer(const platform::HttpGetRequest&, const std::string&)> fetchFile;
        std::function<bool(std::string_view)> systemSatisfies;
        std::function<void(pid_t, const std::string&, const std::string&)> launchSwap;
        std::function<void(const std::string&)> openURL;
        bool windows = true;  // false: the phase changes without a window (tests of the rules)
    };

    // The real network, the release key, the install folder of /proc/self/exe, the built-in
    // addresses (test builds: a loopback https address in BRISKLET_CAPTURE_UPDATE_MANIFEST and,
    // only with it, a key in BRISKLET_TEST_UPDATE_KEY).
    static Services productionServices(UserDefaults* defaults, std::shared_ptr<Clock> clock,
                                       std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Executor> background);
    // The install folder whose bin holds `executable`, when it is one (it carries identity.json).
    static std::optional<std::string> installRootOf(const std::string& executable);

    static std::shared_ptr<CaptureUpdater> create(Services services);
    ~CaptureUpdater() override;

    void startAutomaticChecks() override;
    void check(bool userInitiated) override;
    void checkIfDue();
    void skip(const CaptureRelease& release);
    void openDownloadPage();
    void install(const CaptureRelease& release);
    // "나중에", "닫기", "확인": nothing shown any more.
    void dismiss();

    const Phase& phase() const { return phase_; }
    const std::string& currentVersion() const { return services_.currentVersion; }
    const std::string& manifestURL() const { return services_.manifestURL; }
    bool checkRunning() const { return checkRunning_; }
    QWidget* window() const;

signals:
    void phaseChanged();

private:
    explicit CaptureUpdater(Services services);
    void setPhase(Phase phase);
    void showWindow();
    void closeWindow();
    void finishCheck(std::optional<CaptureRelease> release);
    void fail(CaptureUpdateError error);

    Services services_;
    Phase phase_;
    bool checkRunning_ = false;
    bool checkUserInitiated_ = false;
    std::shared_ptr<TimerHandle> firstCheck_;
    std::shared_ptr<TimerHandle> timer_;
    QPointer<CaptureUpdateWindow> window_;
};

}  // namespace capture::app
