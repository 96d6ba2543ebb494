#include "CaptureCore/Recording/GIFResize.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "CaptureCore/Shared/FileSystem.h"

namespace capture::GIFResize {

Size size(Size original, std::optional<int> percent, std::optional<int> width) {
    if (!(original.width > 0) || !(original.height > 0)) return original;
    double scale = 1;
    if (width)
        scale = std::min(double(std::max(*width, 1)) / original.width, 1.0);
    else if (percent)
        scale = double(std::clamp(*percent, 1, 100)) / 100;
    return {std::max(1.0, std::round(original.width * scale)), std::max(1.0, std::round(original.height * scale))};
}

bool isUnchanged(Size original, Size target) {
    return std::trunc(original.width) == std::trunc(target.width) && std::trunc(original.height) == std::trunc(target.height);
}

Url copyURL(const Url& file, const std::function<bool(const Url&)>& exists) {
    const Url folder = file.deletingLastPathComponent();
    const std::string base = deletingPathExtension(file.lastPathComponent()) + "_resized";
    const std::string extension = file.pathExtension().empty() ? "gif" : file.pathExtension();
    Url candidate = folder.appending(base + "." + extension);
    for (int n = 2; exists(candidate); ++n) candidate = folder.appending(base + " " + std::to_string(n) + "." + extension);
    return candidate;
}

}  // namespace capture::GIFResize
