#include "Platform/Pulse/PulseMicrophone.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <thread>

#include "CaptureCore/Recording/CaptureDevices.h"
#include "Platform/Pulse/PulseCapture.h"

namespace capture::platform {

namespace {
constexpr int kSampleRate = 48000;
constexpr auto kConnectTimeout = std::chrono::seconds(3);
// A buffer measured up to this much after where the previous one ended is taken as contiguous, so
// scheduling jitter of the callback does not show up as gaps.
constexpr int64_t kGapNs = 15'000'000;
// A buffer measured this much before where the previous one ended means the device's clock runs
// ahead of ours (or it delivered audio in a burst): the stamps start again from the measurement
// rather than drifting further ahead.
constexpr int64_t kAheadNs = 250'000'000;
}  // namespace

// Fields are touched under the main loop's lock (the stream thread holds it in every callback).
struct PulseMicrophone::State {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    Handlers handlers;
    AudioSample sample;
    int64_t nextNs = -1;       // where the previous buffer ended, on the monotonic clock
    int64_t lastStartNs = -1;  // the previous buffer's stamp
    bool ending = false;       // the owner is tearing down, or the end was reported
    bool started = false;
    // Until the server's first timing answer the latency is unknown and a stamp would be off by it:
    // the samples wait in the stream's buffer meanwhile.
    bool timingKnown = false;

    void reportEnd(const std::string& reason) {
        if (ending || !started) return;
        ending = true;
        if (handlers.onEnded) handlers.onEnded(reason);
    }

    static void onContext(pa_context* c, void* userdata) {
        auto* self = static_cast<State*>(userdata);
        pa_context_state_t state = pa_context_get_state(c);
        if (!PA_CONTEXT_IS_GOOD(state)) self->reportEnd(pa_strerror(pa_context_errno(c)));
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void onStream(pa_stream* s, void* userdata) {
        auto* self = static_cast<State*>(userdata);
        pa_stream_state_t state = pa_stream_get_state(s);
        if (!PA_STREAM_IS_GOOD(state)) self->reportEnd(pa_strerror(pa_context_errno(self->context)));
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void onRead(pa_stream* s, size_t, void* userdata) {
        auto* self = static_cast<State*>(userdata);
        if (!self->timingKnown) return;
        const size_t frameBytes = sizeof(float) * size_t(self->sample.channels);
        for (;;) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
            if (data)
                self->deliver(static_cast<const float*>(data), bytes / frameBytes);
            else
                self->nextNs = -1;  // a hole: what follows is not contiguous
            pa_stream_drop(s);
        }
    }

    void deliver(const float* samples, size_t frames) {
        if (frames == 0 || ending) return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t stamp = int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
        // The latency of a record stream is the age of the oldest byte not yet dropped: this
        // buffer's first frame.
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) == 0 && !negative)
            stamp -= int64_t(latency) * 1000;
        // Close to where the previous buffer ended: contiguous. Further off, the measurement wins, so
        // a device clock a little faster or slower than ours never drifts the stamps far; but a
        // stamp never goes back to or before the previous one.
        if (nextNs >= 0 && stamp - nextNs < kGapNs && nextNs - stamp < kAheadNs) stamp = nextNs;
        if (lastStartNs >= 0 && stamp <= lastStartNs) stamp = lastStartNs + 1;
        lastStartNs = stamp;
        nextNs = stamp + int64_t(frames) * 1'000'000'000 / kSampleRate;

        // assign() into reserved capacity: no allocation unless the server sends more than a second.
        sample.interleaved.assign(samples, samples + frames * size_t(sample.channels));
        sample.time = MediaTime::nanoseconds(stamp);
        if (handlers.onBuffer) handlers.onBuffer(sample);
    }

    // Waits under the lock until `ready` or a failure or the deadline; false on failure.
    template <class Ready, class Bad>
    bool waitFor(Ready ready, Bad bad) {
        const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
        while (!ready()) {
            if (bad()) return false;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            // Short sleeps instead of a timed wait: libpulse's condition has no time-out.
            pa_threaded_mainloop_unlock(loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pa_threaded_mainloop_lock(loop);
        }
        return true;
    }

    void teardown() {
        if (!loop) return;
        // Set under the loop's lock so a callback already waiting for it sees the end.
        pa_threaded_mainloop_lock(loop);
        ending = true;
        pa_threaded_mainloop_unlock(loop);
        closePulseCapture(loop, context, stream);
    }
};

namespace {
struct SourceChannels {
    pa_threaded_mainloop* loop;
    int channels = -1;  // -1 while asking, 0 when there is no such source
    static void onInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
        auto* self = static_cast<SourceChannels*>(userdata);
        if (eol == 0 && info)
            self->channels = info->sample_spec.channels;
        else if (self->channels < 0)
            self->channels = 0;
        pa_threaded_mainloop_signal(self->loop, 0);
    }
};
}  // namespace

std::unique_ptr<PulseMicrophone> PulseMicrophone::open(const std::string& source, Handlers handlers) {
    auto state = std::make_unique<State>();
    State& s = *state;
    s.handlers = std::move(handlers);
    s.loop = pa_threaded_mainloop_new();
    if (!s.loop) throw CaptureDeviceFailure("sound server main loop", false);
    pa_threaded_mainloop_set_name(s.loop, "microphone");
    // From here on `state`'s owner tears everything down, also when a step below throws.
    std::unique_ptr<PulseMicrophone> microphone(new PulseMicrophone(std::move(state)));

    auto failure = [&](int code) {
        pa_threaded_mainloop_unlock(s.loop);
        if (code == PA_ERR_NOENTITY) throw CaptureDeviceError(CaptureDeviceError::noMicrophone);
        throw CaptureDeviceFailure(code ? pa_strerror(code) : "the sound server did not answer in time",
                                   code == PA_ERR_ACCESS);
    };

    pa_threaded_mainloop_lock(s.loop);
    s.context = pa_context_new(pa_threaded_mainloop_get_api(s.loop), "Brisklet Capture");
    if (!s.context) failure(PA_ERR_INTERNAL);
    pa_context_set_state_callback(s.context, &State::onContext, &s);
    if (pa_context_connect(s.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(s.loop) < 0)
        failure(pa_context_errno(s.context));
    if (!s.waitFor([&] { return pa_context_get_state(s.context) == PA_CONTEXT_READY; },
                   [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(s.context)); }))
        failure(pa_context_errno(s.context));

    // The channel count follows the source.
    SourceChannels asked{s.loop};
    pa_operation* op =
        pa_context_get_source_info_by_name(s.context, source.c_str(), &SourceChannels::onInfo, &asked);
    if (!op) failure(pa_context_errno(s.context));
    const bool answered = s.waitFor([&] { return asked.channels >= 0; },
                                    [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(s.context)); });
    pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!answered) failure(pa_context_errno(s.context));
    if (asked.channels == 0) failure(PA_ERR_NOENTITY);

    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(kSampleRate), uint8_t(asked.channels)};
    s.sample.sampleRate = kSampleRate;
    s.sample.channels = asked.channels;
    s.sample.interleaved.reserve(size_t(kSampleRate) * size_t(asked.channels));
    s.stream = pa_stream_new(s.context, "Microphone", &spec, nullptr);
    if (!s.stream) failure(pa_context_errno(s.context));
    pa_stream_set_state_callback(s.stream, &State::onStream, &s);
    pa_stream_set_read_callback(s.stream, &State::onRead, &s);
    // Buffers of about 10 ms keep the meter lively and the writer's audio close to the frames.
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.fragsize = uint32_t(pa_usec_to_bytes(10'000, &spec));
    // A source that goes away ends the stream rather than moving it to another device unasked.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(s.stream, source.c_str(), &attributes, flags) < 0)
        failure(pa_context_errno(s.context));
    if (!s.waitFor([&] { return pa_stream_get_state(s.stream) == PA_STREAM_READY; },
                   [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(s.stream)); }))
        failure(pa_context_errno(s.context));
    bool timed = false;
    struct Timed {
        State* state;
        bool* done;
        static void answer(pa_stream*, int, void* userdata) {
            auto* t = static_cast<Timed*>(userdata);
            *t->done = true;
            pa_threaded_mainloop_signal(t->state->loop, 0);
        }
    } timing{&s, &timed};
    pa_operation* update = pa_stream_update_timing_info(s.stream, &Timed::answer, &timing);
    if (!update) failure(pa_context_errno(s.context));
    const bool answeredTiming =
        s.waitFor([&] { return timed; }, [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(s.stream)); });
    pa_operation_cancel(update);
    pa_operation_unref(update);
    if (!answeredTiming) failure(pa_context_errno(s.context));
    s.timingKnown = true;
    s.started = true;
    pa_threaded_mainloop_unlock(s.loop);
    return microphone;
}

PulseMicrophone::PulseMicrophone(std::unique_ptr<State> state) : state_(std::move(state)) {}

PulseMicrophone::~PulseMicrophone() {
    state_->teardown();
}

int PulseMicrophone::channels() const {
    return state_->sample.channels;
}

}  // namespace capture::platform
