#include "BriskletCapture/Recording/RecordingFinisher.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <future>
#include <utility>

#include "BriskletCapture/Recording/AudioMixdown.h"
#include "BriskletCapture/Recording/RecordingEffects.h"
#include "BriskletCapture/Recording/RecordingStream.h"
#include "BriskletCapture/Recording/RecordingWriter.h"
#include "BriskletCapture/Services/AppBus.h"
#include "CaptureCore/Recording/MousePath.h"
#include "CaptureCore/Recording/RecordingErrors.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture::app::RecordingFinisher {

namespace {

void log(const std::string& message, Diagnostics::Level level = Diagnostics::Level::info) {
    logEvent("recording", message, level);
}

void removeQuietly(const Url& file) { ::unlink(file.path().c_str()); }

struct Job {
    Handover handover;
    Hooks hooks;
    Services services;
    std::vector<MousePath::RawSample> samples;

    AppBus& bus() const { return services.bus ? *services.bus : AppBus::shared(); }
    void play(AppSound::Case sound) const { services.play ? services.play(sound) : AppSound::play(sound); }
    Date now() const { return services.now ? services.now() : Date::systemNow(); }
    Url recordingsFolder() const {
        return services.recordingsFolder ? *services.recordingsFolder : AppFolders::defaultRecordings();
    }
    std::vector<Url> fallbackFolders() const {
        if (services.fallbackFolders) return *services.fallbackFolders;
        return {Url::fileURL(AppFolders::videosDirectory()), Url::fileURL(AppFolders::homeDirectory())};
    }
};

// Everything the background work learnt, for the main thread to announce.
struct Outcome {
    std::exception_ptr error;      // the finish or the keep failed
    std::optional<Url> survivor;   // after a failed keep: where the movie is now
    Url kept;
    bool keptAside = false;        // kept, but in a fallback folder: the recordings folder failed
    RecordingWriterResult result;
};

void announce(const std::shared_ptr<Job>& job, Outcome outcome) {
    if (job->hooks.returnToIdle) job->hooks.returnToIdle();
    if (outcome.error) {
        job->play(AppSound::failure);
        log("save failed: " + exceptionText(outcome.error), Diagnostics::Level::error);
        job->bus().notify(kFailureTitle,
                          failureDetail(RecordingErrors::describe(outcome.error), outcome.survivor));
        return;
    }
    job->play(AppSound::success);
    if (outcome.keptAside)
        job->bus().notify(kKeptAsideTitle, keptAsideDetail(outcome.kept.deletingLastPathComponent()));
    // Said once, at the end: the movie is whole but for the frames a busy machine let go by.
    if (outcome.result.droppedFrames > 0) job->bus().notify(kDroppedTitle, droppedDetail(outcome.result.droppedFrames));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", outcome.result.duration);
    log(std::string("saved ") + seconds + "s");

    MediaItem item;
    item.id = Uuid::random();
    item.url = outcome.kept;
    item.kind = MediaItem::Kind::video;
    item.source = MediaItem::Source::recording;
    item.created = job->now();
    item.pixelSize = job->handover.outputSize;
    item.duration = outcome.result.duration;
    item.screenRect = job->handover.area;
    if (job->handover.output == RecordingOutput::gif && job->hooks.makeGIF)
        job->hooks.makeGIF(item);
    else
        job->bus().captured(item);
}

// The movie that failed to be kept goes where the user can still find it: a fallback folder
// (`aside` set), or else where it was.
std::optional<Url> rescue(const Job& job, const Url& movie, Date now, bool& aside) {
    aside = false;
    for (const Url& folder : job.fallbackFolders()) {
        try {
            const Url kept = VideoFiles::keep(movie, folder, kPrefix, now);
            log("kept in fallback folder: " + kept.path(), Diagnostics::Level::warning);
            aside = true;
            return kept;
        } catch (const std::exception& e) {
            log(std::string("fallback keep failed: ") + e.what(), Diagnostics::Level::warning);
        }
    }
    if (fileExists(movie.path())) return movie;
    return std::nullopt;
}

// Steps 5 to 10 of the finish; the writer and the stream are released here, off the main thread.
Outcome finishFiles(const std::shared_ptr<Job>& job) {
    Outcome outcome;
    Handover& h = job->handover;
    try {
        if (!h.writer) throw VideoFileError(VideoFileError::empty);
        outcome.result = h.writer->finish(h.stopTime).get();
    } catch (...) {
        outcome.error = std::current_exception();
    }
    h.writer.reset();
    h.stream.reset();
    if (outcome.error) return outcome;

    Url movie = outcome.result.url;
    std::optional<Url> separate;
    if (outcome.result.audioTracks > 1) {
        // The tracks are copied apart while they are mixed: both only read the writer's movie.
        std::optional<Url> copy;
        std::string copyError;
        try {
            copy = VideoFiles::workingFile("mov");
        } catch (const std::exception& e) {
            copyError = e.what();
        }
        std::future<bool> copying;
        if (copy)
            copying = std::async(std::launch::async, [source = movie, destination = *copy] {
                try {
                    AudioMixdown::keepSeparateTracks(source, destination);
                    return fileExists(destination.path());
                } catch (...) {
                    removeQuietly(destination);
                    return false;
                }
            });
        std::optional<Url> mixed;
        try {
            mixed = AudioMixdown::mixIfNeeded(movie, h.format);
        } catch (const std::exception& e) {
            log(std::string("mixdown failed, keeping separate tracks: ") + e.what(), Diagnostics::Level::warning);
        }
        const bool separated = copying.valid() && copying.get();
        if (!mixed) {
            // The writer's movie, with all its tracks, is the one saved.
            if (separated) removeQuietly(*copy);
        } else if (!copy) {
            log("mixdown failed, keeping separate tracks: " + copyError, Diagnostics::Level::warning);
            // The mixed movie is not used: gone now, or the next launch would take it for a take
            // of its own and keep it beside this one.
            removeQuietly(*mixed);
        } else {
            if (separated) separate = copy;
            removeQuietly(movie);
            movie = *mixed;
        }
    }

    const Date now = job->now();
    try {
        outcome.kept = VideoFiles::keep(movie, job->recordingsFolder(), kPrefix, now);
    } catch (const std::exception& e) {
        log(std::string("keep failed: ") + e.what(), Diagnostics::Level::error);
        bool aside = false;
        std::optional<Url> survivor = rescue(*job, movie, now, aside);
        if (!aside) {
            outcome.error = std::current_exception();
            outcome.survivor = survivor;
            return outcome;
        }
        // Kept after all, only elsewhere: it is announced like any movie, with its sidecars.
        outcome.kept = *survivor;
        outcome.keptAside = true;
    }

    const std::string name = outcome.kept.lastPathComponent();
    const Url metadata = AppFolders::recordingMetadata();
    removeQuietly(metadata.appending(name + ".mouse.json"));
    removeQuietly(metadata.appending(name + ".tracks.mov"));

    if (separate) {
        const Url destination = AppFolders::separateAudio(outcome.kept);
        createPrivateDirectory(destination.deletingLastPathComponent().path());
        removeQuietly(destination);
        if (moveItemNoReplace(separate->path(), destination.path())) removeQuietly(*separate);
    }

    if (auto path = MousePath::build(job->samples, outcome.result.timeline, outcome.result.videoStart,
                                     outcome.result.duration, std::max(30, h.fps))) {
        if (std::error_code error = path->write(outcome.kept))
            log("mouse path not saved: " + error.message(), Diagnostics::Level::warning);
    }
    return outcome;
}

}  // namespace

std::string droppedDetail(int frames) {
    return "컴퓨터가 다른 일로 바빠서 프레임 " + std::to_string(frames) + "개를 건너뛰었어요. 영상은 저장했어요.";
}

std::string keptAsideDetail(const Url& folder) {
    return "녹화 폴더에 저장하지 못해서 " + folder.path() + "에 저장했어요.";
}

std::string failureDetail(const std::string& described, const std::optional<Url>& movie) {
    if (!movie) return described;
    return described + " 영상은 " + movie->path() + "에 남겨 두었어요.";
}

void start(Handover handover, Hooks hooks, Services services) {
    auto job = std::make_shared<Job>(Job{std::move(handover), std::move(hooks), std::move(services), {}});
    // Step 1 off the main thread: stopping joins the capture threads.
    TaskPool::shared().run([job] {
        if (job->handover.stopStream && job->handover.stream) {
            try {
                job->handover.stream->stopCapture();
            } catch (...) {
                // A stream that fails to stop has stopped as far as finishing is concerned.
            }
        }
        MainActor::post([job] {
            // Steps 2 to 4: nothing more reaches the writer from the microphone or the pointer.
            if (job->hooks.stopMicrophone) job->hooks.stopMicrophone();
            if (job->handover.effects) {
                job->handover.effects->stop();
                job->samples = job->handover.effects->takePathSamples();
                job->handover.effects.reset();
            }
            if (job->hooks.closeChrome) job->hooks.closeChrome();
            TaskPool::shared().run([job] {
                Outcome outcome = finishFiles(job);
                MainActor::post([job, outcome = std::move(outcome)]() mutable { announce(job, std::move(outcome)); });
            });
        });
    });
}

}  // namespace capture::app::RecordingFinisher
