#pragma once
// The process entry. The first argument alone chooses what the process is: "--cli" answers a
// command and exits, "--check-screen" answers whether this process may read the screen and
// exits, anything else starts the tray application (one per user and home).

#include <string>
#include <vector>

namespace capture::app {

struct AppDependencies;

struct BriskletCaptureApp {
    enum class LaunchMode { commandLine, checkScreen, application };

    // `arguments` without the executable path; only the first is looked at, exactly.
    static LaunchMode launchMode(const std::vector<std::string>& arguments);
    // The files named on the command line of application mode, made absolute against `workingDirectory`
    // (the form in which a file manager's "open with" hands files over). Switches are left out.
    static std::vector<std::string> documentArguments(const std::vector<std::string>& arguments,
                                                      const std::string& workingDirectory);

    // Every service of the real application, as the delegate is built from it. Needs the
    // application object.
    static AppDependencies productionDependencies();

    // Never returns in the first two modes; returns when the application has quit.
    static int main(int argc, char** argv);
};

}  // namespace capture::app
