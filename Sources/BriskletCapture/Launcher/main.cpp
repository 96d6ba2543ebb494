// The program installed as brisklet-capture. A script's "--cli" answers from here, with no more
// than the core's decoders and the code reader loaded: starting the whole application costs more
// than zbarimg's entire run, all of it in the dynamic loader. Everything else, and whatever the
// light readers leave, becomes the whole application installed beside this program, in the same
// process with the same arguments and environment.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "BriskletCapture/Tools/CommandLine.h"

namespace {

constexpr const char* kApplicationName = "brisklet-capture-app";

// Beside this very file, never through PATH: another "brisklet-capture-app" there is not ours.
std::string applicationPath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    const std::string self(buffer, size_t(length));
    const size_t slash = self.rfind('/');
    if (slash == std::string::npos) return {};
    return self.substr(0, slash + 1) + kApplicationName;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace capture::app;
    if (argc >= 2 && std::strcmp(argv[1], "--cli") == 0) {
        const std::vector<std::string> rest(argv + 2, argv + argc);
        try {
            const int status = CommandLine::run(rest, std::cout, std::cerr, CommandLine::lightReaders());
            std::cout.flush();
            return status;
        } catch (const CommandLine::HandOver&) {
            // Nothing was printed yet: the whole application answers as if it had been started.
        }
    }
    const std::string application = applicationPath();
    if (!application.empty()) ::execv(application.c_str(), argv);
    std::fprintf(stderr, "brisklet-capture: %s: %s\n", application.empty() ? "/proc/self/exe" : application.c_str(),
                 std::strerror(errno));
    return 127;
}
