#pragma once
// What a reference tool prints on its standard output (ffprobe, gifsicle, ffmpeg writing raw
// samples), for tests and benchmarks that check our files with other programs. The command goes
// through the shell, so callers quote the paths they put in it. Header-only.

#include <cstdio>
#include <string>

namespace capture::test {

inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

}  // namespace capture::test
