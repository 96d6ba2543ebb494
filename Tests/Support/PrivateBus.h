#pragma once
// A message bus of the test's own: a dbus-daemon with no activatable services and an open policy,
// listening in a temporary folder, ended with the object. Nothing of the real session is touched.

#include <sys/types.h>
#include <string>

#include "Support/TempDir.h"

namespace capture::test {

class PrivateBus {
public:
    PrivateBus();  // throws std::runtime_error when the daemon does not start
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

private:
    TempDir dir_;
    std::string address_;
    pid_t pid_ = -1;
};

// Sets (or, with nullptr, unsets) one environment variable for the scope and restores it after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace capture::test
