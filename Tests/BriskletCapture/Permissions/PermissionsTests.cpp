#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <fstream>

#include "BriskletCapture/Shell/Permissions.h"
#include "Support/AwaitCallback.h"
#include "Support/PrivateBus.h"
#include "Support/TempDir.h"

using namespace capture;
using app::Permissions;
using State = Permissions::ScreenState;

namespace {

struct FakeScreen : platform::ScreenAccessProbe {
    platform::ScreenAccess access;
    int calls = 0;
    platform::ScreenAccess check() override {
        ++calls;
        return access;
    }
};

struct FakeChild : app::ScreenProbeChild {
    bool sees = false;
    int runs = 0;
    // Answers from the event loop, like the real child.
    void run(std::function<void(bool)> done) override {
        ++runs;
        QTimer::singleShot(0, [done, value = sees] { done(value); });
    }
};

struct FakeMedia : platform::MediaAccessProbe {
    std::atomic<platform::MediaAuthorization> status{platform::MediaAuthorization::denied};
    platform::MediaAccess check(platform::MediaKind) override {
        auto s = status.load();
        return {s, s == platform::MediaAuthorization::authorized ? "" : "장치 없음"};
    }
};

struct FakeAccessibility : platform::AccessibilityProbe {
    bool enabled = false;
    platform::AccessibilityAccess check() override { return {enabled, enabled ? "" : "AT-SPI 꺼짐"}; }
};

struct FakeSettings : platform::DesktopSettings {
    bool opens = false;
    std::vector<platform::SettingsPane> asked;
    bool open(platform::SettingsPane pane) override {
        asked.push_back(pane);
        return opens;
    }
};

struct Notice {
    std::string title, detail;
};

class PermissionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Permissions::Services services;
        services.screen = screen;
        services.identity = [this] {
            ++identityCalls;
            return identity;
        };
        services.child = child;
        services.media = media;
        services.accessibility = accessibility;
        services.settings = settings;
        services.launch = [this](const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& env) {
            launched.push_back({program, arguments, env});
            return launchSucceeds;
        };
        permissions = std::make_unique<Permissions>(services);
        permissions->setNotice([this](const std::string& t, const std::string& d) {
            notices.push_back({t, d});
        });
        permissions->setQuit([this] { ++quits; });
    }

    std::optional<State> screenState() {
        return test::awaitCallback<State>(
            [&](std::function<void(State)> done) { permissions->screenState(done); });
    }

    struct Launch {
        QString program;
        QStringList arguments;
        QProcessEnvironment environment;
    };
    std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>();
    std::optional<std::string> identity;
    int identityCalls = 0;
    std::shared_ptr<FakeChild> child = std::make_shared<FakeChild>();
    std::shared_ptr<FakeMedia> media = std::make_shared<FakeMedia>();
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::vector<Launch> launched;
    bool launchSucceeds = true;
    std::vector<Notice> notices;
    int quits = 0;
    std::unique_ptr<Permissions> permissions;
};

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

TEST_F(PermissionsTest, ScreenStateRule) {
    struct Case {
        bool access;
        std::optional<std::string> identity;
        bool childSees;
        State expected;
        bool asksIdentity;
        bool startsChild;
    };
    const Case cases[] = {
        {true, std::nullopt, false, State::allowed(), true, false},
        {true, std::nullopt, true, State::allowed(), true, false},
        {true, "서명 문제", true, State::identityProblem("서명 문제"), true, false},
        // The identity is only examined when the screen is readable now.
        {false, "서명 문제", true, State::relaunchNeeded(), false, true},
        {false, std::nullopt, true, State::relaunchNeeded(), false, true},
        {false, std::nullopt, false, State::denied(), false, true},
    };
    for (const Case& c : cases) {
        screen->access = {c.access, c.access ? "" : "no"};
        identity = c.identity;
        child->sees = c.childSees;
        identityCalls = 0;
        child->runs = 0;
        std::optional<State> state = screenState();
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(*state, c.expected) << c.access << " " << c.childSees;
        EXPECT_EQ(identityCalls > 0, c.asksIdentity);
        EXPECT_EQ(child->runs, c.startsChild ? 1 : 0);
    }
}

TEST(ScreenState, EqualByCaseAndIdentityMessage) {
    EXPECT_EQ(State::identityProblem("a"), State::identityProblem("a"));
    EXPECT_NE(State::identityProblem("a"), State::identityProblem("b"));
    EXPECT_NE(State::identityProblem(""), State::allowed());
    EXPECT_NE(State::relaunchNeeded(), State::denied());
    EXPECT_EQ(State::denied(), State::denied());
}

TEST_F(PermissionsTest, ScreenRequestOpensSettingsOrExplainsOnlyWhenNotReadable) {
    screen->access = {true, ""};
    EXPECT_TRUE(permissions->requestScreenRecording());
    EXPECT_TRUE(settings->asked.empty());
    EXPECT_TRUE(notices.empty());

    screen->access = {false, "Wayland 세션에서는 화면을 캡처할 수 없어요."};
    EXPECT_FALSE(permissions->requestScreenRecording());
    ASSERT_EQ(settings->asked.size(), 1u);
    EXPECT_EQ(settings->asked[0], platform::SettingsPane::screenCapture);
    // No settings tool for it: the notice carries the probe's reason.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "화면을 캡처할 수 없어요");
    EXPECT_NE(notices[0].detail.find("Wayland"), std::string::npos);
}

TEST_F(PermissionsTest, SettingsAnchors) {
    struct Case {
        const char* anchor;
        std::optional<platform::SettingsPane> pane;
    };
    const Case cases[] = {
        {"ScreenCapture", platform::SettingsPane::screenCapture},
        {"Microphone", platform::SettingsPane::microphone},
        {"Camera", platform::SettingsPane::camera},
        {"Accessibility", platform::SettingsPane::accessibility},
        {"accessibility", std::nullopt},
        {"Location", std::nullopt},
        {"", std::nullopt},
    };
    settings->opens = true;
    for (const Case& c : cases) {
        settings->asked.clear();
        permissions->openSettings(c.anchor);
        if (c.pane) {
            ASSERT_EQ(settings->asked.size(), 1u) << c.anchor;
            EXPECT_EQ(settings->asked[0], *c.pane);
        } else {
            EXPECT_TRUE(settings->asked.empty()) << c.anchor;
        }
    }
    EXPECT_TRUE(notices.empty()) << "an opened settings tool needs no explanation";

    settings->opens = false;
    permissions->openSettings("Accessibility");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "손쉬운 사용을 쓸 수 없어요");
    EXPECT_NE(notices[0].detail.find("AT-SPI 꺼짐"), std::string::npos);
}

TEST_F(PermissionsTest, MediaRequestsReportTheStateWithoutBlocking) {
    using platform::MediaAuthorization;
    struct Case {
        MediaAuthorization status;
        platform::MediaKind kind;
        bool answer;
        std::optional<platform::SettingsPane> pane;
    };
    const Case cases[] = {
        {MediaAuthorization::authorized, platform::MediaKind::audio, true, std::nullopt},
        {MediaAuthorization::denied, platform::MediaKind::audio, false, platform::SettingsPane::microphone},
        {MediaAuthorization::restricted, platform::MediaKind::video, false, platform::SettingsPane::camera},
        {MediaAuthorization::notDetermined, platform::MediaKind::video, false, std::nullopt},
    };
    for (const Case& c : cases) {
        media->status = c.status;
        settings->asked.clear();
        notices.clear();
        bool answeredInline = false;
        bool inCall = true;
        auto answer = test::awaitCallback<bool>([&](std::function<void(bool)> done) {
            permissions->requestMedia(c.kind, [&, done](bool value) {
                answeredInline = inCall;
                done(value);
            });
            inCall = false;
        });
        ASSERT_TRUE(answer.has_value());
        EXPECT_FALSE(answeredInline);
        EXPECT_EQ(*answer, c.answer);
        if (c.pane) {
            ASSERT_EQ(settings->asked.size(), 1u);
            EXPECT_EQ(settings->asked[0], *c.pane);
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_NE(notices[0].detail.find("장치 없음"), std::string::npos);
        } else {
            EXPECT_TRUE(settings->asked.empty());
        }
    }
}

TEST_F(PermissionsTest, AccessibilityRequest) {
    accessibility->enabled = true;
    EXPECT_TRUE(permissions->requestAccessibility());
    EXPECT_TRUE(settings->asked.empty());
    accessibility->enabled = false;
    EXPECT_FALSE(permissions->requestAccessibility());
    EXPECT_EQ(settings->asked, std::vector{platform::SettingsPane::accessibility});
}

TEST_F(PermissionsTest, RelaunchQuitsOnlyAfterTheNewInstanceStarted) {
    EXPECT_TRUE(permissions->relaunch());
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].program, QCoreApplication::applicationFilePath());
    EXPECT_TRUE(launched[0].arguments.isEmpty());
    EXPECT_EQ(launched[0].environment.value(Permissions::kRelaunchVariable), QString::number(::getpid()));
    EXPECT_EQ(quits, 0) << "quitting waits for the event loop";
    spin(20);
    EXPECT_EQ(quits, 1);

    launchSucceeds = false;
    EXPECT_FALSE(permissions->relaunch());
    spin(20);
    EXPECT_EQ(quits, 1) << "no successor started, so this instance stays";
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "다시 실행하지 못했어요");
}

TEST(Relaunch, TheNewInstanceFindsItsPredecessor) {
    test::TempDir dir;
    const std::string out = dir.file("seen");
    const std::string script =
        dir.write("successor", "#!/bin/sh\nprintf %s \"$" + std::string(Permissions::kRelaunchVariable) +
                                   "\" > '" + out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
    ::chmod(script.c_str(), 0755);
    Permissions::Services services = Permissions::systemServices();
    services.executable = QString::fromStdString(script);
    Permissions permissions(services);
    int quits = 0;
    permissions.setQuit([&] { ++quits; });
    ASSERT_TRUE(permissions.relaunch());

    QFile seen(QString::fromStdString(out));
    for (int i = 0; i < 300 && (!seen.exists() || quits == 0); ++i) spin(10);
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    EXPECT_EQ(seen.readAll(), QByteArray::number(::getpid()));
    EXPECT_EQ(quits, 1);
}

TEST(Relaunch, PredecessorIsReadOnceAndOnlyWhenValid) {
    struct Case {
        const char* value;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {nullptr, std::nullopt}, {"4242", 4242},       {"abc", std::nullopt},
        {"0", std::nullopt},     {"-7", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) {
        test::ScopedEnv variable(Permissions::kRelaunchVariable, c.value);
        EXPECT_EQ(Permissions::takeRelaunchPredecessor(), c.expected) << (c.value ? c.value : "unset");
        EXPECT_EQ(std::getenv(Permissions::kRelaunchVariable), nullptr);
        EXPECT_EQ(Permissions::takeRelaunchPredecessor(), std::nullopt);
    }
}
