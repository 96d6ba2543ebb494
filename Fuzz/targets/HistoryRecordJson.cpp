// One history entry's JSON as it reaches the history: a media item element of the legacy list,
// the stored history preferences, and the search text matched against file names.
#include <cstdint>
#include <string>
#include <vector>

#include "CaptureCore/History/HistoryFilter.h"
#include "CaptureCore/History/HistoryPreferences.h"
#include "CaptureCore/History/HistoryTextMatch.h"
#include "CaptureCore/Shared/MediaItem.h"

using namespace capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    (void)SettingsBox<HistoryPreferences>::decode(bytes, HistoryPreferences{}).clamped();
    try {
        MediaItem item = coding::decode<MediaItem>(coding::parse(bytes));
        HistoryRecord record{.item = item, .byteSize = {}, .thumbnail = {}, .deleted = false};
        HistoryFilter filter{HistoryKindFilter::all, HistoryTimeFilter::day, item.url.lastPathComponent(), 2};
        (void)filter.apply({record, record}, item.created);
    } catch (const std::exception&) {
    }
    // The raw bytes as a typed search over a few names of both scripts.
    const std::string text(reinterpret_cast<const char*>(data), size);
    HistoryTextMatch match(historySearchText(text));
    for (const char* name :
         {"브리스클릿 캡처 2025-01-01.png", "Screenshot.PNG", "e\xCC\x81t\xC3\xA9.gif", ""})
        (void)match.matches(name);
    (void)match.matches(text);
    // The panel's prepared names answer as the plain match does, also for names of raw bytes.
    for (const std::string& name : {text, std::string("브리스클릿 캡처 ") + text})
        if (match.matches(HistoryTextMatch::prepare(name)) != match.matches(std::string_view(name))) __builtin_trap();
    return 0;
}
