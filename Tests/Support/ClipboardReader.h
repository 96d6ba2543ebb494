#pragma once
// What another program reads from the clipboard as text: xclip, started without a shell, its output
// into a file of the test's folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Support/EventLoopWait.h"

extern char** environ;

namespace capture::test {

inline std::string clipboardText(const std::string& folder) {
    const std::string out = folder + "/xclip.out";
    const char* argv[] = {"xclip", "-o", "-selection", "clipboard", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, "xclip", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return "<xclip missing>";
    // The test process may own the clipboard itself: answer its requests while xclip waits.
    int status = 0;
    waitForEvents([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 5000);
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace capture::test
