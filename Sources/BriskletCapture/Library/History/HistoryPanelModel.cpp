#include "BriskletCapture/Library/History/HistoryPanelModel.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "BriskletCapture/Services/AppBus.h"
#include "CaptureCore/Shared/Diagnostics.h"

namespace capture::app {

namespace {

constexpr const char* kMissingNotice = "파일 없음";

std::vector<MediaItem> itemsOf(const std::vector<HistoryRecord>& records) {
    std::vector<MediaItem> items;
    items.reserve(records.size());
    for (const HistoryRecord& record : records) items.push_back(record.item);
    return items;
}

}  // namespace

std::shared_ptr<HistoryPanelModel> HistoryPanelModel::create(std::shared_ptr<MediaLibrary> library,
                                                             Services services) {
    std::shared_ptr<HistoryPanelModel> model(new HistoryPanelModel(std::move(library), std::move(services)));
    std::weak_ptr<HistoryPanelModel> weak = model;
    model->pin = [weak](const MediaItem& item) {
        auto self = weak.lock();
        if (!self) return;
        if (self->services_.pin)
            self->services_.pin(item);
        else if (AppBus::shared().pin)
            AppBus::shared().pin(item);
    };
    model->library_->observe([weak](MediaLibrary::Published) {
        if (auto self = weak.lock()) ++self->libraryGeneration_;
    });
    return model;
}

HistoryPanelModel::HistoryPanelModel(std::shared_ptr<MediaLibrary> library, Services services)
    : library_(std::move(library)), services_(std::move(services)) {}

void HistoryPanelModel::observe(std::function<void()> observer) {
    observers_.push_back(std::move(observer));
}

void HistoryPanelModel::changed() {
    // Observers may add observers; iterate over a copy.
    const auto observers = observers_;
    for (const auto& observer : observers) observer();
}

void HistoryPanelModel::setPinned(bool pinned) {
    if (pinned_ == pinned) return;
    pinned_ = pinned;
    changed();
}

void HistoryPanelModel::setKind(HistoryKindFilter kind) {
    if (kind_ == kind) return;
    kind_ = kind;
    changed();
}

void HistoryPanelModel::setTime(HistoryTimeFilter time) {
    if (time_ == time) return;
    time_ = time;
    changed();
}

void HistoryPanelModel::setQuery(const std::string& query) {
    if (query_ == query) return;
    query_ = query;
    debounceQuery();
    changed();
}

void HistoryPanelModel::setSelection(const HistorySelection& selection) {
    if (selection_ == selection) return;
    selection_ = selection;
    changed();
}

void HistoryPanelModel::requestSearchFocus() {
    ++searchFocusRequest_;
    changed();
}

void HistoryPanelModel::debounceQuery() {
    if (queryTask_) {
        queryTask_->cancel();
        queryTask_.reset();
    }
    if (query_.empty()) {
        appliedQuery_.clear();
        return;
    }
    std::weak_ptr<HistoryPanelModel> weak = weak_from_this();
    queryTask_ = services_.scheduler->schedule(kQueryDelay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->queryTask_.reset();
        if (self->appliedQuery_ == self->query_) return;
        self->appliedQuery_ = self->query_;
        self->changed();
    });
}

void HistoryPanelModel::show(const std::string& message) {
    notice_ = message;
    if (noticeTask_) noticeTask_->cancel();
    std::weak_ptr<HistoryPanelModel> weak = weak_from_this();
    noticeTask_ = services_.scheduler->schedule(kNoticeDuration, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->noticeTask_.reset();
        self->notice_.reset();
        self->changed();
    });
    changed();
}

// MARK: derived values

HistoryFilter HistoryPanelModel::filter() const {
    if (expanded_) return HistoryFilter{kind_, time_, appliedQuery_, 0};
    return HistoryFilter{kind_, HistoryTimeFilter::all, "", library_->preferences().panelCards};
}

std::shared_ptr<const std::vector<HistoryRecord>> HistoryPanelModel::visibleList() const {
    const HistoryFilter current = filter();
    const Date now = services_.clock->now();
    // A view update asks several times; filtering 10,000 names each time would miss a frame.
    if (!visible_.valid || visible_.filter != current || visible_.generation != libraryGeneration_ ||
        std::fabs(now.secondsSince(visible_.now)) >= 1) {
        std::vector<uint32_t> matches;
        visible_.records = std::make_shared<const std::vector<HistoryRecord>>(filtered(current, now, matches));
        visible_.matches = std::move(matches);
        visible_.searched = !historySearchText(current.text).empty();
        visible_.filter = current;
        visible_.generation = libraryGeneration_;
        visible_.now = now;
        visible_.valid = true;
    }
    return visible_.records;
}

void HistoryPanelModel::prepareNames() const {
    const std::vector<HistoryRecord>& records = library_->records();
    if (namesGeneration_ == libraryGeneration_ && namesByIndex_.size() == records.size()) return;
    namesByIndex_.clear();
    namesByIndex_.reserve(records.size());
    for (const HistoryRecord& record : records) {
        auto it = searchNames_.find(record.id());
        if (it == searchNames_.end() || it->second.url != record.item.url)
            it = searchNames_
                     .insert_or_assign(record.id(), SearchName{record.item.url,
                                                               HistoryTextMatch::prepare(record.fileName())})
                     .first;
        namesByIndex_.push_back(&it->second.name);
    }
    namesGeneration_ = libraryGeneration_;
}

std::vector<HistoryRecord> HistoryPanelModel::filtered(const HistoryFilter& filter, Date now,
                                                       std::vector<uint32_t>& matches) const {
    const std::string text = historySearchText(filter.text);
    if (text.empty()) return filter.apply(library_->records(), now);
    // The filter's own answer, with each name folded once instead of at every keystroke and
    // only the matches copied: the records that pass, stably sorted newest first.
    const std::vector<HistoryRecord>& records = library_->records();
    prepareNames();
    const HistoryTextMatch match(text);
    const std::optional<Date> since = HistoryTimeFilters::since(filter.time, now);
    auto passes = [&](uint32_t i) {
        const HistoryRecord& record = records[i];
        if (record.deleted || !HistoryKindFilters::matches(filter.kind, record.item.kind)) return false;
        if (since && record.item.created < *since) return false;
        return match.matches(*namesByIndex_[i]);
    };
    // A text typed on from the last one over the same records: only its matches can match now,
    // and they are already in order.
    const HistoryFilter& last = visible_.filter;
    const bool narrowing = visible_.valid && visible_.searched && visible_.generation == libraryGeneration_ &&
                           last.kind == filter.kind && last.time == filter.time && last.limit == 0 &&
                           filter.limit == 0 && now.secondsSince(visible_.now) >= 0 &&
                           HistoryTextMatch::narrows(historySearchText(last.text), text);
    if (narrowing) {
        for (uint32_t i : visible_.matches)
            if (passes(i)) matches.push_back(i);
    } else {
        for (uint32_t i = 0; i < records.size(); ++i)
            if (passes(i)) matches.push_back(i);
        std::stable_sort(matches.begin(), matches.end(), [&](uint32_t a, uint32_t b) {
            return records[a].item.created > records[b].item.created;
        });
    }
    const size_t count =
        filter.limit > 0 ? std::min(matches.size(), static_cast<size_t>(filter.limit)) : matches.size();
    std::vector<HistoryRecord> out;
    out.reserve(count);
    for (size_t k = 0; k < count; ++k) out.push_back(records[matches[k]]);
    return out;
}

std::vector<Uuid> HistoryPanelModel::visibleIds() const {
    std::vector<Uuid> ids;
    for (const HistoryRecord& record : visibleRecords()) ids.push_back(record.id());
    return ids;
}

int HistoryPanelModel::columns() const {
    if (expanded_) return 4;
    return std::max<int>(1, static_cast<int>(visibleRecords().size()));
}

std::optional<HistoryRecord> HistoryPanelModel::focusedRecord() const {
    if (!selection_.focus) return std::nullopt;
    for (const HistoryRecord& record : visibleRecords())
        if (record.id() == *selection_.focus) return record;
    return std::nullopt;
}

bool HistoryPanelModel::isMissing(const HistoryRecord& record) const {
    return library_->missing().count(record.id()) > 0;
}

std::vector<HistoryRecord> HistoryPanelModel::present(const std::vector<HistoryRecord>& records) const {
    std::vector<HistoryRecord> kept;
    for (const HistoryRecord& record : records)
        if (!isMissing(record)) kept.push_back(record);
    return kept;
}

// MARK: state changes

void HistoryPanelModel::resetForOpening() {
    expanded_ = false;
    kind_ = library_->preferences().defaultFilter;
    time_ = HistoryTimeFilter::all;
    if (!query_.empty()) {
        query_.clear();
        debounceQuery();
    }
    appliedQuery_.clear();
    selection_ = HistorySelection{};
    notice_.reset();
    changed();
}

void HistoryPanelModel::setExpanded(bool value) {
    if (expanded_ == value) return;
    expanded_ = value;
    if (!value) {
        if (!query_.empty()) {
            query_.clear();
            debounceQuery();
        }
        appliedQuery_.clear();
        time_ = HistoryTimeFilter::all;
        changed();
        expandedChanged(false);
        return;
    }
    changed();
    expandedChanged(true);
    requestSearchFocus();
}

void HistoryPanelModel::click(const Uuid& id, HistorySelection::Modifier modifier) {
    HistorySelection next = selection_;
    next.click(id, visibleIds(), expanded_ ? modifier : HistorySelection::Modifier::none);
    setSelection(next);
}

void HistoryPanelModel::move(HistoryNavigation::Direction direction) {
    const std::vector<Uuid> ids = visibleIds();
    int current = -1;
    if (selection_.focus) {
        const auto at = std::find(ids.begin(), ids.end(), *selection_.focus);
        if (at != ids.end()) current = static_cast<int>(at - ids.begin());
    }
    const int next = HistoryNavigation::move(current, static_cast<int>(ids.size()), columns(), direction);
    if (next < 0) return;
    HistorySelection moved = selection_;
    moved.select(ids[static_cast<size_t>(next)]);
    setSelection(moved);
}

void HistoryPanelModel::pruneSelection() {
    HistorySelection pruned = selection_;
    pruned.keep(visibleIds());
    setSelection(pruned);
}

std::vector<HistoryRecord> HistoryPanelModel::targets(const std::optional<HistoryRecord>& record) const {
    if (record && !selection_.selected.count(record->id())) return {*record};
    std::vector<HistoryRecord> chosen;
    for (const HistoryRecord& visible : visibleRecords())
        if (selection_.selected.count(visible.id())) chosen.push_back(visible);
    if (chosen.empty() && record) chosen.push_back(*record);
    return chosen;
}

// MARK: actions

void HistoryPanelModel::reveal(const std::vector<HistoryRecord>& records) {
    const std::vector<HistoryRecord> kept = present(records);
    if (kept.empty()) {
        show(kMissingNotice);
        return;
    }
    std::vector<Url> files;
    for (const HistoryRecord& record : kept) files.push_back(record.item.url);
    if (services_.reveal) services_.reveal(files);
    finishAction();
}

void HistoryPanelModel::copy(const std::vector<HistoryRecord>& records) {
    const std::vector<HistoryRecord> kept = present(records);
    if (kept.empty()) {
        show(kMissingNotice);
        return;
    }
    if (kept.size() == 1) {
        const bool includeFile = services_.includeFileWithImage ? services_.includeFileWithImage() : true;
        const bool copied = services_.copyItem && services_.copyItem(kept.front().item, includeFile);
        show(copied ? "복사했어요" : "복사하지 못했어요");
        return;
    }
    // The clipboard writer leaves out a file that vanished since the last availability check,
    // so the notice counts what really went in.
    const size_t written = services_.copyFiles ? services_.copyFiles(itemsOf(kept)) : 0;
    if (written == 0)
        show("복사하지 못했어요");
    else
        show(std::to_string(written) + "개를 복사했어요");
}

void HistoryPanelModel::deleteRecords(std::vector<HistoryRecord> records) {
    if (records.empty()) return;
    // The confirmation runs its own event loop, in which the panel or the menu that asked may
    // go: the records are a copy and the model keeps itself alive until it is done.
    const std::shared_ptr<HistoryPanelModel> keep = shared_from_this();
    if (records.size() > 1) {
        Alert alert{std::to_string(records.size()) + "개 항목을 삭제할까요?",
                    "저장한 파일은 휴지통으로 옮기고, 저장하지 않은 임시 캡처는 바로 지워요.",
                    {"삭제", "취소"}};
        if (!services_.alerts || services_.alerts->runModal(alert) != 0) return;
    }
    try {
        const std::vector<Url> failed = library_->deleteItems(itemsOf(records));
        if (!failed.empty()) show("일부 파일을 지우지 못했어요");
    } catch (const std::exception& e) {
        show("삭제하지 못했어요");
        logEvent("history", std::string("delete failed: ") + e.what(), Diagnostics::Level::warning);
    }
    pruneSelection();
}

void HistoryPanelModel::removeFromHistory(const std::vector<HistoryRecord>& records) {
    try {
        library_->forget(itemsOf(records));
    } catch (const std::exception&) {
        show("기록을 지우지 못했어요");
    }
    pruneSelection();
}

void HistoryPanelModel::pinRecord(const HistoryRecord& record) {
    if (isMissing(record) || record.item.kind != MediaItem::Kind::image) {
        show("고정할 수 없는 파일이에요");
        return;
    }
    pin(record.item);
    finishAction();
}

void HistoryPanelModel::copyText(const HistoryRecord& record) {
    if (isMissing(record) || record.item.kind != MediaItem::Kind::image) return;
    std::weak_ptr<HistoryPanelModel> weak = weak_from_this();
    auto copyString = services_.copyString;
    auto done = [weak, copyString](std::string text) {
        if (text.empty()) return;
        if (copyString) copyString(text);
        if (auto self = weak.lock()) self->show("글자를 복사했어요");
    };
    if (services_.recognizeText)
        services_.recognizeText(record.item.url, std::move(done));
    else if (AppBus::shared().recognizeText)
        AppBus::shared().recognizeText(record.item.url, std::move(done));
}

void HistoryPanelModel::open(const HistoryRecord& record) {
    if (isMissing(record)) {
        show(kMissingNotice);
        return;
    }
    edit(record.item);
    finishAction();
}

void HistoryPanelModel::reopenCard(const HistoryRecord& record) {
    if (!services_.readable || !services_.readable(record.item.url.path())) {
        show(kMissingNotice);
        return;
    }
    restoreCard(record.item);
    finishAction();
}

std::vector<HistoryMenuEntry> HistoryPanelModel::menuEntries(const HistoryRecord& record) {
    const std::vector<HistoryRecord> chosen = targets(record);
    const std::string suffix = chosen.size() < 2 ? "" : " (" + std::to_string(chosen.size()) + "개)";
    std::weak_ptr<HistoryPanelModel> weak = weak_from_this();
    // Every action reaches the model weakly, so an open menu never keeps it alive.
    auto act = [weak](std::function<void(HistoryPanelModel&)> body) {
        return [weak, body = std::move(body)] {
            if (auto self = weak.lock()) body(*self);
        };
    };
    if (present(chosen).empty()) {
        return {{"기록에서 제거" + suffix, true, false,
                 act([chosen](HistoryPanelModel& m) { m.removeFromHistory(chosen); })}};
    }
    const bool one = chosen.size() == 1;
    const bool here = !isMissing(record);
    const bool image = record.item.kind == MediaItem::Kind::image;
    return {
        {"파일 관리자에서 보기" + suffix, true, false,
         act([chosen](HistoryPanelModel& m) { m.reveal(chosen); })},
        {"복사" + suffix, true, false, act([chosen](HistoryPanelModel& m) { m.copy(chosen); })},
        {"캡처 카드 다시 열기", one && here, false,
         act([record](HistoryPanelModel& m) { m.reopenCard(record); })},
        {"화면에 고정", one && here && image, false,
         act([record](HistoryPanelModel& m) { m.pinRecord(record); })},
        {"글자 복사", one && here && image, false,
         act([record](HistoryPanelModel& m) { m.copyText(record); })},
        {"편집", one && here, false, act([record](HistoryPanelModel& m) { m.open(record); })},
        {"삭제" + suffix, true, true, act([chosen](HistoryPanelModel& m) { m.deleteRecords(chosen); })},
    };
}

}  // namespace capture::app
