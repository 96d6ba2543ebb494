#pragma once
// A text laid over the finished image. The rotation is kept as given; drawing limits it to ±45°.

#include <string>

#include "CaptureCore/Editor/Annotations/RGBA.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture {

enum class WatermarkLayout { single, diagonal, tiled };

template <>
struct RawEnumNames<WatermarkLayout> {
    static constexpr std::array<std::string_view, 3> names{"single", "diagonal", "tiled"};
};

struct Watermark {
    std::string text;
    WatermarkLayout layout = WatermarkLayout::diagonal;
    double opacity = 0.25;
    double size = 36;
    double rotation = 30;
    RGBA color = RGBA::black;

    // Text that is not blank once white space and line breaks are trimmed, and an opacity above 0.
    bool isVisible() const;

    friend bool operator==(const Watermark&, const Watermark&) = default;
};

void to_json(Json& j, const Watermark& watermark);
void from_json(const Json& j, Watermark& watermark);

}  // namespace capture
