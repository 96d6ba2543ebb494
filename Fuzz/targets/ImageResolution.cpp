// A file handed to the editor or pinned is read for its resolution from its headers alone: JPEG
// markers, a TIFF directory, HEIF boxes, PNG chunks. Any bytes, whatever their lengths and offsets
// claim, must end the walk without a crash, a read beyond the file or an endless loop.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "CaptureCore/Files/ImageFacts.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("image-resolution", 0);
    if (fd < 0) return 0;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0) break;
        written += size_t(n);
    }
    const ImageFacts::Resolution r = ImageFacts::resolutionOfFile("/proc/self/fd/" + std::to_string(fd));
    if (r.dpiX && !r.known) __builtin_trap();
    ::close(fd);
    return 0;
}
