#include "CaptureCore/Capture/SelectionRatio.h"

#include <charconv>
#include <cmath>

#include "CaptureCore/Shared/Geometry.h"

namespace capture {

namespace {

// The shortest text that reads back as the same double, switching to exponent form outside
// 1e-4 ..< 1e16 the way a double's own description does.
std::string shortestText(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buffer[64];
    double magnitude = std::fabs(v);
    bool scientific = magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16);
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v,
                                scientific ? std::chars_format::scientific : std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string textWithPoint(double v) {
    std::string s = shortestText(v);
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

std::string labelTerm(double v) {
    double rounded = std::round(v);  // halves away from zero
    if (rounded == v && std::fabs(v) < 9.2e18) return std::to_string(static_cast<long long>(v));
    return shortestText(v);
}

}  // namespace

const std::array<SelectionRatio, 6>& SelectionRatio::presets() {
    static const std::array<SelectionRatio, 6> list{SelectionRatio::free(), SelectionRatio(1, 1),
                                                    SelectionRatio(4, 3),   SelectionRatio(3, 2),
                                                    SelectionRatio(16, 9),  SelectionRatio(21, 9)};
    return list;
}

std::optional<double> SelectionRatio::value() const {
    if (isFree()) return std::nullopt;
    return width / height;
}

std::string SelectionRatio::id() const {
    return textWithPoint(width) + ":" + textWithPoint(height);
}

std::string SelectionRatio::label() const {
    if (isFree()) return "자유";
    return labelTerm(width) + ":" + labelTerm(height);
}

void to_json(Json& j, const SelectionRatio& r) {
    j = Json::object();
    j["width"] = coding::encodeDouble(r.width);
    j["height"] = coding::encodeDouble(r.height);
}

void from_json(const Json& j, SelectionRatio& r) {
    r.width = coding::require<double>(j, "width");
    r.height = coding::require<double>(j, "height");
}

}  // namespace capture

size_t std::hash<capture::SelectionRatio>::operator()(const capture::SelectionRatio& r) const noexcept {
    // Adding 0.0 turns -0 into +0 so equal ratios hash alike.
    size_t seed = std::hash<double>{}(r.width + 0.0);
    capture::hashCombine(seed, std::hash<double>{}(r.height + 0.0));
    return seed;
}
