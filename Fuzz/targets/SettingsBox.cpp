// Settings boxes repair stored JSON that no longer decodes. Whatever they give back is saved
// later, so it must encode, and read back as itself.
#include <vector>

#include "JsonTarget.h"

#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"

namespace {

template <class T>
void repair(const std::vector<uint8_t>& bytes) {
    T value = capture::SettingsBox<T>::decode(bytes, T{});
    capture::Json encoded = capture::coding::encode(value);
    if (!fuzzing::decodeAndRoundTrip<T>(encoded)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    repair<capture::CapturePreferences>(bytes);
    repair<capture::ShortcutOverrides>(bytes);
    return 0;
}
