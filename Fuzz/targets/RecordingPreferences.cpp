// The recording preferences stored under "settings.recording", as another version or a damaged
// file may have left them. Any JSON object decodes (each key on its own), every number lands in its
// range, and what decodes comes back unchanged after being written, since every writer saves the
// whole value it read.
#include "JsonTarget.h"

#include "CaptureCore/Recording/RecordingPreferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto json = fuzzing::parseJson(data, size);
    if (!json) return 0;
    auto prefs = fuzzing::decodeAndRoundTrip<capture::RecordingPreferences>(*json);
    if (json->is_object() && !prefs) __builtin_trap();
    if (!prefs) return 0;
    if ((prefs->fps != 30 && prefs->fps != 60) || prefs->clickCount < 1 || prefs->clickCount > 5 ||
        !(prefs->clickSize >= 30 && prefs->clickSize <= 100) || !(prefs->keyDuration >= 0.5 && prefs->keyDuration <= 5))
        __builtin_trap();
    return 0;
}
