#pragma once
// One 8-bit sRGB colour and the seven notations in which a picked colour is written out for the
// user (hex, CSS-style rgb, hsl, hsb, cmyk, OKLCH and a SwiftUI colour literal), the conversions
// behind them, and the stored settings of a picker's magnifier. Plain values: any thread.
//
//   ColFormat::string(ColFormat::hsl, ColRGB{51, 170, 153})  // "hsl(171, 54%, 43%)"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture {

struct ColRGB {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    // Exactly six hexadecimal digits after trimming spaces and tabs and one optional leading "#";
    // anything else (a sign, fewer or more digits, another letter) is no colour.
    static std::optional<ColRGB> fromHex(std::string_view text);
    // Components of 0…1 as channels: × 255, rounded to the nearest whole number with halves away
    // from zero (0.5 gives 128), held within 0…255. A component that is not a number gives 0.
    static ColRGB fromComponents(double red, double green, double blue);
    // The relative luminance, 0 (black) to 1 (white), of the linearised channels.
    double luminance() const;

    friend bool operator==(const ColRGB&, const ColRGB&) = default;
};

void to_json(Json& j, const ColRGB& c);
void from_json(const Json& j, ColRGB& c);

enum class ColFormat { hex, rgb, hsl, hsb, cmyk, oklch, swiftUI };

template <>
struct RawEnumNames<ColFormat> {
    static constexpr std::array<std::string_view, 7> names{"hex", "rgb", "hsl", "hsb", "cmyk", "oklch", "swiftUI"};
};

// Every notation in table order: allCases<ColFormat>().
namespace ColFormats {
// "HEX", "RGB", "HSL", "HSB", "CMYK", "OKLCH", "SwiftUI".
std::string_view title(ColFormat format);
// The colour in the notation. Hues are written within 0…359 (a hue that rounds to 360 reads 0).
std::string string(ColFormat format, const ColRGB& colour);
}  // namespace ColFormats

namespace ColMath {
struct Triple {
    double a = 0, b = 0, c = 0;
};
struct Quad {
    double a = 0, b = 0, c = 0, d = 0;
};
// (hue in degrees 0…<360, saturation 0…1, lightness 0…1)
Triple hsl(const ColRGB& colour);
// (hue in degrees, saturation 0…1, brightness 0…1)
Triple hsb(const ColRGB& colour);
// (cyan, magenta, yellow, key), each 0…1
Quad cmyk(const ColRGB& colour);
// (lightness 0…1, chroma, hue in degrees); chroma and hue are 0 below a chroma of 0.0005.
Triple oklch(const ColRGB& colour);
}  // namespace ColMath

// A picker magnifier's settings: cell size and diameter in points, the notation shown first and the
// recent colours, newest first.
struct ColPickerSettings {
    static constexpr std::array<int, 9> cellSizes{6, 8, 10, 12, 14, 16, 20, 24, 30};
    static constexpr std::array<int, 5> diameters{110, 140, 180, 220, 260};
    static constexpr size_t recentLimit = 8;

    int cellSize = 12;
    int diameter = 140;
    ColFormat format = ColFormat::hex;
    std::vector<ColRGB> recents;

    bool showsGrid() const { return cellSize >= 8; }
    // Cells per side: diameter / cell size, at least 3, always odd.
    int cellsAcross() const;
    void stepCell(int delta);
    void stepDiameter(int delta);
    // To the front, without duplicates, at most recentLimit.
    void remember(const ColRGB& colour);

    friend bool operator==(const ColPickerSettings&, const ColPickerSettings&) = default;
};

// Every key is required.
void to_json(Json& j, const ColPickerSettings& s);
void from_json(const Json& j, ColPickerSettings& s);

}  // namespace capture
