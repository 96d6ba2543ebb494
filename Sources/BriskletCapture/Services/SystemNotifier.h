#pragma once
// Messages posted to the desktop's notification server (org.freedesktop.Notifications on the
// session bus). Unlike a notice, a notification stays in the desktop's notification list after
// it has been shown. Every call is asynchronous: answers arrive on the main thread.

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <optional>
#include <string>

namespace capture::app {

class SystemNotifier : public QObject {
    Q_OBJECT
public:
    // The cases of the system's notification authorisation, in its order. The desktop grants no
    // per-application permission: notifications are authorised exactly when a server answers.
    enum class AuthorizationStatus { notDetermined, denied, authorized, provisional, ephemeral };

    // The desktop entry that notification servers group our notifications under.
    static constexpr const char* kDesktopEntry = "brisklet-capture";

    explicit SystemNotifier(QDBusConnection connection = QDBusConnection::sessionBus(), int timeoutMs = 5000,
                            QObject* parent = nullptr);
    static SystemNotifier& shared();

    // Whether there is a session bus to ask at all; without one nothing is ever contacted.
    bool available() const;
    void status(std::function<void(AuthorizationStatus)> done);
    // There is no permission prompt: answers whether notifications are authorised now.
    void requestAuthorization(std::function<void(bool)> done);
    // Posts one notification with the title and, when given, the body (shown as given, not as
    // markup). `done` gets true only when the server accepted it. Each post is a new notification:
    // repeated posts with the same title never replace each other.
    void post(const std::string& title, const std::optional<std::string>& body,
              std::function<void(bool)> done = {});

private:
    QDBusConnection connection_;
    int timeoutMs_;
};

}  // namespace capture::app
