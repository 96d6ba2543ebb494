// The running recording: its chrome, pause, stop and the hand-over of a stopped take. This is the
// plain form: stop ends the stream, finishes the writer and keeps the movie in the recordings
// folder; pause and resume follow the clock and the writer; restart and delete act at once.

#include "BriskletCapture/Recording/MicrophoneSource.h"
#include "BriskletCapture/Recording/RecordingController.h"
#include "BriskletCapture/Recording/RecordingEffects.h"
#include "CaptureCore/Recording/MediaTime.h"
#include "CaptureCore/Recording/RecordingErrors.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/AppFolders.h"

namespace capture::app {

void RecordingController::enterRecordingChrome(const Rect& area) {
    if (overlay_) {
        overlay_->setArea(area);
        overlay_->setPhase(AreaOverlay::Phase::recording);
        overlay_->setDimOutside(preferences_.dimOutside);
        overlay_->setShowBorder(preferences_.showBorder);
        overlay_->show();
    }
    if (toolbar_) toolbar_->orderOut();
    if (preferences_.showControlBar) {
        bar().place(area);
        bar().orderFront(false);
    }
    refreshFilterSoon();
}

void RecordingController::startTimer(double interval, std::function<void()> tick) {
    timers_.push_back(services_.scheduler->scheduleRepeating(interval, std::move(tick)));
}

void RecordingController::stop() {
    if (state_ != State::recording && state_ != State::paused) return;
    ++generation_;
    setState(State::saving);
    finishRecording(MediaTime::now(), true);
}

void RecordingController::flipPause() {
    if (confirming_ || !writer_) return;
    const MediaTime now = MediaTime::now();
    if (state_ == State::recording) {
        writer_->pause(now);
        clock_.pause(uptime());
        setState(State::paused);
    } else if (state_ == State::paused) {
        writer_->resume(now);
        clock_.resume(uptime());
        setState(State::recording);
    }
}

void RecordingController::restart() {
    if (state_ != State::recording && state_ != State::paused) return;
    const std::optional<Target> again = target_;
    deleteRecording();
    if (!again) return;
    ++generation_;
    setState(State::preparing);
    prepare(*again);
}

void RecordingController::deleteRecording() {
    if (state_ != State::recording && state_ != State::paused) return;
    ++generation_;
    microphone_->setSink(nullptr);
    if (stream_) stream_->stopCapture();
    if (effects_) effects_->stop();
    std::shared_ptr<RecordingWriter> writer = std::move(writer_);
    stream_.reset();
    effects_.reset();
    resolved_.reset();
    if (writer) services_.background->post([writer] { writer->discard(); });
    cancel();
}

void RecordingController::finishRecording(MediaTime stopTime, bool stopStream) {
    microphone_->setSink(nullptr);
    std::unique_ptr<RecordingStream> stream = std::move(stream_);
    std::shared_ptr<RecordingWriter> writer = std::move(writer_);
    std::shared_ptr<RecordingEffects> effects = std::move(effects_);
    resolved_.reset();
    if (stream && stopStream) stream->stopCapture();
    stream.reset();
    if (effects) effects->stop();
    closeChrome();
    microphone_->stop();
    const Url folder = services_.recordingsFolder ? services_.recordingsFolder() : AppFolders::defaultRecordings();
    std::weak_ptr<RecordingController> weak = weak_from_this();
    services_.background->post([weak, writer, stopTime, folder] {
        std::exception_ptr error;
        std::optional<Url> kept;
        try {
            if (writer) kept = VideoFiles::keep(writer->finish(stopTime).get().url, folder, "브리스클릿 녹화");
        } catch (...) {
            error = std::current_exception();
        }
        MainActor::post([weak, error, kept] {
            auto self = weak.lock();
            if (!self) return;
            if (error) {
                self->log(Diagnostics::Level::error, "finish failed: " + RecordingErrors::describe(error));
                self->notify("녹화 저장을 마치지 못했어요", RecordingErrors::describe(error));
            } else if (kept) {
                self->log(Diagnostics::Level::info, "saved " + kept->lastPathComponent());
            }
            self->target_.reset();
            self->clock_.reset();
            self->setState(State::idle);
        });
    });
}

}  // namespace capture::app
