#include "BriskletCapture/Recording/RecordingWriter.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"

namespace capture::app {

namespace {
constexpr const char* kCategory = "recording";
}

RecordingWriter::RecordingWriter(const Configuration& configuration, std::shared_ptr<FrameEffects> effects)
    : config_(configuration), effects_(std::move(effects)) {
    size_ = Size{double(config_.width), double(config_.height)};
    frameDurationNs_ = 1'000'000'000 / std::max(config_.fps, 1);
    videoQueueDepth_ = videoQueueDepth(config_.fps, config_.width, config_.height);
    pictureBytes_ = pictureBytes(config_.width, config_.height);
    // HEVC never reaches this platform's encoder: it falls back to H.264 High, with the bit rate
    // made again without the HEVC factor, as on a machine that cannot apply HEVC settings.
    const RecordingCodec codec = config_.codec.isHEVC() ? RecordingCodec::h264(H264Profile::high) : config_.codec;
    settings_ = capture::encoderSettings(codec, size_, config_.fps, config_.quality);
    // A recording must keep pace with the screen: past what "veryfast" keeps up with, a faster
    // preset at the same bit rate, rather than frames dropped.
    settings_.preset = config_.preset.empty() ? realTimePreset(settings_.width, settings_.height, settings_.fps) : config_.preset;
    platform::FFmpegMovieWriter::Configuration movie;
    movie.path = config_.url.path();
    movie.container = config_.fileType;
    movie.video = settings_;
    movie.audioTracks = (config_.systemAudio ? 1 : 0) + (config_.microphone ? 1 : 0);
    movie.audioBitrate = RecordingEncoding::trackAudioBitrate;
    movie.writeLimitBytes = config_.writeLimitBytes;
    const RealTimeFrames inFlight = realTimeFrames(settings_.preset);
    movie.maximumEncoderThreads = inFlight.mostThreads;
    movie.lookaheadFrames = inFlight.lookahead;
    movie.lookaheadOnCallersThread = inFlight.lookaheadOnEncoderThread;
    // Playable at every moment, so a crash keeps the take; finish() gives it its index in front.
    movie.fragmented = true;
    try {
        movie_ = std::make_unique<platform::FFmpegMovieWriter>(movie);
    } catch (const platform::MovieWriterError& e) {
        logEvent(kCategory, std::string("writer not created: ") + e.what(), Diagnostics::Level::error);
        throw VideoFileError(VideoFileError::unsupported);
    }
    encoder_ = std::thread([this] { encoderLoop(); });
}

RecordingWriter::~RecordingWriter() {
    bool done = false;
    queue_.sync([&] { done = finished_; });
    if (!done) discard();
    stopEncoder();
}

void RecordingWriter::pause(MediaTime at) {
    std::lock_guard<std::mutex> lock(timelineLock_);
    sharedTimeline_.pause(at);
}

void RecordingWriter::resume(MediaTime at) {
    std::lock_guard<std::mutex> lock(timelineLock_);
    sharedTimeline_.resume(at);
}

PauseTimeline RecordingWriter::timeline() const {
    std::lock_guard<std::mutex> lock(timelineLock_);
    return sharedTimeline_;
}

std::optional<MediaTime> RecordingWriter::adjusted(MediaTime t) const { return timeline().adjusted(t); }

void RecordingWriter::logFailure(const std::string& what, const std::string& error) {
    if (failureLogged_.exchange(true)) return;
    logEvent(kCategory, "append failed (" + what + "): " + error, Diagnostics::Level::error);
}

namespace {
// The error the user is told about: the system's own cause when there is one.
std::exception_ptr userError(const std::exception& error) {
    const auto* movie = dynamic_cast<const platform::MovieWriterError*>(&error);
    if (movie && movie->systemError() != 0)
        return std::make_exception_ptr(std::system_error(movie->systemError(), std::generic_category(), error.what()));
    if (dynamic_cast<const std::bad_alloc*>(&error)) return std::make_exception_ptr(std::bad_alloc());
    return std::make_exception_ptr(VideoFileError(VideoFileError::writerFailed));
}
}  // namespace

void RecordingWriter::failed(const std::string& what, const std::exception& error) {
    FailureHandler tell;
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(encoderMutex_);
        if (!encoderError_.empty()) return;
        encoderError_ = error.what();
        failure_ = failure = userError(error);
        logFailure(what, encoderError_);
        if (failureHandler_ && !failureTold_) {
            failureTold_ = true;
            tell = failureHandler_;
        }
    }
    if (tell) tell(failure);
}

void RecordingWriter::onFailure(FailureHandler handler) {
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(encoderMutex_);
        failureHandler_ = handler;
        if (!failure_ || failureTold_ || !handler) return;
        failureTold_ = true;
        failure = failure_;
    }
    handler(failure);
}

bool RecordingWriter::push(Job job) {
    std::lock_guard<std::mutex> lock(encoderMutex_);
    if (!encoderError_.empty()) return true;  // the encoder has failed: what comes is lost, not dropped
    if (job.kind == Job::videoJob) {
        if (queuedVideo_ >= videoQueueDepth_) return false;
        ++queuedVideo_;
        peakQueuedVideoBytes_ = std::max(peakQueuedVideoBytes_, int64_t(queuedVideo_) * pictureBytes_);
    } else {
        if (queuedAudio_ >= kAudioQueueDepth) return false;
        ++queuedAudio_;
    }
    jobs_.push_back(std::move(job));
    encoderWake_.notify_one();
    return true;
}

void RecordingWriter::appendVideo(Image frame, MediaTime at) {
    if (finished_) return;
    if (frame.isNull()) {
        repeatLastFrame(at);
        return;
    }
    const std::optional<MediaTime> a = adjusted(at);
    if (!a) return;
    if (!started_) started_ = *a;
    const MediaTime rel = *a - *started_;
    if (!videoGate_.accepts(rel)) return;
    {
        std::lock_guard<std::mutex> lock(encoderMutex_);
        if (queuedVideo_ >= videoQueueDepth_) {
            ++droppedFrames_;
            return;
        }
    }
    const double now = MediaTime::now().seconds();
    const bool sameSize = frame.width() == config_.width && frame.height() == config_.height;
    Image toWrite = std::move(frame);
    if (!sameSize && !sizeWarningLogged_) {
        sizeWarningLogged_ = true;
        logEvent(kCategory,
                 "frame size " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + " differs from " +
                     std::to_string(config_.width) + "x" + std::to_string(config_.height),
                 Diagnostics::Level::warning);
    }
    // Frames of another size are fitted by the encoder's converter in the same pass as the
    // colour conversion; only effects need a frame of their own.
    if (effects_ && effects_->needsCompositing(now)) toWrite = effects_->render(std::move(toWrite), size_, now);
    // Converted here, while the encoder thread works on the frames before: the frame's pixels (the
    // stream's shared segment) go back at once.
    platform::FFmpegMovieWriter::Picture picture;
    try {
        picture = movie_->convertVideo(toWrite);
    } catch (const std::exception& e) {
        failed("video", e);
        return;
    }
    toWrite = Image();
    if (!push(Job{Job::videoJob, picture, {}, 0, rel.nanoseconds()})) {
        ++droppedFrames_;
        return;
    }
    videoGate_.accept(rel);
    lastFrame_ = std::move(picture);
    padSilence(rel);
}

void RecordingWriter::repeatLastFrame(MediaTime at) {
    if (!started_ || !lastFrame_) return;
    const std::optional<MediaTime> a = adjusted(at);
    if (!a) return;
    const MediaTime rel = *a - *started_;
    if (!videoGate_.accepts(rel)) return;
    // The picture is already converted: the repeat costs the encoder a frame of skipped blocks.
    // One that finds the queue full is not counted as dropped: the next tick repeats it.
    if (!push(Job{Job::videoJob, *lastFrame_, {}, 0, rel.nanoseconds()})) return;
    videoGate_.accept(rel);
    padSilence(rel);
}

void RecordingWriter::padSilence(MediaTime now) {
    const int tracks = (config_.systemAudio ? 1 : 0) + (config_.microphone ? 1 : 0);
    for (int track = 0; track < tracks; ++track) {
        // Sound that comes late by less than the margin still finds its place.
        if (now - soundEnd_[track] <= MediaTime::seconds(2)) continue;
        const MediaTime until = now - MediaTime::seconds(1);
        if (push(Job{Job::silenceJob, {}, {}, track, until.nanoseconds()})) soundEnd_[track] = until;
    }
}

int64_t RecordingWriter::pictureBytes(int width, int height) {
    // 4:2:0: a byte of brightness a pixel and a quarter of that for each colour.
    return int64_t(std::max(width, 2)) * int64_t(std::max(height, 2)) * 3 / 2;
}

int RecordingWriter::videoQueueDepth(int fps, int width, int height) {
    const int forTime = std::max(8, (std::max(fps, 1) * 2 + 4) / 5);
    const int forBytes = std::max<int64_t>(4, kVideoQueueBytes / pictureBytes(width, height));
    return std::min(forTime, forBytes);
}

int64_t RecordingWriter::videoQueueBytes(int fps, int width, int height) {
    return int64_t(videoQueueDepth(fps, width, height)) * pictureBytes(width, height);
}

void RecordingWriter::appendAudio(const AudioSample& buffer, AudioSource source) {
    if (finished_ || !started_) return;
    const bool system = source == AudioSource::system;
    if (system ? !config_.systemAudio : !config_.microphone) return;
    const std::optional<MediaTime> a = adjusted(buffer.time);
    if (!a) return;
    const MediaTime rel = *a - *started_;
    if (rel < MediaTime::nanoseconds(0)) return;
    MonotonicGate& gate = system ? systemGate_ : microphoneGate_;
    if (!gate.accepts(rel)) return;
    const int track = system ? 0 : (config_.systemAudio ? 1 : 0);
    Job job{Job::audioJob, {}, buffer, track, rel.nanoseconds()};
    if (!push(std::move(job))) {
        ++droppedAudio_;
        return;
    }
    gate.accept(rel);
    const MediaTime end = rel + MediaTime::nanoseconds(int64_t(buffer.frames()) * 1'000'000'000 / std::max(buffer.sampleRate, 1));
    soundEnd_[track] = std::max(soundEnd_[track], end);
}

void RecordingWriter::enqueueMicrophone(AudioSample buffer) {
    queue_.async([this, b = std::move(buffer)] { appendAudio(b, AudioSource::microphone); });
}

void RecordingWriter::enqueueSystemAudio(AudioSample buffer) {
    queue_.async([this, b = std::move(buffer)] { appendAudio(b, AudioSource::system); });
}

void RecordingWriter::enqueueVideo(Image frame, MediaTime at) {
    // Handed over, not copied: the effects may then draw on the frame's own pixels.
    queue_.async([this, f = std::move(frame), at]() mutable { appendVideo(std::move(f), at); });
}

void RecordingWriter::encoderLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(encoderMutex_);
            encoderWake_.wait(lock, [&] { return stopEncoder_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            (job.kind == Job::videoJob ? queuedVideo_ : queuedAudio_) -= 1;
            busy_ = true;
        }
        if (config_.beforeEncoding) config_.beforeEncoding();
        bool well = false;
        {
            std::lock_guard<std::mutex> lock(encoderMutex_);
            well = encoderError_.empty();
        }
        try {
            if (well) {
                if (job.kind == Job::videoJob)
                    movie_->writeVideo(job.picture, job.pts);
                else if (job.kind == Job::silenceJob)
                    movie_->padAudio(job.track, job.pts);
                else
                    movie_->writeAudio(job.track, job.audio.interleaved.data(), job.audio.frames(), job.audio.sampleRate,
                                       job.audio.channels, job.pts);
            }
        } catch (const std::exception& e) {
            failed(job.kind == Job::videoJob ? "video" : (job.track == 0 && config_.systemAudio ? "system audio" : "microphone"),
                   e);
        }
        std::lock_guard<std::mutex> lock(encoderMutex_);
        busy_ = false;
        encoderIdle_.notify_all();
    }
}

void RecordingWriter::stopEncoder() {
    {
        std::lock_guard<std::mutex> lock(encoderMutex_);
        stopEncoder_ = true;
    }
    encoderWake_.notify_all();
    if (encoder_.joinable()) encoder_.join();
}

RecordingWriterResult RecordingWriter::finishOnQueue(MediaTime stopTime) {
    finished_ = true;
    const PauseTimeline copy = timeline();
    const std::string path = config_.url.path();
    if (!started_ || !videoGate_.last()) {
        stopEncoder();
        movie_.reset();
        ::unlink(path.c_str());
        throw VideoFileError(VideoFileError::empty);
    }
    std::optional<MediaTime> s = copy.adjusted(stopTime);
    if (!s && !copy.intervals().empty())
        s = copy.adjusted(copy.intervals().back().start - MediaTime::nanoseconds(1000));
    if (!s) s = stopTime;
    const MediaTime last = *videoGate_.last();
    const MediaTime frameDuration = MediaTime::nanoseconds(frameDurationNs_);
    MediaTime end = std::max(*s - *started_, last + frameDuration);
    bool writing = false;
    {
        std::lock_guard<std::mutex> lock(encoderMutex_);
        writing = encoderError_.empty();
    }
    // A screen that stopped changing still shows its last picture up to the stop.
    if (writing && lastFrame_ && end - last > frameDuration && end - frameDuration > last) {
        Job repeat{Job::videoJob, *lastFrame_, {}, 0, (end - frameDuration).nanoseconds()};
        std::unique_lock<std::mutex> lock(encoderMutex_);
        // The repeat waits for room rather than being dropped: it is the movie's end.
        encoderIdle_.wait(lock, [&] { return queuedVideo_ < videoQueueDepth_ || !encoderError_.empty(); });
        lock.unlock();
        if (push(std::move(repeat))) videoGate_.accept(end - frameDuration);
    }
    end = std::max(end, *videoGate_.last() + frameDuration);
    lastFrame_.reset();
    if (droppedFrames_ > 0 || droppedAudio_ > 0)
        logEvent(kCategory,
                 "dropped " + std::to_string(droppedFrames_) + " video frames, " + std::to_string(droppedAudio_) +
                     " audio buffers",
                 Diagnostics::Level::warning);
    stopEncoder();  // drains every job still queued
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(encoderMutex_);
        failure = failure_;
    }
    // After a failed write the movie is closed as far as it was written: its picture then ends
    // where the last frame written ends, not at the stop.
    try {
        movie_->finish(failure ? -1 : end.nanoseconds());
        if (failure) end = MediaTime::nanoseconds(movie_->videoEnd());
    } catch (const std::exception& e) {
        logFailure("finish", e.what());
        if (!failure) failure = userError(e);
        movie_.reset();
        std::rethrow_exception(failure);
    }
    movie_.reset();
    if (failure && end <= MediaTime::nanoseconds(0)) std::rethrow_exception(failure);
    RecordingWriterResult result;
    result.url = config_.url;
    result.duration = end.seconds();
    result.timeline = copy;
    result.videoStart = *started_;
    result.audioTracks = (config_.systemAudio ? 1 : 0) + (config_.microphone ? 1 : 0);
    result.droppedFrames = droppedFrames_;
    return result;
}

std::future<RecordingWriterResult> RecordingWriter::finish(MediaTime stopTime) {
    auto promise = std::make_shared<std::promise<RecordingWriterResult>>();
    auto future = promise->get_future();
    queue_.async([this, promise, stopTime] {
        if (finished_) {
            promise->set_exception(std::make_exception_ptr(VideoFileError(VideoFileError::empty)));
            return;
        }
        try {
            promise->set_value(finishOnQueue(stopTime));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

void RecordingWriter::discard() {
    queue_.sync([this] {
        finished_ = true;
        lastFrame_.reset();
        {
            std::lock_guard<std::mutex> lock(encoderMutex_);
            jobs_.clear();
            queuedVideo_ = queuedAudio_ = 0;
        }
        stopEncoder();
        movie_.reset();
    });
    ::unlink(config_.url.path().c_str());
}

}  // namespace capture::app
