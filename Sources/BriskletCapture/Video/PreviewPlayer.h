#pragma once
// The video editor's own preview player: it plays one composition (the whole source at speed 1)
// between an exact start position and a forward end time, at rates 0.25 to 4, with the editor's
// treatment laid over every shown frame and the audio tracks mixed at their current gains.
//
// Three parts meet here:
// - the clock: media position = anchor + (now − anchor time) × rate, read from the injected Clock
//   (CLOCK_MONOTONIC nanoseconds). It is the master; audio is fed to keep up with it. A one-shot
//   timer of the injected Scheduler stops playback exactly at the forward end time.
// - the decode thread (PreviewDecoder over FFmpeg): after a seek it decodes to the first frame
//   that covers the target (exact, no tolerance) and shows it; while playing it decodes ahead and
//   converts only the frames that are due for display, so rate 4 of a 60 fps movie decodes every
//   frame but converts about 60 a second. At most two converted frames wait for display.
// - the audio thread: each audible audio track decoded, resampled to 48 kHz stereo, mixed with the
//   gains of the mix (read for every block, so a volume change takes effect at the next block)
//   and stretched to the rate with its pitch kept, then written to the AudioSink. A track's
//   decoder is opened the first time it is heard: a silent track costs nothing. The sink is
//   QAudioSink in the application and a null sink in tests.
//
//   PreviewPlayer player(options);
//   player.setItem(built.composition);
//   player.setForwardEndTime(map.trimEnd);
//   player.seek(map.trimStart);
//   player.play(map.speed);
//
// Thread: main for every method and every callback; the decode and audio threads post to the
// main actor and never touch the caller's objects.

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "CaptureCore/Recording/VideoComposition.h"
#include "CaptureCore/Recording/VideoTreatment.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/Geometry.h"

namespace capture::app {

// Where mixed 48 kHz interleaved stereo 16-bit audio goes.
// Thread: any but one at a time (the player's audio thread); open() and close() on that thread too.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    static constexpr int kSampleRate = 48'000;
    static constexpr int kChannels = 2;
    // False when no audio device can play; the player then plays silently.
    virtual bool open() = 0;
    // Takes as many frames as it can without blocking; returns how many it took.
    virtual int64_t write(const int16_t* samples, int64_t frames) = 0;
    // Frames accepted but not yet heard.
    virtual int64_t queuedFrames() const = 0;
    // Forgets what is queued (a seek or a pause).
    virtual void flush() = 0;
    virtual void close() = 0;
    // Stops the device and lets go of it at once, before the player or the application goes, so
    // the sound system never calls back into what is gone; later writes are dropped. Thread: main
    // (the player calls it whenever an item goes: a new item, the player's end).
    virtual void release() {}
};

// Accepts everything and plays nothing; counts what it was given (tests read it).
class NullAudioSink : public AudioSink {
public:
    bool open() override { return true; }
    int64_t write(const int16_t* samples, int64_t frames) override;
    int64_t queuedFrames() const override { return 0; }
    void flush() override { ++flushes_; }
    void close() override {}
    void release() override { released_ = true; }
    bool released() const { return released_.load(); }
    int64_t framesWritten() const { return written_.load(); }
    // How often the player threw away what it had queued (a seek, a pause, a new rate).
    int64_t flushes() const { return flushes_.load(); }
    // The largest absolute sample seen since the last flush: tests hear the mix's gain through it.
    int peak() const { return peak_.load(); }
    void resetPeak() { peak_ = 0; }

private:
    std::atomic<int64_t> written_{0};
    std::atomic<int64_t> flushes_{0};
    std::atomic<int> peak_{0};
    std::atomic<bool> released_{false};
};

// Qt Multimedia's QAudioSink on the default output device, fed from a bounded ring the audio
// thread fills. Create it anywhere; it makes its QAudioSink on the main thread, and stops and
// deletes it on release(), on close() (posted there) and when the application is about to quit,
// whichever comes first: a stream left running while the application's objects go is called back
// by the sound system's own thread into freed memory.
std::unique_ptr<AudioSink> makeSystemAudioSink();

class PreviewPlayer {
public:
    struct Options {
        std::shared_ptr<Clock> clock = SystemClock::shared();
        std::shared_ptr<Scheduler> scheduler;  // required: the end-time timer
        // A new sink per item; none plays silently.
        std::function<std::unique_ptr<AudioSink>()> makeAudioSink;
        // Shown frames fit inside this size (the source's own size when it is smaller).
        Size maximumFrameSize{1920, 1080};
        // Held by the player and by each of its threads until that thread has ended (its decoder
        // closed): what its owner keeps for as long as any of them runs.
        std::shared_ptr<const void> holder;
    };

    explicit PreviewPlayer(Options options);
    ~PreviewPlayer();  // tells both threads to stop; they end at their next frame or block, unawaited
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

    // The composition to play, from 0, paused; replaces any earlier one. Thread: main.
    void setItem(const VideoComposition& composition);
    bool hasItem() const;
    // Gains per composition audio track; none or an empty mix silences every track.
    void setAudioMix(const std::optional<AudioMix>& mix);
    // Laid over every shown frame at its source time; none shows frames as decoded.
    void setTreatment(const std::optional<VideoTreatment>& treatment);
    std::optional<VideoTreatment> treatment() const;
    std::optional<AudioMix> audioMix() const;
    // Playback stops here and the end callback fires; seconds of composition time.
    void setForwardEndTime(double seconds);
    double forwardEndTime() const;

    // Starts (or changes) playback at `rate`, held to 0.25 … 4.
    void play(double rate);
    void pause();
    // 0 while paused, as a player's rate reads.
    double rate() const;
    bool isPlaying() const { return rate() != 0; }
    // The clock's position, in seconds of composition time.
    double currentTime() const;
    // Moves to `seconds` exactly (held to 0 … duration): the frame covering it is decoded and shown.
    void seek(double seconds);

    // The frame shown last (null before the first one).
    const QImage& currentFrame() const;

    // Thread: main.
    std::function<void()> onEnd;
    std::function<void(const QImage& frame, double seconds)> onFrame;

private:
    struct Engine;
    // Stops playback exactly when the clock reaches the end time. Thread: main.
    static void scheduleEnd(const std::shared_ptr<Engine>& engine);
    std::shared_ptr<Engine> engine_;
};

}  // namespace capture::app
