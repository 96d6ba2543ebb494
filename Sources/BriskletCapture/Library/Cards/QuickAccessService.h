#pragma once
// What the application shell needs of the card dock and its pins.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture::app {

class QuickAccessService {
public:
    virtual ~QuickAccessService() = default;

    // Shows the item's card, or updates the card it already has.
    virtual void show(const MediaItem& item) = 0;
    // Creates or updates the processing card of a job.
    virtual void showProcessing(const Uuid& job, const std::string& title, double progress) = 0;
    // Finishes a job's card: removed without an item, handed the item otherwise.
    virtual void endProcessing(const Uuid& job, const std::optional<MediaItem>& item) = 0;
    // Pins the image to the screen, growing out of `from` when given.
    virtual void pin(const MediaItem& item, const std::optional<Rect>& from) = 0;
    // A file has been opened in an editor window: its cards are held (and hidden when the
    // preferences say so) until the editor closes.
    virtual void editorOpened(const Url& file) = 0;
    // The editor window of the file has closed: its cards are released, shown and refreshed.
    virtual void editorClosed(const Url& file) = 0;
    // Removes the unsaved files of closed cards that nothing references any more.
    virtual void cleanupClosedTemporaryFiles() = 0;
    // Runs the edit action of the newest card.
    virtual void editNewest() = 0;
    // Reopens the card of the most recently closed item whose file still exists; false when none.
    virtual bool restoreLastClosed() = 0;
    // Whether any recently closed card is remembered.
    virtual bool hasClosedCards() const = 0;
    // The pinned windows open now, and closing them all.
    virtual size_t pinCount() const = 0;
    virtual void closeAllPins() = 0;
    // A file moved on disk (saved from a card, the history or an editor): the cards, the closed
    // cards and the pins that show it follow it to its new place.
    virtual void fileMoved(const Url& /*from*/, const Url& /*to*/) {}
    // Applies the card preferences (auto-close, slots, scale, side) to the cards shown.
    virtual void refreshPreferences() = 0;

    // Set by the delegate.
    std::function<bool(const MediaItem&)> isInHistory = [](const MediaItem&) { return false; };
    std::function<void(const MediaItem&)> deleteItem = [](const MediaItem&) {};
    std::function<bool()> canUpload = [] { return false; };
};

}  // namespace capture::app
