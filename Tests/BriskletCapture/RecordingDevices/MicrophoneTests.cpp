#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>

#include "BriskletCapture/Recording/Devices/CaptureDeviceList.h"
#include "BriskletCapture/Recording/Devices/MicrophoneSource.h"
#include "Platform/Qt/QtMainExecutor.h"
#include "Support/AwaitCallback.h"
#include "Support/EventLoopWait.h"
#include "Support/SineSoundServer.h"

// Counts the allocations of each thread, so a test can see what the microphone's own thread
// allocates between two buffers.
namespace {
thread_local long threadAllocations = 0;
}
void* operator new(std::size_t size) {
    ++threadAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace capture;
using app::CaptureDeviceList;
using app::MicrophoneSource;

namespace {

class Microphones : public ::testing::Test {
protected:
    void SetUp() override {
        MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>());
        ASSERT_TRUE(server_.ready()) << server_.log();
    }
    void TearDown() override { MainActor::setExecutor(nullptr); }

    static std::vector<std::string> ids(const std::vector<CaptureDevice>& devices) {
        std::vector<std::string> result;
        for (const CaptureDevice& d : devices) result.push_back(d.id);
        return result;
    }

    // The sources that record from the server now, by source index.
    std::vector<std::string> recordingSources() const {
        std::vector<std::string> sources;
        std::istringstream lines(server_.pactl("list short source-outputs"));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string index, source;
            if (fields >> index >> source) sources.push_back(source);
        }
        return sources;
    }
    std::string sourceIndex(const std::string& name) const {
        std::istringstream lines(server_.pactl("list short sources"));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string index, source;
            if (fields >> index >> source && source == name) return index;
        }
        return {};
    }

    test::SineSoundServer server_;
};

struct Collected {
    std::mutex mutex;
    std::vector<AudioSample> buffers;
    std::vector<MediaTime> arrivals;
    int frames = 0;
};

}  // namespace

TEST_F(Microphones, TheListShowsSourcesButNoMonitorAndFollowsModulesComingAndGoing) {
    CaptureDeviceList devices;
    ASSERT_TRUE(test::waitForEvents([&] { return !devices.microphones().empty(); }, 3000));
    EXPECT_EQ(ids(devices.microphones()), std::vector<std::string>{"tone"});

    int changes = 0;
    QObject::connect(&devices, &CaptureDeviceList::microphonesChanged, [&] { ++changes; });
    const std::string module =
        server_.pactl("load-module module-sine-source source_name=second frequency=880");
    ASSERT_FALSE(module.empty());
    EXPECT_TRUE(test::waitForEvents([&] { return devices.microphones().size() == 2; }, 1000))
        << "the list did not follow within a second";
    EXPECT_EQ(ids(devices.microphones()), (std::vector<std::string>{"tone", "second"}));
    EXPECT_GE(changes, 1);

    server_.pactl("unload-module " + module);
    EXPECT_TRUE(test::waitForEvents([&] { return devices.microphones().size() == 1; }, 1000))
        << "the list did not follow within a second";
    EXPECT_EQ(ids(devices.microphones()), std::vector<std::string>{"tone"});
    // A new output brings a monitor, which is still no microphone.
    const std::string sink = server_.pactl("load-module module-null-sink sink_name=headphones");
    test::settleEvents(300);
    EXPECT_EQ(ids(devices.microphones()), std::vector<std::string>{"tone"});
    server_.pactl("unload-module " + sink);
}

TEST_F(Microphones, AServerThatLetsUsInAuthorisesTheMicrophone) {
    std::optional<bool> answer = test::awaitCallback<bool>(
        [](auto done) { CaptureDeviceList::authorize(platform::MediaKind::audio, done); });
    EXPECT_EQ(answer, true);
}

TEST_F(Microphones, TheSessionDeliversTheToneAt48kHzStampedOnTheMonotonicClock) {
    auto collected = std::make_shared<Collected>();
    MicrophoneSource microphone;
    microphone.setSink([collected](const AudioSample& sample) {
        std::lock_guard guard(collected->mutex);
        if (collected->frames >= 48000) return;
        collected->buffers.push_back(sample);
        collected->arrivals.push_back(MediaTime::now());
        collected->frames += sample.frames();
    });
    const MediaTime before = MediaTime::now();
    microphone.start(std::nullopt).get();
    EXPECT_EQ(microphone.deviceID(), "tone");
    ASSERT_TRUE(test::waitForEvents(
        [&] {
            std::lock_guard guard(collected->mutex);
            return collected->frames >= 48000;
        },
        5000));
    const MediaTime after = MediaTime::now();
    EXPECT_GT(microphone.currentLevel(), 0.5f);
    microphone.setSink(nullptr);
    microphone.stop();
    EXPECT_EQ(microphone.currentLevel(), 0.0f);

    std::lock_guard guard(collected->mutex);
    std::vector<float> mono;
    MediaTime previousEnd, previousStart;
    int contiguous = 0;
    // The sine source renders two seconds at a time (its largest latency), so a buffer's audio may
    // lie that far from the moment it arrives; a stamp of another clock (the wall clock, or none
    // kept for the server's own) would be off by far more.
    const MediaTime block = MediaTime::seconds(2.5);
    for (size_t i = 0; i < collected->buffers.size(); ++i) {
        const AudioSample& buffer = collected->buffers[i];
        EXPECT_EQ(buffer.sampleRate, 48000);
        ASSERT_EQ(buffer.channels, 1);  // the sine source's own channel count
        ASSERT_TRUE(buffer.time.isNumeric());
        EXPECT_GT(buffer.time, before - block);
        EXPECT_LT(buffer.time, collected->arrivals[i] + block);
        EXPECT_LT(buffer.time, after + block);
        if (previousStart.isNumeric()) {
            EXPECT_GT(buffer.time, previousStart) << "stamps go forward";
        }
        if (buffer.time == previousEnd) ++contiguous;
        previousStart = buffer.time;
        previousEnd = buffer.time + MediaTime::nanoseconds(int64_t(buffer.frames()) * 1'000'000'000 / 48000);
        mono.insert(mono.end(), buffer.interleaved.begin(), buffer.interleaved.end());
    }
    // One second of a 440 Hz tone crosses zero upwards 440 times at 48 kHz; at 44.1 kHz taken for
    // 48 kHz it would be about 478.
    int upward = 0;
    for (size_t i = 1; i < mono.size() && i < 48000; ++i)
        if (mono[i - 1] < 0 && mono[i] >= 0) ++upward;
    EXPECT_NEAR(upward, 440, 4);
    // The stamps advance as the samples do: a second of samples spans about a second.
    const double spanned = (previousEnd - collected->buffers.front().time).seconds();
    EXPECT_NEAR(spanned, double(collected->frames) / 48000.0, 0.05);
    // Buffers that follow one another in time carry stamps that follow on exactly.
    EXPECT_GE(contiguous, int(collected->buffers.size()) - 3) << collected->buffers.size() << " buffers";
}

TEST_F(Microphones, NoBufferAllocatesAfterTheStart) {
    // Filled on the stream's thread without allocating: a fixed array and an atomic count.
    struct Counts {
        std::array<long, 64> allocations{};
        std::atomic<int> buffers{0};
    };
    auto counts = std::make_shared<Counts>();
    MicrophoneSource microphone;
    microphone.setSink([counts](const AudioSample&) {
        const int n = counts->buffers.load();
        if (n < int(counts->allocations.size())) {
            counts->allocations[size_t(n)] = threadAllocations;
            counts->buffers.store(n + 1);
        }
    });
    microphone.start("tone").get();
    ASSERT_TRUE(test::waitForEvents([&] { return counts->buffers.load() >= 20; }, 6000))
        << counts->buffers.load();
    microphone.setSink(nullptr);
    microphone.stop();
    // The first buffer may still find storage being set up; none after it allocates.
    for (int i = 2; i < 20; ++i)
        EXPECT_EQ(counts->allocations[size_t(i)], counts->allocations[size_t(i - 1)]) << "buffer " << i;
}

TEST_F(Microphones, AStoredIdThatIsGoneOrNoMicrophoneFallsBackToTheDefault) {
    const std::string storedIds[] = {"usb-mic-unplugged", "speakers.monitor",
                                     "/dev/v4l/by-id/usb-cam-video-index0"};
    MicrophoneSource microphone;
    for (const std::string& stored : storedIds) {
        microphone.start(stored).get();
        EXPECT_EQ(microphone.deviceID(), "tone") << stored;
        EXPECT_EQ(recordingSources(), std::vector<std::string>{sourceIndex("tone")}) << stored;
    }
    microphone.stop();
}

TEST_F(Microphones, StartingWhileRunningStopsTheOldSessionFirst) {
    const std::string module =
        server_.pactl("load-module module-sine-source source_name=second frequency=880");
    ASSERT_FALSE(module.empty());
    MicrophoneSource microphone;
    microphone.start("tone").get();
    EXPECT_EQ(recordingSources(), std::vector<std::string>{sourceIndex("tone")});
    microphone.start("second").get();
    EXPECT_EQ(microphone.deviceID(), "second");
    // The old stream is closed on the queue after the new one opened; give it a moment.
    EXPECT_TRUE(test::waitForEvents(
        [&] { return recordingSources() == std::vector<std::string>{sourceIndex("second")}; }, 2000))
        << server_.pactl("list short source-outputs");
    microphone.stop();
    EXPECT_TRUE(test::waitForEvents([&] { return recordingSources().empty(); }, 2000));
    server_.pactl("unload-module " + module);
}

// The recording asking for the microphone while the preparation's meter is still connecting it:
// the pending start is handed over, the device opened once. A start for another device, or after
// a stop, or after a start that failed, opens it again.
TEST_F(Microphones, AStartForTheSameDeviceWhileItConnectsOrRunsOpensItOnce) {
    std::mutex mutex;
    int opens = 0;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool refuse = false;
    MicrophoneSource::Services services = MicrophoneSource::Services::production();
    services.resolve = [&, real = services.resolve](const std::optional<std::string>& id) -> std::optional<CaptureDevice> {
        {
            std::lock_guard guard(mutex);
            ++opens;
            if (refuse) return std::nullopt;
        }
        released.wait();  // the meter's connect takes its time
        return real(id);
    };
    const auto openCount = [&] {
        std::lock_guard guard(mutex);
        return opens;
    };
    MicrophoneSource microphone(services);
    std::future<void> meter = microphone.start("tone");
    ASSERT_TRUE(test::waitForEvents([&] { return openCount() == 1; }, 2000)) << "the meter's start is connecting";
    std::future<void> recording = microphone.start("tone");
    release.set_value();
    recording.get();
    meter.get();
    EXPECT_EQ(openCount(), 1) << "the recording took over the meter's connect";
    EXPECT_TRUE(microphone.running());
    microphone.start("tone").get();
    EXPECT_EQ(openCount(), 1) << "nor opens a running microphone again";
    EXPECT_EQ(recordingSources(), std::vector<std::string>{sourceIndex("tone")});

    microphone.start(std::nullopt).get();
    EXPECT_EQ(openCount(), 2) << "another choice of device opens it";
    microphone.stop();
    microphone.start(std::nullopt).get();
    EXPECT_EQ(openCount(), 3) << "so does a start after a stop";

    microphone.stop();
    {
        std::lock_guard guard(mutex);
        refuse = true;
    }
    EXPECT_THROW(microphone.start("tone").get(), CaptureDeviceError);
    {
        std::lock_guard guard(mutex);
        refuse = false;
    }
    microphone.start("tone").get();
    EXPECT_EQ(openCount(), 5) << "a start that failed is tried again, not handed over";
    EXPECT_TRUE(microphone.running());
    microphone.stop();
    EXPECT_TRUE(test::waitForEvents([&] { return recordingSources().empty(); }, 2000));
}

TEST_F(Microphones, UnpluggedMidRecordingEndsOnlyTheMicrophoneWithANotice) {
    const std::string module = server_.pactl("load-module module-sine-source source_name=usb frequency=880");
    ASSERT_FALSE(module.empty());
    std::vector<std::pair<std::string, std::string>> notices;
    MicrophoneSource::Services services = MicrophoneSource::Services::production();
    services.onEnded = [&](const std::string& title, const std::string& detail) {
        notices.emplace_back(title, detail);
    };
    MicrophoneSource microphone(services);
    microphone.start("usb").get();
    ASSERT_TRUE(microphone.running());
    ASSERT_TRUE(test::waitForEvents([&] { return microphone.currentLevel() > 0; }, 2000));

    server_.pactl("unload-module " + module);
    ASSERT_TRUE(test::waitForEvents([&] { return !notices.empty(); }, 3000));
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "마이크 연결이 끊겼어요");
    EXPECT_FALSE(microphone.running());
    EXPECT_EQ(microphone.currentLevel(), 0.0f);
    // A stop of a source that ended by itself is harmless, and it starts again on what is there.
    microphone.stop();
    microphone.start("usb").get();
    EXPECT_EQ(microphone.deviceID(), "tone");
    microphone.stop();
    test::settleEvents(100);
    EXPECT_EQ(notices.size(), 1u) << "a stop on purpose is no unplugging";
}

TEST(MicrophonesWithoutServer, TheListEmptiesWhenTheServerStopsAndFillsWhenOneIsBack) {
    MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>());
    auto server = std::make_unique<test::SineSoundServer>();
    ASSERT_TRUE(server->ready());
    {
        CaptureDeviceList devices;
        ASSERT_TRUE(test::waitForEvents([&] { return devices.microphones().size() == 1; }, 3000));
        server.reset();
        EXPECT_TRUE(test::waitForEvents([&] { return devices.microphones().empty(); }, 2000));
        // Another server (on another socket, which PULSE_SERVER now names): found on the next try.
        server = std::make_unique<test::SineSoundServer>();
        ASSERT_TRUE(server->ready());
        EXPECT_TRUE(test::waitForEvents([&] { return devices.microphones().size() == 1; }, 5000));
    }
    MainActor::setExecutor(nullptr);
}

TEST(MicrophonesWithoutServer, NoServerListsNothingAndStartingSaysThereIsNoMicrophone) {
    test::TempDir dir;
    ::setenv("PULSE_SERVER", ("unix:" + dir.file("nobody")).c_str(), 1);
    EXPECT_FALSE(platform::PulseSourceList::take(std::chrono::milliseconds(500)).reached);
    MicrophoneSource microphone;
    try {
        microphone.start(std::nullopt).get();
        ADD_FAILURE() << "started without a server";
    } catch (const CaptureDeviceError& error) {
        EXPECT_EQ(error.code(), CaptureDeviceError::noMicrophone);
    }
    EXPECT_FALSE(microphone.running());
    ::unsetenv("PULSE_SERVER");
}
