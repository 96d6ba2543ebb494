// The editor preferences stored under their defaults key ("settings.editor"): presets, tool
// styles and recent stamps that another version or a damaged file may have written. What reads
// strictly must come back unchanged after being written, since the editor saves what it reads.
#include "JsonTarget.h"

#include "CaptureCore/Editor/EditorPreferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto json = fuzzing::parseJson(data, size);
    if (!json) return 0;
    (void)fuzzing::decodeAndRoundTrip<capture::EditorPreferences>(*json);
    return 0;
}
