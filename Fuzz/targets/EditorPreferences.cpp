// The editor preferences stored under their defaults key ("settings.editor"): presets, tool
// styles, recent stamps and favourite colours that another version or a damaged file may have
// written. Any JSON object decodes (each key on its own, bad list and map elements dropped one by
// one), and what decodes must come back unchanged after being written, since every writer saves
// the whole value it read.
#include "JsonTarget.h"

#include "CaptureCore/Editor/EditorPreferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto json = fuzzing::parseJson(data, size);
    if (!json) return 0;
    auto prefs = fuzzing::decodeAndRoundTrip<capture::EditorPreferences>(*json);
    if (json->is_object() && !prefs) __builtin_trap();
    if (prefs) (void)prefs->defaultPreset();
    return 0;
}
