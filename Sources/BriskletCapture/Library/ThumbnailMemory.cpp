#include "BriskletCapture/Library/ThumbnailMemory.h"

namespace capture::app {

ThumbnailMemory::ThumbnailMemory(size_t countLimit, size_t byteLimit)
    : countLimit_(countLimit), byteLimit_(byteLimit) {}

ThumbnailMemory& ThumbnailMemory::shared() {
    static ThumbnailMemory memory;  // thread-safe first use
    return memory;
}

std::string ThumbnailMemory::key(const Uuid& id, const std::string& path) { return id.string() + "|" + path; }

void ThumbnailMemory::store(const Image& image, const Uuid& id, const std::string& path) {
    const std::string k = key(id, path);
    insert(k, image);
    std::lock_guard guard(lock_);
    keys_[id].insert(k);
}

void ThumbnailMemory::forget(const std::vector<Uuid>& ids) {
    std::vector<std::string> collected;
    {
        std::lock_guard guard(lock_);
        for (const Uuid& id : ids) {
            auto found = keys_.find(id);
            if (found == keys_.end()) continue;
            collected.insert(collected.end(), found->second.begin(), found->second.end());
            keys_.erase(found);
        }
    }
    for (const std::string& k : collected) remove(k);
}

void ThumbnailMemory::clear() {
    {
        std::lock_guard guard(lock_);
        keys_.clear();
    }
    std::lock_guard guard(cacheLock_);
    order_.clear();
    index_.clear();
    bytes_ = 0;
}

std::optional<Image> ThumbnailMemory::image(const std::string& k) {
    std::lock_guard guard(cacheLock_);
    auto found = index_.find(k);
    if (found == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, found->second);
    return found->second->image;
}

size_t ThumbnailMemory::count() const {
    std::lock_guard guard(cacheLock_);
    return order_.size();
}

size_t ThumbnailMemory::bytes() const {
    std::lock_guard guard(cacheLock_);
    return bytes_;
}

void ThumbnailMemory::insert(const std::string& k, const Image& image) {
    if (image.isNull()) return;
    const size_t cost = size_t(image.width()) * size_t(image.height()) * 4;
    std::lock_guard guard(cacheLock_);
    if (auto found = index_.find(k); found != index_.end()) {
        bytes_ -= found->second->cost;
        order_.erase(found->second);
        index_.erase(found);
    }
    if (cost > byteLimit_ || countLimit_ == 0) return;  // could never be kept
    order_.push_front(Entry{k, image, cost});
    index_[k] = order_.begin();
    bytes_ += cost;
    while (order_.size() > countLimit_ || bytes_ > byteLimit_) {
        bytes_ -= order_.back().cost;
        index_.erase(order_.back().key);
        order_.pop_back();
    }
}

void ThumbnailMemory::remove(const std::string& k) {
    std::lock_guard guard(cacheLock_);
    auto found = index_.find(k);
    if (found == index_.end()) return;
    bytes_ -= found->second->cost;
    order_.erase(found->second);
    index_.erase(found);
}

}  // namespace capture::app
