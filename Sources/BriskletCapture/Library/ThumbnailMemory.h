#pragma once
// The process-wide memory of decoded thumbnails, shared by every thumbnail on screen. Keys are
// "<UUID>|<path as the item holds it>", so a moved file is a new key of the same entry; `keys`
// remembers every key of an entry so forgetting the entry drops all of them. The cache keeps at
// most `countLimit` images and `byteLimit` bytes of pixels and evicts the least recently used
// (Linux sends no memory-pressure signal, so the byte limit stands in for one).
//
//   ThumbnailMemory::shared().store(image, item.id, item.url.path());
//   auto hit = ThumbnailMemory::shared().image(ThumbnailMemory::key(item.id, item.url.path()));
//
// Thread: any. The cache and the key index each have their own lock, never held together.

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture::app {

class ThumbnailMemory {
public:
    static constexpr size_t kCountLimit = 300;
    static constexpr size_t kByteLimit = size_t(64) * 1024 * 1024;

    explicit ThumbnailMemory(size_t countLimit = kCountLimit, size_t byteLimit = kByteLimit);
    static ThumbnailMemory& shared();

    static std::string key(const Uuid& id, const std::string& path);

    void store(const Image& image, const Uuid& id, const std::string& path);
    void forget(const std::vector<Uuid>& ids);
    // Empties the key index, then the cache.
    void clear();
    // A cached image; a hit makes it the most recently used.
    std::optional<Image> image(const std::string& key);

    size_t count() const;
    size_t bytes() const;

private:
    struct Entry {
        std::string key;
        Image image;
        size_t cost = 0;
    };
    void insert(const std::string& key, const Image& image);
    void remove(const std::string& key);

    const size_t countLimit_;
    const size_t byteLimit_;
    mutable std::mutex cacheLock_;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    size_t bytes_ = 0;
    std::mutex lock_;  // guards keys_
    std::unordered_map<Uuid, std::unordered_set<std::string>> keys_;
};

}  // namespace capture::app
