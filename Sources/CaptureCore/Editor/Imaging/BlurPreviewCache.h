#pragma once
// The editor canvas's blurred tiles: made one after another on a serial queue and kept by least
// recent use within a budget of 8,000,000 pixels, so drawing never waits for a blur. Everything but
// the tile closures runs on the main thread; finished tiles come back through the main executor.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "CaptureCore/Editor/Annotations/AnnotationStyle.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture {

class BlurPreviewCache {
public:
    static constexpr int64_t kBudgetPixels = 8'000'000;
    static constexpr int64_t kTilePixels = 1'600'000;

    struct Entry {
        Image image;
        int64_t pixels = 0;
        int64_t used = 0;
    };

    // `mainThread` receives the finishing of each tile; by default the application's main actor.
    explicit BlurPreviewCache(std::shared_ptr<Executor> mainThread = nullptr);
    ~BlurPreviewCache();
    BlurPreviewCache(const BlurPreviewCache&) = delete;
    BlurPreviewCache& operator=(const BlurPreviewCache&) = delete;

    // The tile of `key`, or null while it is being made (then `make` runs on the queue once, however
    // often the key is asked for before it lands). A failed tile is not remembered.
    Image image(const std::string& key, std::function<Image()> make);

    // Called on the main thread after a tile was stored; the editor redraws its canvas.
    void setChanged(std::function<void()> changed);

    // The key of a tile: the preview image key, the region, the style's name and the strength.
    static std::string key(int64_t imageKey, const Rect& region, BlurStyle style, double strength);

    // For tests and diagnostics.
    int64_t totalPixels() const;
    bool contains(const std::string& key) const;
    size_t pendingCount() const;
    // Waits until every tile asked for so far has been made (the results may still be on their way
    // to the main thread).
    void waitForQueue();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace capture
