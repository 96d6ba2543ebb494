// The history store opening a database file it did not write: the open checks, every read, a
// search, retention and, for a damaged file, salvage all meet the fuzzed bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "CaptureCore/History/HistoryStore.h"
#include "CaptureCore/Shared/FileSystem.h"

using namespace capture;

namespace {

const std::string& workFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/brisklet-fuzz-history-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

void removeTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = workFolder() + "/run";
    removeTree(folder);
    createDirectories(folder, 0700);
    const std::string db = folder + "/History.sqlite";
    // A plain write: no fsync, so each input costs what the reader costs.
    if (FILE* f = std::fopen(db.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    const Url url = Url::fileURL(db);
    const Url managed = Url::fileURL(folder + "/Captures");
    const Url thumbnails = Url::fileURL(folder + "/Thumbnails");
    const Date now = Date::fromUnixSeconds(1767225600);
    try {
        HistoryStore store(url);
        (void)store.records(true);
        (void)store.records(HistoryFilter{HistoryKindFilter::screenshot, HistoryTimeFilter::week, "캡처", 5},
                            now);
        (void)store.records(HistoryFilter{HistoryKindFilter::all, HistoryTimeFilter::all, "a%_", 3}, now);
        (void)store.count(false);
        (void)store.applyRetention(30, 5, now, managed, thumbnails, {}, 600);
        store.close();
    } catch (const HistoryStoreError& e) {
        if (e.isDamage()) {
            try {
                (void)HistoryStore::salvage(url, Url::fileURL(folder + "/Recovery"), now);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
