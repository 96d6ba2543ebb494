#pragma once
// What the first image editor of a process would otherwise pay on the main thread, done when the
// tray process falls idle after start-up (see IdleWarmUp): Qt's image format plugins and the
// bundled pictures' SVG reader (in the background), the icon theme's index, the font engines of
// the interface's text styles with Hangul shaped, and the style's pictures of a menu bar. Each
// step is small; their memory is Qt's own bounded caches. An editor opened before or during the
// warm-up works the same, only its first turns are longer. Thread: main.

#include <functional>
#include <vector>

#include "BriskletCapture/Shell/IdleWarmUp.h"

namespace capture::app::EditorWarmUp {

// How long after start-up the warm-up begins: start-up and a capture right after it come first.
inline constexpr double kDelay = 3.0;

std::vector<IdleWarmUp::Step> steps();

// Starts the process's one warm-up (later calls do nothing); `busy` holds it back while a capture
// or a recording is under way.
void start(std::function<bool()> busy, double delaySeconds = kDelay);

}  // namespace capture::app::EditorWarmUp
