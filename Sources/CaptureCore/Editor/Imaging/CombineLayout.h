#pragma once
// Combining 2 to 20 images into one editable image: the options the combiner remembers, and where
// every image goes. Frames come top-down (y grows downward from the first row), and
// documentFrames() turns them into document space measured from the first image, which becomes
// the combined document's base image.

#include <cstdint>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture {

enum class CombineArrangement { vertical, horizontal, grid };
enum class CombineAlignment { start, center, end };

template <>
struct RawEnumNames<CombineArrangement> {
    static constexpr std::array<std::string_view, 3> names{"vertical", "horizontal", "grid"};
};
template <>
struct RawEnumNames<CombineAlignment> {
    static constexpr std::array<std::string_view, 3> names{"start", "center", "end"};
};

struct CombineOptions {
    CombineArrangement arrangement = CombineArrangement::vertical;
    double gap = 16;  // negative counts as 0
    CombineAlignment alignment = CombineAlignment::center;
    bool matchSize = false;
    int64_t columns = 0;  // 0 or less: automatic

    friend bool operator==(const CombineOptions&, const CombineOptions&) = default;
};

// Strict: every key is required and must hold its type.
void to_json(Json& j, const CombineOptions& options);
void from_json(const Json& j, CombineOptions& options);

namespace CombineLayout {
std::vector<Rect> frames(const std::vector<Size>& sizes, const CombineOptions& options);
std::vector<Rect> documentFrames(const std::vector<Rect>& frames);
}  // namespace CombineLayout

}  // namespace capture
