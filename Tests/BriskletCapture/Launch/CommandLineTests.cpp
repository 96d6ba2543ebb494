#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "BriskletCapture/BriskletCaptureApp.h"
#include "BriskletCapture/Tools/CommandLine.h"
#include "CaptureCore/Shared/Version.h"

using namespace capture;
using app::BriskletCaptureApp;

TEST(CommandLine, AnswersByCommand) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{}, 0, "brisklet-capture --cli version\n", ""},
        {{"version"}, 0, std::string(kAppVersion) + "\n", ""},
        {{"version", "x"}, 2, "", ""},
        {{"VERSION"}, 2, "", "알 수 없는 명령입니다. --cli 도움말을 확인하세요.\n"},
        {{"help"}, 2, "", "알 수 없는 명령입니다. --cli 도움말을 확인하세요.\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(app::CommandLine::run(c.arguments, out, err), c.status)
            << testing::PrintToString(c.arguments);
        EXPECT_EQ(out.str(), c.out) << testing::PrintToString(c.arguments);
        EXPECT_EQ(err.str(), c.err) << testing::PrintToString(c.arguments);
    }
}

TEST(ProcessEntry, OnlyTheExactFirstArgumentChoosesAMode) {
    using Mode = BriskletCaptureApp::LaunchMode;
    struct Case {
        std::vector<std::string> arguments;
        Mode mode;
    } cases[] = {
        {{}, Mode::application},
        {{"--cli"}, Mode::commandLine},
        {{"--cli", "version"}, Mode::commandLine},
        {{"--check-screen"}, Mode::checkScreen},
        {{"--check-screen", "--cli"}, Mode::checkScreen},
        {{"--CLI"}, Mode::application},
        {{"-cli"}, Mode::application},
        {{"cli"}, Mode::application},
        {{"--Check-Screen"}, Mode::application},
        {{"-psn_0_1234", "--cli"}, Mode::application},
        {{"a.png", "--check-screen"}, Mode::application},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BriskletCaptureApp::launchMode(c.arguments), c.mode) << testing::PrintToString(c.arguments);
}

TEST(ProcessEntry, DocumentArgumentsBecomeAbsolutePaths) {
    EXPECT_EQ(
        BriskletCaptureApp::documentArguments({"a.png", "./sub/../b.gif", "/abs/c.mov", "-x", ""}, "/home/u"),
        (std::vector<std::string>{"/home/u/a.png", "/home/u/b.gif", "/abs/c.mov"}));
}

namespace {
// Runs the real executable without any display.
int runBinary(const std::string& args, std::string& output, const std::string& environment = "") {
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + environment + " " +
                          std::string(BRISKLET_APP_BINARY) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(ProcessEntry, CommandLineModePassesTheRestAndReturnsItsStatus) {
    struct Case {
        const char* args;
        int status;
        std::string output;
    } cases[] = {
        {"--cli version", 0, std::string(kAppVersion) + "\n"},
        {"--cli", 0, "brisklet-capture --cli version\n"},
        {"--cli version extra", 2, ""},
        {"--cli ocr shot.png", 2, "알 수 없는 명령입니다. --cli 도움말을 확인하세요.\n"},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(runBinary(c.args, output), c.status) << c.args;
        EXPECT_EQ(output, c.output) << c.args;
    }
}

TEST(ProcessEntry, CheckScreenWithoutADisplayAnswersOne) {
    for (const char* environment : {"", "DISPLAY=:987"}) {
        std::string output;
        EXPECT_EQ(runBinary("--check-screen", output, environment), 1) << environment;
        EXPECT_EQ(runBinary("--check-screen --cli version", output, environment), 1) << environment;
        EXPECT_EQ(output, "") << "the probe prints nothing";
    }
}

TEST(ProcessEntry, ApplicationModeWithoutDisplayFailsWithAMessageNotACrash) {
    // Misspelt switches and switches in second place start the application, which needs a display.
    for (const char* args : {"", "--CLI version", "-cli", "x --cli version", "a.png --check-screen"}) {
        std::string output;
        EXPECT_EQ(runBinary(args, output), 1) << args << ": " << output;
        EXPECT_NE(output.find("X11 디스플레이가 없어요"), std::string::npos) << args << ": " << output;
    }
}
