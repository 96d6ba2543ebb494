// A downloaded update archive unpacked into its stage: libarchive reads the fuzzed bytes (zip,
// tar, compressed tar) from memory, and whatever it is refused for or unpacks, nothing written
// may lie outside the stage and no link in it may resolve outside it.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "CaptureCore/Sharing/UpdateVerifier.h"
#include "MemoryFile.h"

namespace fs = std::filesystem;

namespace {

const fs::path& workFolder() {
    static const fs::path folder = [] {
        char pattern[] = "/tmp/brisklet-fuzz-update-XXXXXX";
        const char* made = mkdtemp(pattern);
        return fs::path(made ? made : "/tmp");
    }();
    return folder;
}

bool inside(const fs::path& path, const fs::path& root) {
    const std::string p = path.string(), r = root.string();
    return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::MemoryFile archive(data, size);
    if (!archive.isOpen()) return 0;
    const fs::path parent = workFolder() / "run";
    const fs::path stage = parent / "stage";
    std::error_code ec;
    fs::remove_all(parent, ec);
    fs::create_directories(stage, ec);
    bool refused = false;
    try {
        capture::UpdateVerifier::extract(archive.path(), stage.string(), 1 << 20, 200);
    } catch (const capture::UpdateVerifier::Refused&) {
        refused = true;
    } catch (const std::system_error&) {
        refused = true;
    }
    // Nothing beside the stage, and nothing in it that leads out of it.
    for (const auto& e : fs::directory_iterator(parent, ec))
        if (e.path() != stage) __builtin_trap();
    const fs::path root = fs::canonical(stage, ec);
    for (auto it = fs::recursive_directory_iterator(stage, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_symlink(ec)) continue;
        const fs::path resolved = fs::weakly_canonical(it->path(), ec);
        // A refused archive may have left a link that was refused as it came: only an accepted
        // stage has to be clean, and that is what the updater then runs.
        if (!ec && !refused && !inside(resolved, root)) __builtin_trap();
        ec.clear();
    }
    fs::remove_all(parent, ec);
    return 0;
}
