#pragma once
// The x264 settings a movie carries in its SEI user data ("x264 - core … options: cabac=1 ref=1 …"),
// by name: what a movie's encoder was really told, read back from the file.

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace capture::test {

inline std::map<std::string, std::string> x264Options(const std::string& movie) {
    std::ifstream in(movie, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t at = bytes.find("options: ");
    std::map<std::string, std::string> out;
    if (at == std::string::npos) return out;
    std::istringstream options(bytes.substr(at + 9, bytes.find('\0', at) - at - 9));
    std::string item;
    while (options >> item) {
        const size_t eq = item.find('=');
        if (eq != std::string::npos) out[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return out;
}

}  // namespace capture::test
