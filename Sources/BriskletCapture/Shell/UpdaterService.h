#pragma once
// What the application shell needs of the updater.

#include <functional>
#include <optional>
#include <string>

namespace capture::app {

class UpdaterService {
public:
    virtual ~UpdaterService() = default;
    // Schedules the automatic update checks (only for an installed build).
    virtual void startAutomaticChecks() = 0;
    // Checks for an update now; a check the user asked for also offers a version they skipped.
    virtual void check(bool userInitiated) = 0;

    // Set by the delegate: asks the application to quit, through the normal quit check.
    std::function<void()> terminate = [] {};
    // Set by the delegate: why quitting would be refused now (a recording), or nothing. An
    // update that cannot quit the program is not started.
    std::function<std::optional<std::string>()> quitRefusal = [] { return std::optional<std::string>(); };
};

}  // namespace capture::app
