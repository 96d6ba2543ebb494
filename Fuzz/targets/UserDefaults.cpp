// The user's defaults file (defaults.json), as another version or a damaged disk left it: read,
// every key looked at the ways the application looks at it, then one change written back.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"

namespace {

// A plain array: it outlives the clean-up registered below, which a std::string would not.
char gFolder[64] = "/dev/shm/brisklet-fuzz-defaults-XXXXXX";

const char* folder() {
    static const bool made = [] {
        // In memory where the system has it: every write of the store syncs the file to disk.
        if (!mkdtemp(gFolder)) {
            std::strcpy(gFolder, "/tmp/brisklet-fuzz-defaults-XXXXXX");
            if (!mkdtemp(gFolder)) std::abort();
        }
        // Gone when the run ends, whatever the last input left in it.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(gFolder, ec);
        });
        return true;
    }();
    (void)made;
    return gFolder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = std::string(folder()) + "/defaults.json";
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
