#include "Platform/Pulse/PulseSystemAudio.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "CaptureCore/Recording/RecordingErrors.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Platform/Pulse/PulseCapture.h"

namespace capture::platform {

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
// How far the latency's estimate may run ahead of the continuous timeline before it wins.
constexpr int64_t kResyncNs = 40'000'000;
// How long start() waits for each answer of the server.
constexpr auto kAnswerTimeout = std::chrono::seconds(5);

struct Query {
    explicit Query(pa_threaded_mainloop* l) : loop(l) {}
    pa_threaded_mainloop* loop = nullptr;
    bool done = false;
    std::string defaultSink;
    std::string monitor;
    std::vector<std::string> sources;
};

// Waits (with the loop locked) until `ready` holds or the time is up.
template <class F>
bool waitLocked(pa_threaded_mainloop* loop, F ready) {
    const auto end = std::chrono::steady_clock::now() + kAnswerTimeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_threaded_mainloop_lock(loop);
    }
    return true;
}

[[noreturn]] void fail(const std::string& why) {
    logEvent("recording", "system audio unavailable: " + why, Diagnostics::Level::error);
    throw RecordingStreamError(RecordingStreamError::stoppedBySystem);
}

}  // namespace

struct PulseSystemAudio::Callbacks {
    static void contextState(pa_context* context, void* userdata) {
        auto* self = static_cast<PulseSystemAudio*>(userdata);
        pa_context_state_t state = pa_context_get_state(context);
        if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && self->stream_) report(self);
        pa_threaded_mainloop_signal(self->loop_, 0);
    }
    static void streamState(pa_stream* stream, void* userdata) {
        auto* self = static_cast<PulseSystemAudio*>(userdata);
        pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) report(self);
        pa_threaded_mainloop_signal(self->loop_, 0);
    }
    static void report(PulseSystemAudio* self) {
        if (self->stopping_ || self->reported_.exchange(true)) return;
        logEvent("recording", "system audio stopped by the sound server", Diagnostics::Level::error);
        if (self->stopped_)
            self->stopped_(
                std::make_exception_ptr(RecordingStreamError(RecordingStreamError::stoppedBySystem)));
    }
    static void read(pa_stream* stream, size_t, void* userdata) {
        auto* self = static_cast<PulseSystemAudio*>(userdata);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
            // Read as early as possible: the latency below is how long ago the oldest byte of
            // what is waiting for us was captured.
            const MediaTime now = MediaTime::now();
            pa_usec_t latency = 0;
            int negative = 0;
            if (pa_stream_get_latency(stream, &latency, &negative) != 0 || negative) latency = 0;
            // A monitor's latency also counts the time its sink will take to play what we are
            // handed: that lies ahead, not behind. What we want is when the sound was rendered,
            // which is what the screen showed at the same moment.
            if (const pa_timing_info* timing = pa_stream_get_timing_info(stream))
                latency = latency > timing->sink_usec ? latency - timing->sink_usec : 0;
            if (data && !self->stopping_) {
                AudioSample sample;
                sample.time = self->stamp(now - MediaTime::nanoseconds(int64_t(latency) * 1000),
                                          int64_t(bytes / (sizeof(float) * kChannels)));
                sample.sampleRate = kRate;
                sample.channels = kChannels;
                sample.interleaved.resize(bytes / sizeof(float));
                std::memcpy(sample.interleaved.data(), data, sample.interleaved.size() * sizeof(float));
                if (self->sink_) self->sink_(std::move(sample));
            }
            // A hole (no data) is silence the server did not record; the writer's gate keeps the
            // following buffers in order.
            pa_stream_drop(stream);
        }
    }
    static void serverInfo(pa_context*, const pa_server_info* info, void* userdata) {
        auto* q = static_cast<Query*>(userdata);
        if (info && info->default_sink_name) q->defaultSink = info->default_sink_name;
        q->done = true;
        pa_threaded_mainloop_signal(q->loop, 0);
    }
    static void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        auto* q = static_cast<Query*>(userdata);
        if (eol == 0 && info && info->monitor_source_name) q->monitor = info->monitor_source_name;
        if (eol != 0) {
            q->done = true;
            pa_threaded_mainloop_signal(q->loop, 0);
        }
    }
    static void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
        auto* q = static_cast<Query*>(userdata);
        if (eol == 0 && info && info->name) q->sources.emplace_back(info->name);
        if (eol != 0) {
            q->done = true;
            pa_threaded_mainloop_signal(q->loop, 0);
        }
    }
};

MediaTime PulseSystemAudio::stamp(MediaTime estimate, int64_t frames) {
    // Sound is continuous: each buffer follows the one before by its length. The estimate from the
    // latency only moves the timeline on when it runs ahead by more than a little (the server
    // dropped or held back sound), never back, since a sink that renders ahead hands its monitor
    // a burst whose latency reads as if it had waited.
    MediaTime time = next_;
    if (!time.isNumeric() || estimate - time > MediaTime::nanoseconds(kResyncNs)) time = estimate;
    next_ = time + MediaTime::nanoseconds(frames * 1'000'000'000 / kRate);
    return time;
}

PulseSystemAudio::PulseSystemAudio(std::string preferredSource, std::string server)
    : preferred_(std::move(preferredSource)), server_(std::move(server)) {}

PulseSystemAudio::~PulseSystemAudio() {
    stop();
}

void PulseSystemAudio::start(BufferSink sink, StopHandler stopped) {
    if (loop_) return;
    sink_ = std::move(sink);
    stopped_ = std::move(stopped);
    stopping_ = false;
    reported_ = false;
    next_ = MediaTime::invalid();
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) fail("main loop");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Brisklet Capture");
    if (!context_) {
        teardown();
        fail("context");
    }
    pa_context_set_state_callback(context_, &Callbacks::contextState, this);
    if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        std::string why = pa_strerror(pa_context_errno(context_));
        teardown();
        fail(why);
    }
    pa_threaded_mainloop_lock(loop_);
    auto unlockAndFail = [&](const std::string& why) {
        pa_threaded_mainloop_unlock(loop_);
        teardown();
        fail(why);
    };
    auto settled = [&] {
        pa_context_state_t s = pa_context_get_state(context_);
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    };
    if (!waitLocked(loop_, settled) || pa_context_get_state(context_) != PA_CONTEXT_READY)
        unlockAndFail(pa_strerror(pa_context_errno(context_)));

    auto ask = [&](Query& q, pa_operation* operation) {
        if (!operation) return false;
        bool answered = waitLocked(loop_, [&] { return q.done; });
        if (!answered) pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return answered;
    };
    if (!preferred_.empty()) {
        Query q{loop_};
        if (ask(q, pa_context_get_source_info_list(context_, &Callbacks::sourceInfo, &q)))
            for (const std::string& name : q.sources)
                if (name == preferred_) source_ = name;
        if (source_.empty())
            logEvent("recording", "chosen system-audio source is not listed now: using the default output",
                     Diagnostics::Level::info);
    }
    if (source_.empty()) {
        Query info{loop_};
        if (!ask(info, pa_context_get_server_info(context_, &Callbacks::serverInfo, &info)) ||
            info.defaultSink.empty())
            unlockAndFail("no default output");
        Query sinkQuery{loop_};
        if (!ask(sinkQuery, pa_context_get_sink_info_by_name(context_, info.defaultSink.c_str(),
                                                             &Callbacks::sinkInfo, &sinkQuery)) ||
            sinkQuery.monitor.empty())
            unlockAndFail("the default output has no monitor");
        source_ = sinkQuery.monitor;
    }

    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(kRate), uint8_t(kChannels)};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    stream_ = pa_stream_new(context_, "system audio", &spec, &map);
    if (!stream_) unlockAndFail(pa_strerror(pa_context_errno(context_)));
    pa_stream_set_state_callback(stream_, &Callbacks::streamState, this);
    pa_stream_set_read_callback(stream_, &Callbacks::read, this);
    // Small fragments: each buffer's stamp is then at most about 20 ms from when it was heard.
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.fragsize = uint32_t(pa_usec_to_bytes(20000, &spec));
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                         PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, source_.c_str(), &attributes, flags) < 0)
        unlockAndFail(pa_strerror(pa_context_errno(context_)));
    auto streamSettled = [&] {
        pa_stream_state_t s = pa_stream_get_state(stream_);
        return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    };
    if (!waitLocked(loop_, streamSettled) || pa_stream_get_state(stream_) != PA_STREAM_READY)
        unlockAndFail(pa_strerror(pa_context_errno(context_)));
    pa_threaded_mainloop_unlock(loop_);
    logEvent("recording", "system audio from " + source_, Diagnostics::Level::info);
}

void PulseSystemAudio::stop() {
    stopping_ = true;
    teardown();
}

void PulseSystemAudio::teardown() {
    if (!loop_) return;
    stopping_ = true;
    closePulseCapture(loop_, context_, stream_);
}

}  // namespace capture::platform
