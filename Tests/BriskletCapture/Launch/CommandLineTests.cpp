#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "BriskletCapture/Tools/CommandLine.h"
#include "CaptureCore/Shared/Version.h"

using namespace capture;

TEST(CommandLine, VersionAndUnknownCommands) {
    std::ostringstream out, err;
    EXPECT_EQ(app::CommandLine::run({"version"}, out, err), 0);
    EXPECT_EQ(out.str(), std::string(kAppVersion) + "\n");
    EXPECT_EQ(app::CommandLine::run({"frobnicate"}, out, err), 2);
    EXPECT_EQ(app::CommandLine::run({}, out, err), 2);
}

namespace {
int runBinary(const std::string& args, std::string& output) {
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(BRISKLET_APP_BINARY) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(ProcessEntry, CliVersionRunsWithoutDisplay) {
    std::string output;
    EXPECT_EQ(runBinary("--cli version", output), 0);
    EXPECT_EQ(output, std::string(kAppVersion) + "\n");
}

TEST(ProcessEntry, NoDisplayFailsWithAMessageNotACrash) {
    std::string output;
    EXPECT_EQ(runBinary("", output), 1) << output;
    EXPECT_NE(output.find("X11 디스플레이가 없어요"), std::string::npos) << output;
}
