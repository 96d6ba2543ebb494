#include <gtest/gtest.h>

#include <signal.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <map>

#include "BriskletCapture/Shell/ScreenProbeChild.h"
#include "Support/AwaitCallback.h"
#include "Support/PrivateBus.h"
#include "Support/TempDir.h"

using namespace capture;
using app::ProcessScreenProbe;

namespace {
ProcessScreenProbe shell(const QString& script) {
    return ProcessScreenProbe("/bin/sh", {"-c", script});
}

// Runs the event loop until `predicate` holds or `ms` pass.
bool spinUntil(const std::function<bool()>& predicate, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!predicate() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return predicate();
}
}  // namespace

TEST(ScreenProbeChild, OnlyExitStatusZeroMeansTheChildSeesTheScreen) {
    struct Case {
        QString program;
        QStringList arguments;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"/bin/sh", {"-c", "exit 0"}, true},        {"/bin/sh", {"-c", "exit 1"}, false},
        {"/bin/sh", {"-c", "exit 2"}, false},       {"/bin/sh", {"-c", "kill -SEGV $$"}, false},
        {"/nonexistent/brisklet-probe", {}, false},
    };
    // All at once: each answer must reach its own caller.
    std::vector<std::unique_ptr<ProcessScreenProbe>> probes;
    std::map<size_t, std::vector<bool>> answers;
    for (size_t i = 0; i < cases.size(); ++i) {
        probes.push_back(std::make_unique<ProcessScreenProbe>(cases[i].program, cases[i].arguments));
        probes.back()->run([&answers, i](bool sees) { answers[i].push_back(sees); });
    }
    // Even a launch failure answers later, never inside run().
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(spinUntil([&] { return answers.size() == cases.size(); }, 5000));
    spinUntil([] { return false; }, 100);  // a second answer would arrive here
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_EQ(answers[i].size(), 1u) << cases[i].arguments.join(' ').toStdString();
        EXPECT_EQ(answers[i][0], cases[i].expected) << cases[i].arguments.join(' ').toStdString();
    }
}

TEST(ScreenProbeChild, AChildPastTheDeadlineIsEndedAndAnswersNoWhileTheLoopRuns) {
    test::TempDir dir;
    const QString pidFile = QString::fromStdString(dir.file("pid"));
    // Ignores SIGTERM, so only a real kill ends it in time.
    ProcessScreenProbe probe = shell("trap '' TERM; echo $$ > '" + pidFile + "'; exec sleep 5");

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);

    QElapsedTimer clock;
    clock.start();
    std::optional<bool> answer;
    qint64 answeredAt = -1;
    probe.run([&](bool sees) {
        answer = sees;
        answeredAt = clock.elapsed();
    });
    EXPECT_LT(clock.elapsed(), 200) << "run() must not wait for the child";
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, 4000));
    EXPECT_FALSE(*answer);
    EXPECT_GE(answeredAt, 750);
    EXPECT_LT(answeredAt, 2500);
    // The main loop kept turning the whole time (a 20 ms ticker over about 0.8 s).
    EXPECT_GE(ticks, 15);

    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(spinUntil([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 2000))
        << "the child still runs";
}

TEST(ScreenProbeChild, DestroyingTheProbeEndsItsChildAndDropsTheAnswer) {
    test::TempDir dir;
    const QString pidFile = QString::fromStdString(dir.file("pid"));
    bool answered = false;
    {
        ProcessScreenProbe probe = shell("echo $$ > '" + pidFile + "'; exec sleep 5");
        probe.run([&](bool) { answered = true; });
        ASSERT_TRUE(spinUntil([&] { return QFile(pidFile).size() > 0; }, 2000));
    }
    spinUntil([] { return false; }, 100);
    EXPECT_FALSE(answered);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH);
}

TEST(ScreenProbeChild, OurOwnExecutableWithoutADisplayAnswersNo) {
    test::ScopedEnv display("DISPLAY", nullptr);
    test::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ProcessScreenProbe probe(BRISKLET_APP_BINARY, {"--check-screen"});
    auto answer = test::awaitCallback<bool>([&](std::function<void(bool)> done) { probe.run(done); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer);
}
