#pragma once
// The backdrop laid behind window captures, kept in the capture preferences. Lengths are in points.
// Read leniently key by key: a bad key takes its default without spoiling the others.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture {

struct WindowBackdrop {
    enum class Style { transparent, solid, gradient, wallpaper };
    static constexpr std::array<Style, 4> allStyles{Style::transparent, Style::solid, Style::gradient,
                                                    Style::wallpaper};
    static std::string_view rawValue(Style style);
    static std::optional<Style> styleFromRaw(std::string_view raw);

    Style style = Style::transparent;
    double padding = 48;
    double cornerRadius = 10;
    double red = 0.467;
    double green = 0.392;
    double blue = 0.91;
    int64_t gradientIndex = 0;

    friend bool operator==(const WindowBackdrop&, const WindowBackdrop&) = default;
};

void to_json(Json& j, const WindowBackdrop& backdrop);
// Only a value that is not an object fails; every key falls back on its own.
void from_json(const Json& j, WindowBackdrop& backdrop);

}  // namespace capture
