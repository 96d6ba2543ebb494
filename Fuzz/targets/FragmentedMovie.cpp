// The working movie's reader and index builder on arbitrary files: the first byte chooses a plain
// file or one behind the writer's reservation, whose tail (the streams' starts and the signature)
// comes from the next bytes; the reservation's hole is served as zeros without being allocated.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CaptureCore/Recording/FragmentedMovie.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool reserved = data[0] & 1;
    ++data;
    --size;
    std::vector<uint8_t> front;  // the first bytes of the virtual file
    uint64_t mediaAt = 0;        // where the input's bytes begin in it
    if (reserved) {
        front = FragmentedMovie::reservationHeader();
        std::vector<uint8_t> tail = FragmentedMovie::reservationTail({});
        const size_t starts = std::min<size_t>(size, FragmentedMovie::kReservationTail - 32);
        std::memcpy(tail.data(), data, starts);  // the count and the starts; the signature stays
        data += starts;
        size -= starts;
        mediaAt = FragmentedMovie::kReservedBytes;
        const uint64_t tailAt = FragmentedMovie::kReservedBytes - FragmentedMovie::kReservationTail;
        const FragmentedMovie::ReadAt read = [&](uint64_t offset, void* out, size_t n) {
            auto* o = static_cast<uint8_t*>(out);
            for (size_t i = 0; i < n; ++i) {
                const uint64_t at = offset + i;
                if (at < 8) o[i] = front[at];
                else if (at < tailAt) o[i] = 0;
                else if (at < mediaAt) o[i] = tail[at - tailAt];
                else if (at - mediaAt < size) o[i] = data[at - mediaAt];
                else return false;
            }
            return true;
        };
        try {
            (void)FragmentedMovie::indexFor(read, mediaAt + size);
        } catch (const FragmentedMovie::Error&) {
        }
        return 0;
    }
    const FragmentedMovie::ReadAt read = [&](uint64_t offset, void* out, size_t n) {
        if (offset > size || n > size - offset) return false;
        std::memcpy(out, data + offset, n);
        return true;
    };
    try {
        (void)FragmentedMovie::indexFor(read, size);
    } catch (const FragmentedMovie::Error&) {
    }
    return 0;
}
