#include "Platform/Process/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

extern char** environ;

namespace capture::platform::ChildProcess {

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
};

// A write into a pipe whose reader has gone raises SIGPIPE, which would end the whole
// application: it is held blocked on this thread while we write and any pending one is taken.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~SigpipeGuard() {
        if (!wasPending_) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec none{0, 0};
            while (sigtimedwait(&pipe, nullptr, &none) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t old_;
    bool wasPending_ = false;
};

void keep(std::string& into, const char* data, size_t size, size_t limit) {
    if (into.size() >= limit) return;
    into.append(data, std::min(size, limit - into.size()));
}

}  // namespace

Outcome run(const std::vector<std::string>& arguments, const std::string& input, std::chrono::milliseconds timeout,
            size_t outputLimit) {
    Outcome out;
    if (arguments.empty()) {
        out.error = "no program";
        return out;
    }
    Pipe in, stdOut, stdErr;
    if (!in.open() || !stdOut.open() || !stdErr.open()) {
        out.error = std::strerror(errno);
        return out;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stdOut.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stdErr.write, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own group, and the default signal dispositions and mask rather than ours.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        out.error = std::strerror(spawned);
        return out;
    }
    out.started = true;
    in.closeRead();
    stdOut.closeWrite();
    stdErr.closeWrite();
    ::fcntl(in.write, F_SETFL, O_NONBLOCK);

    SigpipeGuard guard;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    size_t written = 0;
    if (input.empty()) in.closeWrite();
    char buffer[16384];
    while (stdOut.read >= 0 || stdErr.read >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            out.timedOut = true;
            break;
        }
        pollfd fds[3];
        nfds_t count = 0;
        int* owners[3];
        for (Pipe* p : {&stdOut, &stdErr})
            if (p->read >= 0) {
                fds[count] = {p->read, POLLIN, 0};
                owners[count++] = &p->read;
            }
        if (in.write >= 0) {
            fds[count] = {in.write, POLLOUT, 0};
            owners[count++] = &in.write;
        }
        const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            out.error = std::strerror(errno);
            out.timedOut = true;  // stop it below: we can no longer watch it
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (owners[i] == &in.write) {
                const ssize_t n = ::write(in.write, input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<size_t>(n);
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) in.closeWrite();
                continue;
            }
            const ssize_t n = ::read(*owners[i], buffer, sizeof buffer);
            if (n > 0) {
                keep(owners[i] == &stdOut.read ? out.output : out.errors, buffer, static_cast<size_t>(n), outputLimit);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                ::close(*owners[i]);
                *owners[i] = -1;
            }
        }
    }
    in.closeWrite();
    // A child that closed its output may still be running: it has until the deadline too.
    int status = 0;
    pid_t ended = 0;
    while (!out.timedOut && (ended = ::waitpid(pid, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            out.timedOut = true;
            break;
        }
        const timespec nap{0, 2'000'000};
        ::nanosleep(&nap, nullptr);
    }
    if (out.timedOut) {
        // The group, while its leader is not yet reaped, cannot be another process's.
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        out.exitStatus = -1;
        return out;
    }
    if (ended < 0) return out;
    if (WIFEXITED(status)) out.exitStatus = WEXITSTATUS(status);
    return out;
}

}  // namespace capture::platform::ChildProcess
