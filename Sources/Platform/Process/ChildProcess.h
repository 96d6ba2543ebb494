#pragma once
// Platform/Process: child processes, the single-instance lock, termination signals, the process table.
// Runs a program as a child process with its standard input given and its output collected,
// never through a shell: the arguments reach the program as they are. The child leads a process
// group of its own, so a program that is itself a pipeline (a script) is stopped whole when the
// time is up.
//
// Thread: any; run() blocks until the child ends or its time is up, so it never runs on the UI
// thread.
//
//   ChildProcess::Outcome out = ChildProcess::run({"apertium", "-u", "eng-spa"}, text, 30s);

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace capture::platform::ChildProcess {

struct Outcome {
    bool started = false;   // false: the program could not be run (`error` says why)
    bool timedOut = false;  // the time was up: the group was killed
    int exitStatus = -1;    // the exit status, or -1 when it ended on a signal or never ran
    std::string output;     // standard output, up to the limit
    std::string errors;     // standard error, up to the limit
    std::string error;      // why it did not start
};

// `arguments[0]` is the program, looked up in PATH. Each of output and errors keeps at most
// `outputLimit` bytes; more is read and dropped so the child is never stuck on a full pipe.
Outcome run(const std::vector<std::string>& arguments, const std::string& input, std::chrono::milliseconds timeout,
            size_t outputLimit = 8u << 20);

}  // namespace capture::platform::ChildProcess
