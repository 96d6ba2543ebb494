#pragma once
// The "--cli" mode: answers without a display and exits with the command's status.

#include <iosfwd>
#include <string>
#include <vector>

namespace capture::app::CommandLine {

enum ExitStatus { success = 0, usage = 2, failure = 4 };

// `arguments` are those after "--cli".
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace capture::app::CommandLine
