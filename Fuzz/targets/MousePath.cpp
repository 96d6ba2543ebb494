// A movie's pointer-path sidecar as it lies on disk: outside input, read by the video editor.
// Whatever the bytes, a path that decodes holds only numbers in their ranges, and writing it
// again gives bytes that decode to the same path.
#include <cmath>
#include <string_view>

#include "CaptureCore/Recording/MousePath.h"

using capture::MousePath;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto path = MousePath::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!path) return 0;
    if (!(path->duration >= 0) || !std::isfinite(path->duration)) __builtin_trap();
    for (const auto& s : path->samples)
        if (!(s.t >= 0) || !std::isfinite(s.t) || !(s.x >= 0 && s.x <= 1) || !(s.y >= 0 && s.y <= 1)) __builtin_trap();
    const auto again = MousePath::decode(path->encoded());
    if (!again || !(*again == *path)) __builtin_trap();
    return 0;
}
