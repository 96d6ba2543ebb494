#pragma once
// Rectangles (and points) kept as text in the user's defaults, in the brace form the original settings have
// always used: "{{10, 20}, {300, 200}}" (origin, then size). Reading is forgiving in the same way
// as that form's own reader: the first four numbers found are x, y, width and height, missing
// ones are 0, so damaged text reads as an empty rectangle rather than failing.

#include <optional>
#include <string>
#include <string_view>

#include "CaptureCore/Shared/Geometry.h"

namespace capture::RectString {

// Numbers in their shortest round-trip form ("10", "10.5", "-3").
std::string encode(const Rect& rect);
Rect decode(std::string_view text);
// The rectangle when its width and height are both above zero; nothing otherwise (which includes
// text that does not parse).
std::optional<Rect> decodeNonEmpty(std::string_view text);

// Points in the same brace form, "{10, 20}", read as forgivingly: the first two numbers found.
std::string encodePoint(Point point);
Point decodePoint(std::string_view text);

}  // namespace capture::RectString
