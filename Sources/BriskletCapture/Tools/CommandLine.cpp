#include "BriskletCapture/Tools/CommandLine.h"

#include <ostream>

#include "CaptureCore/Shared/Version.h"

namespace capture::app::CommandLine {

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.empty()) {
        out << "brisklet-capture --cli version\n";
        return success;
    }
    if (arguments[0] == "version") {
        if (arguments.size() != 1) return usage;
        const std::string version = kAppVersion;
        out << (version.empty() ? "development" : version) << "\n";
        return success;
    }
    err << "알 수 없는 명령입니다. --cli 도움말을 확인하세요.\n";
    return usage;
}

}  // namespace capture::app::CommandLine
