#pragma once
// Under scripts/test the X11 tests run side by side, each on an X server of its own: ctest names
// the one it allotted in CTEST_RESOURCE_GROUP_0_X11DISPLAYS ("id:91,slots:1"). Pointing DISPLAY
// there before anything opens a connection sends the test, and every process it starts, to that
// server. An id that is not a display number (the default "inherited") keeps DISPLAY as it is.
#include <cctype>
#include <cstdlib>
#include <string>

namespace capture::test {

inline void useAllottedDisplay() {
    const char* allotted = std::getenv("CTEST_RESOURCE_GROUP_0_X11DISPLAYS");
    if (!allotted) return;
    const std::string text = allotted;
    if (text.rfind("id:", 0) != 0) return;
    const std::string id = text.substr(3, text.find(',') == std::string::npos ? std::string::npos : text.find(',') - 3);
    if (id.empty()) return;
    for (char c : id)
        if (!std::isdigit(static_cast<unsigned char>(c))) return;
    setenv("DISPLAY", (":" + id).c_str(), 1);
}

}  // namespace capture::test
