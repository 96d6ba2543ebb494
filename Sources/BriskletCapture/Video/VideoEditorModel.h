#pragma once
// The model behind one movie editor window: it loads the movie, keeps the live edit as one
// VideoEditorState with an undo history, plays the preview through PreviewPlayer, answers the
// editor's keys, fills the thumbnail strip and exports. The window's views read the published
// fields, listen to the signals and call the operations; they never change a field themselves.
//
// The preview plays the whole source at speed 1; trimming and speed are a start position, a
// forward end time and a rate on the player, and the treatment is laid over each shown frame, so
// the playhead and every position here are seconds of source time.
//
// The model never writes the movie it edits. Exports render into a working file and are then
// moved into place; export-as replaces a file only when the user chose it in the dialog, and only
// after the new file is complete (rename over it, or a copy into a temporary beside it, fsync,
// rename), so a failure keeps the old file.
//
//   auto model = new VideoEditorModel(url, VideoEditorModel::Services::production(), parent);
//   model->setWindow(window);
//   model->load();
//   connect(model, &VideoEditorModel::stateChanged, view, &View::refresh);
//
// Thread: main. Loading, thumbnails and exports run on the background executor and come back
// through the main actor; callbacks hold the model through a QPointer and do nothing once it is
// gone. When the last model and its player's threads have gone, the treatment's caches are emptied
// and the process's free memory is handed back as soon as the task pool falls idle (a cancelled
// export still closing its files finishes first).

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Video/PreviewPlayer.h"
#include "BriskletCapture/Video/VideoExporter.h"
#include "CaptureCore/Recording/VideoEditModel.h"
#include "CaptureCore/Recording/VideoExportSettings.h"
#include "CaptureCore/Recording/VideoTreatment.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/MediaItem.h"
#include "CaptureCore/Shared/Url.h"
#include "Platform/FFmpeg/VideoSource.h"
#include "Platform/Qt/Pasteboard.h"

namespace capture::app {

// The whole edit of one window.
struct VideoEditorState {
    VideoTimeMap map{0, 0, std::nullopt, 1};
    std::vector<EditorAudioTrack> audio;
    VideoExportSettings exportSettings;  // "export" in the editor's words
    VideoTreatment treatment;

    friend bool operator==(const VideoEditorState&, const VideoEditorState&) = default;
};

// The two ends of the kept part, as the timeline's handles and the I and O keys move them.
enum class TrimHandle { start, end };

// A getter and a setter for one control (see VideoEditorModel::binding).
template <class T>
struct StateBinding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};

// What the save dialog of export-as is asked.
struct ExportDestinationRequest {
    std::string folder;         // where it opens
    std::string suggestedName;  // "<movie name> 편집.<ext>"
    std::string extension;      // "mp4", "mov" or "gif": the only one the answer may carry
};

// Asks the user where export-as writes. The answer already carries the format's extension and,
// when a file of that name exists, the user has agreed to replace it (the extension is fixed
// inside the dialog, before that question, so a name typed with another extension never replaces
// a file the user was not asked about). `done` gets none when the user cancels; it may be called
// after a nested event loop, so the caller keeps no reference across it.
// Thread: main.
class ExportDestinationChooser {
public:
    virtual ~ExportDestinationChooser() = default;
    virtual void choose(const ExportDestinationRequest& request, std::function<void(std::optional<std::string>)> done) = 0;
};

namespace ExportDestination {
// The path with its extension replaced by `extension` unless it already has it (any case):
// clip.MOV → clip.mp4, clip.MP4 stays, clip → clip.mp4.
std::string withExtension(const std::string& path, const std::string& extension);

// The dialog's loop, free of widgets: ask for a name; fix its extension; when a file has that
// fixed name, ask whether to replace it and, on no, ask for a name again (starting from the
// fixed one). `exists` answers through its callback, so that the disk can be asked on another
// thread and the answer brought back; `done` gets the chosen path, none when `askName` gives none.
void choose(const ExportDestinationRequest& request,
            std::function<std::optional<std::string>(const std::string& initialPath)> askName,
            std::function<bool(const std::string& path)> confirmReplace,
            std::function<void(const std::string& path, std::function<void(bool exists)> answer)> exists,
            std::function<void(std::optional<std::string>)> done);

// Whether a file can be made beside `destination` (a private probe file made and removed at once):
// the folder's own error otherwise. Thread: any; blocks on the disk.
std::error_code checkWritable(const std::string& destination);

// Puts the finished file `rendered` at `destination`, replacing what is there: a rename on the
// same filesystem; across filesystems a copy into a temporary beside the destination, fsynced,
// then renamed over it. `rendered` is gone afterwards. On failure the destination is untouched
// and the error is returned. Thread: any; blocks on the disk.
std::error_code replace(const std::string& rendered, const std::string& destination);
}  // namespace ExportDestination

// The QFileDialog (non-native, Korean) with the loop above and a replace question. The folder it
// opens in is made, and the chosen file looked for, on `background`; the dialog and the question
// run on the main thread once the disk has answered.
std::shared_ptr<ExportDestinationChooser> makeDialogExportChooser(std::shared_ptr<Executor> background);

class VideoEditorModel : public QObject {
    Q_OBJECT
public:
    // Renders a movie (mp4 or mov) of the edit into a working file; throws VideoFileError,
    // CancellationError (once cancelled) or std::system_error. Thread: background.
    using MovieRenderer = std::function<VideoExportResult(const VideoExportPlan& plan,
                                                          const VideoExporter::Progress& progress,
                                                          const CancellationToken& cancel)>;

    struct Services {
        std::shared_ptr<Clock> clock = SystemClock::shared();
        std::shared_ptr<Scheduler> scheduler;   // debounce, playhead ticks, the player's end time
        std::shared_ptr<Executor> background;   // loading, thumbnails, rendering and moving files
        std::function<std::unique_ptr<AudioSink>()> makeAudioSink;
        MovieRenderer renderMovie;              // VideoExporter::run
        std::shared_ptr<ExportDestinationChooser> chooser;
        platform::Pasteboard* pasteboard = nullptr;  // the general one when null
        std::function<void()> playCopySound;
        std::function<Url()> recordingsFolder;       // AppFolders::defaultRecordings. Thread: background
        // Thumbnails of the strip fit inside this many pixels.
        Size thumbnailSize{200, 120};
        // Production wiring: the task pool, Qt timers, QAudioSink, the exporter, the dialog.
        static Services production();
    };

    static constexpr int64_t kHistoryLimit = 200;
    static constexpr double kDebounceSeconds = 0.18;
    static constexpr double kTickSeconds = 1.0 / 30;

    VideoEditorModel(Url url, Services services, QObject* parent = nullptr);
    ~VideoEditorModel() override;  // tears down what teardown() would

    // Published fields.
    const Url& url() const { return url_; }
    const std::optional<platform::VideoSource>& source() const { return source_; }
    const VideoEditorState& state() const { return state_; }
    const VideoEditHistory<VideoEditorState>& history() const { return history_; }
    const std::vector<QImage>& thumbnails() const { return thumbnails_; }  // a null image: not made
    double playhead() const { return playhead_; }
    bool isPlaying() const { return isPlaying_; }
    std::optional<double> exportProgress() const { return exportProgress_; }
    const std::string& message() const { return message_; }
    bool loadFailed() const { return loadFailed_; }
    bool isExporting() const { return bool(exportTask_); }
    // The preview's shown frame (treated), null before the first one.
    const QImage& previewFrame() const;
    PreviewPlayer& player() { return *player_; }

    // The window keys act in; set by the window view.
    void setWindow(QWidget* window) { window_ = window; }
    QWidget* window() const { return window_; }

    // Loading: once, when the view appears. Failures end in loadFailed() with message().
    void load();
    void togglePlay();
    void scrub(double seconds);
    void teardown();

    // Edits.
    void edit(bool commit, bool debouncePreview, const std::function<void(VideoEditorState&)>& change);
    template <class T>
    StateBinding<T> binding(std::function<T&(VideoEditorState&)> path, bool commit, bool debouncePreview) {
        QPointer<VideoEditorModel> self(this);
        return {[self, path] { return self ? path(const_cast<VideoEditorState&>(self->state_)) : T{}; },
                [self, path, commit, debouncePreview](const T& value) {
                    if (self) self->edit(commit, debouncePreview, [&](VideoEditorState& s) { path(s) = value; });
                }};
    }
    void trim(TrimHandle handle, double seconds, bool ended);
    // Commits the state in force (a slider drag ended, the caption field lost focus).
    void commitState();
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    void restore(const VideoEditorState& s);
    std::string timeLabel() const;
    std::optional<Size> outputSize() const;
    std::optional<std::string> estimate() const;

    // Output.
    void exportMovie(std::function<void(const MediaItem&)> finished);    // "새 파일로 내보내기"
    void exportAs(std::function<void(const MediaItem&)> finished);       // "다른 이름으로 내보내기"
    void cancelExport();                                                 // the export bar's cancel
    void copySourceOrRendered();

    // The key table, for the key monitor and tests: true when the key was consumed. `textFocus`:
    // a text editor of the window has the focus (everything passes through then).
    bool handleKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text, bool textFocus);

signals:
    void sourceChanged();
    void stateChanged();
    void historyChanged();
    void thumbnailsChanged(int index);  // -1: the whole list was replaced
    void playheadChanged();
    void playingChanged();
    void exportProgressChanged();
    void messageChanged();
    void loadFailedChanged();
    void previewFrameChanged();
    // The player was brought in line with the state (its mix, treatment, end time or rate).
    void previewApplied();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ExportTask;
    struct Snapshot;

    void seek(double seconds);
    void applyToPreview(const std::optional<VideoEditorState>& previous);
    void observePlayer();
    void installKeys();
    void loadThumbnails();
    void finishLoad(platform::VideoSource source, platform::VideoComposer::Built built);
    void failLoad(const std::string& text);
    void setPlayhead(double seconds);
    void setPlaying(bool playing);
    void setMessage(std::string text);
    void setExportProgress(std::optional<double> progress);
    void startExport(std::optional<std::string> destination, std::function<void(const MediaItem&)> finished);
    void endExport(uint64_t id, const std::optional<MediaItem>& item, const std::string& text,
                   const std::function<void(const MediaItem&)>& finished);

    Url url_;
    Services services_;
    std::optional<platform::VideoSource> source_;
    VideoEditorState state_;
    VideoEditHistory<VideoEditorState> history_;
    std::vector<QImage> thumbnails_;
    double playhead_ = 0;
    bool isPlaying_ = false;
    std::optional<double> exportProgress_;
    std::string message_;
    bool loadFailed_ = false;
    std::unique_ptr<PreviewPlayer> player_;
    QPointer<QWidget> window_;
    std::optional<platform::VideoComposer::Built> preview_;
    std::shared_ptr<TimerHandle> timeObserver_;
    bool endObserver_ = false;
    bool keyMonitor_ = false;
    std::shared_ptr<ExportTask> exportTask_;
    // Export-as has asked its chooser and not had the answer: the dialog opens only after the disk
    // has answered, and a second request meanwhile would open a second one after it.
    bool choosingDestination_ = false;
    std::shared_ptr<TimerHandle> previewDebounceTask_;
    std::shared_ptr<std::atomic<bool>> thumbnailCancel_;
    bool loading_ = false;
    uint64_t nextExportId_ = 1;
    // Shared by every open editor and its player's threads: once the last goes, the treatment's
    // caches are emptied and the allocator's free memory is handed back.
    std::shared_ptr<const void> use_;
};

}  // namespace capture::app
