#pragma once
// The aspect ratio a selection rectangle may be held to. Any ratio with a term of zero or less is
// "free": it holds nothing. Shared by the capture preferences, the selection and the editor's crop.

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "CaptureCore/Shared/JsonCoding.h"

namespace capture {

struct SelectionRatio {
    double width = 0;
    double height = 0;

    constexpr SelectionRatio() = default;
    constexpr SelectionRatio(double w, double h) : width(w), height(h) {}

    static constexpr SelectionRatio free() { return {0, 0}; }
    // free, 1:1, 4:3, 3:2, 16:9, 21:9
    static const std::array<SelectionRatio, 6>& presets();

    bool isFree() const { return !(width > 0) || !(height > 0); }
    std::optional<double> value() const;
    SelectionRatio flipped() const { return {height, width}; }
    // "16.0:9.0": each term as the shortest text of the double, always with a decimal point.
    std::string id() const;
    // "16:9", "2.5:1", or "자유" when free.
    std::string label() const;

    friend bool operator==(const SelectionRatio& a, const SelectionRatio& b) {
        return a.width == b.width && a.height == b.height;
    }
};

void to_json(Json& j, const SelectionRatio& r);
void from_json(const Json& j, SelectionRatio& r);

}  // namespace capture

template <>
struct std::hash<capture::SelectionRatio> {
    size_t operator()(const capture::SelectionRatio& r) const noexcept;
};
