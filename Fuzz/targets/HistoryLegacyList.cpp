// The legacy history list ("History.json") as the store imports it: a JSON array of media items
// decoded element by element into the database.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "CaptureCore/History/HistoryStore.h"
#include "CaptureCore/Shared/FileSystem.h"

using namespace capture;

namespace {

const std::string& workFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/brisklet-fuzz-legacy-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<HistoryStore> store = [] {
        try {
            return std::make_unique<HistoryStore>(Url::fileURL(workFolder() + "/History.sqlite"));
        } catch (const std::exception&) {
            return std::unique_ptr<HistoryStore>();
        }
    }();
    if (!store) return 0;
    const std::string list = workFolder() + "/History.json";
    // A plain write: no fsync, so each input costs what the reader costs.
    if (FILE* f = std::fopen(list.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    try {
        (void)store->importLegacyJSON(Url::fileURL(list));
    } catch (const std::exception&) {
    }
    // The list moved aside (or stayed): start the next input from an empty folder and history.
    for (const char* leftover : {"/History.json", "/History.json.migrated"})
        ::unlink((workFolder() + leftover).c_str());
    try {
        (void)store->removeAll();
    } catch (const std::exception&) {
    }
    return 0;
}
