#pragma once
// BriskletCapture/Library/Cards: the dock of quick-access cards and the radial menu.
// The dock of quick-access cards: every capture or recording the shell routes here becomes a card
// in the bottom corner of the pointer's screen (left when `cardOnLeft` is on), newest on top, at
// most five. The controller owns the cards and their hosts, the panel and its animations, the
// 0.25 s countdown ticker, the hover keys of the card under the pointer, the card actions, the
// last ten closed cards and the unsaved files they may still need.
//
// Everything runs on the main thread but the disk work of the actions (moving a saved file, the
// copies), which runs on the background executor and answers on the main actor. Time comes from
// the injected clock and scheduler, the hover keys go through the shell's GlobalShortcuts, and
// every outside service is a replaceable function, so tests drive the whole life of a card
// without a desktop.

#include <QMenu>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BriskletCapture/Capture/CaptureFolder.h"
#include "BriskletCapture/Library/Cards/CardModel.h"
#include "BriskletCapture/Library/Cards/CardView.h"
#include "BriskletCapture/Library/MediaFiles.h"
#include "BriskletCapture/Library/Cards/RadialMenu.h"
#include "BriskletCapture/Library/Pins/PinService.h"
#include "BriskletCapture/Library/Cards/QuickAccessService.h"
#include "BriskletCapture/Services/AppBus.h"
#include "BriskletCapture/Services/AppSound.h"
#include "BriskletCapture/Services/ScreenLocator.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/QuickAccess/CardStackLayout.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "Platform/Qt/Pasteboard.h"

namespace capture::app {

class GlobalShortcuts;
class FileRevealer;
class UrlOpener;

class QuickAccess : public QuickAccessService, public std::enable_shared_from_this<QuickAccess> {
public:
    enum class Reason { dismissed, copied, saved, deleted, dropped, evicted };

    // One row of the hover keys: a key code of the ANSI layout with the command modifier.
    struct HoverKey {
        uint32_t keyCode;
        CardAction action;
    };
    static const std::array<HoverKey, 8> hoverKeyTable;
    static constexpr uint32_t hoverModifiers = 0x100;
    static constexpr double tickInterval = 0.25;
    static constexpr double hoverReleaseDelay = 0.25;
    static constexpr double feedbackDelay = 0.26;
    static constexpr size_t closedHistoryLimit = 10;
    static constexpr int thumbnailPixels = 480;

    struct Services {
        AppBus* bus = nullptr;                   // null: the shared bus
        std::shared_ptr<Clock> clock;            // null: the system clock
        std::shared_ptr<Scheduler> scheduler;    // required
        std::function<CapturePreferences()> preferences;  // null: the stored preferences
        std::shared_ptr<ScreenLocator> screens;  // null: the real screens
        std::function<GlobalShortcuts*()> shortcuts;      // null: GlobalShortcuts::shared()
        std::function<bool()> selectionActive;  // null: ScreenSelection::active()
        platform::Pasteboard* pasteboard = nullptr;  // null: the general clipboard
        std::shared_ptr<UrlOpener> opener;       // opens a saved file with its application
        std::shared_ptr<FileRevealer> revealer;  // selects a file in the file manager
        // Where saves and export copies go. Null: AppFolders::defaultCaptures(), never asked for.
        CaptureFolderSteps captureFolder;
        // Thread: the background executor. Null: AppFolders::defaultRecordings().
        std::function<Url()> recordingsFolder;
        std::function<Url()> managedFolder;      // null: AppFolders::managedCaptures()
        // Reads a preview off the main thread and hands it back on it.
        std::function<void(const MediaItem&, int maxPixels, std::function<void(std::optional<Image>)>)> thumbnail;
        std::shared_ptr<PinService> pins;        // null: UnavailablePins over the bus's notice
        std::function<void(AppSound::Case)> play;  // null: AppSound::play
        std::function<bool()> reduceMotion;      // null: never
        std::function<void(const std::string& path)> removeFile;  // null: std::filesystem::remove
        // Opens the desktop's share choice for a file; null: the entry is left out of the menu.
        std::function<void(const Url&)> share;
        CardContentFactory makeContent;          // null: CardContent::factory()
        // The panel appeared or went: window lists read before then are stale, and a capture that
        // reused one would not know to leave the panel out. Null: the screen source's invalidate().
        std::function<void()> windowsChanged;
        // Where saved files are moved and smaller and export copies are encoded and written; null:
        // the shared task pool. Results come back through the main actor.
        std::shared_ptr<Executor> background;
        // The radial menu's screens and timing; defaults as RadialMenu's.
        RadialMenu::Dependencies radial;
    };

    static std::shared_ptr<QuickAccess> create(Services services);
    ~QuickAccess() override;
    QuickAccess(const QuickAccess&) = delete;
    QuickAccess& operator=(const QuickAccess&) = delete;

    // --- the shell's calls
    void show(const MediaItem& item) override;
    void showProcessing(const Uuid& job, const std::string& title, double progress) override;
    void endProcessing(const Uuid& job, const std::optional<MediaItem>& item) override;
    void pin(const MediaItem& item, const std::optional<Rect>& from) override;
    void editorOpened(const Url& file) override;
    void editorClosed(const Url& file) override;
    void cleanupClosedTemporaryFiles() override;
    void editNewest() override;
    bool restoreLastClosed() override;
    bool hasClosedCards() const override { return !closedHistory_.empty(); }
    size_t pinCount() const override { return pins_->count(); }
    void closeAllPins() override { pins_->closeAll(); }
    void refreshPreferences() override;
    // A file moved (saved from a card, the history or an editor): cards, closed cards and pins
    // follow it.
    void fileMoved(const Url& from, const Url& to) override;

    // --- the stack
    void close(const Uuid& id);
    void remove(CardModel& card, bool animated, Reason reason);
    void arrange(bool animated, std::optional<Uuid> inserted);
    CardStackLayout layout() const;
    std::optional<ScreenArea> pointerScreen() const;

    // --- timing and hover
    void startTicker();
    void tick();
    void hover(const Uuid& id, bool inside);
    void registerHoverKeys(const Uuid& id);
    void clearHoverKeys();
    void togglePinOpen(CardModel& card);

    // --- actions
    bool isEnabled(CardAction action, const CardModel& card) const;
    void perform(CardAction action, CardModel& card);
    // Moves an unsaved capture into its folder on the background; the card is busy meanwhile.
    void save(const Uuid& id, const MediaItem& item);
    void upload(CardModel& card, const MediaItem& item);
    void flashFeedbackAndRemove(CardModel& card, const std::string& text, Reason reason);
    // Null when there is no such card or it has no item; the caller owns the menu.
    std::unique_ptr<QMenu> contextMenu(const Uuid& id);
    std::optional<MediaItem> item(const Uuid& id) const;
    std::optional<Image> thumbnail(const Uuid& id) const;
    void dropped(const Uuid& id);
    void edit(const Uuid& id);
    void endSwipe(const Uuid& id, double distance, double velocity);

    // --- smaller copies, export copies and the radial menu (QuickAccessCopies.cpp)
    // A smaller copy beside the card's file; the card then stands for the copy.
    void shrink(CardModel& card, const MediaItem& item);
    // Opens the radial menu of a card around a global point (Qt coordinates); nothing for a card
    // without an item.
    void beginRadial(const Uuid& id, QPoint at);
    // The open radial menu, fed and finished by the card's host; null when none is open.
    RadialMenu* radial() const { return radial_.get(); }
    std::vector<RadialMenu::Item> radialItems(const MediaItem& item, CardModel& card);
    // One export copy into the capture folder; fire and forget, the card is not involved.
    void exportCopy(const MediaItem& item, MediaFiles::ExportKind kind);
    // The capture preferences as read now (the host reads the gesture switches at every event).
    CapturePreferences preferences() const { return prefs(); }

    // --- state, for the status menu and tests
    const std::vector<std::shared_ptr<CardModel>>& cards() const { return cards_; }
    CardModel* card(const Uuid& id) const;
    const std::vector<MediaItem>& closedHistory() const { return closedHistory_; }
    const std::vector<uint32_t>& hoverKeys() const { return hoverKeys_; }
    const std::optional<Uuid>& hoverCard() const { return hoverCard_; }
    bool tickerRunning() const { return ticker_ != nullptr; }
    CardPanel* panel() const { return panel_; }
    CardHost* host(const Uuid& id) const;
    PinService& pins() { return *pins_; }

private:
    explicit QuickAccess(Services services);

    void insert(std::shared_ptr<CardModel> card);
    void loadThumbnail(std::shared_ptr<CardModel> card, int attempt);
    QWidget* content(CardModel& card, QWidget* parent);
    void recordClosed(const MediaItem& item);
    // Removes the file of an unsaved item nothing refers to any more: on the background, or at once
    // when `now`.
    void applyTemporaryFileRule(const MediaItem& item, bool now = false);
    void finishSave(const Uuid& id, const MediaItem& item, const Url& moved);
    void setBusy(CardModel& card, bool busy);
    void present();
    void dismissPanel();
    void reveal(const Url& file);
    Date now() const { return clock_->now(); }
    CapturePreferences prefs() const { return preferences_(); }
    void notify(const std::string& title, const std::optional<std::string>& detail);
    void copyText(const std::string& text);
    bool reduceMotion() const { return reduceMotion_ && reduceMotion_(); }
    // The screen that the panel stands on, else the pointer's.
    std::optional<ScreenArea> panelScreen() const;
    // The Qt rectangle of a layout rectangle on that screen layout (y up from the main screen's bottom).
    QRect toQt(const Rect& r) const;
    Rect fromQt(const QRect& r) const;

    Services services_;
    AppBus* bus_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Scheduler> scheduler_;
    std::function<CapturePreferences()> preferences_;
    std::shared_ptr<ScreenLocator> screens_;
    std::function<GlobalShortcuts*()> shortcuts_;
    std::function<bool()> selectionActive_;
    std::shared_ptr<PinService> pins_;
    std::function<void(AppSound::Case)> play_;
    std::function<bool()> reduceMotion_;

    std::vector<std::shared_ptr<CardModel>> cards_;
    std::map<Uuid, QPointer<CardHost>> hosts_;
    QPointer<CardPanel> panel_;
    std::shared_ptr<TimerHandle> ticker_;
    std::vector<uint32_t> hoverKeys_;
    std::optional<Uuid> hoverCard_;
    std::shared_ptr<TimerHandle> hoverRelease_;
    std::map<std::string, std::vector<Uuid>> editing_;
    std::vector<MediaItem> closedHistory_;
    bool panelVisible_ = false;
    std::unique_ptr<RadialMenu> radial_;
    Uuid radialCard_;  // the card whose radial menu is open
    // Files on their way into a folder: no rule removes them, and a card that shows one again
    // (restored from the closed history) is busy until the move ends.
    std::set<std::string> moving_;
};

}  // namespace capture::app
