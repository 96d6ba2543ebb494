#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QProcess>

#include "Support/PrivateBus.h"

namespace {
int checkScreen(const QStringList& arguments) {
    QProcess process;
    process.start(BRISKLET_APP_BINARY, arguments);
    if (!process.waitForFinished(10000)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
}  // namespace

TEST(ProcessEntry, CheckScreenAnswersOneWithoutAnyDisplay) {
    capture::test::ScopedEnv display("DISPLAY", nullptr);
    capture::test::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_EQ(checkScreen({"--check-screen"}), 1);
    EXPECT_EQ(checkScreen({"--check-screen", "extra", "arguments"}), 1);
}
