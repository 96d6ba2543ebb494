#pragma once
// CaptureCore/Editor: the image editor's model: state, commands, tools, preferences, sessions.
// The state of one image editor window and the commands that change it: the file and its decoded
// pixels (`base`), the colour-adjusted picture the canvas shows (`adjusted`), the annotation
// document, the selection, the current tool with the style each drawing tool gives new items, the
// crop draft, the status message and the undo history.
//
// Every edit follows one protocol: record the snapshot (document, base, selection) in the history,
// with a merge key where successive changes are one step, assign, then changed(). Pointer
// gestures and slider drags are framed by beginGesture()/endGesture(), so a whole drag is one
// undo step, or none when the document ends as it began.
//
// Thread: main, every member. Background work (the adjusted picture, edge lines, word boxes)
// holds the model weakly, so a window may close first, and lands on the main executor only while
// it is still current: a request number for the adjusted picture, the base's generation for the
// rest. Timers (the message clearing after 3.5 s, the tool-style save 0.6 s after the last style
// edit) come from the injected scheduler.
//
// Usage: auto model = EditorModel::create(url, image, finished, close, services);
//        model->setTool(EditorTool::rectangle); model->add({item}, true); model->undo();

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Capture/SelectionRatio.h"
#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"
#include "CaptureCore/Editor/Annotations/AnnotationGeometry.h"
#include "CaptureCore/Editor/Annotations/EditHistory.h"
#include "CaptureCore/Editor/EditorPreferences.h"
#include "CaptureCore/Editor/EditorSessions.h"
#include "CaptureCore/Editor/EditorTool.h"
#include "CaptureCore/Editor/Imaging/BlurPreviewCache.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"
#include "CaptureCore/Files/CaptureImageFormat.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Url.h"

namespace capture {

// The canvas showing a model, as the model reaches it: held weakly, and every call is skipped
// while none is attached.
class EditorCanvasLink {
public:
    virtual ~EditorCanvasLink() = default;
    // A pointer gesture is in progress.
    virtual bool dragging() const = 0;
    // The zoom follows the view's size.
    virtual bool fitting() const = 0;
    virtual void setFitting(bool fitting) = 0;
    virtual void applyFit() = 0;
    // Commits an open inline text editor (which may record an edit).
    virtual void finishTextEditing() = 0;
    virtual void redraw() = 0;
    virtual void invalidateCursors() = 0;
};

// The clipboard as the editor uses it: its own annotation data, and any picture.
class EditorPasteboard {
public:
    struct Picture {
        Image bitmap;
        Size pointSize;
    };
    virtual ~EditorPasteboard() = default;
    // The data under AnnotationClipboard::type, if any.
    virtual std::optional<std::vector<uint8_t>> annotationData() = 0;
    // Clears the clipboard and puts only this data on it, under AnnotationClipboard::type.
    virtual void setAnnotationData(const std::vector<uint8_t>& data) = 0;
    virtual std::optional<Picture> picture() = 0;
};

class EditorSidecars;

// What the save-as dialog starts from, and what the user chose in it.
struct EditorSaveRequest {
    Url directory;
    // Without an extension.
    std::string name;
    // The formats offered, in this order; `format` is preselected.
    std::vector<CaptureImageFormat> formats;
    CaptureImageFormat format;
    // The opened file, which the dialog refuses as the choice before it closes.
    Url refused;
};
struct EditorSaveChoice {
    Url file;
    CaptureImageFormat format;
};

class EditorModel : public std::enable_shared_from_this<EditorModel> {
public:
    static constexpr size_t kHistoryLimit = 100;
    static constexpr double kMergeWindow = 1.0;
    static constexpr double kMessageSeconds = 3.5;
    static constexpr double kStyleSaveDelay = 0.6;
    // The canvas adjusts at most this many pixels at full size; larger pictures at about
    // kPreviewPixels.
    static constexpr int64_t kFullAdjustPixels = 12'000'000;
    static constexpr int64_t kPreviewPixels = 4'000'000;
    static constexpr double kPasteStep = 12;
    static constexpr int kLayerMaxSide = 4096;
    static constexpr int kStampMaxSide = 1024;

    static constexpr const char* kCopiedMessage = "선택한 항목을 복사했어요.";
    static constexpr const char* kNothingToPasteMessage = "붙여 넣을 항목이나 이미지가 없어요.";
    static constexpr const char* kLayerPanelMessage = "레이어로 넣을 이미지를 고르세요";
    static constexpr const char* kStampPanelMessage = "스탬프로 쓸 이미지를 고르세요";
    static constexpr const char* kStampSaveFailedMessage = "스탬프 이미지를 저장하지 못했어요.";
    static constexpr const char* kBackdropSaveFailedMessage = "배경 이미지를 저장하지 못했어요.";

    struct Snapshot {
        AnnotationDocument doc;
        Image base;
        std::unordered_set<Uuid> selection;
    };

    struct AdjustedFor {
        int64_t base = 0;
        ImageAdjustments settings;
        bool full = true;
        friend bool operator==(const AdjustedFor&, const AdjustedFor&) = default;
    };

    struct EdgeLines {
        std::vector<double> xs;
        std::vector<double> ys;
    };

    struct Services {
        // Where background results land; null: the main actor.
        std::shared_ptr<Executor> mainThread;
        // Detached work; null: the shared task pool.
        std::shared_ptr<Executor> background;
        // Required: the message clearing and the delayed style save.
        std::shared_ptr<Scheduler> scheduler;
        // Null: the system clock.
        std::shared_ptr<Clock> clock;
        // The editor preferences' store; null: the standard one.
        UserDefaults* defaults = nullptr;
        // Null: EditorSessions::shared().
        EditorSessions* sessions = nullptr;
        // The file's sidecar, read while the window was opening; null: read at start.
        std::shared_ptr<const EditorSessions::ReadAhead> sidecarReadAhead;
        // Null: EditorAssets::shared().
        EditorAssets* assets = nullptr;
        // Null: no clipboard (copying puts nothing anywhere, pasting finds nothing).
        EditorPasteboard* pasteboard = nullptr;
        // Required: the box a text needs in a style (the renderer's measure).
        std::function<Size(const std::string& text, const AnnotationStyle& style)> measure;
        // A file's point scale from its resolution; null: 1.
        std::function<double(const Url& file)> scaleOf;
        // The format a save of the file writes; null: the one its extension names.
        std::function<CaptureImageFormat(const Url& file)> formatFor;
        // Null: EditorFilters::adjustedImage.
        std::function<Image(const Image& picture, const ImageAdjustments& adjustments)> adjust;
        // Word boxes of a picture in top-left pixels; null: none are found.
        std::function<std::vector<TextWordBox>(const Image& picture)> wordBoxes;
        // Copies the flattened picture (what copying does with nothing selected); null: copyImage().
        std::function<void()> copyImage;
        // Lets the user pick a picture file with this message; nothing when cancelled. Null: none.
        std::function<std::optional<Url>(const std::string& message)> choosePicture;
        // Null: CaptureFiles::readImage.
        std::function<Image(const Url& file)> readImage;
        // Where imported stamp pictures are written; unset: "Stamps" under the support folder.
        std::optional<Url> stampsFolder;
        // Drops old temporary exports at start-up; null: nothing to prune.
        std::function<void()> pruneTemporary;
        // Picture analysis, in top-left pixels of the picture given; each throws the engine's error.
        // Null: that analysis is not available here.
        std::function<std::vector<Rect>(const Image& picture)> sensitiveTextRegions;
        std::function<std::vector<Rect>(const Image& picture)> faceRegions;
        std::function<std::vector<Rect>(const Image& picture)> peopleRegions;
        // The subject on a transparent ground, at the picture's size; throws when there is none.
        std::function<Image(const Image& picture)> cutout;
        // The text lines of a picture in reading order.
        std::function<std::vector<std::string>(const Image& picture)> textLines;
        // Replaces the clipboard's content with plain text.
        std::function<void(const std::string& text)> copyText;
        // A desktop notice.
        std::function<void(const std::string& title, const std::optional<std::string>& detail)> notify;

        // Saving and hand-off.
        // The flattened picture of a document over its base (the renderer's export); a null image
        // when none can be made. Called on the main thread, and in the background by saveAndClose().
        // Null: nothing can be rendered, so nothing is saved, copied or pinned.
        std::function<Image(const AnnotationDocument& doc, const Image& base, bool autoExpand)> render;
        // Null: EditorSidecars::shared().
        EditorSidecars* sidecars = nullptr;
        // The save-as dialog, which gives the chosen file its format's extension before it asks
        // about replacing a file; nothing when cancelled. Null: no save-as.
        std::function<std::optional<EditorSaveChoice>(const EditorSaveRequest& request)> chooseSaveFile;
        // The capture folder (where copies go when the opened file's folder cannot be written);
        // null: the folder of the capture preferences in `defaults`.
        std::function<Url()> captureFolder;
        // Puts the file's picture, and the file when asked, on the clipboard; false when nothing
        // was put there. Null: no clipboard.
        std::function<bool(const MediaItem& item, bool includeFile)> copyToClipboard;
        std::function<void()> playCopySound;
        // Pins the file's picture to the screen; true only once a pinned window shows it.
        // Null: pinning is not available here.
        std::function<bool(const MediaItem& item)> pin;
        // Activates the application with the editor's window in front.
        std::function<void()> bringToFront;
    };

    // What a redaction looks for, in this order.
    enum class RedactTarget { text, faces, people };

    // Throws std::invalid_argument without a scheduler or a measure.
    static std::shared_ptr<EditorModel> create(Url url, Image image, std::function<void(const MediaItem&)> finished,
                                               std::function<void()> close, Services services);
    ~EditorModel();
    EditorModel(const EditorModel&) = delete;
    EditorModel& operator=(const EditorModel&) = delete;

    // MARK: published state; observers run after each change.
    int addObserver(std::function<void()> observer);
    void removeObserver(int token);

    const Url& url() const { return url_; }
    const AnnotationDocument& doc() const { return doc_; }
    const Image& base() const { return base_; }
    const Image& adjusted() const { return adjusted_; }
    const std::unordered_set<Uuid>& selection() const { return selection_; }
    void setSelection(std::unordered_set<Uuid> selection);
    EditorTool tool() const { return tool_; }
    // Runs the tool change's effects, also when the tool stays the same.
    void setTool(EditorTool tool);
    const std::map<AnnotationKind, AnnotationStyle>& styles() const { return styles_; }
    const StampChoice& stamp() const { return stamp_; }
    const std::string& message() const { return message_; }
    // Cleared 3.5 s after it was last set.
    void setMessage(std::string message);
    bool processing() const { return processing_; }
    void setProcessing(bool processing);
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    bool fitMode() const { return fitMode_; }
    void setFitMode(bool fitMode);
    bool showSidebar() const { return showSidebar_; }
    void setShowSidebar(bool show);
    SidebarTab sidebarTab() const { return sidebarTab_; }
    void setSidebarTab(SidebarTab tab);
    const std::optional<Rect>& cropDraft() const { return cropDraft_; }
    void setCropDraft(std::optional<Rect> draft);
    SelectionRatio cropRatio() const { return cropRatio_; }
    void setCropRatio(SelectionRatio ratio);
    bool cropPortrait() const { return cropPortrait_; }
    void setCropPortrait(bool portrait);
    const std::optional<Annotation>& draft() const { return draft_; }
    void setDraft(std::optional<Annotation> draft);
    bool canUndo() const { return canUndo_; }
    bool canRedo() const { return canRedo_; }
    const EditorPreferences& prefs() const { return prefs_; }
    // Reads the stored preferences again (after a command saved them).
    void reloadPreferences();
    // The store of the editor preferences this editor reads and writes.
    SettingsBox<EditorPreferences> preferencesBox() const;
    // The pictures this editor draws (stamps, layers, backdrops): the process's unless one was given.
    EditorAssets& assets() const;
    // A panel switch that is an editor setting (crop snapping, highlighter text fit, crop to
    // subject): loads the stored preferences, changes them, saves them, publishes the stored value
    // as prefs() and fits and redraws the canvas.
    void updatePreferences(const std::function<void(EditorPreferences&)>& change);
    const std::optional<Url>& savedURL() const { return savedURL_; }
    void setSavedURL(std::optional<Url> url);
    CaptureImageFormat saveFormat() const { return saveFormat_; }
    void setSaveFormat(CaptureImageFormat format);

    // MARK: plain state
    void attachCanvas(std::weak_ptr<EditorCanvasLink> canvas) { canvas_ = std::move(canvas); }
    std::shared_ptr<EditorCanvasLink> canvas() const { return canvas_.lock(); }
    // The canvas's blurred tiles; a finished tile redraws the canvas.
    BlurPreviewCache& blurCache() { return *blurCache_; }
    const std::function<void(const MediaItem&)>& finished() const { return finished_; }
    const std::function<void()>& closeWindow() const { return closeWindow_; }
    // Once per model (later calls change nothing): every close the model asks for runs the closure
    // it was made with, then `closeCanvasWindow` while the model and its canvas still exist, so
    // its window closes even when the opener no longer knows it.
    void attachWindowClose(std::function<void()> closeCanvasWindow);
    bool windowCloseAttached() const { return windowCloseAttached_; }
    const EditHistory<Snapshot>& history() const { return history_; }
    int64_t adjustGeneration() const { return adjustGeneration_; }
    int64_t baseGeneration() const { return baseGeneration_; }
    const std::optional<AdjustedFor>& adjustedFor() const { return adjustedFor_; }
    int64_t previewImageKey() const { return previewImageKey_; }
    EditorTool cropReturnTool() const { return cropReturnTool_; }
    int64_t pasteCount() const { return pasteCount_; }
    const std::optional<std::vector<TextWordBox>>& textWords() const { return textWords_; }
    bool textWordsLoading() const { return textWordsLoading_; }
    const std::optional<EdgeLines>& edgeLines() const { return edgeLines_; }

    // MARK: the edit protocol
    Snapshot snapshot() const;
    // Records the current state under `key` (merging within 1 s) before a change.
    void record(std::optional<std::string> key = std::nullopt);
    // Records and stores `doc` when it differs from the current document, then changed().
    void commit(AnnotationDocument doc, std::optional<std::string> key = std::nullopt);
    // To be called after every change of the document, the base or the selection.
    void changed();
    // Installs a snapshot (undo and redo).
    void apply(Snapshot snapshot);
    void beginGesture();
    void endGesture();
    void undo();
    void redo();

    // MARK: derived values
    std::vector<Annotation> selectedItems() const;
    std::optional<AnnotationKind> activeKind() const;
    AnnotationStyle currentStyle() const;
    AnnotationStyle style(AnnotationKind kind) const;
    // The whole rendered picture, backdrop included, in document coordinates.
    Rect outerRect() const;
    AnnotationDocument::PixelSize pixelSize() const;
    SelectionRatio effectiveCropRatio() const;

    // MARK: steps other parts rely on
    void refreshAdjusted();
    // `base` with the document's adjustments at full size, made now when `adjusted` is not that.
    Image adjustedForAnalysis() const;
    void prepareTextWords();
    void prepareEdges();
    void resetCropDraft();
    // Keeps the editing state in the process's sessions.
    void storeSession();

    // MARK: editing commands
    void add(const std::vector<Annotation>& items, bool select);
    void commitText(std::optional<Uuid> id, const std::string& text, Point topLeft, const AnnotationStyle& style);
    void deleteSelection();
    void nudge(double dx, double dy);
    void duplicateSelection();
    void arrange(AnnotationDocument::Arrange op);
    void selectAll();
    void copySelection();
    void paste();
    void editStyle(const std::string& key, const std::function<void(AnnotationStyle&)>& change);
    void insertImage(const Image& image, Size pointSize, std::optional<Point> at);
    void chooseImageLayer();
    Annotation makeStamp(const Rect& rect);
    void chooseStamp(const StampChoice& choice);
    void chooseStampImage();

    // MARK: the frame of the picture: crop, turn and mirror
    void cancelCrop();
    // Looks for the content's bounds in the background and makes them the crop draft.
    void autoCrop();
    void confirmCrop();
    void resetCrop();
    void applyCropRatio();
    void rotate(bool clockwise);
    void flip(bool horizontal);

    // MARK: backdrop and canvas presets
    // The document's backdrop, as one undo step; the canvas fits again.
    void applyBackdrop(const Backdrop& backdrop);
    // Lets the user pick a picture and makes it the image backdrop.
    void chooseBackdropImage();
    // Stores the document's backdrop as the preset of that name (trimmed): replaced in place, or new.
    void savePreset(const std::string& name);
    void deletePreset(const CanvasPreset& preset);
    void setDefaultPreset(const std::optional<CanvasPreset>& preset);
    // Reads the desktop picture again into this editor's asset store.
    void refreshWallpaper();

    static constexpr const char* kBackdropPanelMessage = "배경으로 쓸 이미지를 고르세요";
    static constexpr int kBackdropMaxSide = 2560;

    // MARK: analysis tasks (each returns at once; the result lands later)
    // Replaces the picture and the document together, as one undo step.
    void setImage(Image image, AnnotationDocument doc);
    // Blur annotations over what is found, selected, as one undo step.
    void redact(const std::vector<RedactTarget>& targets);
    bool canRemoveBackground() const { return bool(services_.cutout); }
    // The picture becomes its subject cut out, cropped to it when the preferences ask.
    void removeBackground();
    // The picture's text onto the clipboard, with a notice.
    void extractText();

    // MARK: saving, export and hand-off
    // The opened file is never written: every save writes an edited copy (by default "<name> 편집"
    // beside it, numbered "_2"… on a clash) and hands a new item to `finished`.
    struct SaveTarget {
        Url folder;
        std::string name;
    };
    static constexpr const char* kEditedSuffix = " 편집";
    static constexpr const char* kOwnFileRefusedMessage = "원본 파일에는 덮어쓸 수 없어요. 다른 이름을 고르세요.";
    static constexpr const char* kImageCopiedMessage = "편집한 이미지를 복사했어요.";
    static constexpr const char* kImageCopyFailedMessage = "편집한 이미지를 복사하지 못했어요.";
    static constexpr const char* kPinnedMessage = "화면에 고정했어요.";
    static constexpr const char* kPinUnavailableMessage = "이 기능을 아직 쓸 수 없어요.";
    static constexpr const char* kSaveFailedNotice = "편집한 이미지를 저장하지 못했어요";
    static constexpr double kCopyConfirmSeconds = 1.2;

    // Ends inline text editing, then flattens the document; null when the renderer gives nothing.
    Image renderImage();
    // The opened file's name + " 편집" (once), without its extension.
    std::string editedName() const;
    // That name, in the opened file's folder when that is writable, else in the capture folder.
    SaveTarget defaultSaveTarget() const;
    // The format a first default save writes: saveFormat, or PNG when this machine cannot write
    // it or when it is JPEG and the picture has transparency.
    CaptureImageFormat effectiveFormat() const;
    // `format` itself when it can hold the document as it is now, else PNG.
    CaptureImageFormat formatHolding(CaptureImageFormat format) const;
    // In the crop tool only confirms the crop; else writes the edited copy (over the copy saved
    // before, when that still exists and its format can hold the document).
    void save();
    // After a save: the saved copy, its sidecar, the message, the log line, and the report to
    // `finished` unless the same copy was reported already (`force`: report anyway).
    void didSave(const Url& written, const Image& image, bool force);
    void saveAs();
    // Keeps the session, closes the window at once, and writes the copy in the background; the
    // result reaches `finished`, or a failure the notice.
    void saveAndClose();
    // The flattened picture as a temporary PNG onto the clipboard.
    void copyImage();
    void pinToScreen();
    // A temporary PNG of the flattened picture, named after the default target.
    std::optional<Url> temporaryExport();
    void dragEnded(bool dropped);
    bool copyConfirmed() const { return copyConfirmed_; }
    bool reportedItem() const { return reportedItem_; }
    // `name` (a file name or a path) with the format's extension: an image extension it has is
    // replaced ("a.jpeg" → "a.jpg" for JPEG), any other kept ("v1.2" → "v1.2.png").
    static std::string withExtension(const std::string& name, CaptureImageFormat format);

    // The pixel side to which a picture larger than kFullAdjustPixels is reduced for the canvas.
    static int previewMaxSide(int64_t width, int64_t height);

private:
    EditorModel(Url url, Image image, std::function<void(const MediaItem&)> finished, std::function<void()> close,
                Services services);
    void start(Image image);
    void toolChanged(EditorTool old);
    void scheduleMessageClear();
    void persistStyles();
    void refreshCanvasAfterPreferences();
    void publish();
    void toSelectTool();
    // The capture settings as stored now (the copy's folder fallback, what a copy puts on the clipboard).
    CapturePreferences capturePreferences() const;
    // The picture of a file the user chose, or nothing with the reason in the message.
    std::optional<Image> readPicture(const Url& file);
    void redrawCanvas();
    // Removes the stamp folder's pictures that no recent stamp, preset or this document names.
    void pruneStampFiles();
    std::string stampsFolderPath() const;
    EditorSessions& sessions() const;

    Services services_;
    // Published.
    AnnotationDocument doc_;
    Image base_;
    Image adjusted_;
    std::unordered_set<Uuid> selection_;
    // The file's own decoded picture while it is also the base (null when a session gave its own):
    // a session stored over it keeps no pixels. The undo history holds it anyway once replaced.
    Image fileImage_;
    EditorTool tool_ = EditorTool::arrow;
    std::map<AnnotationKind, AnnotationStyle> styles_;
    StampChoice stamp_{StampKind::badge, "승인"};
    std::string message_;
    bool processing_ = false;
    double zoom_ = 1;
    bool fitMode_ = true;
    bool showSidebar_ = false;
    SidebarTab sidebarTab_ = SidebarTab::background;
    std::optional<Rect> cropDraft_;
    SelectionRatio cropRatio_;
    bool cropPortrait_ = false;
    std::optional<Annotation> draft_;
    bool canUndo_ = false;
    // The state the editor opened with was already edited (a session or sidecar of the file).
    bool openedEdited_ = false;
    bool canRedo_ = false;
    EditorPreferences prefs_;
    std::optional<Url> savedURL_;
    CaptureImageFormat saveFormat_;
    // Plain.
    Url url_;
    std::unique_ptr<BlurPreviewCache> blurCache_;
    std::weak_ptr<EditorCanvasLink> canvas_;
    std::function<void(const MediaItem&)> finished_;
    std::function<void()> closeWindow_;
    std::shared_ptr<TimerHandle> messageTask_;
    EditHistory<Snapshot> history_{kHistoryLimit};
    std::optional<AnnotationDocument> gestureStart_;
    int64_t adjustGeneration_ = 0;
    EditorTool cropReturnTool_ = EditorTool::arrow;
    int64_t pasteCount_ = 0;
    std::optional<std::vector<TextWordBox>> textWords_;
    bool textWordsLoading_ = false;
    std::optional<EdgeLines> edgeLines_;
    int64_t baseGeneration_ = 0;
    std::optional<AdjustedFor> adjustedFor_;
    std::optional<std::pair<int64_t, ImageAdjustments>> adjustRequest_;
    int64_t previewImageKey_ = 0;
    std::shared_ptr<TimerHandle> stylesSaveTask_;
    std::map<int, std::function<void()>> observers_;
    int openToken_ = 0;
    bool copyConfirmed_ = false;
    std::shared_ptr<TimerHandle> copyResetTask_;
    bool reportedItem_ = false;
    struct SaveDestination {
        // Written over, atomically.
        std::optional<Url> replace;
        // Else a new file under this name or its first free numbered variant.
        Url fresh;
        CaptureImageFormat format;
    };
    // Where a default save writes and in which format: over the saved copy while its folder
    // exists and its format can hold the document, else a new file.
    SaveDestination saveDestination() const;
    Url newFileURL(CaptureImageFormat format) const;
    EditorSidecars& sidecars() const;
    MediaItem handedOn(const Url& file, const Image* image) const;
    int nextObserver_ = 0;
    bool windowCloseAttached_ = false;
};

}  // namespace capture
