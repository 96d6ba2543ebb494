#pragma once
// The script that replaces the install folder once the program has quit, and its start.
//
// The script is a constant; the process id and the two paths reach it only as positional
// arguments ("/bin/sh -c SCRIPT brisklet-capture-update PID TARGET STAGED"), so no path is ever
// read as shell text. It waits (0.2 s steps, at most 600 of them) for PID to end, then moves
// TARGET to "previous" inside the stage folder (the folder of STAGED) and STAGED to TARGET. If
// either move fails it puts the old folder back, when it can. Either way it removes the stage
// folder and starts TARGET/bin/brisklet-capture. When PID outlives the wait, it removes the stage
// folder and exits 1 without touching TARGET.
//
// Thread: any.
//
//   UpdateSwap::launch(getpid(), "/home/me/.local/opt/brisklet-capture", stage + "/brisklet-capture-2.1.0");

#include <sys/types.h>

#include <string>
#include <vector>

namespace capture::UpdateSwap {

extern const char* const kScript;

// The arguments of /bin/sh for one swap, the program first.
std::vector<std::string> arguments(pid_t pid, const std::string& target, const std::string& staged);

// Starts the script in a session of its own, not waited for: it outlives the program (a thread
// reaps it should it end first). Throws
// std::system_error when it cannot be started.
void launch(pid_t pid, const std::string& target, const std::string& staged);

}  // namespace capture::UpdateSwap
