#pragma once
// The aspect ratio a selection rectangle may be held to. The selection, the recording overlay and
// the editor's crop all offer the same presets, so the type and its list live here once.

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture {

struct SelectionRatio {
    double width = 0;
    double height = 0;

    constexpr SelectionRatio() = default;
    constexpr SelectionRatio(double width, double height) : width(width), height(height) {}

    // No ratio: any side of zero or less counts, not only `free` itself.
    static const SelectionRatio free;
    // Free, 1:1, 4:3, 3:2, 16:9, 21:9, in the order menus list them.
    static const std::array<SelectionRatio, 6> presets;

    constexpr bool isFree() const { return width <= 0 || height <= 0; }
    // width / height, nothing when free.
    std::optional<double> value() const;
    constexpr SelectionRatio flipped() const { return SelectionRatio(height, width); }
    // "16.0:9.0": both terms always show a decimal point, so distinct ratios never share an id.
    std::string id() const;
    // "16:9", "2.5:1", or "자유" for a free ratio.
    std::string label() const;

    friend constexpr bool operator==(const SelectionRatio&, const SelectionRatio&) = default;
};

inline constexpr SelectionRatio SelectionRatio::free{0, 0};
inline constexpr std::array<SelectionRatio, 6> SelectionRatio::presets{
    SelectionRatio(0, 0), SelectionRatio(1, 1),  SelectionRatio(4, 3),
    SelectionRatio(3, 2), SelectionRatio(16, 9), SelectionRatio(21, 9)};

// {"width": w, "height": h}; both keys are required numbers.
void to_json(Json& j, const SelectionRatio& ratio);
void from_json(const Json& j, SelectionRatio& ratio);

}  // namespace capture

template <>
struct std::hash<capture::SelectionRatio> {
    size_t operator()(const capture::SelectionRatio& ratio) const noexcept;
};
