// System audio against a private PulseAudio server with a null sink: the tone played into the
// default output arrives, stamped on the monotonic clock; a chosen source is used only while the
// server lists it; a server that is missing or goes away is reported.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

#include "CaptureCore/Recording/RecordingErrors.h"
#include "Platform/Pulse/PulseSystemAudio.h"
#include "Support/PrivatePulseAudio.h"

using namespace capture;
using namespace capture::platform;
using capture::test::PrivatePulseAudio;

namespace {

struct Received {
    MediaTime at;  // when the sink was called
    AudioSample sample;
};

struct Collector {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Received> buffers;
    std::exception_ptr stopError;
    int stops = 0;

    SystemAudioSource::BufferSink sink() {
        return [this](AudioSample s) {
            std::lock_guard lock(mutex);
            buffers.push_back({MediaTime::now(), std::move(s)});
            changed.notify_all();
        };
    }
    SystemAudioSource::StopHandler stopped() {
        return [this](std::exception_ptr e) {
            std::lock_guard lock(mutex);
            stopError = e;
            ++stops;
            changed.notify_all();
        };
    }
    template <class F>
    bool waitFor(F condition, int ms = 5000) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return condition(); });
    }
};

// The loudest stretch's frequency from its zero crossings on the left channel.
double toneHertz(const std::vector<Received>& buffers, double& peak) {
    std::vector<float> left;
    for (const Received& r : buffers)
        for (int i = 0; i < r.sample.frames(); ++i) left.push_back(r.sample.interleaved[size_t(i) * 2]);
    peak = 0;
    size_t first = left.size(), last = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        peak = std::max(peak, double(std::fabs(left[i])));
        if (std::fabs(left[i]) > 0.1) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first >= last) return 0;
    int crossings = 0;
    for (size_t i = first + 1; i <= last; ++i) crossings += (left[i - 1] < 0) != (left[i] < 0);
    return crossings / 2.0 / (double(last - first) / 48000.0);
}

}  // namespace

TEST(PulseSystemAudio, DeliversTheDefaultOutputsToneOnTheMonotonicClock) {
    PrivatePulseAudio pulse;
    PulseSystemAudio audio({}, pulse.server());
    Collector got;
    audio.start(got.sink(), got.stopped());
    EXPECT_EQ(audio.sourceName(), pulse.monitor());
    pulse.playTone(440, 1.0);
    double peak = 0;
    ASSERT_TRUE(got.waitFor([&] {
        double hz = toneHertz(got.buffers, peak);
        return hz > 0 && peak > 0.2 && got.buffers.size() > 20;
    })) << "the tone reaches the monitor";
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    audio.stop();

    std::lock_guard lock(got.mutex);
    const double hz = toneHertz(got.buffers, peak);
    EXPECT_NEAR(hz, 440, 440 * 0.03);
    EXPECT_GT(peak, 0.3);  // 12000 / 32768
    for (size_t i = 0; i < got.buffers.size(); ++i) {
        const Received& r = got.buffers[i];
        EXPECT_EQ(r.sample.sampleRate, 48000);
        EXPECT_EQ(r.sample.channels, 2);
        ASSERT_TRUE(r.sample.time.isNumeric());
        const double duration = r.sample.frames() / 48000.0;
        // Stamped on the clock the screen frames use: the buffer's end lies within 40 ms of when
        // it reached us (a sink that renders a little ahead hands over sound slightly early).
        const double lag = (r.at - r.sample.time).seconds() - duration;
        EXPECT_LE(std::fabs(lag), 0.040) << "buffer " << i;
        if (i > 0) {
            const Received& p = got.buffers[i - 1];
            const double step = (r.sample.time - p.sample.time).seconds();
            const double expected = p.sample.frames() / 48000.0;
            EXPECT_NEAR(step, expected, 0.040) << "buffer " << i << " follows the one before";
        }
    }
}

TEST(PulseSystemAudio, ChosenSourceIsUsedOnlyWhileTheServerListsIt) {
    PrivatePulseAudio pulse;
    struct Case {
        std::string chosen;
        std::string opened;
    } cases[] = {
        {pulse.monitor(), pulse.monitor()},
        {"gone_device.monitor", pulse.monitor()},
        // Never an address or a file: a name the server does not list falls back the same way.
        {"unix:/tmp/elsewhere", pulse.monitor()},
    };
    for (const Case& k : cases) {
        PulseSystemAudio audio(k.chosen, pulse.server());
        Collector got;
        audio.start(got.sink(), got.stopped());
        EXPECT_EQ(audio.sourceName(), k.opened) << k.chosen;
        audio.stop();
    }
}

TEST(PulseSystemAudio, MissingOrVanishingServerIsReported) {
    {
        PulseSystemAudio audio({}, "unix:/nonexistent/brisklet/native");
        Collector got;
        EXPECT_THROW(audio.start(got.sink(), got.stopped()), RecordingStreamError);
    }
    PrivatePulseAudio pulse;
    PulseSystemAudio audio({}, pulse.server());
    Collector got;
    audio.start(got.sink(), got.stopped());
    pulse.kill();
    ASSERT_TRUE(got.waitFor([&] { return got.stops > 0; }));
    EXPECT_EQ(got.stops, 1);
    try {
        std::rethrow_exception(got.stopError);
    } catch (const RecordingStreamError& e) {
        EXPECT_EQ(e.code(), RecordingStreamError::stoppedBySystem);
    }
    audio.stop();
}
