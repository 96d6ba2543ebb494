#include "CaptureCore/Shared/Settings/RectString.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

namespace capture::RectString {

namespace {

std::string number(double value) {
    if (!std::isfinite(value)) return "0";
    if (value == 0) return "0";  // never "-0"
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The first `count` numbers in the text, missing ones 0.
std::vector<double> numbers(std::string_view text, size_t count) {
    std::vector<double> values;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (p < end && values.size() < count) {
        const bool starts = std::isdigit(static_cast<unsigned char>(*p)) ||
                            ((*p == '-' || *p == '+' || *p == '.') && p + 1 < end &&
                             (std::isdigit(static_cast<unsigned char>(p[1])) || p[1] == '.'));
        if (!starts) {
            ++p;
            continue;
        }
        const char* from = *p == '+' ? p + 1 : p;
        double value = 0;
        auto result = std::from_chars(from, end, value);
        if (result.ec != std::errc() || result.ptr == from) {
            ++p;
            continue;
        }
        values.push_back(std::isfinite(value) ? value : 0);
        p = result.ptr;
    }
    values.resize(count, 0);
    return values;
}

}  // namespace

std::string encode(const Rect& rect) {
    return "{{" + number(rect.origin.x) + ", " + number(rect.origin.y) + "}, {" + number(rect.size.width) +
           ", " + number(rect.size.height) + "}}";
}

Rect decode(std::string_view text) {
    const std::vector<double> values = numbers(text, 4);
    return Rect(values[0], values[1], values[2], values[3]);
}

std::optional<Rect> decodeNonEmpty(std::string_view text) {
    Rect rect = decode(text);
    if (!(rect.size.width > 0) || !(rect.size.height > 0)) return std::nullopt;
    return rect;
}

std::string encodePoint(Point point) { return "{" + number(point.x) + ", " + number(point.y) + "}"; }

Point decodePoint(std::string_view text) {
    const std::vector<double> values = numbers(text, 2);
    return Point{values[0], values[1]};
}

}  // namespace capture::RectString
