#pragma once
// The frame drawn around an edited image: a gradient from the shared table, a colour, a blurred
// copy of the image, the desktop picture or a chosen picture, with margins, corners, shadow, a thin
// border and an optional canvas ratio. Values are kept as given; layout and drawing limit them.

#include <cstdint>
#include <optional>
#include <string>

#include "CaptureCore/Capture/SelectionRatio.h"
#include "CaptureCore/Editor/Annotations/RGBA.h"
#include "CaptureCore/Editor/Imaging/BackdropGradients.h"
#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture {

enum class BackdropKind { none, gradient, solid, blurred, wallpaper, image };
enum class GradientDirection { horizontal, vertical, diagonal };

template <>
struct RawEnumNames<BackdropKind> {
    static constexpr std::array<std::string_view, 6> names{"none",    "gradient",  "solid",
                                                           "blurred", "wallpaper", "image"};
};
template <>
struct RawEnumNames<GradientDirection> {
    static constexpr std::array<std::string_view, 3> names{"horizontal", "vertical", "diagonal"};
};

struct Backdrop {
    BackdropKind kind = BackdropKind::none;
    int64_t gradient = 0;  // looked up through backdropGradient(), which limits it to the table
    GradientDirection direction = GradientDirection::diagonal;
    RGBA color{0.93, 0.93, 0.95, 1};
    bool blurDarken = false;
    double padding = 48;
    double inset = 0;
    double borderOpacity = 0.14;
    std::optional<std::string> imageAsset;
    double shadow = 0.5;
    double cornerRadius = 10;
    std::optional<SelectionRatio> aspect;
    int64_t alignX = 0;
    int64_t alignY = 0;

    bool isActive() const { return kind != BackdropKind::none; }
    const BackdropGradient& gradientEntry() const { return backdropGradient(gradient); }

    friend bool operator==(const Backdrop&, const Backdrop&) = default;
};

// Every key written except absent "imageAsset" and "aspect"; read key by key over Backdrop().
void to_json(Json& j, const Backdrop& backdrop);
void from_json(const Json& j, Backdrop& backdrop);

}  // namespace capture
