#include "BriskletCapture/Video/VideoEditorModel.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "BriskletCapture/Library/MediaClipboard.h"
#include "BriskletCapture/Services/AppSound.h"
#include "BriskletCapture/Video/GIF/GIFMaker.h"
#include "BriskletCapture/Video/VideoErrorText.h"
#include "BriskletCapture/Widgets/FocusRing.h"
#include "CaptureCore/Recording/GIFPlan.h"
#include "CaptureCore/Recording/RecordingEncoding.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/ByteCountFormat.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/ProcessMemory.h"
#include "Platform/FFmpeg/PreviewDecoder.h"
#include "Platform/Qt/QtImage.h"
#include "Platform/Qt/QtScheduler.h"

namespace capture::app {

namespace {

constexpr const char* kKeptPrefix = "브리스클릿 영상 편집";
constexpr const char* kTooManyTracksText = "오디오 트랙이 너무 많아서 처음 16개만 사용해요.";
static_assert(platform::VideoSource::kMaxAudioTracks == 16, "the notice names the number");


// The Korean text of whatever an export or a load threw; the library's and the system's own
// words go to the log.
std::string describe(std::exception_ptr error, std::string_view what) {
    const VideoErrorText::Described d = VideoErrorText::describe(error);
    if (d.logged != d.shown) logEvent("video", std::string(what) + ": " + d.logged, Diagnostics::Level::warning);
    return d.shown;
}

// What every open editor shares: a 4K movie's treatment layers and the arenas its decoders and
// encoder freed would otherwise stay with the process after its last window closed.
std::shared_ptr<const void> editorUse() {
    static auto* use = new LastUseRelease([] {  // lives for the whole process
        VideoTreatment::clearCaches();
        ProcessMemory::releaseFreed();
    });
    return use->take();
}

VideoEditorState freshState(double duration, std::vector<EditorAudioTrack> audio) {
    VideoEditorState s;
    s.map = VideoTimeMap(duration, 0, std::nullopt, 1);
    s.audio = std::move(audio);
    return s;
}

}  // namespace

// ------------------------------------------------------------------ the export destination

std::string ExportDestination::withExtension(const std::string& path, const std::string& extension) {
    std::string current = pathExtension(path);
    for (char& c : current) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (current == extension) return path;
    return deletingPathExtension(path) + "." + extension;
}

namespace {

struct DestinationLoop {
    std::string extension;
    std::function<std::optional<std::string>(const std::string&)> askName;
    std::function<bool(const std::string&)> confirmReplace;
    std::function<void(const std::string&, std::function<void(bool)>)> exists;
    std::function<void(std::optional<std::string>)> done;
};

void askFrom(const std::shared_ptr<DestinationLoop>& loop, const std::string& initial) {
    const std::optional<std::string> typed = loop->askName(initial);
    if (!typed || typed->empty()) return loop->done(std::nullopt);
    const std::string fixed = ExportDestination::withExtension(*typed, loop->extension);
    loop->exists(fixed, [loop, fixed](bool found) {
        // The question is about the file that would really be replaced: the fixed name.
        if (!found || loop->confirmReplace(fixed)) return loop->done(fixed);
        askFrom(loop, fixed);
    });
}

}  // namespace

void ExportDestination::choose(const ExportDestinationRequest& request,
                               std::function<std::optional<std::string>(const std::string& initialPath)> askName,
                               std::function<bool(const std::string& path)> confirmReplace,
                               std::function<void(const std::string& path, std::function<void(bool exists)> answer)> exists,
                               std::function<void(std::optional<std::string>)> done) {
    auto loop = std::make_shared<DestinationLoop>(DestinationLoop{request.extension, std::move(askName),
                                                                  std::move(confirmReplace), std::move(exists),
                                                                  std::move(done)});
    askFrom(loop, appendingPathComponent(request.folder, request.suggestedName));
}

std::error_code ExportDestination::checkWritable(const std::string& destination) {
    const std::string probe = temporarySiblingPath(destination);
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return {errno, std::generic_category()};
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

std::error_code ExportDestination::replace(const std::string& rendered, const std::string& destination) {
    if (::rename(rendered.c_str(), destination.c_str()) == 0) return {};
    if (errno != EXDEV) return {errno, std::generic_category()};
    // Another filesystem: a complete, synced copy beside the destination, then one rename.
    const std::string temporary = temporarySiblingPath(destination);
    if (std::error_code e = copyFileNoReplace(rendered, temporary)) return e;
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced || ::rename(temporary.c_str(), destination.c_str()) != 0) {
        const std::error_code e(errno ? errno : EIO, std::generic_category());
        ::unlink(temporary.c_str());
        return e;
    }
    ::unlink(rendered.c_str());
    return {};
}

// ------------------------------------------------------------------ the model

struct VideoEditorModel::ExportTask {
    uint64_t id = 0;
    CancellationToken cancel;
    std::shared_ptr<std::atomic<bool>> cancelFlag = std::make_shared<std::atomic<bool>>(false);
};

VideoEditorModel::VideoEditorModel(Url url, Services services, QObject* parent)
    : QObject(parent),
      url_(std::move(url)),
      services_(std::move(services)),
      history_(state_, kHistoryLimit),
      use_(editorUse()) {
    if (!services_.background) services_.background = std::make_shared<TaskPoolExecutor>();
    if (!services_.recordingsFolder) services_.recordingsFolder = [] { return AppFolders::defaultRecordings(); };
    if (!services_.playCopySound) services_.playCopySound = [] { AppSound::play(AppSound::copy); };
    if (!services_.renderMovie)
        services_.renderMovie = [](const VideoExportPlan& plan, const VideoExporter::Progress& progress,
                                   const CancellationToken& cancel) { return VideoExporter::run(plan, progress, cancel); };
    PreviewPlayer::Options options;
    options.clock = services_.clock ? services_.clock : SystemClock::shared();
    options.scheduler = services_.scheduler;
    options.makeAudioSink = services_.makeAudioSink;
    options.holder = use_;
    player_ = std::make_unique<PreviewPlayer>(std::move(options));
    QPointer<VideoEditorModel> self(this);
    player_->onFrame = [self](const QImage&, double) {
        if (self) emit self->previewFrameChanged();
    };
}

VideoEditorModel::~VideoEditorModel() { teardown(); }

VideoEditorModel::Services VideoEditorModel::Services::production() {
    Services s;
    s.scheduler = std::make_shared<platform::QtScheduler>();
    s.background = std::make_shared<TaskPoolExecutor>();
    s.makeAudioSink = [] { return makeSystemAudioSink(); };
    s.chooser = makeDialogExportChooser(s.background);
    return s;
}

const QImage& VideoEditorModel::previewFrame() const { return player_->currentFrame(); }

void VideoEditorModel::setPlayhead(double seconds) {
    if (playhead_ == seconds) return;
    playhead_ = seconds;
    emit playheadChanged();
}

void VideoEditorModel::setPlaying(bool playing) {
    if (isPlaying_ == playing) return;
    isPlaying_ = playing;
    emit playingChanged();
}

void VideoEditorModel::setMessage(std::string text) {
    if (message_ == text) return;
    message_ = std::move(text);
    emit messageChanged();
}

void VideoEditorModel::setExportProgress(std::optional<double> progress) {
    if (exportProgress_ == progress) return;
    exportProgress_ = progress;
    emit exportProgressChanged();
}

// ------------------------------------------------------------------ loading

void VideoEditorModel::load() {
    if (loading_ || source_ || loadFailed_) return;  // there is no reload
    loading_ = true;
    QPointer<VideoEditorModel> self(this);
    const std::string path = url_.path();
    services_.background->post([self, path] {
        try {
            platform::VideoSource source = platform::VideoSource::load(path, true);
            const VideoTimeMap whole(source.duration, 0, std::nullopt, 1);
            platform::VideoComposer::Built built =
                platform::VideoComposer::build(source, whole, source.defaultAudioSettings(), true);
            MainActor::post([self, source = std::move(source), built = std::move(built)]() mutable {
                if (self) self->finishLoad(std::move(source), std::move(built));
            });
        } catch (...) {
            const std::string text = describe(std::current_exception(), "editor load");
            MainActor::post([self, text] {
                if (self) self->failLoad(text);
            });
        }
    });
}

void VideoEditorModel::failLoad(const std::string& text) {
    loading_ = false;
    logEvent("video", "editor load failed: " + text, Diagnostics::Level::warning);
    setMessage(text);
    loadFailed_ = true;
    emit loadFailedChanged();
}

void VideoEditorModel::finishLoad(platform::VideoSource source, platform::VideoComposer::Built built) {
    loading_ = false;
    const double duration = source.duration;
    std::vector<EditorAudioTrack> audio = source.defaultAudioSettings();
    const int leftOut = source.audioTracksLeftOut;
    source_ = std::move(source);
    preview_ = std::move(built);
    emit sourceChanged();
    state_ = freshState(duration, std::move(audio));
    emit stateChanged();
    history_ = VideoEditHistory<VideoEditorState>(state_, kHistoryLimit);
    emit historyChanged();
    player_->setItem(preview_->composition);
    applyToPreview(std::nullopt);
    observePlayer();
    installKeys();
    loadThumbnails();
    if (leftOut > 0) {
        logEvent("video", "audio tracks left out: " + std::to_string(leftOut), Diagnostics::Level::info);
        setMessage(kTooManyTracksText);
    }
}

void VideoEditorModel::observePlayer() {
    QPointer<VideoEditorModel> self(this);
    if (services_.scheduler && !timeObserver_)
        timeObserver_ = services_.scheduler->scheduleRepeating(kTickSeconds, [self] {
            // While paused the playhead is the user's, whatever the player says.
            if (self && self->isPlaying_) self->setPlayhead(self->player_->currentTime());
        });
    player_->onEnd = [self] {
        if (!self) return;
        self->setPlaying(false);
        self->setPlayhead(self->state_.map.trimEnd);
    };
    endObserver_ = true;
}

void VideoEditorModel::installKeys() {
    if (keyMonitor_) return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        keyMonitor_ = true;
    }
}

void VideoEditorModel::loadThumbnails() {
    if (!source_) return;
    const std::vector<double> times = FrameStrip::times(source_->duration);
    thumbnails_.assign(times.size(), QImage());
    emit thumbnailsChanged(-1);
    if (thumbnailCancel_) thumbnailCancel_->store(true);
    thumbnailCancel_ = std::make_shared<std::atomic<bool>>(false);
    QPointer<VideoEditorModel> self(this);
    const platform::VideoSource source = *source_;
    const Size box = services_.thumbnailSize;
    services_.background->post([self, source, times, box, cancel = thumbnailCancel_] {
        std::unique_ptr<platform::PreviewVideoDecoder> decoder;
        try {
            decoder = std::make_unique<platform::PreviewVideoDecoder>(source.path, source.videoStream, source.rotation);
        } catch (const std::exception& e) {
            logEvent("video", std::string("thumbnails: ") + e.what(), Diagnostics::Level::warning);
            return;
        }
        const double start = double(source.videoRange.start) / double(kCompositionTimescale);
        // One after another, each near its time: the strip fills progressively.
        for (size_t i = 0; i < times.size(); ++i) {
            if (cancel->load()) return;
            QImage image;
            if (decoder->seekNear(start + times[i], 0.25)) image = platform::toQImage(decoder->convert(box));
            if (image.isNull()) continue;  // a slot left empty
            MainActor::post([self, i, image, cancel] {
                if (!self || cancel->load() || i >= self->thumbnails_.size()) return;
                self->thumbnails_[i] = image;
                emit self->thumbnailsChanged(int(i));
            });
        }
    });
}

// ------------------------------------------------------------------ preview and playback

void VideoEditorModel::applyToPreview(const std::optional<VideoEditorState>& previous) {
    if (!player_->hasItem() || !preview_) return;
    if (!previous || previous->audio != state_.audio) player_->setAudioMix(preview_->audioMix(state_.audio));
    if (!previous || previous->treatment != state_.treatment || previous->map != state_.map) {
        // The preview plays source time, so the effect runs on the kept part at speed 1.
        VideoTreatment t = state_.treatment;
        t.start = state_.map.trimStart;
        t.end = state_.map.trimEnd;
        t.speed = 1;
        player_->setTreatment(t.hasEffect() ? std::optional<VideoTreatment>(t) : std::nullopt);
    }
    player_->setForwardEndTime(state_.map.trimEnd);
    if (isPlaying_ && float(player_->rate()) != float(state_.map.speed)) player_->play(state_.map.speed);
    emit previewApplied();
}

void VideoEditorModel::togglePlay() {
    if (!player_->hasItem()) return;
    if (isPlaying_) {
        player_->pause();
        setPlaying(false);
        return;
    }
    const VideoTimeMap& map = state_.map;
    // Outside the kept part, or within 30 ms of its end, playing starts over from the trim start.
    if (map.trimStart > playhead_ || playhead_ >= map.trimEnd - 0.03) seek(map.trimStart);
    setPlaying(true);
    player_->play(map.speed);
}

void VideoEditorModel::scrub(double seconds) {
    if (isPlaying_) {
        player_->pause();
        setPlaying(false);
    }
    seek(seconds);
}

void VideoEditorModel::seek(double seconds) {
    const double t = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, std::max(state_.map.sourceDuration, 0.0));
    setPlayhead(t);
    if (player_->hasItem()) player_->seek(t);
}

bool VideoEditorModel::handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool textFocus) {
    if (textFocus) return false;  // the user is typing
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key == Qt::Key_Space && held == Qt::NoModifier) {
        togglePlay();
        return true;
    }
    if ((key == Qt::Key_Left || key == Qt::Key_Right) &&
        !(held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const double step = (held & Qt::ShiftModifier) ? 1.0 : 1.0 / 30;
        scrub(playhead_ + (key == Qt::Key_Left ? -step : step));
        return true;
    }
    if (held == Qt::NoModifier) {
        const QString lower = text.toLower();
        if (key == Qt::Key_I || lower == QStringLiteral("i")) {
            trim(TrimHandle::start, playhead_, true);
            return true;
        }
        if (key == Qt::Key_O || lower == QStringLiteral("o")) {
            trim(TrimHandle::end, playhead_, true);
            return true;
        }
    }
    return false;
}

bool VideoEditorModel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !window_) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_.data()) return false;  // another window's key
    QWidget* focus = QApplication::focusWidget();
    const bool typing = focus && focus->window() == window_.data() &&
                        (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                         qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus));
    auto* key = static_cast<QKeyEvent*>(event);
    // A control the keyboard reached (it shows its ring) takes its own keys: Space presses a
    // button or opens a menu, the arrows move a slider, a menu or a choice of segments. Elsewhere
    // Space plays and the arrows scrub.
    if (focus && focus->window() == window_.data() && FocusRing::shown(focus)) {
        auto* button = qobject_cast<QAbstractButton*>(focus);
        const bool choice = button && button->isCheckable() &&
                            ((button->group() && button->group()->exclusive()) || button->autoExclusive());
        const bool steps = choice || qobject_cast<QAbstractSlider*>(focus) || qobject_cast<QComboBox*>(focus);
        const int k = key->key();
        if ((k == Qt::Key_Space && (button || qobject_cast<QComboBox*>(focus))) ||
            (steps && (k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down)))
            return false;
    }
    return handleKey(key->key(), key->modifiers(), key->text(), typing);
}

void VideoEditorModel::teardown() {
    if (previewDebounceTask_) previewDebounceTask_->cancel();
    previewDebounceTask_.reset();
    if (exportTask_) {
        exportTask_->cancel.cancel();
        exportTask_->cancelFlag->store(true);
    }
    if (thumbnailCancel_) thumbnailCancel_->store(true);
    player_->pause();
    setPlaying(false);
    if (timeObserver_) timeObserver_->cancel();
    timeObserver_.reset();
    player_->onEnd = nullptr;
    endObserver_ = false;
    if (keyMonitor_) {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
        keyMonitor_ = false;
    }
}

// ------------------------------------------------------------------ edits and undo

void VideoEditorModel::edit(bool commit, bool debouncePreview, const std::function<void(VideoEditorState&)>& change) {
    const VideoEditorState before = state_;
    VideoEditorState s = state_;
    change(s);
    if (s != before) {
        state_ = std::move(s);
        emit stateChanged();
        if (debouncePreview) {
            if (previewDebounceTask_) previewDebounceTask_->cancel();
            QPointer<VideoEditorModel> self(this);
            if (services_.scheduler)
                previewDebounceTask_ = services_.scheduler->schedule(kDebounceSeconds, [self, before] {
                    if (!self) return;
                    self->previewDebounceTask_.reset();
                    self->applyToPreview(before);
                });
            else
                applyToPreview(before);
        } else {
            applyToPreview(before);
        }
    }
    if (commit) {
        const bool could = history_.canUndo();
        const VideoEditorState current = history_.current();
        history_.commit(state_);
        if (could != history_.canUndo() || !(current == history_.current())) emit historyChanged();
    }
}

void VideoEditorModel::trim(TrimHandle handle, double seconds, bool ended) {
    edit(ended, false, [&](VideoEditorState& s) {
        if (handle == TrimHandle::end)
            s.map.setTrim(s.map.trimStart, seconds);
        else
            s.map.setTrim(seconds, s.map.trimEnd);
    });
    scrub(handle == TrimHandle::end ? state_.map.trimEnd : state_.map.trimStart);
}

void VideoEditorModel::commitState() {
    const VideoEditorState current = history_.current();
    history_.commit(state_);
    if (!(current == history_.current())) emit historyChanged();
}

bool VideoEditorModel::canUndo() const { return history_.canUndo() || !(state_ == history_.current()); }

bool VideoEditorModel::canRedo() const { return history_.canRedo() && state_ == history_.current(); }

void VideoEditorModel::undo() {
    history_.commit(state_);  // an uncommitted change becomes its own step
    const std::optional<VideoEditorState> s = history_.undo();
    emit historyChanged();
    if (s) restore(*s);
}

void VideoEditorModel::redo() {
    const std::optional<VideoEditorState> s = history_.redo();
    if (!s) return;
    emit historyChanged();
    restore(*s);
}

void VideoEditorModel::restore(const VideoEditorState& s) {
    const VideoEditorState before = state_;
    state_ = s;
    emit stateChanged();
    applyToPreview(before);
    if (s.map.trimStart > playhead_ || playhead_ > s.map.trimEnd) seek(s.map.trimStart);
}

std::string VideoEditorModel::timeLabel() const {
    const VideoTimeMap& map = state_.map;
    return VideoEditorSupport::timeLabel(map.playbackTime(playhead_)) + " / " +
           VideoEditorSupport::timeLabel(map.outputDuration());
}

std::optional<Size> VideoEditorModel::outputSize() const {
    if (!source_) return std::nullopt;
    return VideoExporter::outputSize(*source_, state_.exportSettings);
}

std::optional<std::string> VideoEditorModel::estimate() const {
    if (!source_) return std::nullopt;
    const VideoExportSettings& e = state_.exportSettings;
    const Size size = VideoExporter::outputSize(*source_, e);
    const double duration = state_.map.outputDuration();
    int64_t bytes = 0;
    if (e.format == VideoExportFormat::gif) {
        bytes = ExportEstimate::gifBytes(size, duration, e.gifFPS);
    } else {
        const bool hevc = VideoExporter::codec(e).kind == RecordingCodec::Kind::hevc;
        const bool audio = !source_->audio.empty() && AudioMixPlan::hasAudio(state_.audio);
        bytes = ExportEstimate::movieBytes(size, double(source_->fps), duration, e.quality, hevc, audio);
    }
    return ByteCountFormat::file(bytes);
}

// ------------------------------------------------------------------ export, export-as, copy

void VideoEditorModel::exportMovie(std::function<void(const MediaItem&)> finished) {
    if (!source_ || exportTask_) return;
    startExport(std::nullopt, std::move(finished));
}

void VideoEditorModel::exportAs(std::function<void(const MediaItem&)> finished) {
    if (!source_ || exportTask_ || choosingDestination_ || !services_.chooser) return;
    player_->pause();
    setPlaying(false);
    const std::string extension(fileExtension(state_.exportSettings.format));
    ExportDestinationRequest request;
    request.suggestedName = deletingPathExtension(url_.lastPathComponent()) + " 편집." + extension;
    request.extension = extension;
    QPointer<VideoEditorModel> self(this);
    // The dialog may run a nested event loop: the model is looked up again when it answers, and
    // the chooser is held here in case the model goes meanwhile.
    const std::shared_ptr<ExportDestinationChooser> chooser = services_.chooser;
    choosingDestination_ = true;
    // The videos folder may be read from the user's folder settings on disk: it is resolved on the
    // background, and the dialog opens once it is known.
    services_.background->post([self, chooser, request, extension, folderOf = services_.recordingsFolder,
                                finished = std::move(finished)]() mutable {
        request.folder = folderOf().path();
        MainActor::post([self, chooser, request, extension, finished] {
            if (!self) return;
            if (!self->source_ || self->exportTask_) {  // an export started meanwhile
                self->choosingDestination_ = false;
                return;
            }
            chooser->choose(request, [self, extension, finished](std::optional<std::string> path) {
                if (self) self->choosingDestination_ = false;
                if (!self || !path || path->empty() || !self->source_ || self->exportTask_) return;
                self->startExport(ExportDestination::withExtension(*path, extension), finished);
            });
        });
    });
}

void VideoEditorModel::cancelExport() {
    if (!exportTask_) return;
    exportTask_->cancel.cancel();
    exportTask_->cancelFlag->store(true);
}

void VideoEditorModel::startExport(std::optional<std::string> destination, std::function<void(const MediaItem&)> finished) {
    player_->pause();
    setPlaying(false);
    const VideoEditorState snapshot = state_;
    const platform::VideoSource source = *source_;
    const Size size = VideoExporter::outputSize(source, snapshot.exportSettings);
    setExportProgress(0.0);
    setMessage("");
    auto task = std::make_shared<ExportTask>();
    task->id = nextExportId_++;
    exportTask_ = task;
    std::function<Url()> folderOf = services_.recordingsFolder;  // read on the background: it may ask the disk
    QPointer<VideoEditorModel> self(this);
    const uint64_t id = task->id;
    auto progress = [self, id](double fraction) {
        MainActor::post([self, id, fraction] {
            if (self && self->exportTask_ && self->exportTask_->id == id) self->setExportProgress(fraction);
        });
    };
    MovieRenderer render = services_.renderMovie;
    services_.background->post([self, task, snapshot, source, size, destination, folderOf, progress, render, finished] {
        std::string rendered;
        // A folder that cannot take the file is told before anything is rendered.
        if (destination)
            if (const std::error_code e = ExportDestination::checkWritable(*destination)) {
                logEvent("video", "export destination refused: " + e.message(), Diagnostics::Level::warning);
                const std::string text = VideoErrorText::withReason("이 위치에 저장할 수 없어요.", e.value());
                MainActor::post([self, id = task->id, text, finished] {
                    if (self) self->endExport(id, std::nullopt, text, finished);
                });
                return;
            }
        try {
            // The movie may have gone since it was opened: said so before any stage tries it.
            struct stat facts {};
            if (::stat(source.path.c_str(), &facts) != 0) {
                const int error = errno;
                throw VideoSourceReadError(std::strerror(error), error);
            }
            const VideoTimeMap& map = snapshot.map;
            if (snapshot.exportSettings.format == VideoExportFormat::gif) {
                if (!std::isfinite(map.trimStart) || !std::isfinite(map.trimEnd) || !std::isfinite(map.speed) ||
                    !(map.speed > 0) || !(0 <= map.trimStart && map.trimStart < map.trimEnd))
                    throw VideoFileError(VideoFileError::empty);
                GIFMaker::Request request;
                request.movie = Url::fileURL(source.path);
                request.start = map.trimStart;
                request.end = map.trimEnd;
                request.speed = map.speed;
                request.fps = snapshot.exportSettings.gifFPS;
                request.maximumWidth = double(snapshot.exportSettings.gifMaxWidth);
                VideoTreatment t = snapshot.treatment;  // the frames come from the source: source time
                t.start = map.trimStart;
                t.end = map.trimEnd;
                t.speed = 1;
                request.treatment = t;
                request.rotation = source.rotation;
                rendered = GIFMaker::make(request, progress, task->cancelFlag.get()).path();
            } else {
                VideoExportPlan plan{source, map, snapshot.audio, snapshot.exportSettings, snapshot.treatment};
                // The exported movie is already trimmed and retimed: the effect runs on output time.
                plan.treatment.start = 0;
                plan.treatment.end = map.outputDuration();
                plan.treatment.speed = map.speed;
                rendered = render(plan, progress, task->cancel).url.path();
            }
            Url result;
            if (destination) {
                // Chosen by the user, who agreed to replace what is there; late cancels do not stop it.
                if (std::error_code e = ExportDestination::replace(rendered, *destination)) {
                    ::unlink(rendered.c_str());
                    throw std::system_error(e);
                }
                result = Url::fileURL(*destination);
            } else {
                if (task->cancelFlag->load()) {
                    ::unlink(rendered.c_str());
                    throw CancellationError();
                }
                try {
                    result = VideoFiles::keep(Url::fileURL(rendered), folderOf(), kKeptPrefix);
                } catch (...) {
                    ::unlink(rendered.c_str());
                    throw;
                }
            }
            MediaItem item;
            item.id = Uuid::random();
            item.url = result;
            item.kind = snapshot.exportSettings.format == VideoExportFormat::gif ? MediaItem::Kind::gif
                                                                                  : MediaItem::Kind::video;
            item.source = MediaItem::Source::videoEditor;
            item.created = Date::systemNow();
            item.pixelSize = size;
            item.duration = map.outputDuration();
            const std::string name = result.lastPathComponent();
            const std::string text = destination ? "‘" + name + "’에 저장했어요." : "새 파일로 저장했어요: " + name;
            MainActor::post([self, id = task->id, item, text, finished] {
                if (self) self->endExport(id, item, text, finished);
            });
        } catch (...) {
            const std::string text = describe(std::current_exception(), "export");
            MainActor::post([self, id = task->id, text, finished] {
                if (self) self->endExport(id, std::nullopt, text, finished);
            });
        }
    });
}

void VideoEditorModel::endExport(uint64_t id, const std::optional<MediaItem>& item, const std::string& text,
                                 const std::function<void(const MediaItem&)>& finished) {
    if (!exportTask_ || exportTask_->id != id) return;
    if (item && finished) finished(*item);
    if (!item) logEvent("video", "export ended: " + text, Diagnostics::Level::info);
    setMessage(text);
    exportTask_.reset();
    setExportProgress(std::nullopt);
}

void VideoEditorModel::copySourceOrRendered() {
    MediaItem item;
    item.id = Uuid::random();
    item.url = url_;
    item.kind = MediaItem::Kind::video;
    item.source = MediaItem::Source::videoEditor;
    item.created = Date::systemNow();
    const bool copied = services_.pasteboard ? MediaClipboard::copy(item, true, *services_.pasteboard)
                                             : MediaClipboard::copy(item, true);
    if (copied) {
        services_.playCopySound();
        setMessage("동영상 파일을 복사했어요.");
    } else {
        setMessage("복사하지 못했어요.");
    }
}

}  // namespace capture::app
