#include "CaptureCore/Sharing/UpdateSwap.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace capture::UpdateSwap {

const char* const kScript = R"sh(pid=$1
target=$2
staged=$3
stage=$(dirname -- "$staged")
count=0
while kill -0 "$pid" 2>/dev/null; do
  sleep 0.2
  count=$((count + 1))
  if [ "$count" -gt 600 ]; then
    rm -rf -- "$stage"
    exit 1
  fi
done
backup=$stage/previous
if mv -- "$target" "$backup" && mv -- "$staged" "$target"; then
  rm -rf -- "$stage"
else
  if [ -e "$backup" ] && [ ! -e "$target" ]; then
    mv -- "$backup" "$target"
  fi
  rm -rf -- "$stage"
fi
"$target/bin/brisklet-capture" </dev/null >/dev/null 2>&1 &
exit 0
)sh";

std::vector<std::string> arguments(pid_t pid, const std::string& target, const std::string& staged) {
    return {"/bin/sh", "-c", kScript, "brisklet-capture-update", std::to_string(pid), target, staged};
}

void launch(pid_t pid, const std::string& target, const std::string& staged) {
    std::vector<std::string> args = arguments(pid, target, staged);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: the desktop's end of our process group does not end the swap with us.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    pid_t child = -1;
    const int error = posix_spawn(&child, "/bin/sh", nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), "swap script");
    // Reaped when it ends, should this process outlive it (quitting refused at the last moment).
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace capture::UpdateSwap
