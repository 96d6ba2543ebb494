#include "BriskletCapture/Tools/CommandLine.h"

#include <ostream>

#include "CaptureCore/Shared/Version.h"

namespace capture::app::CommandLine {

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.size() == 1 && arguments[0] == "version") {
        out << kAppVersion << "\n";
        return success;
    }
    err << "사용법: brisklet-capture --cli version\n";
    return usage;
}

}  // namespace capture::app::CommandLine
