// A GIF the user makes a smaller copy of: the resizer reads the fuzzed file frame by frame,
// redraws only what each frame changes and writes the copy. The copy, when made, reads back with
// the size asked for and no more frames than the source has.
#include <cstdint>
#include <string>

#include "BriskletCapture/Video/GIF/GIFResizer.h"
#include "CaptureCore/Files/Codecs/GifAnimation.h"
#include "MemoryFile.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F') return -1;
    fuzzing::MemoryFile source(data, size);
    const uint8_t empty = 0;
    fuzzing::MemoryFile output(&empty, 0);
    if (!source.isOpen() || !output.isOpen()) return 0;
    const auto info = GifAnimation::info(source.path());
    if (!info) return 0;
    // Target sides of 1 … 256 from the last byte, as the window's percents would give.
    const int percent = 1 + data[size - 1] % 100;
    const int w = std::max(1, std::min(256, info->width * percent / 100));
    const int h = std::max(1, std::min(256, info->height * percent / 100));
    try {
        app::GIFResizer::resize(Url::fileURL(source.path()), Size{double(w), double(h)}, Url::fileURL(output.path()));
    } catch (const app::GIFResizer::Failure&) {
        return 0;
    }
    const auto copy = GifAnimation::info(output.path());
    if (!copy || copy->width != w || copy->height != h || copy->frames > info->frames) __builtin_trap();
    return 0;
}
