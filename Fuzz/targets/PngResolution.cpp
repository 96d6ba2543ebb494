// A file handed to the editor is read for its resolution by walking its PNG chunks before the
// pixels: any bytes, whatever their chunk lengths claim, must end the walk without a crash, a
// read beyond the file or an endless loop.
#include <cstddef>
#include <cstdint>

#include "CaptureCore/Files/ImageFacts.h"
#include "MemoryFile.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzing::MemoryFile file(data, size);
    if (!file.isOpen()) return 0;
    const ImageFacts::Resolution r = ImageFacts::pngResolutionOfFile(file.path());
    if (r.dpiX && !(*r.dpiX > 0)) __builtin_trap();
    return 0;
}
