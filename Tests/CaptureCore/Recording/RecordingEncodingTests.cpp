#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CaptureCore/Recording/EncoderSettings.h"
#include "CaptureCore/Recording/RecordingEncoding.h"

using namespace capture;
namespace E = capture::RecordingEncoding;
using Res = RecordingMaxResolution;

TEST(RecordingEncoding, OutputSizeFitsTheLimitAndTheH264Level) {
    struct Case {
        double w, h;
        int fps;
        Res limit;
        int64_t ow, oh;
    } cases[] = {
        {5120, 2880, 30, Res::auto_, 3840, 2160},     // 57,600 macroblocks exceed the level
        {3456, 2234, 60, Res::auto_, 3456, 2234},     // 30,240 within 34,560
        {6016, 3384, 30, Res::auto_, 3840, 2160},
        {4000, 4000, 30, Res::auto_, 2160, 2160},     // square: the box's short side
        {3840, 2160, 120, Res::auto_, 3840, 2160},    // still over the level, returned as the box gives it
        {1080, 1920, 30, Res::hd720, 720, 1280},      // portrait turns the box
        {1920, 1080, 30, Res::sd480, 852, 480},       // 853.33 made even
        {2880, 1800, 30, Res::fhd1080, 1728, 1080},
        {1440, 900, 30, Res::uhd4K, 1440, 900},       // never grows
        {1001, 701, 30, Res::original, 1000, 700},
        {1, 1, 30, Res::original, 2, 2},
        {1, 1, 30, Res::sd480, 2, 2},
        {std::nan(""), 100, 30, Res::original, 2, 100},
    };
    for (const auto& c : cases) {
        const auto [w, h] = E::outputSize(Size{c.w, c.h}, c.fps, c.limit);
        EXPECT_EQ(w, c.ow) << c.w << "x" << c.h << "@" << c.fps << " " << rawValue(c.limit);
        EXPECT_EQ(h, c.oh) << c.w << "x" << c.h << "@" << c.fps << " " << rawValue(c.limit);
    }
}

TEST(RecordingEncoding, EvenMacroblocksAndLevel) {
    EXPECT_EQ(E::even(std::numeric_limits<double>::infinity()), 2);
    EXPECT_EQ(E::even(std::nan("")), 2);
    EXPECT_EQ(E::even(2.9), 2);
    EXPECT_EQ(E::even(3.0), 2);
    EXPECT_EQ(E::even(5.5), 4);
    EXPECT_EQ(E::even(-7), 2);
    for (int fps : {0, 1, 56}) EXPECT_EQ(E::macroblockLimit(fps), 36'864) << fps;
    EXPECT_EQ(E::macroblockLimit(57), 36'378);
    EXPECT_EQ(E::macroblockLimit(60), 34'560);
    EXPECT_EQ(E::macroblockLimit(2'073'601), 0);
    EXPECT_EQ(E::macroblocks(1920, 1080), 120 * 68);
    EXPECT_FALSE(E::exceedsH264Level(4096, 2304, 30)) << "36,864 macroblocks is within the level";
    EXPECT_TRUE(E::exceedsH264Level(4112, 2304, 30));
}

TEST(RecordingEncoding, BitrateCodecAndQueueDepth) {
    struct Case {
        int64_t w, h, fps;
        RecordingQuality q;
        bool hevc;
        int64_t bits;
    } cases[] = {
        {1920, 1080, 30, RecordingQuality::high, false, 12'441'600},
        {1920, 1080, 30, RecordingQuality::high, true, 11'197'440},
        {1920, 1080, 60, RecordingQuality::high, false, 24'883'200},
        {3840, 2160, 60, RecordingQuality::high, false, 60'000'000},  // clamped
        {1280, 720, 30, RecordingQuality::medium, false, 3'594'240},
        {640, 360, 30, RecordingQuality::low, false, 1'000'000},  // raised
        {640, 360, 0, RecordingQuality::low, false, 1'000'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(E::bitrate(c.w, c.h, c.fps, c.q, c.hevc), c.bits) << c.w << "x" << c.h << "@" << c.fps;

    using F = RecordingFileFormat;
    using Q = RecordingQuality;
    EXPECT_EQ(E::codec(F::mov, Q::high, true), RecordingCodec::hevc());
    EXPECT_EQ(E::codec(F::mov, Q::high, false), RecordingCodec::h264(H264Profile::high));
    EXPECT_EQ(E::codec(F::mp4, Q::high, true), RecordingCodec::h264(H264Profile::high));
    EXPECT_EQ(E::codec(F::mov, Q::medium, true), RecordingCodec::h264(H264Profile::main));
    EXPECT_EQ(E::codec(F::mp4, Q::low, false), RecordingCodec::h264(H264Profile::baseline));
    EXPECT_NE(RecordingCodec::h264(H264Profile::main), RecordingCodec::h264(H264Profile::high));

    EXPECT_EQ(E::queueDepth(59), 5);
    EXPECT_EQ(E::queueDepth(60), 8);
}

TEST(RecordingEncoding, EncoderThreadsFollowTheWorkWithinTheMachine) {
    struct Case {
        double w, h;
        int fps, processors, threads;
    } cases[] = {
        {1280, 720, 30, 16, 4},    // little work: the floor of four
        {1920, 1080, 60, 16, 12},  // 124 Mpx/s wants 13: never more than twelve
        {3840, 2160, 30, 16, 6},   // 249 Mpx/s on a machine with room for 24: six 4K frames in flight at most
        {3840, 2160, 60, 32, 6},
        {2560, 1440, 60, 16, 12},  // 221 Mpx/s: the size allows thirteen, twelve is the most
        {1280, 720, 60, 4, 6},     // more than the machine: one and a half per processor
        {1920, 1080, 60, 2, 3},
        {640, 360, 30, 2, 3},      // the floor never passes the ceiling
        {1280, 720, 30, 1, 1},
        {1920, 1080, 60, 0, 0},    // unknown machine: the encoder's own choice
    };
    for (const auto& c : cases) {
        const EncoderSettings s =
            encoderSettings(RecordingCodec::h264(H264Profile::high), Size{c.w, c.h}, c.fps, RecordingQuality::high);
        EXPECT_EQ(s.encoderThreads(c.processors), c.threads) << c.w << "x" << c.h << "@" << c.fps << " on " << c.processors;
    }
}

// Past the pixel rate that "veryfast" keeps in real time on eight processors, a recording takes a
// faster preset; an export keeps "veryfast". A faster preset needs fewer threads for the same rate.
TEST(RecordingEncoding, ARecordingsPresetFollowsItsPixelRate) {
    struct Case {
        int w, h, fps;
        const char* preset;
        int threads;  // on 16 processors, with that preset
    } cases[] = {
        {1280, 720, 30, "veryfast", 4},    {1920, 1080, 30, "veryfast", 7},  {1920, 1080, 60, "veryfast", 12},
        {2560, 1440, 30, "veryfast", 12},  {2560, 1440, 60, "superfast", 12}, {3840, 2160, 30, "ultrafast", 4},
        {3840, 2160, 60, "ultrafast", 6},  {640, 480, 120, "veryfast", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.fps));
        EXPECT_EQ(realTimePreset(c.w, c.h, c.fps), c.preset);
        EncoderSettings s = encoderSettings(RecordingCodec::h264(H264Profile::high), Size{double(c.w), double(c.h)}, c.fps,
                                            RecordingQuality::high);
        EXPECT_EQ(s.preset, "veryfast") << "the shared settings (an export's) keep veryfast";
        const int64_t rate = s.averageBitrate;
        s.preset = c.preset;
        EXPECT_EQ(s.encoderThreads(16), c.threads);
        EXPECT_EQ(s.averageBitrate, rate) << "the bit rate does not follow the preset";
    }
}

TEST(RecordingEncoding, RawValuesTitlesAndBoxes) {
    EXPECT_EQ(rawValue(Res::auto_), "auto");
    EXPECT_EQ(fromRawValue<Res>("uhd4K"), Res::uhd4K);
    EXPECT_FALSE(fromRawValue<Res>("8K").has_value());
    EXPECT_EQ(box(Res::sd480), (std::pair{854, 480}));
    EXPECT_FALSE(box(Res::original).has_value());
    EXPECT_EQ(title(RecordingFileFormat::mov), "MOV");
    EXPECT_EQ(fileExtension(RecordingFileFormat::mp4), "mp4");
    EXPECT_EQ(title(RecordingQuality::medium), "중간");
    EXPECT_EQ(title(RecordingOutput::video), "영상");
    EXPECT_EQ(allCases<RecordingQuality>().size(), 3u);
    EXPECT_EQ(E::trackAudioBitrate, 128000);
    EXPECT_EQ(E::mixedAudioBitrate, 192000);
}
