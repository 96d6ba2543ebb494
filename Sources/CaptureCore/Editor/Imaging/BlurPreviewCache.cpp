#include "CaptureCore/Editor/Imaging/BlurPreviewCache.h"

#include <cstdio>

#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture {

namespace {

class MainActorExecutor : public Executor {
public:
    void post(std::function<void()> work) override { MainActor::post(std::move(work)); }
};

}  // namespace

struct BlurPreviewCache::State {
    std::unordered_map<std::string, Entry> entries;
    std::unordered_set<std::string> pending;
    int64_t clock = 0;
    std::function<void()> changed = [] {};
    std::shared_ptr<Executor> mainThread;
    SerialQueue queue{"com.brisklet.capture.editor.blur"};

    void finish(const std::string& key, Image image) {
        pending.erase(key);
        if (image.isNull()) return;
        const int64_t pixels = int64_t(image.width()) * image.height();
        entries[key] = Entry{std::move(image), pixels, clock};
        int64_t sum = 0;
        for (const auto& [_, e] : entries) sum += e.pixels;
        while (sum > kBudgetPixels && !entries.empty()) {
            auto oldest = entries.begin();
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (it->second.used < oldest->second.used) oldest = it;
            sum -= oldest->second.pixels;
            entries.erase(oldest);
        }
        changed();
    }
};

BlurPreviewCache::BlurPreviewCache(std::shared_ptr<Executor> mainThread) : state_(std::make_shared<State>()) {
    state_->mainThread = mainThread ? std::move(mainThread) : std::make_shared<MainActorExecutor>();
}

// The cache goes with its editor, on the main thread: tiles still waiting on the queue are not
// made (each one is a blur of up to a whole picture, and making them all froze the application
// for seconds when an editor closed); only the one under way, if any, is waited for. A result
// that reaches the main thread after the cache is gone finds no state and is dropped.
BlurPreviewCache::~BlurPreviewCache() = default;

Image BlurPreviewCache::image(const std::string& key, std::function<Image()> make) {
    State& s = *state_;
    ++s.clock;
    if (auto it = s.entries.find(key); it != s.entries.end()) {
        it->second.used = s.clock;
        return it->second.image;
    }
    if (s.pending.count(key)) return Image();
    s.pending.insert(key);
    std::weak_ptr<State> weak = state_;
    std::shared_ptr<Executor> mainThread = s.mainThread;
    s.queue.async([weak, mainThread, key, make = std::move(make)] {
        // Expired: the cache is being destroyed and its queue drained. Never lock here: the queue
        // would then hold the last owner and end its own thread.
        if (weak.expired()) return;
        Image result = make();
        mainThread->post([weak, key, result = std::move(result)]() mutable {
            if (auto state = weak.lock()) state->finish(key, std::move(result));
        });
    });
    return Image();
}

void BlurPreviewCache::setChanged(std::function<void()> changed) {
    state_->changed = changed ? std::move(changed) : [] {};
}

std::string BlurPreviewCache::key(int64_t imageKey, const Rect& region, BlurStyle style, double strength) {
    // Shortest round-trip forms: equal rectangles and strengths give equal keys.
    char rect[160];
    std::snprintf(rect, sizeof rect, "%.17g,%.17g,%.17g,%.17g", region.origin.x, region.origin.y,
                  region.size.width, region.size.height);
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.17g", strength);
    return std::to_string(imageKey) + "|" + rect + "|" + std::string(rawValue(style)) + "|" + amount;
}

int64_t BlurPreviewCache::totalPixels() const {
    int64_t sum = 0;
    for (const auto& [_, e] : state_->entries) sum += e.pixels;
    return sum;
}

bool BlurPreviewCache::contains(const std::string& key) const { return state_->entries.count(key) > 0; }

size_t BlurPreviewCache::pendingCount() const { return state_->pending.size(); }

void BlurPreviewCache::waitForQueue() {
    state_->queue.sync([] {});
}

}  // namespace capture
