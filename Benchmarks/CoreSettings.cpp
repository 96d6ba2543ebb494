// Settings are loaded on every use (no cache): measure what one load of a settings area costs,
// for a value that decodes and for one that needs the key-by-key salvage.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"

using namespace capture;

namespace {

struct Wide {
    std::map<std::string, double> values;
    friend bool operator==(const Wide&, const Wide&) = default;
};
void to_json(Json& j, const Wide& w) {
    j = Json::object();
    for (auto& [k, v] : w.values) j[k] = v;
}
void from_json(const Json& j, Wide& w) {
    coding::requireObject(j);
    w.values.clear();
    for (auto it = j.begin(); it != j.end(); ++it) w.values[it.key()] = coding::decode<double>(it.value());
}

Wide fallback() {
    Wide w;
    for (int i = 0; i < 40; ++i) w.values["key" + std::to_string(i)] = i;
    return w;
}

std::string storePath() {
    auto dir = std::filesystem::temp_directory_path() / ("brisklet-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / "defaults.json").string();
}

void BM_SettingsLoadDecodes(benchmark::State& state) {
    UserDefaults store(storePath());
    SettingsBox<Wide> box("settings.bench", fallback(), &store);
    box.save(fallback());
    for (auto _ : state) benchmark::DoNotOptimize(box.load());
}
BENCHMARK(BM_SettingsLoadDecodes);

void BM_SettingsLoadSalvages(benchmark::State& state) {
    UserDefaults store(storePath());
    SettingsBox<Wide> box("settings.bench", fallback(), &store);
    Json bad = coding::encode(fallback());
    bad["key7"] = "broken";
    std::string text = coding::serialize(bad);
    store.setData("settings.bench", std::vector<uint8_t>(text.begin(), text.end()));
    for (auto _ : state) benchmark::DoNotOptimize(box.load());
}
BENCHMARK(BM_SettingsLoadSalvages);

// A document the size of a user's after some weeks: the settings areas, templates and a few
// kilobytes of stored bookmarks.
void fillLikeAUsersStore(UserDefaults& store) {
    for (int i = 0; i < 60; ++i) store.setValue("settings.area" + std::to_string(i), coding::encode(fallback()));
    store.setData("capture.folderBookmark", std::vector<uint8_t>(24 * 1024, 0x5A));
    store.flush();
}

// What a keystroke of a template or a slider step costs the thread that makes the change: the
// write goes to the store's own writer thread.
void BM_SettingsChangeOnTheCallingThread(benchmark::State& state) {
    UserDefaults store(storePath());
    fillLikeAUsersStore(store);
    int i = 0;
    for (auto _ : state) store.setString("templates.name", "사진 " + std::to_string(++i));
    store.flush();  // outside the timed loop: the writer's work is not the caller's
}
BENCHMARK(BM_SettingsChangeOnTheCallingThread)->Unit(benchmark::kMicrosecond);

// The reference: the same change written in place, serialised and fsynced on the calling thread
// (what every change cost before the writer thread).
void BM_SettingsChangeWrittenInPlace(benchmark::State& state) {
    UserDefaults store(storePath());
    fillLikeAUsersStore(store);
    Json document = Json::object();
    for (int i = 0; i < 60; ++i) document["settings.area" + std::to_string(i)] = coding::encode(fallback());
    document["capture.folderBookmark"] = Json{{"$data", coding::base64Encode(std::vector<uint8_t>(24 * 1024, 0x5A))}};
    const std::string path = store.filePath();
    int i = 0;
    for (auto _ : state) {
        document["templates.name"] = "사진 " + std::to_string(++i);
        const std::string text = coding::serialize(document);
        benchmark::DoNotOptimize(writeFileAtomically(path, text.data(), text.size(), 0600));
    }
}
BENCHMARK(BM_SettingsChangeWrittenInPlace)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
