#pragma once
// Whether another program is running, by the names the process table shows for it. Linux keeps no
// registry of running applications by identifier: each process has the kernel's short name (its
// "comm", cut to 15 bytes) and, for processes of this account, the executable it was started from.

#include <string>

namespace capture::platform {

// True when a process under `procRoot` runs the program `name`: its executable's file name is
// `name`, or its kernel name is `name` cut to 15 bytes. Processes that end while being read, and
// executables of other accounts that cannot be read, are skipped.
bool programRunning(const std::string& name, const std::string& procRoot = "/proc");

}  // namespace capture::platform
