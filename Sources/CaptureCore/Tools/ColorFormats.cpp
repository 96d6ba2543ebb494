#include "CaptureCore/Tools/ColorFormats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace capture {

namespace {

constexpr double kPi = 3.141592653589793;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

double linear(uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Halves away from zero, as every notation rounds.
long long rounded(double v) {
    return std::llround(v);
}

struct Unit {
    double r, g, b, max, min, delta;
};

Unit unit(const ColRGB& c) {
    Unit u{c.r / 255.0, c.g / 255.0, c.b / 255.0, 0, 0, 0};
    u.max = std::max({u.r, u.g, u.b});
    u.min = std::min({u.r, u.g, u.b});
    u.delta = u.max - u.min;
    return u;
}

double hue(const Unit& u) {
    if (u.delta == 0) return 0;
    double h;
    if (u.max == u.r)
        h = std::fmod((u.g - u.b) / u.delta, 6.0);
    else if (u.max == u.g)
        h = (u.b - u.r) / u.delta + 2;
    else
        h = (u.r - u.g) / u.delta + 4;
    h *= 60;
    if (h < 0) h += 360;
    return h;
}

// A hue just below a full turn rounds to 360, which names the same hue as 0: it is written as 0.
long long wholeHue(double h) {
    const long long v = rounded(h);
    return v >= 360 ? v - 360 : v;
}

std::string printf3(const char* format, double a, double b, double c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

}  // namespace

std::optional<ColRGB> ColRGB::fromHex(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6 || !std::all_of(text.begin(), text.end(), isHexDigit)) return std::nullopt;
    auto byte = [&](size_t i) { return uint8_t(hexValue(text[i]) * 16 + hexValue(text[i + 1])); };
    return ColRGB{byte(0), byte(2), byte(4)};
}

ColRGB ColRGB::fromComponents(double red, double green, double blue) {
    auto channel = [](double component) {
        if (!std::isfinite(component)) return uint8_t(0);
        const double v = std::round(component * 255);  // halves away from zero
        return uint8_t(std::clamp(v, 0.0, 255.0));
    };
    return ColRGB{channel(red), channel(green), channel(blue)};
}

double ColRGB::luminance() const {
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

void to_json(Json& j, const ColRGB& c) {
    j = Json{{"r", c.r}, {"g", c.g}, {"b", c.b}};
}

void from_json(const Json& j, ColRGB& c) {
    c.r = coding::require<uint8_t>(j, "r");
    c.g = coding::require<uint8_t>(j, "g");
    c.b = coding::require<uint8_t>(j, "b");
}

namespace ColMath {

Triple hsl(const ColRGB& colour) {
    const Unit u = unit(colour);
    const double lightness = (u.max + u.min) * 0.5;
    const double saturation = u.delta == 0 ? 0 : u.delta / (1 - std::fabs(2 * lightness - 1));
    return {hue(u), saturation, lightness};
}

Triple hsb(const ColRGB& colour) {
    const Unit u = unit(colour);
    return {hue(u), u.max == 0 ? 0 : u.delta / u.max, u.max};
}

Quad cmyk(const ColRGB& colour) {
    const Unit u = unit(colour);
    const double key = 1 - u.max;
    if (key >= 1) return {0, 0, 0, 1};
    return {(1 - u.r - key) / (1 - key), (1 - u.g - key) / (1 - key), (1 - u.b - key) / (1 - key), key};
}

Triple oklch(const ColRGB& colour) {
    const double r = linear(colour.r), g = linear(colour.g), b = linear(colour.b);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    const double L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    const double A = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const double B = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
    const double chroma = std::sqrt(A * A + B * B);
    if (chroma < 0.0005) return {L, 0, 0};
    double h = std::atan2(B, A) * 180 / kPi;
    if (h < 0) h += 360;
    return {L, chroma, h};
}

}  // namespace ColMath

namespace ColFormats {

std::string_view title(ColFormat format) {
    switch (format) {
        case ColFormat::hex: return "HEX";
        case ColFormat::rgb: return "RGB";
        case ColFormat::hsl: return "HSL";
        case ColFormat::hsb: return "HSB";
        case ColFormat::cmyk: return "CMYK";
        case ColFormat::oklch: return "OKLCH";
        case ColFormat::swiftUI: return "SwiftUI";
    }
    return "";
}

std::string string(ColFormat format, const ColRGB& c) {
    auto pct = [](double v) { return std::to_string(rounded(v * 100)); };
    switch (format) {
        case ColFormat::hex: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
            return buf;
        }
        case ColFormat::rgb:
            return "rgb(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
        case ColFormat::hsl: {
            const auto v = ColMath::hsl(c);
            return "hsl(" + std::to_string(wholeHue(v.a)) + ", " + pct(v.b) + "%, " + pct(v.c) + "%)";
        }
        case ColFormat::hsb: {
            const auto v = ColMath::hsb(c);
            return "hsb(" + std::to_string(wholeHue(v.a)) + ", " + pct(v.b) + "%, " + pct(v.c) + "%)";
        }
        case ColFormat::cmyk: {
            const auto v = ColMath::cmyk(c);
            return "cmyk(" + pct(v.a) + "%, " + pct(v.b) + "%, " + pct(v.c) + "%, " + pct(v.d) + "%)";
        }
        case ColFormat::oklch: {
            const auto v = ColMath::oklch(c);
            // The same full turn at one decimal: 359.95 and above is written as 0.0.
            const double h = v.c >= 359.95 ? 0.0 : v.c;
            return printf3("oklch(%.1f%% %.3f %.1f)", v.a * 100, v.b, h);
        }
        case ColFormat::swiftUI:
            return printf3("Color(red: %.3f, green: %.3f, blue: %.3f)", c.r / 255.0, c.g / 255.0, c.b / 255.0);
    }
    return "";
}

}  // namespace ColFormats

int ColPickerSettings::cellsAcross() const {
    int q = cellSize > 0 ? diameter / cellSize : 3;
    if (q < 4) q = 3;
    return q | 1;
}

namespace {
template <size_t N>
int stepped(const std::array<int, N>& list, int value, int fallbackIndex, int delta) {
    int index = fallbackIndex;
    for (size_t i = 0; i < N; ++i)
        if (list[i] == value) index = int(i);
    index = std::clamp(index + delta, 0, int(N) - 1);
    return list[size_t(index)];
}
}  // namespace

void ColPickerSettings::stepCell(int delta) {
    cellSize = stepped(cellSizes, cellSize, 3, delta);
}

void ColPickerSettings::stepDiameter(int delta) {
    diameter = stepped(diameters, diameter, 1, delta);
}

void ColPickerSettings::remember(const ColRGB& colour) {
    recents.erase(std::remove(recents.begin(), recents.end(), colour), recents.end());
    recents.insert(recents.begin(), colour);
    if (recents.size() > recentLimit) recents.resize(recentLimit);
}

void to_json(Json& j, const ColPickerSettings& s) {
    j = Json{{"cellSize", s.cellSize},
             {"diameter", s.diameter},
             {"format", coding::encode(s.format)},
             {"recents", coding::encode(s.recents)}};
}

void from_json(const Json& j, ColPickerSettings& s) {
    s.cellSize = coding::require<int>(j, "cellSize");
    s.diameter = coding::require<int>(j, "diameter");
    s.format = coding::require<ColFormat>(j, "format");
    s.recents = coding::require<std::vector<ColRGB>>(j, "recents");
}

}  // namespace capture
