// Recognised text is whatever a screen showed. The redaction scanner must take any line, give
// ranges inside it in order without overlaps, and find with its shortcuts (searches left out where
// the line lacks what they need, the phone-number matcher left out where a stretch is reported
// whole) exactly what running every search everywhere finds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CaptureCore/Editor/SensitiveTextScanner.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 400) return -1;  // a recognised line, not a page
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto found = SensitiveTextScanner::scanLine(line);
    if (found != SensitiveTextScanner::scanLineSearchingEverything(line)) std::abort();
    size_t previousEnd = 0;
    for (const SensitiveMatch& m : found) {
        if (m.range.start >= m.range.end || m.range.start < previousEnd || m.range.end > size) std::abort();
        previousEnd = m.range.end;
    }
    return 0;
}
