#pragma once
// A colour of four doubles in sRGB, shared by annotation styles, backdrops, watermarks and window
// backdrops. Components are nominally 0...1 and kept as given; drawing code clamps where it draws.

#include <array>
#include <functional>

#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture {

struct RGBA {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;

    constexpr RGBA() = default;
    constexpr RGBA(double r, double g, double b, double a) : r(r), g(g), b(b), a(a) {}

    constexpr RGBA withAlpha(double alpha) const { return RGBA(r, g, b, alpha); }

    static const RGBA red;
    static const RGBA accent;
    static const RGBA yellow;
    static const RGBA white;
    static const RGBA black;
    static const RGBA clear;
    // The ten swatches of the editor's colour control, in order.
    static const std::array<RGBA, 10> palette;

    friend constexpr bool operator==(const RGBA&, const RGBA&) = default;
};

inline constexpr RGBA RGBA::red{0.94, 0.23, 0.23, 1};
inline constexpr RGBA RGBA::accent{119.0 / 255.0, 100.0 / 255.0, 232.0 / 255.0, 1};
inline constexpr RGBA RGBA::yellow{1, 0.86, 0.2, 1};
inline constexpr RGBA RGBA::white{1, 1, 1, 1};
inline constexpr RGBA RGBA::black{0, 0, 0, 1};
inline constexpr RGBA RGBA::clear{0, 0, 0, 0};
inline constexpr std::array<RGBA, 10> RGBA::palette{
    RGBA::red,    RGBA(1, 0.58, 0.1, 1),    RGBA::yellow, RGBA(0.2, 0.75, 0.35, 1), RGBA(0.2, 0.55, 1, 1),
    RGBA::accent, RGBA(0.95, 0.35, 0.7, 1), RGBA::white,  RGBA(0.5, 0.5, 0.52, 1),  RGBA::black,
};

// {"r", "g", "b", "a"}: all four always written and all four required numbers when read.
void to_json(Json& j, const RGBA& c);
void from_json(const Json& j, RGBA& c);

}  // namespace capture

template <>
struct std::hash<capture::RGBA> {
    size_t operator()(const capture::RGBA& c) const noexcept;
};
