#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <future>
#include <memory>

#include "BriskletCapture/Services/SystemNotifier.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/Desktop/AccessibilityAccess.h"
#include "Support/AwaitCallback.h"
#include "Support/PrivateBus.h"

using namespace capture;
using app::SystemNotifier;

namespace {

struct Posted {
    QString app;
    uint replaces;
    QString summary;
    QString body;
    QVariantMap hints;
};

// Serves org.freedesktop.Notifications the way a desktop's notification daemon does.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    std::vector<Posted> posted;
    QStringList capabilities{"body"};
    enum class Mode { accept, refuse, silent } mode = Mode::accept;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion) {
        vendor = "test";
        version = "1";
        protocolVersion = "1.2";
        return "fake";
    }
    uint Notify(const QString& app, uint replaces, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int) {
        if (mode == Mode::refuse) {
            sendErrorReply("org.freedesktop.Notifications.Error.Refused", "refused by test");
            return 0;
        }
        if (mode == Mode::silent) {
            setDelayedReply(true);  // and never answer
            return 0;
        }
        posted.push_back({app, replaces, summary, body, hints});
        return static_cast<uint>(posted.size());
    }
};

class SessionBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus = new test::PrivateBus(); }
    static void TearDownTestSuite() {
        QDBusConnection::disconnectFromBus("client");
        QDBusConnection::disconnectFromBus("server");
        delete bus;
    }
    QDBusConnection client() {
        return QDBusConnection::connectToBus(QString::fromStdString(bus->address()), "client");
    }
    QDBusConnection server() {
        return QDBusConnection::connectToBus(QString::fromStdString(bus->address()), "server");
    }

    void serveNotifications() {
        QDBusConnection connection = server();
        ASSERT_TRUE(connection.registerObject("/org/freedesktop/Notifications", &notifications,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService("org.freedesktop.Notifications"));
    }
    void TearDown() override {
        QDBusConnection connection = server();
        connection.unregisterService("org.freedesktop.Notifications");
        connection.unregisterObject("/org/freedesktop/Notifications");
        connection.unregisterService("org.a11y.Bus");
        connection.unregisterObject("/org/a11y/bus");
    }

    std::optional<bool> post(SystemNotifier& notifier, const std::string& title,
                             std::optional<std::string> body) {
        return test::awaitCallback<bool>(
            [&](std::function<void(bool)> done) { notifier.post(title, body, done); });
    }
    std::optional<SystemNotifier::AuthorizationStatus> status(SystemNotifier& notifier) {
        return test::awaitCallback<SystemNotifier::AuthorizationStatus>(
            [&](std::function<void(SystemNotifier::AuthorizationStatus)> done) { notifier.status(done); });
    }

    static test::PrivateBus* bus;
    FakeNotificationServer notifications;
};
test::PrivateBus* SessionBusTest::bus = nullptr;

}  // namespace

TEST_F(SessionBusTest, WithoutAServerNothingIsPostedAndNotificationsAreDenied) {
    SystemNotifier notifier(client());
    EXPECT_TRUE(notifier.available());
    EXPECT_EQ(status(notifier), SystemNotifier::AuthorizationStatus::denied);
    EXPECT_EQ(post(notifier, "제목", "본문"), false);

    // No bus at all: not available, and answers come without any call.
    SystemNotifier detached(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_FALSE(detached.available());
    EXPECT_EQ(status(detached), SystemNotifier::AuthorizationStatus::denied);
    EXPECT_EQ(post(detached, "제목", std::nullopt), false);
}

TEST_F(SessionBusTest, PostsDeliverTitleAndBodyAsNewNotifications) {
    serveNotifications();
    SystemNotifier notifier(client());
    EXPECT_EQ(status(notifier), SystemNotifier::AuthorizationStatus::authorized);

    EXPECT_EQ(post(notifier, "글자를 복사했어요", "안녕하세요 world"), true);
    EXPECT_EQ(post(notifier, "글자를 복사했어요", "두 번째"), true);
    EXPECT_EQ(post(notifier, "제목만", std::nullopt), true);
    ASSERT_EQ(notifications.posted.size(), 3u);
    EXPECT_EQ(notifications.posted[0].summary, "글자를 복사했어요");
    EXPECT_EQ(notifications.posted[0].body, "안녕하세요 world");
    EXPECT_EQ(notifications.posted[1].body, "두 번째");
    EXPECT_EQ(notifications.posted[2].body, "");
    for (const Posted& p : notifications.posted) {
        // Never an id to replace: the same title twice stays two notifications.
        EXPECT_EQ(p.replaces, 0u);
        EXPECT_EQ(p.app, "브리스클릿 캡처");
        EXPECT_EQ(p.hints.value("desktop-entry").toString(), "brisklet-capture");
    }
}

TEST_F(SessionBusTest, BodiesStayLiteralOnServersThatReadMarkup) {
    serveNotifications();
    SystemNotifier notifier(client());
    const std::string text = "<b>굵게</b> & <a href=\"file:///etc\">링크</a>";
    struct Case {
        QStringList capabilities;
        QString delivered;
    };
    const Case cases[] = {
        {{"body"}, QString::fromStdString(text)},
        {{"body", "body-markup"},
         "&lt;b&gt;굵게&lt;/b&gt; &amp; &lt;a href=\"file:///etc\"&gt;링크&lt;/a&gt;"},
    };
    for (const Case& c : cases) {
        notifications.posted.clear();
        notifications.capabilities = c.capabilities;
        EXPECT_EQ(post(notifier, "제목", text), true);
        ASSERT_EQ(notifications.posted.size(), 1u);
        EXPECT_EQ(notifications.posted[0].body, c.delivered);
        EXPECT_EQ(notifications.posted[0].summary, "제목");
    }
}

TEST_F(SessionBusTest, ARefusedOrUnansweredPostIsFalseAndARefusalIsLogged) {
    serveNotifications();
    notifications.mode = FakeNotificationServer::Mode::refuse;
    SystemNotifier notifier(client(), 400);
    EXPECT_EQ(post(notifier, "제목", "본문"), false);

    Diagnostics::shared().flush();
    QFile log(QString::fromStdString(Diagnostics::shared().folder() + "/" +
                                     Diagnostics::shared().dayString(Date::systemNow()) + ".log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(lines.contains("[warning] [app] notification failed: refused by test"))
        << lines.toStdString();

    notifications.mode = FakeNotificationServer::Mode::silent;
    EXPECT_EQ(post(notifier, "제목", "본문"), false);
}

namespace {
class FakeAccessibilityBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool IsEnabled READ isEnabled)
public:
    bool enabled = false;
    bool isEnabled() const { return enabled; }
};
}  // namespace

TEST_F(SessionBusTest, AccessibilityFollowsTheAtSpiSwitch) {
    FakeAccessibilityBus a11y;
    platform::AtSpiAccessibilityProbe probe(client(), 1000);
    // The probe waits for its answer, so it asks from a worker while this thread serves the fake.
    auto ask = [&] {
        auto answer = std::async(std::launch::async, [&] { return probe.check(); });
        while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return answer.get();
    };
    platform::AccessibilityAccess missing = ask();
    EXPECT_FALSE(missing.enabled);
    EXPECT_NE(missing.reason.find("AT-SPI"), std::string::npos);

    QDBusConnection connection = server();
    ASSERT_TRUE(connection.registerObject("/org/a11y/bus", &a11y, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(connection.registerService("org.a11y.Bus"));
    platform::AccessibilityAccess off = ask();
    EXPECT_FALSE(off.enabled);
    EXPECT_NE(off.reason.find("꺼져 있어요"), std::string::npos) << off.reason;
    a11y.enabled = true;
    platform::AccessibilityAccess on = ask();
    EXPECT_TRUE(on.enabled);
    EXPECT_TRUE(on.reason.empty());
}

#include "SystemNotifierTests.moc"
