#include "CaptureCore/Editor/EditorModel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/Annotations/AnnotationClipboard.h"
#include "CaptureCore/Editor/Imaging/ContentEdges.h"
#include "CaptureCore/Shared/TextTrim.h"
#include "CaptureCore/Editor/Imaging/EditorFilters.h"
#include "CaptureCore/Editor/Storage/EditorSidecars.h"
#include "CaptureCore/Editor/Storage/StampFiles.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/ImageExport.h"
#include "CaptureCore/Files/ImageFacts.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture {

namespace {

class MainActorExecutor : public Executor {
public:
    void post(std::function<void()> work) override { MainActor::post(std::move(work)); }
};

// The same picture: one storage seen through the same window.
bool sameImage(const Image& a, const Image& b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a.sharesStorageWith(b) && a.width() == b.width() && a.height() == b.height() && a.row(0) == b.row(0);
}

bool blank(const std::string& text) { return trimmedWhiteSpace(text).empty(); }

}  // namespace

// MARK: creation

std::shared_ptr<EditorModel> EditorModel::create(Url url, Image image, std::function<void(const MediaItem&)> finished,
                                                 std::function<void()> close, Services services) {
    if (!services.scheduler) throw std::invalid_argument("EditorModel needs a scheduler");
    if (!services.measure) throw std::invalid_argument("EditorModel needs a text measure");
    if (!services.mainThread) services.mainThread = std::make_shared<MainActorExecutor>();
    if (!services.background) services.background = std::make_shared<TaskPoolExecutor>();
    if (!services.clock) services.clock = SystemClock::shared();
    if (!services.adjust) services.adjust = EditorFilters::adjustedImage;
    // The editor's own limit, from the file's header: a picture it could not draw is never decoded.
    if (!services.readImage)
        services.readImage = [](const Url& file) { return CaptureFiles::readImage(file, EditorFilters::kMaxBitmapPixels); };
    std::shared_ptr<EditorModel> model(
        new EditorModel(std::move(url), image, std::move(finished), std::move(close), std::move(services)));
    model->start(std::move(image));
    return model;
}

EditorModel::EditorModel(Url url, Image, std::function<void(const MediaItem&)> finished, std::function<void()> close,
                         Services services)
    : services_(std::move(services)),
      url_(std::move(url)),
      blurCache_(std::make_unique<BlurPreviewCache>(services_.mainThread)),
      finished_(std::move(finished)),
      closeWindow_(std::move(close)) {}

EditorModel::~EditorModel() {
    if (messageTask_) messageTask_->cancel();
    // The pending style save is not cancelled: it holds its own copy and still lands.
    sessions().editorClosed(openToken_);
}

SettingsBox<EditorPreferences> EditorModel::preferencesBox() const {
    return services_.defaults ? EditorPreferences::box(*services_.defaults) : EditorPreferences::box();
}
EditorAssets& EditorModel::assets() const { return services_.assets ? *services_.assets : EditorAssets::shared(); }
EditorSessions& EditorModel::sessions() const {
    return services_.sessions ? *services_.sessions : EditorSessions::shared();
}

void EditorModel::start(Image image) {
    std::weak_ptr<EditorModel> weak = weak_from_this();
    // Quitting with this window open keeps what was edited in it.
    openToken_ = sessions().editorOpened(url_, [weak] {
        auto self = weak.lock();
        if (self && self->canUndo_) self->storeSession();
    });
    prefs_ = preferencesBox().load();
    const std::string& named = prefs_.rememberLastTool ? prefs_.lastTool : prefs_.defaultTool;
    tool_ = fromRawValue<EditorTool>(named).value_or(EditorTool::arrow);
    saveFormat_ = services_.formatFor ? services_.formatFor(url_)
                                      : EditorSidecars::formatForExtension(url_.pathExtension());

    bool restoredOwnBase = false;
    if (auto restored = sessions().restore(url_, image.pixelSize(), services_.sidecarReadAhead.get())) {
        doc_ = std::move(restored->doc);
        restoredOwnBase = !restored->base.isNull();
        // A session holds no picture of its own when the file's is the one it was edited over.
        base_ = restored->base.isNull() ? std::move(image) : std::move(restored->base);
        savedURL_ = std::move(restored->savedURL);
        openedEdited_ = restored->edited;
        logEvent("editor", "restored editing state for " + url_.pathExtension() + " file (" +
                               std::to_string(doc_.annotations.size()) + " items)");
    } else {
        const double s = std::max(AnnotationDocument::minimumScale, services_.scaleOf ? services_.scaleOf(url_) : 1.0);
        doc_ = AnnotationDocument(image.width(), image.height(), s);
        base_ = std::move(image);
    }
    if (!restoredOwnBase) fileImage_ = base_;
    adjusted_ = base_;
    for (AnnotationKind kind : allCases<AnnotationKind>()) {
        auto stored = prefs_.toolStyles.find(std::string(rawValue(kind)));
        styles_[kind] = stored != prefs_.toolStyles.end() ? stored->second : AnnotationStyle::defaults(kind);
    }
    if (!prefs_.recentStamps.empty()) stamp_ = prefs_.recentStamps.front();
    blurCache_->setChanged([weak] {
        if (auto self = weak.lock()) self->redrawCanvas();
    });
    assets().refreshWallpaper();
    refreshAdjusted();
    if (tool_ == EditorTool::crop) setTool(EditorTool::select);
    toolChanged(tool_);
    if (services_.pruneTemporary) services_.pruneTemporary();
    pruneStampFiles();
}

std::string EditorModel::stampsFolderPath() const {
    return services_.stampsFolder ? services_.stampsFolder->path()
                                  : appendingPathComponent(AppFolders::support().path(), "Stamps");
}

void EditorModel::pruneStampFiles() {
    // Sidecars keep their own copies of the pictures a document uses and the asset store keeps
    // every picture this process read, so a stamp file is needed only where a preference names it
    // after a restart: a recent image stamp or a preset's backdrop picture.
    std::error_code missing;
    const std::string folder = stampsFolderPath();
    if (!std::filesystem::is_directory(folder, missing)) return;
    std::set<std::string> referenced;
    for (const StampChoice& s : prefs_.recentStamps)
        if (s.kind == StampKind::image) referenced.insert(s.value);
    for (const CanvasPreset& p : prefs_.presets)
        if (p.backdrop.imageAsset) referenced.insert(*p.backdrop.imageAsset);
    for (const Annotation& a : doc_.annotations)
        if (a.asset) referenced.insert(*a.asset);
    if (doc_.backdrop.imageAsset) referenced.insert(*doc_.backdrop.imageAsset);
    services_.background->post([folder, referenced = std::move(referenced)] {
        if (const size_t removed = StampFiles::prune(folder, referenced, Date::systemNow()))
            logEvent("editor", "removed " + std::to_string(removed) + " unused stamp pictures");
    });
}

// MARK: published state

int EditorModel::addObserver(std::function<void()> observer) {
    observers_[++nextObserver_] = std::move(observer);
    return nextObserver_;
}

void EditorModel::removeObserver(int token) { observers_.erase(token); }

void EditorModel::publish() {
    // An observer may remove itself (or others) while it runs.
    const auto copy = observers_;
    for (const auto& [_, observer] : copy) observer();
}

void EditorModel::setSelection(std::unordered_set<Uuid> selection) {
    selection_ = std::move(selection);
    publish();
}

void EditorModel::setTool(EditorTool tool) {
    const EditorTool old = tool_;
    tool_ = tool;
    toolChanged(old);
    publish();
}

void EditorModel::setMessage(std::string message) {
    message_ = std::move(message);
    scheduleMessageClear();
    publish();
}

void EditorModel::setProcessing(bool processing) {
    processing_ = processing;
    publish();
}
void EditorModel::setZoom(double zoom) {
    zoom_ = zoom;
    publish();
}
void EditorModel::setFitMode(bool fitMode) {
    fitMode_ = fitMode;
    publish();
}
void EditorModel::setShowSidebar(bool show) {
    showSidebar_ = show;
    publish();
}
void EditorModel::setSidebarTab(SidebarTab tab) {
    sidebarTab_ = tab;
    publish();
}
void EditorModel::setCropDraft(std::optional<Rect> draft) {
    cropDraft_ = draft;
    publish();
}
void EditorModel::setCropRatio(SelectionRatio ratio) {
    cropRatio_ = ratio;
    publish();
}
void EditorModel::setCropPortrait(bool portrait) {
    cropPortrait_ = portrait;
    publish();
}
void EditorModel::setDraft(std::optional<Annotation> draft) {
    draft_ = std::move(draft);
    publish();
}
void EditorModel::reloadPreferences() {
    prefs_ = preferencesBox().load();
    publish();
}
void EditorModel::updatePreferences(const std::function<void(EditorPreferences&)>& change) {
    preferencesBox().update(change);
    prefs_ = preferencesBox().load();
    if (auto canvas = canvas_.lock()) {
        if (canvas->fitting() && !canvas->dragging()) canvas->applyFit();
        canvas->redraw();
    }
    publish();
}
void EditorModel::setSavedURL(std::optional<Url> url) {
    savedURL_ = std::move(url);
    publish();
}
void EditorModel::setSaveFormat(CaptureImageFormat format) {
    saveFormat_ = format;
    publish();
}

void EditorModel::redrawCanvas() {
    if (auto canvas = canvas_.lock()) canvas->redraw();
}

void EditorModel::scheduleMessageClear() {
    if (messageTask_) messageTask_->cancel();
    messageTask_.reset();
    if (message_.empty()) return;
    std::weak_ptr<EditorModel> weak = weak_from_this();
    messageTask_ = services_.scheduler->schedule(kMessageSeconds, [weak, text = message_] {
        auto self = weak.lock();
        if (self && self->message_ == text) self->setMessage({});
    });
}

// MARK: the edit protocol

EditorModel::Snapshot EditorModel::snapshot() const { return Snapshot{doc_, base_, selection_}; }

void EditorModel::record(std::optional<std::string> key) {
    history_.record(snapshot(), std::move(key), services_.clock->now(), kMergeWindow);
}

void EditorModel::commit(AnnotationDocument doc, std::optional<std::string> key) {
    if (doc == doc_) return;
    record(std::move(key));
    doc_ = std::move(doc);
    changed();
}

void EditorModel::changed() {
    canUndo_ = history_.canUndo();
    canRedo_ = history_.canRedo();
    if (!selection_.empty()) {
        // One index per change: a scan per selected id made every edit of a large selection quadratic.
        const std::unordered_set<Uuid> present = doc_.ids();
        std::erase_if(selection_, [&present](const Uuid& id) { return !present.contains(id); });
    }
    refreshAdjusted();
    if (auto canvas = canvas_.lock()) {
        if (canvas->fitting() && !canvas->dragging()) canvas->applyFit();
        canvas->redraw();
    }
    publish();
}

void EditorModel::apply(Snapshot snapshot) {
    const Image previous = base_;
    doc_ = std::move(snapshot.doc);
    base_ = std::move(snapshot.base);
    selection_ = std::move(snapshot.selection);
    if (!sameImage(base_, previous)) {
        ++baseGeneration_;
        textWords_.reset();
        edgeLines_.reset();
    }
    changed();
    resetCropDraft();
}

void EditorModel::beginGesture() {
    history_.begin(snapshot());
    gestureStart_ = doc_;
}

void EditorModel::endGesture() {
    history_.end(gestureStart_.has_value() && !(*gestureStart_ == doc_));
    gestureStart_.reset();
    changed();
}

void EditorModel::undo() {
    auto canvas = canvas_.lock();
    if (canvas && canvas->dragging()) return;
    if (canvas) canvas->finishTextEditing();
    auto back = history_.undo(snapshot());
    if (!back) return;
    apply(std::move(*back));
}

void EditorModel::redo() {
    auto canvas = canvas_.lock();
    if (canvas && canvas->dragging()) return;
    if (canvas) canvas->finishTextEditing();
    auto forward = history_.redo(snapshot());
    if (!forward) return;
    apply(std::move(*forward));
}

// MARK: tools

void EditorModel::toolChanged(EditorTool old) {
    if (old == EditorTool::crop && tool_ != EditorTool::crop) cropDraft_.reset();
    if (tool_ == EditorTool::crop && old != EditorTool::crop) {
        cropReturnTool_ = old;
        cropDraft_ = doc_.crop ? *doc_.crop : doc_.imageRect();
        prepareEdges();
    }
    if (tool_ != EditorTool::select && tool_ != EditorTool::crop) selection_.clear();
    if (tool_ == EditorTool::highlighter && prefs_.highlighterTextFit) prepareTextWords();
    // The crop tool is never remembered: the next editor would open in a crop it did not ask for.
    const EditorTool remembered = tool_ == EditorTool::crop ? cropReturnTool_ : tool_;
    preferencesBox().update([remembered](EditorPreferences& p) { p.lastTool = std::string(rawValue(remembered)); });
    if (auto canvas = canvas_.lock()) {
        canvas->finishTextEditing();
        if (canvas->fitting()) canvas->applyFit();
        canvas->invalidateCursors();
        canvas->redraw();
    }
}

void EditorModel::toSelectTool() {
    if (tool_ != EditorTool::select) setTool(EditorTool::select);
}

// MARK: derived values

std::vector<Annotation> EditorModel::selectedItems() const {
    std::vector<Annotation> out;
    for (const Annotation& a : doc_.annotations)
        if (selection_.count(a.id)) out.push_back(a);
    return out;
}

std::optional<AnnotationKind> EditorModel::activeKind() const {
    std::set<AnnotationKind> kinds;
    for (const Annotation& a : doc_.annotations)
        if (selection_.count(a.id)) kinds.insert(a.kind);
    if (kinds.size() == 1) return *kinds.begin();
    if (!selection_.empty()) return std::nullopt;
    return EditorTools::kind(tool_);
}

AnnotationStyle EditorModel::currentStyle() const {
    const auto kind = activeKind();
    if (!kind) return AnnotationStyle();
    for (const Annotation& a : doc_.annotations)
        if (selection_.count(a.id) && a.kind == *kind) return a.style;
    if (auto it = styles_.find(*kind); it != styles_.end()) return it->second;
    return AnnotationStyle();
}

AnnotationStyle EditorModel::style(AnnotationKind kind) const {
    auto it = styles_.find(kind);
    return it != styles_.end() ? it->second : AnnotationStyle::defaults(kind);
}

Rect EditorModel::outerRect() const { return doc_.outerRect(prefs_.autoExpandCanvas); }

AnnotationDocument::PixelSize EditorModel::pixelSize() const { return doc_.pixelSize(doc_.pixelAligned(outerRect())); }

SelectionRatio EditorModel::effectiveCropRatio() const {
    if (cropPortrait_ && cropRatio_.width > 0 && cropRatio_.height > 0) return cropRatio_.flipped();
    return cropRatio_;
}

// MARK: the adjusted picture

int EditorModel::previewMaxSide(int64_t width, int64_t height) {
    const double longer = double(std::max(width, height));
    const double shorter = double(std::max<int64_t>(std::min(width, height), 1));
    return int(std::floor(std::sqrt(longer * double(kPreviewPixels) / shorter)));
}

void EditorModel::refreshAdjusted() {
    const std::pair<int64_t, ImageAdjustments> request{baseGeneration_, doc_.adjustments};
    if (adjustRequest_ == request) return;
    adjustRequest_ = request;
    const int64_t g = ++adjustGeneration_;
    if (doc_.adjustments == ImageAdjustments()) {
        adjusted_ = base_;
        adjustedFor_ = AdjustedFor{baseGeneration_, doc_.adjustments, true};
        ++previewImageKey_;
        redrawCanvas();
        return;
    }
    std::weak_ptr<EditorModel> weak = weak_from_this();
    services_.background->post([weak, main = services_.mainThread, adjust = services_.adjust, base = base_,
                                settings = doc_.adjustments, g, generation = baseGeneration_] {
        const int64_t area = int64_t(base.width()) * base.height();
        const bool full = area <= kFullAdjustPixels;
        const Image source = full ? base : EditorFilters::downscaled(base, previewMaxSide(base.width(), base.height()));
        Image result = adjust(source, settings);
        main->post([weak, result = std::move(result), settings, g, generation, full]() mutable {
            auto self = weak.lock();
            // A newer request was made meanwhile: its picture is the one to show.
            if (!self || g != self->adjustGeneration_) return;
            self->adjusted_ = std::move(result);
            self->adjustedFor_ = AdjustedFor{generation, settings, full};
            ++self->previewImageKey_;
            self->redrawCanvas();
            self->publish();
        });
    });
}

Image EditorModel::adjustedForAnalysis() const {
    if (adjustedFor_ && *adjustedFor_ == AdjustedFor{baseGeneration_, doc_.adjustments, true}) return adjusted_;
    return services_.adjust(base_, doc_.adjustments);
}

// MARK: analysis support

void EditorModel::prepareTextWords() {
    if (textWords_ || textWordsLoading_) return;
    textWordsLoading_ = true;
    const Image picture = adjustedForAnalysis();
    const double scale = doc_.scale;
    std::weak_ptr<EditorModel> weak = weak_from_this();
    services_.background->post([weak, main = services_.mainThread, find = services_.wordBoxes, picture, scale,
                                generation = baseGeneration_] {
        std::vector<TextWordBox> boxes;
        try {
            if (find) boxes = find(picture);
        } catch (const std::exception&) {
            boxes.clear();  // a failed recognition counts as no words
        }
        for (TextWordBox& b : boxes) b.rect = RedactGeometry::documentRect(b.rect, picture.height(), scale);
        main->post([weak, boxes = std::move(boxes), generation]() mutable {
            auto self = weak.lock();
            if (!self) return;
            self->textWordsLoading_ = false;
            if (self->baseGeneration_ == generation) self->textWords_ = std::move(boxes);
            self->publish();
        });
    });
}

void EditorModel::prepareEdges() {
    if (edgeLines_) return;
    std::weak_ptr<EditorModel> weak = weak_from_this();
    services_.background->post([weak, main = services_.mainThread, base = base_, size = doc_.imageSize,
                                generation = baseGeneration_] {
        std::optional<EdgeLines> lines;
        if (auto px = EditorFilters::rgba(base, 1200); px && px->width > 0 && px->height > 0) {
            const size_t n = size_t(px->width) * size_t(px->height);
            std::vector<uint8_t> gray(n);
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* p = px->bytes.data() + 4 * i;
                gray[i] = uint8_t((3 * unsigned(p[0]) + 6 * unsigned(p[1]) + unsigned(p[2])) / 10);
            }
            const ContentEdges::Lines found = ContentEdges::lines(gray, px->width, px->height, 48);
            lines.emplace();
            for (int64_t c : found.columns) lines->xs.push_back(double(c) * (size.width / px->width));
            for (int64_t r : found.rows) lines->ys.push_back(size.height - double(r) * (size.height / px->height));
        }
        main->post([weak, lines = std::move(lines), generation]() mutable {
            auto self = weak.lock();
            if (!self || self->baseGeneration_ != generation) return;
            self->edgeLines_ = std::move(lines);
            self->publish();
        });
    });
}

void EditorModel::resetCropDraft() {
    if (tool_ != EditorTool::crop) return;
    cropDraft_ = doc_.crop ? *doc_.crop : doc_.imageRect();
    edgeLines_.reset();
    prepareEdges();
    if (auto canvas = canvas_.lock()) {
        canvas->setFitting(true);
        canvas->applyFit();
    }
    publish();
}

void EditorModel::storeSession() {
    // An open inline text editor holds words the document does not have yet.
    if (auto canvas = canvas_.lock()) canvas->finishTextEditing();
    // Without an edit, here or before it opened, the session is the file itself; the file's own
    // picture stays with the file and the session keeps only a picture of its own.
    sessions().store(url_, doc_, sameImage(base_, fileImage_) ? Image() : base_, savedURL_, openedEdited_ || canUndo_);
}

// MARK: editing commands

void EditorModel::add(const std::vector<Annotation>& items, bool select) {
    if (items.empty()) return;
    AnnotationDocument copy = doc_;
    copy.annotations.insert(copy.annotations.end(), items.begin(), items.end());
    commit(std::move(copy));
    if (select) {
        selection_.clear();
        for (const Annotation& a : items) selection_.insert(a.id);
        publish();
    }
    redrawCanvas();
}

void EditorModel::commitText(std::optional<Uuid> id, const std::string& text, Point topLeft,
                             const AnnotationStyle& style) {
    const bool empty = blank(text);
    if (!id) {
        if (empty) return;
        const Size box = services_.measure(text, style);
        Annotation item(Uuid::random(), AnnotationKind::text, Rect(topLeft.x, topLeft.y - box.height, box.width, box.height),
                        {}, std::nullopt, 0, style, text);
        if (style.textStyle == TextBoxStyle::bubble) {
            const Rect& r = item.rect;
            item.points = {Point{r.minX() + std::min(0.3 * r.width(), 40.0), r.minY() - std::max(0.9 * r.height(), 28.0)}};
        }
        add({item}, false);
        return;
    }
    AnnotationDocument copy = doc_;
    auto it = std::find_if(copy.annotations.begin(), copy.annotations.end(),
                           [&](const Annotation& a) { return a.id == *id; });
    if (it == copy.annotations.end()) return;
    if (empty) {
        copy.annotations.erase(it);
    } else {
        it->text = text;
        *it = it->resized(services_.measure(text, it->style));
        it->clipped = false;
    }
    commit(std::move(copy));
}

void EditorModel::deleteSelection() {
    if (selection_.empty()) return;
    AnnotationDocument copy = doc_;
    std::erase_if(copy.annotations, [this](const Annotation& a) { return selection_.count(a.id) > 0; });
    commit(std::move(copy));
    selection_.clear();
    publish();
}

void EditorModel::nudge(double dx, double dy) {
    if (selection_.empty()) return;
    AnnotationDocument copy = doc_;
    for (Annotation& a : copy.annotations)
        if (selection_.count(a.id)) a = a.moved(dx, dy);
    commit(std::move(copy), std::string("nudge"));
}

void EditorModel::duplicateSelection() {
    std::vector<Annotation> copies;
    int64_t next = doc_.nextCounterNumber();
    for (const Annotation& a : doc_.annotations) {
        if (!selection_.count(a.id)) continue;
        Annotation c = a.moved(kPasteStep, -kPasteStep);
        c.id = Uuid::random();
        if (c.kind == AnnotationKind::counter) c.number = next++;
        copies.push_back(std::move(c));
    }
    add(copies, true);
}

void EditorModel::arrange(AnnotationDocument::Arrange op) {
    AnnotationDocument copy = doc_;
    copy.arrange(selection_, op);
    commit(std::move(copy));
}

void EditorModel::selectAll() {
    toSelectTool();
    selection_.clear();
    for (const Annotation& a : doc_.annotations) selection_.insert(a.id);
    redrawCanvas();
    publish();
}

void EditorModel::copySelection() {
    if (selection_.empty()) {
        if (services_.copyImage)
            services_.copyImage();
        else
            copyImage();
        return;
    }
    auto data = AnnotationClipboard::encode(selectedItems());
    if (!data) return;
    if (services_.pasteboard) services_.pasteboard->setAnnotationData(*data);
    pasteCount_ = 0;
    setMessage(kCopiedMessage);
}

void EditorModel::paste() {
    std::optional<std::vector<uint8_t>> data =
        services_.pasteboard ? services_.pasteboard->annotationData() : std::nullopt;
    if (data) {
        AnnotationClipboard::Decoded decoded = AnnotationClipboard::decode(*data);
        if (decoded.status == AnnotationClipboard::Decoded::Status::annotations) {
            const double n = double(++pasteCount_);
            int64_t next = doc_.nextCounterNumber();
            std::vector<Annotation> items;
            for (Annotation& a : decoded.items) {
                Annotation moved = a.moved(kPasteStep * n, -kPasteStep * n);
                moved.id = Uuid::random();
                if (moved.kind == AnnotationKind::counter) moved.number = next++;
                items.push_back(std::move(moved));
            }
            toSelectTool();
            add(items, true);
            return;
        }
        if (decoded.status == AnnotationClipboard::Decoded::Status::refused)
            logEvent("editor", "pasted annotations refused: beyond the clipboard limits", Diagnostics::Level::warning);
    }
    if (auto picture = services_.pasteboard ? services_.pasteboard->picture() : std::nullopt;
        picture && !picture->bitmap.isNull()) {
        insertImage(picture->bitmap, picture->pointSize, std::nullopt);
        return;
    }
    setMessage(kNothingToPasteMessage);
}

void EditorModel::editStyle(const std::string& key, const std::function<void(AnnotationStyle&)>& change) {
    std::set<AnnotationKind> kinds;
    bool syncTools = true;
    if (!selection_.empty()) {
        AnnotationDocument copy = doc_;
        for (Annotation& a : copy.annotations) {
            if (!selection_.count(a.id)) continue;
            const double oldFont = a.style.fontSize;
            change(a.style);
            a.clipped = false;
            if (a.kind == AnnotationKind::counter && a.style.fontSize != oldFont) {
                const Point c = a.center();
                const double side = a.style.fontSize;
                a.rect = Rect(c.x - side / 2, c.y - side / 2, side, side);
            } else if (a.kind == AnnotationKind::text) {
                a = a.resized(services_.measure(a.text, a.style));
            }
            kinds.insert(a.kind);
        }
        commit(std::move(copy), "style." + key);
        syncTools = prefs_.syncToolDefaults;
    } else if (auto kind = activeKind()) {
        kinds.insert(*kind);
    }
    if (!syncTools) return;
    for (AnnotationKind kind : kinds) {
        AnnotationStyle s = style(kind);
        change(s);
        styles_[kind] = s;
    }
    persistStyles();
    publish();
}

void EditorModel::persistStyles() {
    if (stylesSaveTask_) stylesSaveTask_->cancel();
    auto box = std::make_shared<SettingsBox<EditorPreferences>>(preferencesBox());
    stylesSaveTask_ = services_.scheduler->schedule(kStyleSaveDelay, [box, styles = styles_] {
        box->update([&](EditorPreferences& p) {
            for (const auto& [kind, style] : styles) p.toolStyles[std::string(rawValue(kind))] = style;
        });
    });
}

void EditorModel::insertImage(const Image& image, Size pointSize, std::optional<Point> at) {
    const std::string name = Uuid::random().string();
    assets().setImage(name, EditorFilters::downscaled(image, kLayerMaxSide));
    const Rect canvas = doc_.canvasRect(prefs_.autoExpandCanvas);
    Size size = pointSize.width > 0 && pointSize.height > 0 ? pointSize
                                                             : Size{double(image.width()), double(image.height())};
    const double limit = 0.8 * std::min(canvas.width(), canvas.height());
    const double m = std::max(size.width, size.height);
    if (limit < m && limit > 20) size = Size{size.width * limit / m, size.height * limit / m};
    const Point centre = at ? *at : Point{canvas.midX(), canvas.midY()};
    Annotation item(Uuid::random(), AnnotationKind::image,
                    Rect(centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height), {},
                    std::nullopt, 0, std::nullopt, {}, 0, std::nullopt, name);
    toSelectTool();
    add({item}, true);
}

// A picture file beyond the editor's bitmap limits is refused from its header, before the
// decoder allocates what it claims.
std::optional<Image> EditorModel::readPicture(const Url& file) {
    try {
        if (auto size = ImageFacts::pixelSizeOfFile(file.path());
            size && !EditorFilters::bitmapAllowed(int64_t(size->width), int64_t(size->height)))
            throw CaptureFileError(CaptureFileError::unreadable);
        return services_.readImage(file);
    } catch (const std::exception& e) {
        setMessage(e.what());
        return std::nullopt;
    }
}

void EditorModel::chooseImageLayer() {
    if (!services_.choosePicture) return;
    // The panel runs its own event loop, in which the window may close and let the model go.
    const std::shared_ptr<EditorModel> keep = shared_from_this();
    const std::optional<Url> file = services_.choosePicture(kLayerPanelMessage);
    if (!file) return;
    const std::optional<Image> read = readPicture(*file);
    if (!read) return;
    const Image& picture = *read;
    const double scale = services_.scaleOf ? services_.scaleOf(*file) : 1.0;
    insertImage(picture, Size{picture.width() / scale, picture.height() / scale}, std::nullopt);
}

Annotation EditorModel::makeStamp(const Rect& rect) {
    Annotation item(Uuid::random(), AnnotationKind::stamp, rect, {}, std::nullopt, 0, style(AnnotationKind::stamp),
                    stamp_.value, 0, stamp_.kind);
    if (stamp_.kind == StampKind::image) {
        (void)assets().stampImage(stamp_.value);
        item.asset = stamp_.value;
        item.text.clear();
    }
    return item;
}

void EditorModel::chooseStamp(const StampChoice& choice) {
    stamp_ = choice;
    setTool(EditorTool::stamp);
    preferencesBox().update([&](EditorPreferences& p) {
        std::erase(p.recentStamps, choice);
        p.recentStamps.insert(p.recentStamps.begin(), choice);
        if (p.recentStamps.size() > EditorPreferences::kRecentStampLimit)
            p.recentStamps.resize(EditorPreferences::kRecentStampLimit);
    });
    prefs_ = preferencesBox().load();
    if (auto canvas = canvas_.lock()) {
        if (canvas->fitting() && !canvas->dragging()) canvas->applyFit();
        canvas->redraw();
    }
    publish();
}

void EditorModel::chooseStampImage() {
    if (!services_.choosePicture) return;
    // The panel runs its own event loop, in which the window may close and let the model go.
    const std::shared_ptr<EditorModel> keep = shared_from_this();
    const std::optional<Url> file = services_.choosePicture(kStampPanelMessage);
    if (!file) return;
    const std::optional<Image> picture = readPicture(*file);
    if (!picture) return;
    const Image stampPicture = EditorFilters::downscaled(*picture, kStampMaxSide);
    std::string name = Uuid::random().string();
    const std::string folder = stampsFolderPath();
    try {
        std::error_code e;
        std::filesystem::create_directories(folder, e);
        if (e) throw std::runtime_error(kStampSaveFailedMessage);
        const ImageExport::Encoded png = ImageExport::encode(stampPicture, CaptureImageFormat::png, 0.9, 1.0);
        if (png.format != CaptureImageFormat::png) throw std::runtime_error(kStampSaveFailedMessage);
        // The same picture chosen again takes the file it already has.
        if (auto same = StampFiles::sameContent(folder, png.data))
            name = *same;
        else if (writeFileAtomically(appendingPathComponent(folder, name + ".png"), png.data))
            throw std::runtime_error(kStampSaveFailedMessage);
    } catch (const std::exception& e) {
        setMessage(e.what());
        return;
    }
    assets().setImage(name, stampPicture);
    chooseStamp(StampChoice{StampKind::image, name});
}

}  // namespace capture
