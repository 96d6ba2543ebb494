// Settings are loaded on every use (no cache): measure what one load of a settings area costs,
// for a value that decodes and for one that needs the key-by-key salvage.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "CaptureCore/Shared/SettingsBox.h"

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

}  // namespace

BENCHMARK_MAIN();
