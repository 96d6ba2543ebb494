// Media items: the records of captures kept by the history and the clipboard.
#include "JsonTarget.h"

#include "CaptureCore/Shared/MediaItem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto json = fuzzing::parseJson(data, size);
    if (!json) return 0;
    (void)fuzzing::decodeAndRoundTrip<capture::MediaItem>(*json);
    (void)fuzzing::decodeAndRoundTrip<std::vector<capture::MediaItem>>(*json);
    return 0;
}
