#pragma once
// The sixteen named two-colour gradients that editor backdrops, window-capture backdrops and video
// frames all index by number. A stored index is kept as given; readers look it up through
// backdropGradient(), which limits it to the table.

#include <array>
#include <cstdint>
#include <string_view>

#include "CaptureCore/Editor/Annotations/RGBA.h"

namespace capture {

struct BackdropGradient {
    std::string_view name;
    RGBA start;
    RGBA end;
};

inline constexpr std::array<BackdropGradient, 16> backdropGradients{{
    {"라벤더", {0.62, 0.55, 0.98, 1}, {0.42, 0.34, 0.86, 1}},
    {"새벽", {0.98, 0.76, 0.62, 1}, {0.86, 0.48, 0.72, 1}},
    {"바다", {0.36, 0.78, 0.94, 1}, {0.22, 0.42, 0.86, 1}},
    {"숲", {0.56, 0.86, 0.62, 1}, {0.16, 0.56, 0.5, 1}},
    {"노을", {1.0, 0.62, 0.3, 1}, {0.92, 0.28, 0.4, 1}},
    {"박하", {0.78, 0.97, 0.9, 1}, {0.52, 0.8, 0.94, 1}},
    {"밤", {0.2, 0.22, 0.36, 1}, {0.06, 0.07, 0.14, 1}},
    {"모래", {0.97, 0.93, 0.85, 1}, {0.86, 0.79, 0.68, 1}},
    {"코랄", {1.0, 0.52, 0.56, 1}, {0.95, 0.74, 0.52, 1}},
    {"오로라", {0.26, 0.85, 0.78, 1}, {0.48, 0.4, 0.92, 1}},
    {"슬레이트", {0.34, 0.39, 0.48, 1}, {0.16, 0.19, 0.25, 1}},
    {"에메랄드", {0.2, 0.78, 0.55, 1}, {0.08, 0.45, 0.48, 1}},
    {"선셋", {0.96, 0.44, 0.68, 1}, {0.45, 0.32, 0.88, 1}},
    {"인디고", {0.32, 0.42, 0.94, 1}, {0.18, 0.2, 0.56, 1}},
    {"로즈", {0.98, 0.8, 0.88, 1}, {0.82, 0.56, 0.78, 1}},
    {"크림", {0.98, 0.96, 0.91, 1}, {0.88, 0.86, 0.92, 1}},
}};

// The entry at `index`, with an index below 0 reading as 0 and one past the end as the last.
const BackdropGradient& backdropGradient(int64_t index);

}  // namespace capture
