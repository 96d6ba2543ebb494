#include "BriskletCapture/Services/SystemNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::app {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// A server that announces "body-markup" reads the body as markup (links, even images), while our
// bodies are literal texts such as recognised text: there they are escaped, elsewhere sent as is.
QString bodyText(const std::string& body, bool markup) {
    QString text = QString::fromStdString(body);
    if (!markup) return text;
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

}  // namespace

SystemNotifier::SystemNotifier(QDBusConnection connection, int timeoutMs, QObject* parent)
    : QObject(parent), connection_(std::move(connection)), timeoutMs_(timeoutMs) {}

SystemNotifier& SystemNotifier::shared() {
    static SystemNotifier* instance = new SystemNotifier();
    return *instance;
}

bool SystemNotifier::available() const {
    return connection_.isConnected();
}

void SystemNotifier::status(std::function<void(AuthorizationStatus)> done) {
    if (!available()) {
        done(AuthorizationStatus::denied);
        return;
    }
    QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(ask, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->isError() ? AuthorizationStatus::denied : AuthorizationStatus::authorized);
    });
}

void SystemNotifier::requestAuthorization(std::function<void(bool)> done) {
    status([done = std::move(done)](AuthorizationStatus status) {
        if (done) done(status == AuthorizationStatus::authorized);
    });
}

void SystemNotifier::post(const std::string& title, const std::optional<std::string>& body,
                          std::function<void(bool)> done) {
    if (!done) done = [](bool) {};
    if (!available()) {
        done(false);
        return;
    }
    QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* asked = new QDBusPendingCallWatcher(connection_.asyncCall(ask, timeoutMs_), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [this, asked, title, body, done] {
        asked->deleteLater();
        QDBusPendingReply<QStringList> capabilities = *asked;
        // No server: like notifications switched off, an answer of "no" and nothing logged.
        if (capabilities.isError()) {
            done(false);
            return;
        }
        const bool markup = capabilities.value().contains(QStringLiteral("body-markup"));
        QDBusMessage notify =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry));
        notify << QStringLiteral("브리스클릿 캡처")  // app_name
               << uint(0)                            // replaces_id: always a new notification
               << QString()                          // app_icon: the desktop entry's
               << QString::fromStdString(title) << (body ? bodyText(*body, markup) : QString())
               << QStringList() << hints << int(-1);  // the server's own display time
        auto* posted = new QDBusPendingCallWatcher(connection_.asyncCall(notify, timeoutMs_), this);
        connect(posted, &QDBusPendingCallWatcher::finished, this, [posted, done] {
            posted->deleteLater();
            QDBusPendingReply<uint> reply = *posted;
            if (reply.isError()) {
                logEvent("app", "notification failed: " + reply.error().message().toStdString(),
                         Diagnostics::Level::warning);
                done(false);
                return;
            }
            done(true);
        });
    });
}

}  // namespace capture::app
