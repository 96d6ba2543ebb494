#include "CaptureCore/Capture/SelectionRatio.h"

#include <charconv>
#include <cmath>

namespace capture {

namespace {

std::string shortest(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// The shortest text that reads back as the same double, with ".0" added to whole numbers so the
// text never looks like an integer ("16.0", "2.5", "1e+16").
std::string decimalText(double v) {
    std::string s = shortest(v);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // 'n' covers "inf" and "nan"
    return s;
}

std::string labelTerm(double v) {
    if (std::isfinite(v) && v == std::round(v)) {
        char buf[400];
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
        return std::string(buf, res.ptr);
    }
    return shortest(v);
}

}  // namespace

std::optional<double> SelectionRatio::value() const {
    if (isFree()) return std::nullopt;
    return width / height;
}

std::string SelectionRatio::id() const {
    return decimalText(width) + ":" + decimalText(height);
}

std::string SelectionRatio::label() const {
    if (isFree()) return "자유";
    return labelTerm(width) + ":" + labelTerm(height);
}

void to_json(Json& j, const SelectionRatio& ratio) {
    j = Json::object();
    j["width"] = coding::encodeDouble(ratio.width);
    j["height"] = coding::encodeDouble(ratio.height);
}

void from_json(const Json& j, SelectionRatio& ratio) {
    ratio = SelectionRatio(coding::require<double>(j, "width"), coding::require<double>(j, "height"));
}

}  // namespace capture

size_t std::hash<capture::SelectionRatio>::operator()(const capture::SelectionRatio& ratio) const noexcept {
    // Adding +0.0 turns -0.0 into +0.0, so values that compare equal hash alike.
    size_t seed = std::hash<double>{}(ratio.width + 0.0);
    capture::hashCombine(seed, std::hash<double>{}(ratio.height + 0.0));
    return seed;
}
