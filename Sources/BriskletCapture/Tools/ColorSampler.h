#pragma once
// The screen colour sampler of X11, which has none of its own: the selection overlays in colour
// picking (every display frozen, the magnifier with its pixel grid and the hex of the pixel under
// the pointer, a click picks, the arrow keys move one pixel, Esc cancels). The displays' colour
// space is taken as sRGB. One sampling at a time; a request while any selection is open answers
// nothing at once. Main thread.
//
//   ColorSampler::sample([](std::optional<std::array<double, 3>> rgb) { ... });

#include <array>
#include <functional>
#include <optional>

#include "BriskletCapture/Capture/Selection/SelectionEnvironment.h"

namespace capture::app::ColorSampler {

using Completion = std::function<void(std::optional<std::array<double, 3>>)>;

// `done` runs once: with the picked pixel's components (0…1), or with nothing when cancelled or
// when the sampler could not open. Entries of `environment` left empty take the standard ones.
void sample(Completion done, SelectionEnvironment environment = {});

}  // namespace capture::app::ColorSampler
