#include "CaptureCore/Shared/ByteCountFormat.h"

#include <cmath>
#include <cstdio>

namespace capture::ByteCountFormat {

std::string file(int64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes < 0 ? 0 : bytes) + "바이트";
    struct Unit {
        double size;
        const char* name;
        int decimals;
    };
    static constexpr Unit units[] = {{1e3, "KB", 0}, {1e6, "MB", 1}, {1e9, "GB", 2}, {1e12, "TB", 2}};
    const double value = double(bytes);
    size_t index = 0;
    // The unit whose rounded value stays below 1000, so 999 999 bytes read "1.0 MB", not "1000 KB".
    while (index + 1 < std::size(units)) {
        const double scaled = value / units[index].size;
        const double factor = std::pow(10.0, units[index].decimals);
        if (std::round(scaled * factor) / factor < 1000) break;
        ++index;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.*f %s", units[index].decimals, value / units[index].size, units[index].name);
    return text;
}

}  // namespace capture::ByteCountFormat
