// KDE configuration text as a user's kdeglobals may hold it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CaptureCore/Shared/Shortcuts/KdeConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)capture::KdeConfig::value(text, "KDE", "AnimationDurationFactor");
    (void)capture::KdeConfig::value(text, "", "");
    return 0;
}
