#pragma once
// The state and the actions of the history panel: collapsed strip or expanded grid, the kind
// and time filters, the search text with its 150 ms debounce, the selection and keyboard focus,
// the transient notice, and what the cards and keys do to one record or a selection (copy,
// reveal, delete with confirmation, remove from the history, pin, copy the recognised text,
// open, reopen the card). It reads the media library's published records, missing files and
// preferences; observers hear every change of its own state.
//
// No widgets: the panel view and the cards bind to it, the controller owns it. The clipboard,
// the file manager, the alert and every timer are injected, so all of it runs in tests.
//
//   auto model = HistoryPanelModel::create(library, services);
//   model->setQuery("shot");            // applied 150 ms later
//   model->copy(model->targets(record));
//
// Thread: main actor only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "BriskletCapture/Library/MediaLibrary.h"
#include "BriskletCapture/Services/AlertPresenter.h"
#include "CaptureCore/History/HistoryFilter.h"
#include "CaptureCore/History/HistoryNavigation.h"
#include "CaptureCore/History/HistoryRecord.h"
#include "CaptureCore/History/HistorySelection.h"
#include "CaptureCore/History/HistoryTextMatch.h"
#include "CaptureCore/Shared/Concurrency.h"

namespace capture::app {

// One entry of a card's context menu; identified by its title.
struct HistoryMenuEntry {
    std::string title;
    bool enabled = true;
    bool destructive = false;
    std::function<void()> action;
};

class HistoryPanelModel : public std::enable_shared_from_this<HistoryPanelModel> {
public:
    static constexpr double kQueryDelay = 0.15;
    static constexpr double kNoticeDuration = 1.6;

    struct Services {
        std::shared_ptr<Scheduler> scheduler;    // required: debounce and notice timers
        std::shared_ptr<Clock> clock;            // required: "now" of the time filter
        std::shared_ptr<AlertPresenter> alerts;  // the delete confirmation
        // One item on the clipboard as a capture is copied; true when it was written.
        std::function<bool(const MediaItem&, bool includeFile)> copyItem;
        // Several items' files in one clipboard content; answers how many went in.
        std::function<size_t(const std::vector<MediaItem>&)> copyFiles;
        // Plain text on the clipboard.
        std::function<void(const std::string&)> copyString;
        // The capture preference "copy the file along with the image".
        std::function<bool()> includeFileWithImage;
        // The file manager showing these files selected.
        std::function<void(const std::vector<Url>&)> reveal;
        // Whether the file at the path can be read now (the on-disk test of the restore paths).
        std::function<bool(const std::string& path)> readable;
        // The pin and text-recognition services; empty: the shared bus's slots.
        std::function<void(const MediaItem&)> pin;
        std::function<void(const Url&, std::function<void(std::string)>)> recognizeText;
    };

    static std::shared_ptr<HistoryPanelModel> create(std::shared_ptr<MediaLibrary> library,
                                                     Services services);

    MediaLibrary& library() const { return *library_; }

    // Published state.
    bool expanded() const { return expanded_; }
    bool pinned() const { return pinned_; }
    HistoryKindFilter kind() const { return kind_; }
    HistoryTimeFilter time() const { return time_; }
    const std::string& query() const { return query_; }
    const std::string& appliedQuery() const { return appliedQuery_; }
    const HistorySelection& selection() const { return selection_; }
    const std::optional<std::string>& notice() const { return notice_; }
    int searchFocusRequest() const { return searchFocusRequest_; }

    void setPinned(bool pinned);
    void setKind(HistoryKindFilter kind);
    void setTime(HistoryTimeFilter time);
    // A new text starts the debounce; the same text does nothing; an empty text applies at once.
    void setQuery(const std::string& query);
    void setSelection(const HistorySelection& selection);
    void requestSearchFocus();

    // Called after every change of the published state.
    void observe(std::function<void()> observer);

    // Callbacks the owner replaces.
    std::function<void(const MediaItem&)> restoreCard = [](const MediaItem&) {};
    std::function<void(const MediaItem&)> edit = [](const MediaItem&) {};
    std::function<void(const MediaItem&)> pin;
    std::function<void()> finishAction = [] {};
    std::function<void()> close = [] {};
    std::function<void(bool)> expandedChanged = [](bool) {};

    // Derived. The visible records are the filter applied to the library's records now; the
    // answer is kept until the filter or the library's lists change, or a second has passed.
    HistoryFilter filter() const;
    const std::vector<HistoryRecord>& visibleRecords() const { return *visibleList(); }
    // The same list, shared: views keep it without copying.
    std::shared_ptr<const std::vector<HistoryRecord>> visibleList() const;
    std::vector<Uuid> visibleIds() const;
    int columns() const;
    std::optional<HistoryRecord> focusedRecord() const;
    bool isMissing(const HistoryRecord& record) const;
    Date now() const { return services_.clock->now(); }
    // The timers and clock the views animate with.
    const std::shared_ptr<Clock>& clock() const { return services_.clock; }
    const std::shared_ptr<Scheduler>& scheduler() const { return services_.scheduler; }

    void show(const std::string& message);
    void resetForOpening();
    void setExpanded(bool value);
    void click(const Uuid& id, HistorySelection::Modifier modifier);
    void move(HistoryNavigation::Direction direction);
    void pruneSelection();
    std::vector<HistoryRecord> targets(const std::optional<HistoryRecord>& record) const;

    void reveal(const std::vector<HistoryRecord>& records);
    void copy(const std::vector<HistoryRecord>& records);
    // Forgets the records and trashes or deletes their files, asking first for several.
    void deleteRecords(std::vector<HistoryRecord> records);
    void removeFromHistory(const std::vector<HistoryRecord>& records);
    void pinRecord(const HistoryRecord& record);
    void copyText(const HistoryRecord& record);
    // Opens a record in the editor unless its file is missing, then finishes the action.
    void open(const HistoryRecord& record);
    // Reopens a record's capture card when its file can be read now, then finishes the action.
    void reopenCard(const HistoryRecord& record);
    std::vector<HistoryMenuEntry> menuEntries(const HistoryRecord& record);

private:
    HistoryPanelModel(std::shared_ptr<MediaLibrary> library, Services services);
    void changed();
    void debounceQuery();
    std::vector<HistoryRecord> present(const std::vector<HistoryRecord>& records) const;
    std::vector<HistoryRecord> filtered(const HistoryFilter& filter, Date now, std::vector<uint32_t>& matches) const;
    void prepareNames() const;

    std::shared_ptr<MediaLibrary> library_;
    Services services_;
    bool expanded_ = false;
    bool pinned_ = false;
    HistoryKindFilter kind_ = HistoryKindFilter::all;
    HistoryTimeFilter time_ = HistoryTimeFilter::all;
    std::string query_;
    std::string appliedQuery_;
    HistorySelection selection_;
    std::optional<std::string> notice_;
    int searchFocusRequest_ = 0;
    std::shared_ptr<TimerHandle> queryTask_;
    std::shared_ptr<TimerHandle> noticeTask_;
    std::vector<std::function<void()>> observers_;
    uint64_t libraryGeneration_ = 0;
    struct Visible {
        bool valid = false;
        HistoryFilter filter;
        uint64_t generation = 0;
        Date now;
        std::shared_ptr<const std::vector<HistoryRecord>> records;
        // For a search: the indices into the library's records of every match before the limit,
        // newest first, so that a search going on from this text looks at these only.
        std::vector<uint32_t> matches;
        bool searched = false;
    };
    mutable Visible visible_;
    // Each record's file name in the searchable form, made once per path.
    struct SearchName {
        Url url;
        HistoryTextMatch::Prepared name;
    };
    mutable std::unordered_map<Uuid, SearchName> searchNames_;
    // The same names in the order of the library's records, for the generation they were made for.
    mutable std::vector<const HistoryTextMatch::Prepared*> namesByIndex_;
    mutable std::optional<uint64_t> namesGeneration_;
};

}  // namespace capture::app
