#pragma once
// The arithmetic of making a smaller copy of a GIF: the target size, the offered percentages, the
// "nothing would change" test and the name of the copy next to the original.
//
// Thread: any (pure).

#include <array>
#include <functional>
#include <optional>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::GIFResize {

inline constexpr std::array<int, 7> percents{90, 75, 60, 50, 40, 30, 25};

// A width wins over a percent; a GIF is never enlarged; each side at least 1.
Size size(Size original, std::optional<int> percent, std::optional<int> width);
bool isUnchanged(Size original, Size target);
// "<name>_resized.<ext>", then "<name>_resized 2.<ext>", … in the file's own folder.
Url copyURL(const Url& file, const std::function<bool(const Url&)>& exists);

}  // namespace capture::GIFResize
