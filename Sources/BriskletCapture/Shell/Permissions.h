#pragma once
// Every question and request about what the program may use: the screen (every capture and
// recording), the microphone and the camera (recordings), the accessibility bus (element detection),
// the desktop's settings where the user switches them on, and the relaunch that lets a newly granted
// permission take effect. Linux grants none of these per application: each answer is read afresh
// from the system (a display that can be read, a device that is there and may be opened, a bus that
// is switched on), and no request can prompt, so a request reports the state and points the user at
// the place to change it.
//
// Everything runs on the main thread; waits that could take long (the probe child, the device scan
// of a request) never block it.

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "BriskletCapture/Shell/ScreenProbeChild.h"
#include "Platform/Desktop/AccessibilityAccess.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Platform/Desktop/MediaAccess.h"
#include "Platform/ScreenAccess.h"

namespace capture::app {

class Permissions : public QObject {
    Q_OBJECT
public:
    class ScreenState {
    public:
        enum class Case { identityProblem, allowed, relaunchNeeded, denied };

        static ScreenState identityProblem(std::string message) {
            return {Case::identityProblem, std::move(message)};
        }
        static ScreenState allowed() { return {Case::allowed, {}}; }
        static ScreenState relaunchNeeded() { return {Case::relaunchNeeded, {}}; }
        static ScreenState denied() { return {Case::denied, {}}; }

        Case kind() const { return kind_; }
        // The message of an identity problem; empty for every other case.
        const std::string& message() const { return message_; }

        friend bool operator==(const ScreenState&, const ScreenState&) = default;

    private:
        ScreenState(Case kind, std::string message) : kind_(kind), message_(std::move(message)) {}
        Case kind_;
        std::string message_;
    };

    struct Services {
        std::shared_ptr<platform::ScreenAccessProbe> screen;
        // The first problem that keeps this copy of the program from holding the screen permission.
        std::function<std::optional<std::string>()> identity;
        std::shared_ptr<ScreenProbeChild> child;
        std::shared_ptr<platform::MediaAccessProbe> media;
        std::shared_ptr<platform::AccessibilityProbe> accessibility;
        std::shared_ptr<platform::DesktopSettings> settings;
        // Starts a detached process; false when it did not start.
        std::function<bool(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment)>
            launch;
        // The program a relaunch starts; empty means this process's own executable.
        QString executable;
    };
    // The real probes of this system.
    static Services systemServices();

    // The environment variable a relaunched instance finds its predecessor's process id in.
    static constexpr const char* kRelaunchVariable = "BRISKLET_CAPTURE_RELAUNCHED_FROM";

    explicit Permissions(Services services, QObject* parent = nullptr);
    static Permissions& shared();

    // Where guidance goes when no settings page can be opened (the notice: a title and a detail);
    // until set, guidance is only logged.
    void setNotice(std::function<void(const std::string& title, const std::string& detail)> notice);
    // How this instance quits after a relaunch started its successor; until set, the application quits.
    void setQuit(std::function<void()> quit);

    // Kept for the capture controller, which skips the identity check while it is true.
    bool cachedAllowed() const { return cachedAllowed_; }
    void setCachedAllowed(bool allowed) { cachedAllowed_ = allowed; }

    // --- screen
    // Whether this process can read the screen now; never prompts.
    bool screenCaptureAllowed();
    // The same with the reason when it cannot (Wayland-only session, no display, unreadable root).
    platform::ScreenAccess screenAccess();
    std::optional<std::string> identityProblem();
    // Whether a fresh process of the program could read the screen; answers on the main thread
    // within about 0.8 s.
    void childSeesPermission(std::function<void(bool)> done);
    // The one rule every caller applies. With access now, the identity decides between
    // identityProblem and allowed; without it, a fresh process decides between relaunchNeeded and
    // denied. `done` runs before this returns when no child is needed, else later.
    void screenState(std::function<void(ScreenState)> done);
    // Nothing can prompt for the screen: returns whether it is readable and, when not, opens the
    // settings or explains what to do.
    bool requestScreenRecording();

    // --- settings pages, by the anchors "ScreenCapture", "Microphone", "Camera", "Accessibility";
    // any other anchor does nothing.
    void openSettings(const std::string& anchor);

    // --- microphone and camera
    // The current state, read on the calling thread (the sound server is asked with a short time-out).
    platform::MediaAccess mediaStatus(platform::MediaKind kind);
    // Reads the state off the main thread; `done` gets true when authorised. A missing or closed
    // device opens its settings page or explains what to do, and answers false.
    void requestMedia(platform::MediaKind kind, std::function<void(bool)> done);

    // --- accessibility
    bool accessibilityTrusted();
    // True when enabled; otherwise opens its settings page or explains what to do.
    bool requestAccessibility();

    // Starts a new instance of the program (which finds this process's id in kRelaunchVariable and
    // waits for it to end before it takes over) and, once it has started, quits this one. When the
    // new instance does not start this one keeps running, says so and answers false.
    bool relaunch();

    // In a relaunched instance: the id of the process that started it, read once and removed from
    // the environment so that nothing this instance starts inherits it.
    static std::optional<qint64> takeRelaunchPredecessor();

private:
    void guide(platform::SettingsPane pane, const std::string& reason);

    Services services_;
    std::function<void(const std::string&, const std::string&)> notice_;
    std::function<void()> quit_;
    bool cachedAllowed_ = false;
};

}  // namespace capture::app
