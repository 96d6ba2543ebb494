#pragma once
// Turns the live samples of one screen recording into one movie file: screen frames and system
// audio from the stream, microphone audio from its source. Paused stretches are cut out as it
// writes (the shared pause timeline), each input's times stay strictly increasing, the effects are
// drawn into frames that need them, and what could not keep up is dropped and counted rather than
// waited for. At the end the last frame is held to the stop time and the file is closed.
//
// Two threads: the writer's serial queue "com.brisklet.capture.recording" decides what is written
// and when (every append, finish and discard runs there) and converts each frame for the encoder,
// and an encoder thread encodes and writes. Between them a bounded queue stands in for "ready for
// more media data": when it is full a frame or buffer is dropped and counted, so neither the stream
// nor the microphone ever waits on the encoder. The pause timeline is the only state shared with
// the main thread.
//
// Usage: make one per recording; the stream calls appendVideo/appendAudio on queue(), the
// microphone calls enqueueMicrophone from its own thread, the controller calls pause/resume, and
// the finishing task calls finish() (or discard()).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "CaptureCore/Recording/EncoderSettings.h"
#include "CaptureCore/Recording/PauseTimeline.h"
#include "CaptureCore/Recording/RecordingEncoding.h"
#include "CaptureCore/Recording/RecordingSamples.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Url.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"

namespace capture::app {

// What the recording effects do to a frame: implemented by the effects (click rings, key labels,
// the camera bubble). Thread: the writer's queue, but needsCompositing is also asked from the
// screen stream's thread (whether a still screen still needs frames).
class FrameEffects {
public:
    virtual ~FrameEffects() = default;
    // Whether anything is to be drawn into a frame at this host time (seconds).
    virtual bool needsCompositing(double hostSeconds) = 0;
    // The frame fitted to `output` with the overlays drawn in. A frame of that size handed over as
    // its only holder may be drawn on in place and come back as the result. A frame whose alpha is
    // padding (a screen's) must come back with the right colours and read as opaque.
    virtual Image render(Image source, Size output, double hostSeconds) = 0;
};

struct RecordingWriterResult {
    Url url;
    double duration = 0;     // seconds on the movie's own timeline, pauses removed
    PauseTimeline timeline;  // as it stood when finishing began
    MediaTime videoStart;    // pause-adjusted host time of the first frame: the movie's zero
    int audioTracks = 0;
    int droppedFrames = 0;  // frames the encoder could not take in time (a busy machine)
};

class RecordingWriter {
public:
    struct Configuration {
        Url url;
        RecordingFileFormat fileType = RecordingFileFormat::mp4;
        int width = 0;
        int height = 0;
        int fps = 30;
        RecordingCodec codec;
        RecordingQuality quality = RecordingQuality::high;
        bool systemAudio = false;
        bool microphone = false;
        // x264's preset; empty: the one that keeps this size and rate in real time
        // (realTimePreset). Benchmarks measure the others.
        std::string preset;
        // Tests: writes past this many bytes of media fail as on a full disk (-1: no limit).
        int64_t writeLimitBytes = -1;
        // Tests: run on the encoder thread before each job it takes (an encoder slower than the
        // screen).
        std::function<void()> beforeEncoding;
    };
    enum class AudioSource { system, microphone };
    // Told once, on the encoder thread or the queue, when writing has failed: nothing more can be
    // written, so the recording is to stop now. The error keeps its cause: std::system_error with
    // the errno (ENOSPC for a full disk), VideoFileError::writerFailed when there is none.
    using FailureHandler = std::function<void(std::exception_ptr)>;

    // How many frames and audio buffers may wait for the encoder before new ones are dropped. The
    // frames: 0.4 s of them (at least 8), which outlasts x264's threads going without a processor
    // for a while on a busy machine; converted, a 1080p frame waits in 3 MB, not 8. And never more
    // than kVideoQueueBytes of them (at least 4): seven at 1080p (0.23 s at 30, 0.12 s at 60), four
    // 4K frames of 12 MB. The frames x264 holds itself already outlast a short stall, and at 1080p60
    // the 0.4 s (75 MB) would be a quarter of the writer's whole allowance of 300 MB.
    static constexpr int64_t kVideoQueueBytes = 24'000'000;
    static int videoQueueDepth(int fps, int width = 1920, int height = 1080);
    // The bytes the converted frames waiting for the encoder may take at this size.
    static int64_t videoQueueBytes(int fps, int width, int height);
    static int64_t pictureBytes(int width, int height);
    static constexpr int kAudioQueueDepth = 256;

    // Creates the file and the encoders; throws VideoFileError::unsupported when they cannot be
    // made. Thread: any.
    explicit RecordingWriter(const Configuration& configuration, std::shared_ptr<FrameEffects> effects = {});
    ~RecordingWriter();  // an unfinished writer is discarded
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    SerialQueue& queue() { return queue_; }
    // A failure that has already happened is told at once. Thread: any.
    void onFailure(FailureHandler handler);
    const EncoderSettings& encoderSettings() const { return settings_; }

    // The controller's pause and resume, on the host clock. Thread: any.
    void pause(MediaTime at);
    void resume(MediaTime at);
    PauseTimeline timeline() const;

    // Thread: the writer's queue only. A null frame is a tick on which the screen did not change:
    // the last picture is written again at that time, so the movie keeps its steady rate and the
    // encoder never sits on the last seconds of a still screen.
    void appendVideo(Image frame, MediaTime at);
    void appendAudio(const AudioSample& buffer, AudioSource source);
    // Thread: any; hops to the queue.
    void enqueueMicrophone(AudioSample buffer);
    void enqueueVideo(Image frame, MediaTime at);
    void enqueueSystemAudio(AudioSample buffer);

    // Thread: any but the queue. Runs on the queue and resolves with the result, or the error:
    // VideoFileError::empty when no frame was written (the file is deleted). After a failed write
    // the movie is closed with what was written before it and that is the result; only when even
    // that cannot be done is the failure the error (the file is left for the caller).
    std::future<RecordingWriterResult> finish(MediaTime stopTime);
    // Abandons the movie and deletes the file. Thread: any but the queue (it waits for it).
    void discard();

    // Read on the queue (or after finish).
    int droppedFrames() const { return droppedFrames_; }
    int droppedAudio() const { return droppedAudio_; }
    // The most bytes of converted frames that have waited for the encoder at once.
    int64_t peakQueuedVideoBytes() const { return peakQueuedVideoBytes_; }

private:
    struct Job {
        enum Kind { videoJob, audioJob, silenceJob } kind = videoJob;
        platform::FFmpegMovieWriter::Picture picture;
        AudioSample audio;
        int track = 0;
        int64_t pts = 0;  // ns on the movie's timeline
    };

    std::optional<MediaTime> adjusted(MediaTime t) const;
    bool push(Job job);
    void repeatLastFrame(MediaTime at);
    // Silence on every sound track that has heard nothing for a while, up to a second before `now`
    // (the movie's time), so a silent source's track keeps pace and finishing has little to fill.
    void padSilence(MediaTime now);
    void encoderLoop();
    void stopEncoder();
    void logFailure(const std::string& what, const std::string& error);
    // Keeps the first failure and tells it. Thread: any, without encoderMutex_.
    void failed(const std::string& what, const std::exception& error);
    RecordingWriterResult finishOnQueue(MediaTime stopTime);

    Configuration config_;
    EncoderSettings settings_;
    std::shared_ptr<FrameEffects> effects_;
    int64_t frameDurationNs_;
    int videoQueueDepth_;
    Size size_;

    mutable std::mutex timelineLock_;
    PauseTimeline sharedTimeline_;

    // The queue's own state.
    std::optional<MediaTime> started_;
    bool finished_ = false;
    MonotonicGate videoGate_, systemGate_, microphoneGate_;
    // Per track: where its sound (or silence) written so far ends.
    MediaTime soundEnd_[2] = {MediaTime::nanoseconds(0), MediaTime::nanoseconds(0)};
    std::optional<platform::FFmpegMovieWriter::Picture> lastFrame_;
    int droppedFrames_ = 0;
    int droppedAudio_ = 0;
    bool sizeWarningLogged_ = false;

    // Between the queue and the encoder thread.
    std::mutex encoderMutex_;
    std::condition_variable encoderWake_;
    std::condition_variable encoderIdle_;
    std::deque<Job> jobs_;
    int queuedVideo_ = 0;
    int64_t pictureBytes_ = 0;
    int64_t peakQueuedVideoBytes_ = 0;  // the queue's own (pushes are the queue's)
    int queuedAudio_ = 0;
    bool busy_ = false;
    bool stopEncoder_ = false;
    std::string encoderError_;  // empty while the encoder is well
    std::exception_ptr failure_;  // what encoderError_ says, with its cause
    FailureHandler failureHandler_;
    bool failureTold_ = false;
    std::atomic<bool> failureLogged_{false};
    std::unique_ptr<platform::FFmpegMovieWriter> movie_;
    std::thread encoder_;

    SerialQueue queue_{"com.brisklet.capture.recording"};
};

}  // namespace capture::app
