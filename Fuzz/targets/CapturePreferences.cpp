// The capture preferences stored under their defaults key: read strictly and, as the application
// reads them, through their settings box (which repairs key by key).
#include "JsonTarget.h"

#include "CaptureCore/Capture/CapturePreferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto json = fuzzing::parseJson(data, size);
    if (!json) return 0;
    (void)fuzzing::decodeAndRoundTrip<capture::CapturePreferences>(*json);
    return 0;
}
