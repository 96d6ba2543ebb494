#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "Platform/Process/RunningPrograms.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {

// A process table of the test's own: numbered folders with a kernel name and an executable link.
struct FakeProc {
    test::TempDir dir;
    void process(const std::string& pid, const std::string& comm, const std::string& exe = {}) const {
        if (!comm.empty()) dir.write(pid + "/comm", comm + "\n");
        std::filesystem::create_directories(dir.file(pid));
        if (!exe.empty()) std::filesystem::create_symlink(exe, dir.file(pid + "/exe"));
    }
};

}  // namespace

TEST(RunningPrograms, FindsAProgramByItsKernelNameOrItsExecutable) {
    FakeProc proc;
    proc.process("101", "bash", "/usr/bin/bash");
    proc.process("202", "flameshot");                         // another account's: no readable link
    proc.process("303", "QtWorker", "/opt/ksnip/bin/ksnip");  // the main thread renamed itself
    proc.process("404", "screenshot-tool", "/usr/bin/screenshot-tool-daemon");  // cut to 15 bytes
    proc.process("505", "old", "/usr/bin/updated-app (deleted)");
    proc.process("self", "imposter", "/usr/bin/imposter");  // not a process number

    struct Case {
        const char* name;
        bool running;
    } cases[] = {
        {"flameshot", true},   {"ksnip", true}, {"screenshot-tool-daemon", true},
        {"updated-app", true}, {"bash", true},  {"imposter", false},
        {"flame", false},  // a prefix of a name is not the name
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::programRunning(c.name, proc.dir.path()), c.running) << c.name;
    EXPECT_FALSE(platform::programRunning("bash", proc.dir.file("missing")));
}

TEST(RunningPrograms, SeesThisProcessInTheSystemTable) {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    ASSERT_GT(n, 0);
    const std::string path(buffer, static_cast<size_t>(n));
    EXPECT_TRUE(platform::programRunning(path.substr(path.rfind('/') + 1)));
}
