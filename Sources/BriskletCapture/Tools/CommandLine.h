#pragma once
// The "--cli" mode: answers without a display or an application object and returns the process
// exit status. Commands that this build cannot run yet are unknown commands.

#include <iosfwd>
#include <string>
#include <vector>

namespace capture::app::CommandLine {

enum ExitStatus { success = 0, usage = 2, failure = 4 };

// `arguments` are those after "--cli".
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace capture::app::CommandLine
