#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "CaptureCore/Recording/AudioLevel.h"
#include "CaptureCore/Recording/CaptureDevices.h"

using namespace capture;

namespace {
// A buffer of `frames` interleaved stereo samples of a sine of this amplitude.
std::vector<float> sine(float amplitude, int frames = 4800) {
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i) {
        const float v = amplitude * float(std::sin(2 * M_PI * 440.0 * i / 48000.0));
        samples.push_back(v);
        samples.push_back(v);
    }
    return samples;
}
std::vector<float> constant(float value, int count = 960) {
    return std::vector<float>(size_t(count), value);
}
}  // namespace

TEST(AudioLevel, ReadsDecibelsLinearlyBetweenMinusFiftyAndFullScale) {
    struct Case {
        const char* what;
        std::vector<float> samples;
        float level;
    };
    const Case cases[] = {
        {"full-scale sine (rms 0.707)", sine(1.0f), 0.94f},
        {"rms 0.1", constant(0.1f), 0.6f},
        {"rms 0.01", constant(-0.01f), 0.2f},
        {"rms 0.003, below -50 dBFS", constant(0.003f), 0.0f},
        {"silence", constant(0.0f), 0.0f},
        {"no samples", {}, 0.0f},
        {"louder than full scale", constant(2.0f), 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AudioLevel::level(AudioLevel::rms(c.samples.data(), c.samples.size())), c.level, 0.005)
            << c.what;
    EXPECT_EQ(AudioLevel::level(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(AudioLevel, RisesAtOnceAndFallsByAFifthPerBuffer) {
    float meter = AudioLevel::next(0.1f, 1.0f);
    EXPECT_EQ(meter, 1.0f);
    const float expected[] = {0.8f, 0.64f, 0.512f};
    int silent = 0;
    for (float e : expected) {
        meter = AudioLevel::next(meter, 0.0f);
        ++silent;
        EXPECT_NEAR(meter, e, 1e-6) << "after silent buffer " << silent;
    }
    while (meter >= 0.01f) {
        meter = AudioLevel::next(meter, 0.0f);
        ++silent;
    }
    EXPECT_EQ(silent, 21);
    // A quieter buffer than the decayed meter does not pull it down faster.
    EXPECT_NEAR(AudioLevel::next(0.5f, 0.3f), 0.4f, 1e-6);
    EXPECT_EQ(AudioLevel::next(0.5f, 0.45f), 0.45f);
}

TEST(CaptureDevices, AStoredIdIsOpenedOnlyWhileItIsListed) {
    const std::vector<CaptureDevice> microphones = {{"usb-mic", "USB 마이크"}, {"builtin", "내장 마이크"}};
    struct Case {
        const char* what;
        std::vector<CaptureDevice> devices;
        std::optional<std::string> stored, fallback;
        std::optional<std::string> chosen;
    };
    const Case cases[] = {
        {"the stored device is there", microphones, "usb-mic", "builtin", "usb-mic"},
        {"the stored device was unplugged", microphones, "gone", "builtin", "builtin"},
        {"the stored id names a camera", microphones, "/dev/v4l/by-id/usb-cam-video-index0", "builtin",
         "builtin"},
        {"nothing stored", microphones, std::nullopt, "builtin", "builtin"},
        {"the default is a monitor, which is not listed", microphones, "gone", "speakers.monitor", "usb-mic"},
        {"no default at all", microphones, std::nullopt, std::nullopt, "usb-mic"},
        {"no device of the kind", {}, "usb-mic", "usb-mic", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<CaptureDevice> device = CaptureDevices::choose(c.devices, c.stored, c.fallback);
        ASSERT_EQ(device.has_value(), c.chosen.has_value()) << c.what;
        if (device) {
            EXPECT_EQ(device->id, *c.chosen) << c.what;
        }
    }
}

TEST(CaptureDevices, ErrorsCarryTheTextsTheUserReads) {
    EXPECT_STREQ(CaptureDeviceError(CaptureDeviceError::noMicrophone).what(),
                 "사용할 수 있는 마이크가 없어요.");
    EXPECT_STREQ(CaptureDeviceError(CaptureDeviceError::noCamera).what(), "사용할 수 있는 카메라가 없어요.");
    EXPECT_STREQ(CaptureDeviceError(CaptureDeviceError::microphoneDenied).what(),
                 "마이크 사용이 허용되지 않았어요.");
    EXPECT_STREQ(CaptureDeviceError(CaptureDeviceError::cameraDenied).what(),
                 "카메라 사용이 허용되지 않았어요.");
}
