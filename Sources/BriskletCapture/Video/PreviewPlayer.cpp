#include "BriskletCapture/Video/PreviewPlayer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/FFmpeg/PreviewDecoder.h"
#include "Platform/FFmpeg/VideoSource.h"
#include "Platform/Qt/QtImage.h"

namespace capture::app {

int64_t NullAudioSink::write(const int16_t* samples, int64_t frames) {
    int peak = peak_.load();
    for (int64_t i = 0; i < frames * kChannels; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    peak_ = peak;
    written_ += frames;
    return frames;
}

namespace {

constexpr double kMinimumRate = 0.25, kMaximumRate = 4;
constexpr double kDisplayInterval = 1.0 / 60;   // frames shown per second of wall time, at most
constexpr double kAudioLead = 0.25;             // seconds of wall time the audio runs ahead
constexpr int64_t kAudioBlock = 1024;           // frames mixed at a time
constexpr auto kPoll = std::chrono::milliseconds(3);

double ticksToSeconds(int64_t ticks) { return double(ticks) / double(kCompositionTimescale); }

}  // namespace

// Everything the two threads read, under one mutex. Thread: any (under `mutex`).
struct PreviewPlayer::Engine {
    struct Shared {
        bool stop = false;
        uint64_t seekGeneration = 0;   // a new exact position to show
        uint64_t clockGeneration = 0;  // play, pause or a new rate
        double anchorPosition = 0;     // composition seconds at anchorNanos
        int64_t anchorNanos = 0;
        double rate = 0;
        double endTime = 0;
        std::optional<VideoTreatment> treatment;
        std::vector<float> gains;      // by composition audio track
    };

    Options options;
    std::atomic<int> framesInFlight{0};
    std::mutex mutex;
    std::condition_variable wake;
    Shared shared;

    // Thread: main only.
    PreviewPlayer* owner = nullptr;
    std::optional<VideoComposition> composition;
    double duration = 0;
    std::shared_ptr<TimerHandle> endTimer;
    QImage frame;
    std::optional<AudioMix> mix;
    uint64_t itemGeneration = 0;  // frames of an earlier item are dropped
    // The item's sound output, shared with the audio thread. Thread: main.
    std::shared_ptr<AudioSink> sink;

    // Lets go of the sound device before anything it calls back into can go: the audio thread may
    // still be finishing a block, but its writes go nowhere from here on. Thread: main.
    void releaseSink() {
        if (sink) sink->release();
        sink.reset();
    }

    double position(const Shared& s, int64_t now) const {
        if (s.rate == 0) return s.anchorPosition;
        return s.anchorPosition + double(now - s.anchorNanos) * 1e-9 * s.rate;
    }

    // Thread: main.
    void update(const std::function<void(Shared&)>& change) {
        {
            std::lock_guard lock(mutex);
            change(shared);
        }
        wake.notify_all();
    }

    void videoLoop(const std::shared_ptr<Engine>& self, VideoComposition c, uint64_t item);
    void audioLoop(const std::shared_ptr<Engine>& self, VideoComposition c, std::shared_ptr<AudioSink> sink);
};

void PreviewPlayer::Engine::videoLoop(const std::shared_ptr<Engine>& self, VideoComposition c, uint64_t item) {
    std::unique_ptr<platform::PreviewVideoDecoder> decoder;
    try {
        decoder = std::make_unique<platform::PreviewVideoDecoder>(c.video.path, c.video.streamIndex, c.rotation);
    } catch (const std::exception& e) {
        logEvent("video", std::string("preview decoder: ") + e.what(), Diagnostics::Level::warning);
        return;
    }
    const double start = ticksToSeconds(c.video.sourceStart), insert = ticksToSeconds(c.video.insertAt);
    auto compositionTime = [&](double fileTime) { return (fileTime - start + insert) / c.speed; };
    auto fileTime = [&](double t) { return t * c.speed - insert + start; };
    std::weak_ptr<Engine> weak = self;
    auto show = [&](const Image& picture, double t, uint64_t generation, bool mustShow) {
        // A busy main thread gets at most two frames queued; playback drops the rest.
        if (!mustShow && framesInFlight.load() >= 2) return;
        ++framesInFlight;
        QImage image = platform::toQImage(picture);
        MainActor::post([weak, image, t, generation, item] {
            auto engine = weak.lock();
            if (engine) --engine->framesInFlight;
            if (!engine || !engine->owner || engine->itemGeneration != item) return;
            {
                std::lock_guard lock(engine->mutex);
                if (engine->shared.seekGeneration != generation) return;  // a later seek wins
            }
            engine->frame = image;
            if (engine->owner->onFrame) engine->owner->onFrame(engine->frame, t);
        });
    };
    // A frame that cannot be converted (a damaged movie) is no picture: nothing is shown for it.
    auto treat = [](const Image& picture, const std::optional<VideoTreatment>& treatment, double t) {
        return treatment && !picture.isNull() ? treatment->apply(picture, t) : picture;
    };

    uint64_t seenSeek = ~uint64_t(0), seenClock = ~uint64_t(0);
    bool atEnd = false, heldBack = false;
    double seenEnd = -1;  // the end time that stopped decoding
    double lastShown = -1e9;
    const Size maximum = options.maximumFrameSize;
    for (;;) {
        Shared s;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] {
                return shared.stop || shared.seekGeneration != seenSeek || shared.clockGeneration != seenClock ||
                       (shared.rate > 0 && (!atEnd || shared.endTime != seenEnd));
            });
            if (shared.stop) return;
            s = shared;
        }
        if (s.seekGeneration != seenSeek) {
            seenSeek = s.seekGeneration;
            seenClock = s.clockGeneration;
            atEnd = heldBack = false;
            if (decoder->seekExact(fileTime(s.anchorPosition))) {
                const double t = compositionTime(decoder->frameTime());
                const Image picture = treat(decoder->convert(maximum), s.treatment, std::max(t, 0.0));
                if (!picture.isNull()) show(picture, t, seenSeek, true);
                lastShown = t;
            }
            continue;
        }
        if (s.clockGeneration != seenClock || (atEnd && s.endTime != seenEnd)) {
            seenClock = s.clockGeneration;
            atEnd = false;  // a later end time or a new start lets playback go on
        }
        if (s.rate == 0) continue;
        // Playing: decode every frame, convert only those that are due for display.
        const bool have = heldBack || decoder->next();
        heldBack = false;
        if (!have) {
            atEnd = true;
            seenEnd = s.endTime;
            continue;
        }
        const double t = compositionTime(decoder->frameTime());
        const double length = decoder->frameDuration() / c.speed;
        if (t >= s.endTime) {
            atEnd = heldBack = true;  // kept for an end time moved later
            seenEnd = s.endTime;
            continue;
        }
        const double now = position(s, options.clock->monotonicNanos());
        if (t + length <= now) continue;                                // late: its time has passed
        if (t < lastShown + kDisplayInterval * s.rate - 1e-9) continue;  // the screen cannot show it
        Image picture = treat(decoder->convert(maximum), s.treatment, t);
        if (picture.isNull()) continue;
        // Held until the clock reaches it (a pause holds it longer); a seek discards it.
        bool stale = false;
        for (;;) {
            std::unique_lock lock(mutex);
            if (shared.stop) return;
            if (shared.seekGeneration != seenSeek) {
                stale = true;
                break;
            }
            if (position(shared, options.clock->monotonicNanos()) >= t) break;
            if (shared.rate == 0) {
                // Paused: nothing moves until the next play, seek or stop.
                const uint64_t clock = shared.clockGeneration;
                wake.wait(lock, [&] {
                    return shared.stop || shared.seekGeneration != seenSeek || shared.clockGeneration != clock;
                });
            } else {
                wake.wait_for(lock, kPoll);
            }
        }
        if (stale) continue;
        show(picture, t, seenSeek, false);
        lastShown = t;
    }
}

void PreviewPlayer::Engine::audioLoop(const std::shared_ptr<Engine>&, VideoComposition c,
                                      std::shared_ptr<AudioSink> sink) {
    if (!sink || !sink->open()) return;
    // A decoder costs memory and time to open (a file of many tracks: much of both), so a track
    // gets one only once it is heard; a silent track is skipped and placed again when raised.
    struct Track {
        std::unique_ptr<platform::PreviewAudioDecoder> decoder;
        double begin = 0, end = 0, sourceStart = 0;  // composition seconds; file seconds
        bool positioned = false, unopenable = false;
        std::string path;
        int stream = -1;
    };
    std::vector<Track> tracks;
    for (const auto& a : c.audio) {
        Track t;
        t.path = a.track.path;
        t.stream = a.track.streamIndex;
        t.begin = c.outputStart(a.track);
        t.end = t.begin + c.outputDuration(a.track);
        t.sourceStart = ticksToSeconds(a.track.sourceStart);
        tracks.push_back(std::move(t));
    }
    uint64_t seenSeek = ~uint64_t(0), seenClock = ~uint64_t(0);
    double audioPosition = 0;  // composition seconds of the next block
    std::unique_ptr<platform::AudioTempo> tempo;
    std::vector<float> mixed, piece, stretched;
    std::vector<int16_t> pcm;
    size_t pcmAt = 0;
    for (;;) {
        Shared s;
        {
            std::unique_lock lock(mutex);
            if (shared.rate == 0 && shared.seekGeneration == seenSeek && shared.clockGeneration == seenClock)
                wake.wait(lock, [&] {
                    return shared.stop || shared.seekGeneration != seenSeek || shared.clockGeneration != seenClock;
                });
            else
                wake.wait_for(lock, kPoll);
            if (shared.stop) break;
            s = shared;
        }
        const bool moved = s.seekGeneration != seenSeek;
        if (moved || s.clockGeneration != seenClock) {
            // Start again from the clock: what is queued belongs to the old position or rate.
            seenSeek = s.seekGeneration;
            seenClock = s.clockGeneration;
            sink->flush();
            pcm.clear();
            pcmAt = 0;
            audioPosition = position(s, options.clock->monotonicNanos());
            for (auto& t : tracks) t.positioned = false;
            if (s.rate > 0 && (!tempo || tempo->rate() != std::clamp(s.rate, kMinimumRate, kMaximumRate)))
                tempo = std::make_unique<platform::AudioTempo>(s.rate);
        }
        if (s.rate == 0 || !tempo) continue;
        // Keep the sink fed up to a little ahead of the clock, in composition time.
        const double now = position(s, options.clock->monotonicNanos());
        while (audioPosition < std::min(now + kAudioLead * s.rate, s.endTime)) {
            if (pcmAt < pcm.size()) {
                const int64_t took = sink->write(pcm.data() + pcmAt, int64_t(pcm.size() - pcmAt) / AudioSink::kChannels);
                pcmAt += size_t(took) * AudioSink::kChannels;
                if (pcmAt < pcm.size()) break;  // the device is full: try again later
            }
            mixed.assign(size_t(kAudioBlock) * 2, 0.0f);
            for (size_t i = 0; i < tracks.size(); ++i) {
                Track& t = tracks[i];
                const float gain = i < s.gains.size() ? s.gains[i] : 0.0f;
                if (t.unopenable || audioPosition + double(kAudioBlock) / AudioSink::kSampleRate <= t.begin ||
                    audioPosition >= t.end)
                    continue;
                if (!(gain > 0)) {
                    t.positioned = false;  // placed again at the clock when it is raised
                    continue;
                }
                if (!t.decoder) {
                    try {
                        t.decoder = std::make_unique<platform::PreviewAudioDecoder>(t.path, t.stream);
                    } catch (const std::exception& e) {
                        logEvent("video", std::string("preview sound: ") + e.what(), Diagnostics::Level::warning);
                        t.unopenable = true;
                        continue;
                    }
                }
                if (!t.positioned) {
                    t.decoder->seek(t.sourceStart + std::max(0.0, audioPosition - t.begin) * c.speed);
                    t.positioned = true;
                }
                piece.clear();
                t.decoder->read(piece, kAudioBlock);
                for (size_t k = 0; k < piece.size() && k < mixed.size(); ++k) mixed[k] += piece[k] * gain;
            }
            audioPosition += double(kAudioBlock) / AudioSink::kSampleRate;
            stretched.clear();
            tempo->process(mixed.data(), kAudioBlock, stretched);
            pcm.resize(stretched.size());
            for (size_t k = 0; k < stretched.size(); ++k)
                pcm[k] = int16_t(std::lround(std::clamp(stretched[k], -1.0f, 1.0f) * 32767.0f));
            pcmAt = 0;
            {
                std::lock_guard lock(mutex);
                s.gains = shared.gains;  // a volume change is heard from the next block on
                if (shared.seekGeneration != seenSeek || shared.clockGeneration != seenClock || shared.stop) break;
            }
        }
    }
    sink->close();
}

PreviewPlayer::PreviewPlayer(Options options) : engine_(std::make_shared<Engine>()) {
    engine_->options = std::move(options);
    engine_->owner = this;
}

PreviewPlayer::~PreviewPlayer() {
    engine_->owner = nullptr;
    if (engine_->endTimer) engine_->endTimer->cancel();
    engine_->releaseSink();
    // The threads notice at their next frame or block and end on their own; nothing here waits
    // for a decoder.
    engine_->update([](Engine::Shared& s) { s.stop = true; });
}

void PreviewPlayer::setItem(const VideoComposition& composition) {
    Engine& e = *engine_;
    // The old threads end; new ones start for this item.
    e.owner = nullptr;
    e.releaseSink();
    e.update([](Engine::Shared& s) { s.stop = true; });
    auto fresh = std::make_shared<Engine>();
    fresh->options = e.options;
    fresh->owner = this;
    fresh->itemGeneration = e.itemGeneration + 1;
    if (e.endTimer) e.endTimer->cancel();
    engine_ = fresh;
    Engine& n = *engine_;
    n.composition = composition;
    n.duration = composition.duration();
    n.shared.endTime = n.duration;
    n.shared.seekGeneration = 1;
    n.shared.anchorNanos = n.options.clock->monotonicNanos();
    n.shared.gains.assign(composition.audio.size(), 0.0f);
    const uint64_t item = n.itemGeneration;
    // A decoder's failure ends its thread with a log line; an exception must not leave a thread.
    std::thread([self = engine_, composition, item] {
        try {
            self->videoLoop(self, composition, item);
        } catch (const std::exception& e) {
            logEvent("video", std::string("preview picture: ") + e.what(), Diagnostics::Level::warning);
        }
    }).detach();
    std::shared_ptr<AudioSink> sink;
    if (!composition.audio.empty() && n.options.makeAudioSink) sink = n.options.makeAudioSink();
    n.sink = sink;
    if (sink)
        std::thread([self = engine_, composition, sink = std::move(sink)]() mutable {
            try {
                self->audioLoop(self, composition, std::move(sink));
            } catch (const std::exception& e) {
                logEvent("video", std::string("preview sound: ") + e.what(), Diagnostics::Level::warning);
            }
        }).detach();
}

bool PreviewPlayer::hasItem() const { return engine_->composition.has_value(); }

void PreviewPlayer::setAudioMix(const std::optional<AudioMix>& mix) {
    Engine& e = *engine_;
    e.mix = mix;
    if (!e.composition) return;
    std::vector<float> gains(e.composition->audio.size(), 0.0f);
    if (mix)
        for (size_t i = 0; i < e.composition->audio.size(); ++i)
            for (const auto& input : mix->inputs)
                if (input.id == e.composition->audio[i].id) gains[i] = input.volume;
    e.update([&](Engine::Shared& s) { s.gains = gains; });
}

std::optional<AudioMix> PreviewPlayer::audioMix() const { return engine_->mix; }

void PreviewPlayer::setTreatment(const std::optional<VideoTreatment>& treatment) {
    Engine& e = *engine_;
    e.update([&](Engine::Shared& s) { s.treatment = treatment; });
    // A paused picture shows the new look at once: the frame in place is decoded again.
    if (e.composition && e.shared.rate == 0) seek(currentTime());
}

std::optional<VideoTreatment> PreviewPlayer::treatment() const {
    std::lock_guard lock(engine_->mutex);
    return engine_->shared.treatment;
}

void PreviewPlayer::setForwardEndTime(double seconds) {
    Engine& e = *engine_;
    const double end = std::clamp(std::isfinite(seconds) ? seconds : e.duration, 0.0, e.duration);
    if (end == e.shared.endTime) return;  // an edit that leaves the end alone leaves playback alone
    const double now = currentTime();
    // The same position from a new anchor: nothing the threads hear as a jump.
    e.update([&](Engine::Shared& s) {
        s.anchorPosition = now;
        s.anchorNanos = e.options.clock->monotonicNanos();
        s.endTime = end;
    });
    if (e.shared.rate > 0) scheduleEnd(engine_);
}

double PreviewPlayer::forwardEndTime() const { return engine_->shared.endTime; }

void PreviewPlayer::play(double rate) {
    Engine& e = *engine_;
    if (!e.composition) return;
    const double r = std::clamp(std::isfinite(rate) ? rate : 1.0, kMinimumRate, kMaximumRate);
    if (e.shared.rate != r) {
        const double now = currentTime();
        e.update([&](Engine::Shared& s) {
            s.anchorPosition = now;
            s.anchorNanos = e.options.clock->monotonicNanos();
            s.rate = r;
            ++s.clockGeneration;
        });
    }
    scheduleEnd(engine_);
}

void PreviewPlayer::scheduleEnd(const std::shared_ptr<Engine>& engine) {
    Engine& e = *engine;
    if (e.endTimer) e.endTimer->cancel();
    e.endTimer.reset();
    if (e.shared.rate == 0 || !e.owner) return;
    const double remaining = (e.shared.endTime - e.owner->currentTime()) / e.shared.rate;
    std::weak_ptr<Engine> weak = engine;
    auto reachEnd = [weak] {
        auto engine = weak.lock();
        if (!engine || !engine->owner || engine->shared.rate == 0) return;
        PreviewPlayer* owner = engine->owner;
        const double end = engine->shared.endTime;
        engine->update([&](Engine::Shared& s) {
            s.anchorPosition = end;
            s.anchorNanos = engine->options.clock->monotonicNanos();
            s.rate = 0;
            ++s.clockGeneration;
        });
        engine->endTimer.reset();
        if (owner->onEnd) owner->onEnd();
    };
    if (remaining <= 0) {
        reachEnd();
        return;
    }
    if (e.options.scheduler) e.endTimer = e.options.scheduler->schedule(remaining, reachEnd);
}

void PreviewPlayer::pause() {
    Engine& e = *engine_;
    if (e.endTimer) e.endTimer->cancel();
    e.endTimer.reset();
    if (e.shared.rate == 0) return;
    const double now = currentTime();
    e.update([&](Engine::Shared& s) {
        s.anchorPosition = now;
        s.anchorNanos = e.options.clock->monotonicNanos();
        s.rate = 0;
        ++s.clockGeneration;
    });
}

double PreviewPlayer::rate() const { return engine_->shared.rate; }

double PreviewPlayer::currentTime() const {
    const Engine& e = *engine_;
    double t = e.position(e.shared, e.options.clock->monotonicNanos());
    // The end timer stops the clock; until it has fired, the position does not run past the end.
    if (e.shared.rate > 0 && e.shared.anchorPosition <= e.shared.endTime) t = std::min(t, e.shared.endTime);
    return std::clamp(t, 0.0, std::max(e.duration, 0.0));
}

void PreviewPlayer::seek(double seconds) {
    Engine& e = *engine_;
    const double t = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, std::max(e.duration, 0.0));
    e.update([&](Engine::Shared& s) {
        s.anchorPosition = t;
        s.anchorNanos = e.options.clock->monotonicNanos();
        ++s.seekGeneration;
        ++s.clockGeneration;
    });
    if (e.shared.rate > 0) play(e.shared.rate);
}

const QImage& PreviewPlayer::currentFrame() const { return engine_->frame; }

}  // namespace capture::app
