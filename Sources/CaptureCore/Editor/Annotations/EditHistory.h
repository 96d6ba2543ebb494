#pragma once
// Undo and redo of whole snapshots. Before every change the caller records the state as it was;
// successive records under one key less than `window` seconds apart merge into one step (the run
// keeps the state before it began), and a transaction (begin ... end) makes a whole gesture one
// step. Snapshots are kept whole, so T should share its heavy parts (the editor's snapshots hold
// the base image through a shared pointer); `limit` bounds how many are kept.
//
// Thread: the owner's (the editor model's, on the main thread); no locking.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CaptureCore/Shared/Date.h"

namespace capture {

template <class T>
class EditHistory {
public:
    explicit EditHistory(size_t limit) : limit_(limit) {}

    const std::vector<T>& undoStack() const { return undo_; }
    const std::vector<T>& redoStack() const { return redo_; }
    size_t limit() const { return limit_; }
    void setLimit(size_t limit) { limit_ = limit; }

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    bool inTransaction() const { return pending_.has_value(); }

    // Ignored inside a transaction: its own snapshot stands for the whole gesture.
    void record(T snapshot, std::optional<std::string> key, Date now, double window) {
        if (pending_) return;
        const bool merges = key && lastKey_ && *key == *lastKey_ && now.secondsSince(lastTime_) < window;
        if (!merges) push(std::move(snapshot));
        lastKey_ = std::move(key);
        lastTime_ = now;
    }

    // A second begin keeps the first snapshot.
    void begin(T snapshot) {
        if (!pending_) pending_ = std::move(snapshot);
    }

    // A gesture that changed nothing leaves no step and keeps the redo steps.
    void end(bool changed) {
        if (!pending_) return;
        T snapshot = std::move(*pending_);
        pending_.reset();
        lastKey_.reset();
        if (changed) push(std::move(snapshot));
    }

    // The state to return to, keeping `current` for redo. Abandons an open transaction.
    std::optional<T> undo(T current) {
        pending_.reset();
        lastKey_.reset();
        if (undo_.empty()) return std::nullopt;
        T back = std::move(undo_.back());
        undo_.pop_back();
        redo_.push_back(std::move(current));
        return back;
    }

    std::optional<T> redo(T current) {
        pending_.reset();
        lastKey_.reset();
        if (redo_.empty()) return std::nullopt;
        T forward = std::move(redo_.back());
        redo_.pop_back();
        undo_.push_back(std::move(current));
        return forward;
    }

private:
    void push(T snapshot) {
        undo_.push_back(std::move(snapshot));
        if (undo_.size() > limit_) undo_.erase(undo_.begin(), undo_.begin() + static_cast<std::ptrdiff_t>(undo_.size() - limit_));
        redo_.clear();
    }

    std::vector<T> undo_;
    std::vector<T> redo_;
    size_t limit_;
    std::optional<T> pending_;
    std::optional<std::string> lastKey_;
    Date lastTime_{-1e300};  // the distant past
};

}  // namespace capture
