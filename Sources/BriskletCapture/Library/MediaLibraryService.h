#pragma once
// What the application shell needs of the capture history.

#include <cstdint>
#include <functional>
#include <vector>

#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::app {

class MediaLibraryService {
public:
    virtual ~MediaLibraryService() = default;

    // Whether the file's standardized path is one of the history's items.
    virtual bool contains(const Url& file) = 0;
    // Forgets the items and removes or trashes their files; answers the files that failed.
    // Throws when the store fails.
    virtual std::vector<Url> deleteItems(const std::vector<MediaItem>& items) = 0;
    virtual void fileMoved(const Url& from, const Url& to) = 0;
    // Records (or updates) an item; throws on failure.
    virtual void record(const MediaItem& item) = 0;
    virtual std::vector<MediaItem> items() = 0;
    // History preferences: days kept (0: forever) and whether the panel opens at launch.
    virtual int64_t retentionDays() = 0;
    virtual bool openAtLaunch() = 0;
    // After a failed opening of the store, asks the user and salvages or resets it.
    virtual void resolveOpenFailureIfNeeded() = 0;
    // Applies the retention now and then every hour.
    virtual void startMaintenance() = 0;
    // Runs `work` on the main actor once the store's opening has ended (opened or failed): at
    // once when it has. A library that opens in place has nothing to wait for.
    virtual void whenOpen(std::function<void()> work) { work(); }
};

}  // namespace capture::app
