// The user's defaults file (defaults.json), as another version or a damaged disk left it: read,
// every key looked at the ways the application looks at it, then one change written back.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/UserDefaults.h"

namespace {

const std::string& folder() {
    static const std::string path = [] {
        char templ[] = "/tmp/brisklet-fuzz-defaults-XXXXXX";
        const char* made = mkdtemp(templ);
        if (!made) std::abort();
        return std::string(made);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = folder() + "/defaults.json";
    ::unlink((path + ".damaged").c_str());
    if (capture::writeFileAtomically(path, data, size, 0600)) std::abort();
    capture::UserDefaults defaults(path);
    std::vector<std::string> keys;
    // The keys the file holds, read through the same store.
    for (const char* key : {"", "CapturePreferences", "a", "0"}) keys.push_back(key);
    if (auto bytes = capture::readFileBytes(path)) {
        try {
            auto parsed = capture::coding::parse(*bytes);
            if (parsed.is_object())
                for (auto it = parsed.begin(); it != parsed.end() && keys.size() < 64; ++it) keys.push_back(it.key());
        } catch (const capture::DecodingError&) {
        }
    }
    for (const auto& key : keys) {
        (void)defaults.contains(key);
        (void)defaults.value(key);
        (void)defaults.data(key);
        (void)defaults.string(key);
        (void)defaults.boolean(key);
        (void)defaults.number(key);
    }
    // Every change writes the whole document again.
    defaults.setString("fuzz", "written");
    if (defaults.string("fuzz") != std::optional<std::string>("written")) __builtin_trap();
    capture::UserDefaults reread(path);
    for (const auto& key : keys) (void)reread.data(key);
    return 0;
}
