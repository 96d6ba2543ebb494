// A file handed to the editor or pinned is read for its resolution from its headers alone: JPEG
// markers, a TIFF directory, HEIF boxes, PNG chunks. Any bytes, whatever their lengths and offsets
// claim, must end the walk without a crash, a read beyond the file or an endless loop.
#include <cstddef>
#include <cstdint>

#include "CaptureCore/Files/ImageFacts.h"
#include "MemoryFile.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzing::MemoryFile file(data, size);
    if (!file.isOpen()) return 0;
    const ImageFacts::Resolution r = ImageFacts::resolutionOfFile(file.path());
    if (r.dpiX && !r.known) __builtin_trap();
    return 0;
}
