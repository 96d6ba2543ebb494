// From the record action to a running stream: device access, the recordings folder, the
// countdown, then the stream and the writer, and the stream's own end.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "BriskletCapture/Recording/Devices/CameraSource.h"
#include "BriskletCapture/Recording/Devices/CaptureDeviceList.h"
#include "BriskletCapture/Recording/Devices/MicrophoneSource.h"
#include "BriskletCapture/Recording/PreparationModel.h"
#include "BriskletCapture/Recording/RecordingController.h"
#include "BriskletCapture/Recording/RecordingEffects.h"
#include "CaptureCore/Recording/MediaTime.h"
#include "CaptureCore/Recording/RecordingErrors.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/Settings/RectString.h"

namespace capture::app {

namespace RecordingAlertTexts {
extern const char* const kCameraTitle;
extern const char* const kCameraText;
// The recordings folder cannot be written. The path goes on the first line, then this line.
const char* const kFolderTitle = "녹화를 저장할 폴더에 쓸 수 없어요";
const char* const kFolderAdvice = "\n폴더 권한을 확인해 주세요.";
}  // namespace RecordingAlertTexts

namespace {

bool isCancellation(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace

// MARK: the record action

void RecordingController::beginRecording() {
    if (state_ != State::preparing || starting_ || countdownShows() || !target_) return;
    starting_ = true;
    const int64_t ticket = generation_;
    std::weak_ptr<RecordingController> weak = weak_from_this();
    auto copy = std::make_shared<RecordingPreferences>(loadPreferences());

    // Step three: the answers are in; the preparation must still be the one that asked. The
    // folder is checked off the main thread, which never waits on the disk.
    auto proceed = [weak, ticket, copy] {
        auto self = weak.lock();
        if (!self) return;
        if (self->generation_ != ticket || self->state_ != State::preparing || !self->target_) {
            self->starting_ = false;
            return;
        }
        // The default folder itself may be read from the user's folder settings on disk.
        self->services_.background->post([weak, ticket, copy, folderOf = self->services_.recordingsFolder] {
            const std::string folder = recordingsFolderPath(folderOf);
            const bool writable = folderIsWritable(folder);
            MainActor::post([weak, ticket, copy, folder, writable] {
                auto self = weak.lock();
                if (!self) return;
                if (!writable) self->folderAlert(folder);
                if (!writable || self->generation_ != ticket || self->state_ != State::preparing ||
                    !self->target_) {
                    self->starting_ = false;
                    return;
                }
                self->preferences_ = *copy;
                if (self->toolbar_) self->toolbar_->orderOut();
                const Rect area = self->target_->area;
                self->countdown().run(copy->countdown, area, [weak, ticket, area](bool reachedZero) {
                    if (auto self = weak.lock()) self->countdownEnded(reachedZero, ticket, area);
                });
                self->starting_ = false;
            });
        });
    };

    // Step two: the camera, unless its source already runs.
    auto camera = [weak, copy, proceed] {
        auto self = weak.lock();
        if (!self) return;
        if (!copy->camera || self->camera_) {
            proceed();
            return;
        }
        self->authorize(platform::MediaKind::video, [weak, proceed](bool granted) {
            auto self = weak.lock();
            if (!self) return;
            if (!granted) {
                self->cameraDenied();
                self->starting_ = false;
                return;
            }
            proceed();
        });
    };

    // Step one: the microphone.
    if (!copy->microphone) {
        camera();
        return;
    }
    this->authorize(platform::MediaKind::audio, [weak, copy, camera](bool granted) {
        auto self = weak.lock();
        if (!self) return;
        if (!granted) {
            if (self->microphoneDenied() != MicrophoneChoice::continueWithoutMicrophone) {
                self->starting_ = false;
                return;
            }
            // This recording goes without; the stored switch stays on for the next one.
            copy->microphone = false;
        }
        camera();
    });
}

std::string RecordingController::recordingsFolderPath(const std::function<Url()>& folderOf) {
    return (folderOf ? folderOf() : AppFolders::defaultRecordings()).path();
}

bool RecordingController::folderIsWritable(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || ::access(path.c_str(), W_OK) != 0)
        return false;
    // A real file says more than the mode bits: a read-only mount, or an account that may ignore
    // the bits, answers here.
    std::string probe = path + "/.brisklet-write-check-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

void RecordingController::folderAlert(const std::string& path) {
    std::vector<std::string> buttons;
    // No desktop has a page that grants folder access; the alert only explains.
    buttons.push_back(kCancel);
    services_.alerts->runModal(
        Alert{RecordingAlertTexts::kFolderTitle, path + RecordingAlertTexts::kFolderAdvice, buttons});
}

void RecordingController::countdownEnded(bool reachedZero, int64_t ticket, Rect area) {
    if (generation_ != ticket || state_ != State::preparing) return;
    if (reachedZero) {
        std::weak_ptr<RecordingController> weak = weak_from_this();
        MainActor::post([weak, ticket] {
            if (auto self = weak.lock()) self->startCapture(ticket);
        });
        return;
    }
    placeToolbar(area, true);
}

// MARK: capture start

void RecordingController::startCapture(int64_t ticket) {
    if (!target_) return;
    starting_ = true;
    std::weak_ptr<RecordingController> weak = weak_from_this();

    ResolvedTarget resolved;
    StreamConfiguration configuration;
    platform::ScreenStreamConfiguration screen;
    try {
        resolved = RecordingStreamSetup::resolve(*target_, preferences_, chromeWindowNumbers());
        if (ticket != generation_) {
            starting_ = false;
            return;
        }
        configuration = RecordingStreamSetup::configuration(resolved, preferences_);
        screen = RecordingStreamSetup::screenConfiguration(resolved, configuration);
    } catch (...) {
        captureFailed(ticket, std::current_exception(), nullptr);
        return;
    }

    std::shared_ptr<CameraSource> camera = preferences_.camera ? camera_ : nullptr;
    std::shared_ptr<RecordingEffects> effects;
    if (services_.makeEffects) {
        effects = services_.makeEffects(preferences_, resolved.area);
    } else {
        RecordingEffects::Services effectServices =
            RecordingEffects::Services::production(ScreenSource::geometry());
        if (camera) effectServices.cameraFrame = [camera] { return camera->frame(); };
        effects = std::make_shared<RecordingEffects>(RecordingEffects::Options(preferences_), resolved.area,
                                                     std::move(effectServices));
    }
    if (effects) {
        if (camera && cameraPreview_ && cameraPreview_->hasPanel())
            effects->setCameraRect(cameraPreview_->frame());
        effects->start();
        effects->setRecordingPath(true);
    }

    // The microphone may already run for the meter; it is not started twice.
    std::optional<std::future<void>> microphone;
    if (preferences_.microphone && !microphone_->running())
        microphone = microphone_->start(preferences_.microphoneDevice);

    auto stopped = [weak, ticket](std::exception_ptr error) {
        MainActor::post([weak, ticket, error] {
            if (auto self = weak.lock()) self->interrupted(error, ticket);
        });
    };
    auto audioLost = [weak, ticket] {
        MainActor::post([weak, ticket] {
            if (auto self = weak.lock()) self->soundLost(RecordingStreamSetup::Sound::system, ticket);
        });
    };
    auto shared = std::make_shared<std::optional<std::future<void>>>(std::move(microphone));
    services_.background->post([weak, ticket, shared, resolved, configuration, screen, preferences = preferences_,
                                effects, stopped, audioLost, factories = services_.stream] {
        try {
            // The sound comes from a server of its own: a microphone that cannot be had leaves
            // only its track out, and the picture is recorded all the same.
            RecordingPreferences used = preferences;
            if (*shared) {
                try {
                    (*shared)->get();
                } catch (...) {
                    logEvent("recording", "recording without the microphone: " + exceptionText(std::current_exception()),
                             Diagnostics::Level::warning);
                    used.microphone = false;
                }
            }
            RecordingSession session = RecordingStreamSetup::open(resolved, configuration, screen, used,
                                                                  effects, stopped, factories, audioLost);
            auto moved = std::make_shared<RecordingSession>(std::move(session));
            MainActor::post([weak, ticket, moved, effects] {
                auto self = weak.lock();
                if (!self) return;
                self->captureStarted(ticket, std::move(*moved), effects);
            });
        } catch (...) {
            MainActor::post([weak, ticket, error = std::current_exception(), effects] {
                if (auto self = weak.lock()) self->captureFailed(ticket, error, effects);
            });
        }
    });
}

void RecordingController::captureStarted(int64_t ticket, RecordingSession session,
                                         std::shared_ptr<RecordingEffects> effects) {
    if (ticket != generation_) {
        // Stopping waits for the capture thread and discarding for the writer's queue and the
        // disk: neither on the main thread.
        std::shared_ptr<RecordingStream> stream(std::move(session.stream));
        services_.background->post([stream, writer = session.writer] {
            stream->stopCapture();
            writer->discard();
        });
        captureFailed(ticket, std::make_exception_ptr(CancellationError()), effects);
        return;
    }
    if (session.microphone) {
        std::weak_ptr<RecordingWriter> writer = session.writer;
        microphone_->setSink([writer](const AudioSample& sample) {
            if (auto target = writer.lock()) target->enqueueMicrophone(sample);
        });
        std::weak_ptr<RecordingController> weak = weak_from_this();
        microphone_->setEndedHandler([weak, ticket] {
            if (auto self = weak.lock()) self->soundLost(RecordingStreamSetup::Sound::microphone, ticket);
        });
    }
    // A write that fails (a full disk) ends the take at once, as a stream that stops by itself does.
    session.writer->onFailure([weak = weak_from_this(), ticket](std::exception_ptr error) {
        MainActor::post([weak, ticket, error] {
            if (auto self = weak.lock()) self->interrupted(error, ticket, true);
        });
    });
    const bool withoutSystem = session.configuration.capturesAudio && !session.systemAudio;
    const bool withoutMicrophone = preferences_.microphone && !session.microphone;
    stream_ = std::move(session.stream);
    writer_ = session.writer;
    effects_ = std::move(effects);
    resolved_ = session.resolved;
    outputSize_ = session.outputSize;
    if (target_ && target_->kind == TargetKind::region) {
        UserDefaults& defaults = services_.defaults ? *services_.defaults : UserDefaults::standard();
        defaults.setString(kLastRegionKey, RectString::encode(target_->area));
    }
    clock_.start(uptime());
    setState(State::recording);
    enterRecordingChrome(resolved_->area);
    log(Diagnostics::Level::info, RecordingStreamSetup::startedLine(session.configuration, preferences_));
    starting_ = false;
    if (withoutSystem || withoutMicrophone) {
        const auto [title, detail] = RecordingStreamSetup::soundNotice(withoutSystem, withoutMicrophone, true);
        notify(title, detail);
    }
}

void RecordingController::soundLost(RecordingStreamSetup::Sound sound, int64_t ticket) {
    if (ticket != generation_ || (state_ != State::recording && state_ != State::paused)) return;
    (sound == RecordingStreamSetup::Sound::system ? lostSystem_ : lostMicrophone_) = true;
    if (lostNoticePending_) return;
    // A sound server that goes away takes both sounds a moment apart: one notice names both.
    lostNoticePending_ = true;
    std::weak_ptr<RecordingController> weak = weak_from_this();
    services_.scheduler->schedule(RecordingStreamSetup::kSoundNoticeDelay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        const auto [title, detail] =
            RecordingStreamSetup::soundNotice(self->lostSystem_, self->lostMicrophone_, false);
        self->lostSystem_ = self->lostMicrophone_ = self->lostNoticePending_ = false;
        self->notify(title, detail);
    });
}

void RecordingController::captureFailed(int64_t ticket, std::exception_ptr error,
                                        std::shared_ptr<RecordingEffects> effects) {
    microphone_->setSink(nullptr);
    microphone_->setEndedHandler(nullptr);
    if (effects) effects->stop();
    if (ticket == generation_ && !isCancellation(error)) {
        log(Diagnostics::Level::error, "start failed: " + exceptionText(error));
        play(AppSound::failure);
        services_.alerts->runModal(Alert{kFailureTitle, RecordingErrors::describe(error), {kOK}});
        if (target_) prepare(*target_);
    }
    starting_ = false;
}

// MARK: while the stream runs

void RecordingController::refreshFilterSoon() {
    // Even with our own windows left out, the filter names the panels that were up when it was
    // made: one shown since (the bar, panels made again after a screen change) has a new number.
    if (!resolved_ || resolved_->isWindow || !stream_) return;
    const int64_t ticket = generation_;
    std::weak_ptr<RecordingController> weak = weak_from_this();
    services_.scheduler->schedule(RecordingStreamSetup::kFilterRefreshDelay, [weak, ticket] {
        auto self = weak.lock();
        if (!self || self->generation_ != ticket || !self->stream_ || !self->resolved_) return;
        try {
            for (const ScreenSource::Display& display : ScreenSource::displays()) {
                if (!display.frame.intersects(self->resolved_->area)) continue;
                self->stream_->updateContentFilter(RecordingStreamSetup::displayFilter(
                    display.id, self->preferences_.includeOwnApp, self->chromeWindowNumbers()));
                return;
            }
        } catch (...) {
            // The previous filter stays.
        }
    });
}

void RecordingController::interrupted(std::exception_ptr error, int64_t ticket, bool streamRunning) {
    if (ticket != generation_) return;
    if (state_ != State::recording && state_ != State::paused) return;
    if (!stream_ || !writer_ || !effects_) return;
    log(Diagnostics::Level::error, (streamRunning ? "writing stopped: " : "stream stopped: ") + exceptionText(error));
    const auto [title, detail] = RecordingStreamSetup::interruptionNotice(error);
    notify(title, detail);
    ++generation_;
    setState(State::saving);
    finishRecording(MediaTime::now(), streamRunning);
}

}  // namespace capture::app
