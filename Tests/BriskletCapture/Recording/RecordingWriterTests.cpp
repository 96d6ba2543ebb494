// The recording writer and the mixdown against files read back by FFmpeg's own tools: what the
// movie holds, where its frames and sounds land in time, its colours and its streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <future>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BriskletCapture/Recording/AudioMixdown.h"
#include "BriskletCapture/Recording/RecordingWriter.h"
#include "CaptureCore/Recording/RecordingErrors.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "Platform/FFmpeg/FFmpegMovieReader.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"
#include "Support/TempDir.h"
#include "Support/AudioProbe.h"
#include "Support/CommandOutput.h"
#include "Support/X264Options.h"

using namespace capture;
using capture::app::RecordingWriter;
namespace fs = std::filesystem;

namespace {

std::string output(const std::string& command) { return capture::test::commandOutput(command); }

// Counts the frames the encoder has taken, so that a test offers the next only as the encoder takes
// them: the queue never fills and nothing is dropped, however fast the machine. It must outlive
// the writer it is attached to.
struct EncoderPace {
    std::mutex lock;
    std::condition_variable taken;
    int jobsTaken = 0;
    void attach(RecordingWriter::Configuration& c) {
        c.beforeEncoding = [this] {
            std::lock_guard<std::mutex> hold(lock);
            ++jobsTaken;
            taken.notify_all();
        };
    }
    // Until the encoder has taken at least `count` frames.
    void waitFor(int count) {
        std::unique_lock<std::mutex> hold(lock);
        taken.wait(hold, [&] { return jobsTaken >= count; });
    }
};
int run(const std::string& command) { return std::system(command.c_str()); }
std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::vector<double> numbers(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(std::stod(line));
    return out;
}

Image solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    ImageBuffer buffer(w, h);
    buffer.fill(PixelBGRA{b, g, r, 255});
    return Image(std::move(buffer));
}

MediaTime at(double s) { return MediaTime::seconds(s); }

AudioSample tone(double start, double seconds, double frequency, double amplitude = 0.5) {
    AudioSample a;
    a.time = at(start);
    const int frames = int(seconds * 48000);
    a.interleaved.resize(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float v = float(amplitude * std::sin(2 * M_PI * frequency * (start * 48000 + i) / 48000));
        a.interleaved[size_t(i) * 2] = v;
        a.interleaved[size_t(i) * 2 + 1] = v;
    }
    return a;
}

using capture::test::amplitudeAt;
using capture::test::decodedAudio;

RecordingWriter::Configuration config(const std::string& path, int w, int h, bool system = false, bool mic = false) {
    RecordingWriter::Configuration c;
    c.url = Url::fileURL(path);
    c.width = w;
    c.height = h;
    c.fps = 30;
    c.codec = RecordingCodec::h264(H264Profile::high);
    c.quality = RecordingQuality::high;
    c.systemAudio = system;
    c.microphone = mic;
    return c;
}

struct Writing : ::testing::Test {
    test::ScopedHome home;
    test::TempDir dir;
    void SetUp() override {
        if (run("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffprobe reads the movies back";
    }
};

}  // namespace

TEST_F(Writing, PausesAreCutAudioBeforeTheFirstFrameIsAbsentAndTheStreamsAreInOrder) {
    const std::string movie = dir.file("a.mp4");
    RecordingWriter writer(config(movie, 320, 240, true, true));
    writer.pause(at(10));
    writer.resume(at(13));
    const Image frame = solid(320, 240, 40, 160, 90);
    writer.queue().sync([&] {
        writer.appendAudio(tone(1.5, 0.4, 440), RecordingWriter::AudioSource::system);  // before the first frame
        writer.appendVideo(frame, at(2));
        writer.appendVideo(frame, at(2));  // the same time again: skipped
        writer.appendVideo(frame, at(2.5));
        writer.appendAudio(tone(2, 5, 440), RecordingWriter::AudioSource::system);
        writer.appendAudio(tone(2, 5, 1000), RecordingWriter::AudioSource::microphone);
        writer.appendVideo(frame, at(11));  // inside the pause
        writer.appendVideo(frame, at(14));
    });
    const auto result = writer.finish(at(15)).get();
    EXPECT_DOUBLE_EQ(result.duration, 10) << "the stop at 15 s less the 3-s pause, from the first frame at 2 s";
    EXPECT_EQ(result.videoStart, at(2));
    EXPECT_EQ(result.audioTracks, 2);
    EXPECT_EQ(result.timeline.intervals().size(), 1u);

    const auto times = numbers(output("ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 " +
                                      quoted(movie) + " | sort -n"));
    ASSERT_EQ(times.size(), 4u) << "0, 0.5, the frame of 14 s, and the last frame held to the stop";
    EXPECT_NEAR(times[0], 0, 1e-3);
    EXPECT_NEAR(times[1], 0.5, 1e-3);
    EXPECT_NEAR(times[2], 9, 1e-3) << "14 s less the pause and the start";
    EXPECT_NEAR(times[3], 10 - 1.0 / 30, 1e-3);

    EXPECT_EQ(output("ffprobe -v error -show_entries stream=codec_type,codec_name,profile -of csv=p=0 " + quoted(movie)),
              "h264,High,video\naac,LC,audio\naac,LC,audio\n");
    EXPECT_EQ(output("ffprobe -v error -select_streams v -show_entries stream=color_primaries,color_transfer,color_space "
                     "-of csv=p=0 " + quoted(movie)),
              "bt709,bt709,bt709\n");
    // The system track starts with the first frame: the tone given before it left nothing earlier.
    const auto system = numbers(output("ffprobe -v error -select_streams a:0 -show_entries packet=pts_time -of csv=p=0 " +
                                       quoted(movie) + " | sort -n | head -1"));
    ASSERT_EQ(system.size(), 1u);
    EXPECT_GE(system[0], -0.03);
    EXPECT_GT(amplitudeAt(decodedAudio(movie, "0:a:0", 1, 2), 440), 0.3);
    EXPECT_GT(amplitudeAt(decodedAudio(movie, "0:a:1", 1, 2), 1000), 0.3);

    // The index comes before the media, so the movie plays while it downloads.
    std::ifstream in(movie, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_NE(bytes.find("moov"), std::string::npos);
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
}

TEST_F(Writing, ColoursSurviveWithTheBT709MatrixAndOtherSizesAreFitted) {
    // Frames of the movie's size take our own conversion, others libswscale's fitting one.
    for (const int frameHeight : {1200, 1080}) {
        SCOPED_TRACE(frameHeight);
        const std::string movie = dir.file("b" + std::to_string(frameHeight) + ".mov");
        auto c = config(movie, 1920, 1080);
        c.fileType = RecordingFileFormat::mov;
        RecordingWriter writer(c);
        writer.queue().sync([&] {
            // The application's accent colour.
            for (int i = 0; i < 5; ++i) writer.appendVideo(solid(1920, frameHeight, 119, 100, 232), at(1 + i / 30.0));
        });
        writer.finish(at(1.2)).get();
        platform::FFmpegMovieReader reader;
        const auto first = reader.firstFrame(movie, 1920 * 1080);
        ASSERT_TRUE(first.has_value());
        ASSERT_EQ(first->width(), 1920);
        const PixelBGRA centre = first->pixel(960, 540);
        EXPECT_NEAR(centre.r, 119, 4);
        EXPECT_NEAR(centre.g, 100, 4);
        EXPECT_NEAR(centre.b, 232, 4);
        if (frameHeight == 1080) {
            for (int x : {0, 10, 1910, 1919}) EXPECT_NEAR(first->pixel(x, 540).b, 232, 4) << "edge to edge " << x;
            continue;
        }
        // 1920 × 1200 scaled by 0.9 is 1728 × 1080: 96 px of black on either side.
        for (int x : {10, 90, 1830, 1910}) EXPECT_LT(first->pixel(x, 540).r + first->pixel(x, 540).b, 20) << x;
        for (int x : {100, 1820}) EXPECT_NEAR(first->pixel(x, 540).b, 232, 8) << x;
    }
}

// The writer's own conversion against the BT.709 formulas worked out in doubles, on a fixture of
// random colours whose fourth bytes are random too (a screen's padding, or alpha: never read), as
// wide as four blocks of eight and a tail of six.
TEST(BT709Conversion, EveryPixelAndBlockMatchesTheFormulas) {
    const int w = 38, h = 6;
    ImageBuffer buffer(w, h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x) {
            seed = seed * 1664525u + 1013904223u;
            buffer.row(y)[x] = uint8_t(seed >> 24);
        }
    // Corners of the colour cube too, where a lane that overflows would show.
    const PixelBGRA extremes[] = {{255, 255, 255, 0}, {0, 0, 0, 255}, {255, 0, 0, 7}, {0, 0, 255, 0}, {0, 255, 0, 9}};
    for (int i = 0; i < 5; ++i) buffer.setPixel(2 * i, 0, extremes[i]);
    const Image frame = Image(std::move(buffer)).withPaddingAlpha();
    std::vector<uint8_t> yp(size_t(w) * h), up(size_t(w / 2) * (h / 2)), vp(up.size());
    platform::convertToBT709(frame, yp.data(), w, up.data(), w / 2, vp.data(), w / 2);

    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const PixelBGRA p = frame.pixel(x, y);
            const double luma = 16 + 219 * (0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b) / 255;
            const int error = std::abs(yp[size_t(y) * w + x] - int(std::lround(luma)));
            worst = std::max(worst, error);
            EXPECT_LE(error, 1) << "luma at " << x << "," << y;
        }
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            double r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                const PixelBGRA p = frame.pixel(2 * x + k % 2, 2 * y + k / 2);
                r += p.r / 4.0;
                g += p.g / 4.0;
                b += p.b / 4.0;
            }
            const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            const double cb = 128 + 224 * (b - luma) / 1.8556 / 255, cr = 128 + 224 * (r - luma) / 1.5748 / 255;
            EXPECT_LE(std::abs(up[size_t(y) * (w / 2) + x] - int(std::lround(cb))), 1) << "Cb at " << x << "," << y;
            EXPECT_LE(std::abs(vp[size_t(y) * (w / 2) + x] - int(std::lround(cr))), 1) << "Cr at " << x << "," << y;
        }
    EXPECT_LE(worst, 1);
}

// A frame drawn and converted a band of rows at a time (the treated export's way) is the frame
// converted whole: the same movie, picture for picture. A band's chroma rows start at half its
// luma row, and the frame's last band is shorter than the others (106 rows: three bands of 32 and
// one of 10); either put wrong shifts or leaves part of the picture.
TEST(BT709Conversion, AFrameConvertedBandByBandIsTheFrameConvertedWhole) {
    test::TempDir dir;
    const int w = 200, h = 106;
    std::vector<Image> frames;
    uint32_t seed = 777;
    for (int f = 0; f < 3; ++f) {
        ImageBuffer buffer(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // A gradient with noise over it: every row and column of its own, so a misplaced row shows.
                const uint8_t noise = uint8_t(seed >> 28);
                buffer.setPixel(x, y, PixelBGRA{uint8_t(x + noise), uint8_t(2 * y + 40 * f), uint8_t(255 - x / 2 - y), 255});
            }
        frames.push_back(Image(std::move(buffer)));
    }
    const auto write = [&](const std::string& movie, bool bands) {
        platform::FFmpegMovieWriter::Configuration c;
        c.path = movie;
        c.video = encoderSettings(RecordingEncoding::codec(RecordingFileFormat::mp4, RecordingQuality::high, false),
                                  Size{double(w), double(h)}, 30, RecordingQuality::high);
        platform::FFmpegMovieWriter writer(c);
        for (int f = 0; f < 3; ++f) {
            const Image& frame = frames[size_t(f)];
            const auto picture =
                bands ? writer.convertVideoRows(w, h, [&](int y, uint32_t* row) { std::memcpy(row, frame.row(y), size_t(w) * 4); })
                      : writer.convertVideo(frame);
            ASSERT_TRUE(picture);
            writer.writeVideo(picture, int64_t(f) * 33'333'333);
        }
        writer.finish();
    };
    write(dir.file("whole.mp4"), false);
    write(dir.file("bands.mp4"), true);
    const auto raw = [&](const std::string& movie) {
        return output("ffmpeg -v error -i " + movie + " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -");
    };
    const std::string whole = raw(dir.file("whole.mp4")), bands = raw(dir.file("bands.mp4"));
    ASSERT_EQ(whole.size(), size_t(w) * h * 3 / 2 * 3);
    EXPECT_TRUE(whole == bands) << "the band-by-band movie shows other pictures";
    {
        platform::FFmpegMovieWriter::Configuration c;
        c.path = dir.file("other.mp4");
        c.video = encoderSettings(RecordingEncoding::codec(RecordingFileFormat::mp4, RecordingQuality::high, false),
                                  Size{double(w), double(h)}, 30, RecordingQuality::high);
        platform::FFmpegMovieWriter writer(c);
        EXPECT_FALSE(writer.convertVideoRows(w / 2, h, [](int, uint32_t*) {})) << "another size is for convertVideo to fit";
    }
}

// Frames are converted as they arrive and wait for the encoder as pictures that are reused: a
// burst faster than the encoder fills the queue, and every frame written must still show its own
// picture, none overwritten by a later one while it waited.
TEST_F(Writing, AFrameWaitingForTheEncoderKeepsItsOwnPicture) {
    const std::string movie = dir.file("burst.mp4");
    RecordingWriter writer(config(movie, 64, 48));
    constexpr int kFrames = 40;
    int dropped = 0;
    writer.queue().sync([&] {
        for (int i = 0; i < kFrames; ++i) {
            const uint8_t level = uint8_t(20 + 5 * i);
            writer.appendVideo(solid(64, 48, level, level, level), at(1 + i / 30.0));
        }
        dropped = writer.droppedFrames();
    });
    writer.finish(at(1 + kFrames / 30.0)).get();
    // Every frame the movie holds, once: no frames made up to fill the gaps of dropped ones.
    const std::string raw = output("ffmpeg -v error -i " + quoted(movie) + " -fps_mode passthrough -f rawvideo -pix_fmt gray -");
    ASSERT_EQ(raw.size() % (64 * 48), 0u);
    const auto levelOf = [&](int f) { return int(uint8_t(raw[size_t(f) * 64 * 48 + 24 * 64 + 32])); };
    int frames = int(raw.size() / (64 * 48));
    // When the burst's last frames were dropped, the last one written is held to the stop: once more.
    if (frames == kFrames - dropped + 1) {
        EXPECT_NEAR(levelOf(frames - 1), levelOf(frames - 2), 2) << "the repeat shows the last picture";
        --frames;
    }
    EXPECT_EQ(frames, kFrames - dropped);
    EXPECT_GE(frames, RecordingWriter::videoQueueDepth(30)) << "the queue held at least its depth";
    int last = -1;
    for (int f = 0; f < frames; ++f) {
        const int level = levelOf(f);
        // Each appended frame's level is 5 from the next: a frame showing a later picture, or one
        // shown twice, breaks the strict rise.
        EXPECT_GT(level, last + 2) << "frame " << f;
        // Within one of a level that was appended (the encoder's rounding), never between two.
        const int off = ((level - 20) % 5 + 5) % 5;
        EXPECT_LE(std::min(off, 5 - off), 1) << "a level that was appended, frame " << f << ": " << level;
        last = level;
    }
}

// Frames busier than the rate can carry (blocks of random colour, new every frame), so x264's rate
// control has to hold the rate rather than run out of picture to spend it on: the movie's bits,
// once the two-second buffer's start is behind it, come within 10 % of the encoding rules' rate.
// A frame rate or time base the encoder reads wrongly scales the rate it aims at.
TEST_F(Writing, BusyFramesComeOutAtTheRulesRate) {
    struct Case {
        int width, height, fps;
    };
    for (const Case c : {Case{480, 272, 30}, Case{640, 360, 60}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.fps));
        const std::string movie = dir.file("rate.mp4");
        platform::FFmpegMovieWriter::Configuration configuration;
        configuration.path = movie;
        configuration.video = encoderSettings(RecordingCodec::h264(H264Profile::high),
                                              Size{double(c.width), double(c.height)}, c.fps, RecordingQuality::high);
        const int64_t rate = configuration.video.averageBitrate;
        constexpr int kSeconds = 8;
        {
            platform::FFmpegMovieWriter writer(configuration);
            uint32_t seed = 99;
            for (int i = 0; i < kSeconds * c.fps; ++i) {
                ImageBuffer buffer = ImageBuffer::uninitialised(c.width, c.height);
                for (int y = 0; y < c.height; y += 4)
                    for (int x = 0; x < c.width; x += 4) {
                        seed = seed * 1664525u + 1013904223u;
                        const uint32_t bgra = seed | 0xff000000u;
                        for (int k = 0; k < 16; ++k) std::memcpy(buffer.row(y + k / 4) + size_t(x + k % 4) * 4, &bgra, 4);
                    }
                writer.writeVideo(Image(std::move(buffer)), int64_t(i) * 1'000'000'000 / c.fps);
            }
            writer.finish();
        }
        // Bits of the packets shown from 4 s on, over the 4 s they cover.
        const std::string sizes = output("ffprobe -v error -select_streams v -show_entries packet=pts_time,size -of csv=p=0 " +
                                         quoted(movie));
        double bits = 0;
        int packets = 0;
        std::istringstream in(sizes);
        std::string line;
        while (std::getline(in, line)) {
            const size_t comma = line.find(',');
            if (comma == std::string::npos) continue;
            if (std::stod(line.substr(0, comma)) < kSeconds / 2 - 1e-6) continue;
            bits += 8 * std::stod(line.substr(comma + 1));
            ++packets;
        }
        EXPECT_EQ(packets, kSeconds / 2 * c.fps);
        const double measured = bits / (kSeconds / 2);
        EXPECT_NEAR(measured / double(rate), 1.0, 0.10) << measured << " bit/s against the rules' " << rate;
        fs::remove(movie);
    }
}

TEST_F(Writing, NoFrameMeansNoMovie) {
    const std::string movie = dir.file("c.mp4");
    RecordingWriter writer(config(movie, 320, 240, true));
    writer.queue().sync([&] { writer.appendAudio(tone(1, 1, 440), RecordingWriter::AudioSource::system); });
    try {
        writer.finish(at(5)).get();
        FAIL() << "a movie without frames was made";
    } catch (const VideoFileError& e) {
        EXPECT_STREQ(e.what(), "저장할 영상이 없어요.");
    }
    EXPECT_FALSE(fs::exists(movie));

    const std::string discarded = dir.file("d.mp4");
    {
        RecordingWriter other(config(discarded, 320, 240));
        other.queue().sync([&] { other.appendVideo(solid(320, 240, 1, 2, 3), at(1)); });
        other.discard();
        other.queue().sync([&] { other.appendVideo(solid(320, 240, 1, 2, 3), at(2)); });
    }
    EXPECT_FALSE(fs::exists(discarded));
}

TEST_F(Writing, TheMixdownHalvesEachTrackAndCopiesTheVideoUntouched) {
    // A movie with two tone tracks, as a recording with system audio and the microphone leaves it.
    const std::string movie = dir.file("two.mp4");
    ASSERT_EQ(run("ffmpeg -v error -y -f lavfi -i testsrc2=s=320x240:r=30:d=3 -f lavfi -i sine=f=440:r=48000:d=3 "
                  "-f lavfi -i sine=f=1000:r=48000:d=3 -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -c:a aac "
                  "-b:a 128k " + quoted(movie)),
              0);
    const auto mixed = app::AudioMixdown::mixIfNeeded(Url::fileURL(movie), RecordingFileFormat::mp4);
    ASSERT_TRUE(mixed.has_value());
    EXPECT_EQ(mixed->deletingLastPathComponent(), VideoFiles::workingFolder());
    EXPECT_EQ(output("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 " + quoted(mixed->path())),
              "h264,video\naac,audio\n");
    const std::string bitrate = output("ffprobe -v error -select_streams a -show_entries stream=bit_rate,sample_rate,channels "
                                       "-of csv=p=0 " + quoted(mixed->path()));
    EXPECT_NE(bitrate.find("48000,2"), std::string::npos) << bitrate;
    const double source440 = amplitudeAt(decodedAudio(movie, "0:a:0", 1, 1), 440);
    const double source1000 = amplitudeAt(decodedAudio(movie, "0:a:1", 1, 1), 1000);
    const auto mix = decodedAudio(mixed->path(), "0:a", 1, 1);
    EXPECT_NEAR(amplitudeAt(mix, 440) / source440, 0.5, 0.05);
    EXPECT_NEAR(amplitudeAt(mix, 1000) / source1000, 0.5, 0.05);
    EXPECT_EQ(output("ffmpeg -v error -i " + quoted(movie) + " -map 0:v -c copy -f md5 -"),
              output("ffmpeg -v error -i " + quoted(mixed->path()) + " -map 0:v -c copy -f md5 -"))
        << "video packets byte for byte";

    const Url tracks = Url::fileURL(dir.file("meta/two.mp4.tracks.mov"));
    std::ofstream(dir.file("meta.placeholder")) << "";
    app::AudioMixdown::keepSeparateTracks(Url::fileURL(movie), tracks);
    EXPECT_EQ(output("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + quoted(tracks.path())),
              "audio\naudio\n");
}

TEST_F(Writing, ALongMixdownIsOneSteadySoundWithoutSeamsOrGaps) {
    // Long enough for the mix to be encoded in several parts side by side.
    const std::string movie = dir.file("long.mp4");
    ASSERT_EQ(run("ffmpeg -v error -y -f lavfi -i testsrc2=s=160x120:r=30:d=16 -f lavfi -i sine=f=440:r=48000:d=16 "
                  "-f lavfi -i sine=f=1000:r=48000:d=16 -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -c:a aac "
                  "-b:a 128k " + quoted(movie)),
              0);
    const auto mixed = app::AudioMixdown::mixIfNeeded(Url::fileURL(movie), RecordingFileFormat::mp4);
    ASSERT_TRUE(mixed.has_value());

    const auto times = numbers(output("ffprobe -v error -select_streams a -show_entries packet=pts -of csv=p=0 " +
                                      quoted(mixed->path())));
    ASSERT_GT(times.size(), 700u);
    for (size_t i = 1; i < times.size(); ++i)
        ASSERT_EQ(times[i] - times[i - 1], 1024) << "packet " << i << ": no packet missing or repeated";
    const auto source = decodedAudio(movie, "0:a:0", 0, 16);
    const auto mix = decodedAudio(mixed->path(), "0:a", 0, 16);
    EXPECT_NEAR(double(mix.size()), double(source.size()), 1024) << "the mix lasts as long as its tracks";

    // A steady pair of tones: every 25-ms stretch (whole periods of both and of their beat) holds
    // the same energy. A seam between two parts (a click, a dip to silence) shows as a stretch far off.
    std::vector<double> energy;
    for (size_t at = 48000 / 2; at + 1200 <= mix.size() - 48000 / 2; at += 1200) {
        double sum = 0;
        for (size_t i = at; i < at + 1200; ++i) sum += double(mix[i]) * mix[i];
        energy.push_back(std::sqrt(sum / 1200));
    }
    std::vector<double> sorted = energy;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (size_t i = 0; i < energy.size(); ++i)
        ASSERT_NEAR(energy[i] / median, 1, 0.02) << "at " << 0.5 + double(i) * 0.025 << " s";
}

TEST_F(Writing, OneAudioTrackIsNotMixedAndNoAudioKeepsNoTracks) {
    const std::string one = dir.file("one.mp4");
    ASSERT_EQ(run("ffmpeg -v error -y -f lavfi -i testsrc2=s=160x120:r=30:d=1 -f lavfi -i sine=f=440:r=48000:d=1 "
                  "-c:v libx264 -preset ultrafast -c:a aac " + quoted(one)),
              0);
    EXPECT_FALSE(app::AudioMixdown::mixIfNeeded(Url::fileURL(one), RecordingFileFormat::mp4).has_value());
    EXPECT_TRUE(!fs::exists(VideoFiles::workingFolder().path()) || fs::is_empty(VideoFiles::workingFolder().path()));

    const std::string silent = dir.file("silent.mp4");
    ASSERT_EQ(run("ffmpeg -v error -y -f lavfi -i testsrc2=s=160x120:r=30:d=1 -c:v libx264 -preset ultrafast " + quoted(silent)), 0);
    const Url tracks = Url::fileURL(dir.file("none/silent.mp4.tracks.mov"));
    app::AudioMixdown::keepSeparateTracks(Url::fileURL(silent), tracks);
    EXPECT_FALSE(fs::exists(dir.file("none"))) << "not even the folder";
}

namespace {

// The end of every stream of a movie as ffprobe reads it back: the video's last frame by its
// presentation time plus its duration, each stream's start and its start plus its duration.
struct StreamSpan {
    double start = -1, end = -1;
};
StreamSpan span(const std::string& movie, const std::string& stream) {
    const auto values = numbers(output("ffprobe -v error -select_streams " + stream +
                                       " -show_entries stream=start_time,duration -of default=nw=1:nk=1 " + quoted(movie)));
    if (values.size() != 2) return {};
    return {values[0], values[0] + values[1]};
}
// How long the picture lasts as a player shows it: decoded at a constant 1000 frames a second,
// each frame repeated until the next one's time and the last one until the movie's end.
double pictureSeconds(const std::string& movie) {
    const std::string crcs = output("ffmpeg -v error -i " + quoted(movie) + " -map 0:v -vsync cfr -r 1000 -f framecrc -");
    int frames = 0;
    std::istringstream in(crcs);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') ++frames;
    return frames / 1000.0;
}

}  // namespace

// The movie ends at the stop: its last frame lasts until then, whether the screen stood still
// (the frame held), kept changing up to the stop, or the take was shorter than a few frames; a
// stop that comes within the last frame's own time leaves it that whole time; and every sound
// track spans the picture from its first instant, with silence where nothing came (a sound server
// that sends nothing while nothing plays, a microphone that never spoke). The frames are offered
// as fast as the encoder takes them, none dropped, so each case writes the same movie every time.
TEST_F(Writing, TheLastFrameLastsUntilTheStopAndEverySoundTrackSpansThePicture) {
    struct Case {
        const char* name;
        double lastFrame;  // frames every 1/30 s from 1 s up to this host time
        double stop;
        double systemUntil;  // system audio from 1.2 s (after the first frame) to this; none when below
        double expected;     // the movie's length
    };
    const Case cases[] = {
        {"still screen", 1.5, 4.0, 2.0, 3.0},
        {"changing to the stop", 2.0, 2.0 + 1 / 30.0, 1.8, 1 + 1 / 30.0},
        {"stopped within the last frame", 2.0, 2.0 + 1 / 60.0, 1.8, 1 + 1 / 30.0},
        {"shorter than five frames", 1.0, 1.15, 0, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string movie = dir.file(std::string(c.name) + ".mp4");
        RecordingWriter::Configuration configuration = config(movie, 160, 120, true, true);
        EncoderPace pace;
        pace.attach(configuration);
        RecordingWriter writer(configuration);
        int dropped = -1;
        writer.queue().sync([&] {
            int offered = 0;
            for (int i = 0; 1 + i / 30.0 <= c.lastFrame + 1e-9; ++i) {
                const uint8_t level = uint8_t(40 + 3 * i);
                writer.appendVideo(solid(160, 120, level, level, level), at(1 + i / 30.0));
                pace.waitFor(++offered);
            }
            if (c.systemUntil > 1.2)
                writer.appendAudio(tone(1.2, c.systemUntil - 1.2, 440), RecordingWriter::AudioSource::system);
            dropped = writer.droppedFrames();
        });
        ASSERT_EQ(dropped, 0);
        const auto result = writer.finish(at(c.stop)).get();
        EXPECT_NEAR(result.duration, c.expected, 1e-6);
        EXPECT_NEAR(pictureSeconds(movie), c.expected, 0.0021) << "the last frame lasts until the stop";
        const StreamSpan picture = span(movie, "v");
        EXPECT_NEAR(picture.start, 0, 0.002);
        EXPECT_NEAR(picture.end, c.expected, 0.002) << "the track's samples last up to the stop";
        for (const char* track : {"a:0", "a:1"}) {
            SCOPED_TRACE(track);
            const StreamSpan sound = span(movie, track);
            EXPECT_NEAR(sound.start, 0, 0.025) << "from the first frame on";
            EXPECT_NEAR(sound.end, c.expected, 0.025) << "up to the last frame's end, silence included";
        }
        if (c.systemUntil > 1.2) {
            EXPECT_GT(amplitudeAt(decodedAudio(movie, "0:a:0", 0.3, c.systemUntil - 1.3), 440), 0.3) << "the tone where it was";
        }
    }
}

// Frames the screen did not send, or the queue dropped, leave gaps between the ones written:
// every frame still shows at its own time, and the picture track ends at the given end, also
// when the frames just before the last are missing (x264 then decodes the last picture before
// B-frames whose spacing differs from its own) and when uneven gaps fall across many fragments.
// Read back by ffprobe, which takes a track to end where its samples' durations end.
TEST_F(Writing, FramesWithGapsKeepTheirTimesAndThePictureEndsAtTheEnd) {
    struct Case {
        const char* name;
        std::vector<int> frames;  // in thirtieths of a second
        int end;
    };
    std::vector<int> uneven;
    uint32_t seed = 5;
    for (int t = 0; uneven.size() < 120; t += 1 + int((seed = seed * 1664525u + 1013904223u) >> 28) % 4)
        uneven.push_back(t);
    std::vector<int> gapBeforeTheLast;
    for (int f = 0; f <= 17; ++f) gapBeforeTheLast.push_back(f);
    gapBeforeTheLast.insert(gapBeforeTheLast.end(), {23, 30});
    const Case cases[] = {
        {"a gap before the last frames", gapBeforeTheLast, 31},
        {"uneven gaps over many fragments", uneven, uneven.back() + 1},
        {"a long still stretch at the end", {0, 1, 2, 3, 4, 5, 6, 7, 8, 60}, 90},
    };
    for (const Case& c : cases)
        for (const bool fragmented : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fragmented ? ", fragmented" : ", plain"));
            const std::string movie = dir.file("gaps.mp4");
            platform::FFmpegMovieWriter::Configuration configuration;
            configuration.path = movie;
            configuration.fragmented = fragmented;
            configuration.video = encoderSettings(RecordingCodec::h264(H264Profile::high), Size{160, 120}, 30,
                                                  RecordingQuality::high);
            {
                platform::FFmpegMovieWriter writer(configuration);
                for (int f : c.frames)
                    writer.writeVideo(solid(160, 120, uint8_t(f * 7), 90, 120),
                                      int64_t(f) * 1'000'000'000 / 30);
                writer.finish(int64_t(c.end) * 1'000'000'000 / 30);
                EXPECT_EQ(writer.videoEnd(), int64_t(c.end) * 1'000'000'000 / 30);
            }
            std::vector<double> shown = numbers(
                output("ffprobe -v error -select_streams v -show_entries frame=pts_time -of csv=p=0 " +
                       quoted(movie)));
            ASSERT_EQ(shown.size(), c.frames.size());
            for (size_t i = 0; i < shown.size(); ++i)
                EXPECT_NEAR(shown[i], c.frames[i] / 30.0, 1e-4) << "frame " << i;
            const StreamSpan picture = span(movie, "v");
            EXPECT_NEAR(picture.start, 0, 1e-4);
            EXPECT_NEAR(picture.end, c.end / 30.0, 0.002);
            fs::remove(movie);
        }
}

// A screen that stands still after its first frame: the stream's still ticks repeat that picture,
// so while the take goes on the working movie on disk reaches to within about a second of the
// last tick, not only to what the encoder let out of the one frame it had.
TEST_F(Writing, AStillScreenReachesTheDiskWhileTheTakeGoesOn) {
    const std::string movie = dir.file("still.mp4");
    RecordingWriter writer(config(movie, 320, 240));
    const MediaTime base = MediaTime::seconds(100);
    constexpr int kTicks = 4 * 30;
    writer.enqueueVideo(solid(320, 240, 200, 60, 40), base);
    for (int i = 1; i <= kTicks; ++i) {
        // Faster than real time, slowly enough for the encoder: every repeat finds room.
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        writer.enqueueVideo(Image(), base + MediaTime::nanoseconds(int64_t(i) * 1'000'000'000 / 30));
    }
    const double last = kTicks / 30.0;
    double onDisk = 0;
    for (int tries = 0; tries < 50 && onDisk < last - 1.0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        onDisk = pictureSeconds(movie);
    }
    EXPECT_GE(onDisk, last - 1.0) << "the picture on disk while the take goes on";
    int dropped = -1;
    writer.queue().sync([&] { dropped = writer.droppedFrames(); });
    EXPECT_EQ(dropped, 0);
    const auto result = writer.finish(base + MediaTime::seconds(last + 0.5)).get();
    EXPECT_NEAR(result.duration, last + 0.5, 1e-6);
    EXPECT_NEAR(pictureSeconds(movie), last + 0.5, 0.0021) << "the still picture up to the stop";
}

// A disk that fills up while recording: the write that fails is told at once (the recording is
// to stop), with its errno, so the user reads the disk-full text; what follows is neither written
// nor counted as dropped; and the movie up to the failure is closed, plays, and is the result.
TEST_F(Writing, AFailedWriteIsToldAtOnceWithItsCauseAndTheMovieUpToItIsKept) {
    const std::string movie = dir.file("full.mp4");
    auto c = config(movie, 320, 240);
    c.writeLimitBytes = 200'000;
    RecordingWriter writer(c);
    std::mutex lock;
    std::exception_ptr told;
    int tellings = 0;
    std::chrono::steady_clock::time_point toldAt;
    writer.onFailure([&](std::exception_ptr e) {
        std::lock_guard<std::mutex> hold(lock);
        told = e;
        ++tellings;
        toldAt = std::chrono::steady_clock::now();
    });
    // A block of noise, new every frame, on a plain ground: packets near the rules' rate.
    uint32_t seed = 7;
    const auto noise = [&] {
        ImageBuffer b(320, 240);
        b.fill(PixelBGRA{90, 120, 150, 255});
        for (int y = 100; y < 148; ++y)
            for (int x = 140 * 4; x < 188 * 4; ++x) b.row(y)[x] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        return Image(std::move(b));
    };
    const auto begin = std::chrono::steady_clock::now();
    const MediaTime base = MediaTime::seconds(100);
    constexpr int kFrames = 6 * 30;
    for (int i = 0; i < kFrames; ++i) {
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(i * 1000 / 30));
        writer.enqueueVideo(noise(), base + MediaTime::nanoseconds(int64_t(i) * 1'000'000'000 / 30));
    }
    const auto result = writer.finish(base + MediaTime::seconds(kFrames / 30.0)).get();
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(tellings, 1) << "the failure is told once, while the frames still come";
    EXPECT_EQ(RecordingErrors::describe(told), std::string(RecordingErrors::kDiskFull));
    try {
        std::rethrow_exception(told);
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOSPC);
    }
    ASSERT_GT(result.duration, 0.5);
    EXPECT_LT(result.duration, kFrames / 30.0 - 1) << "the movie ends where writing failed, not at the stop";
    // Told within a second of the failure: the picture written ends where the failure came.
    EXPECT_LT(std::chrono::duration<double>(toldAt - begin).count(), result.duration + 1.0);
    int dropped = -1;
    writer.queue().sync([&] { dropped = writer.droppedFrames(); });
    EXPECT_EQ(dropped, 0) << "frames after the failure are lost, not dropped for speed";
    EXPECT_NEAR(pictureSeconds(movie), result.duration, 0.05) << "the movie plays up to the failure";
    EXPECT_EQ(output("ffmpeg -v error -i " + quoted(movie) + " -f null - 2>&1"), "") << "every frame decodes";
}

namespace {

using capture::test::x264Options;

// The ones a preset decides whatever the rate control.
std::map<std::string, std::string> presetParameters(const std::string& movie) {
    const std::set<std::string> decided = {"analyse", "me", "subme", "ref", "mixed_ref", "trellis", "8x8dct", "bframes",
                                           "b_adapt", "weightp", "mbtree", "deblock", "cabac", "aq"};
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : x264Options(movie))
        if (decided.count(key)) out[key] = value;
    return out;
}

}  // namespace

// A recording's picture comes out at the encoding rules' bit rate over the whole take, its start
// included, with the preset, threads and look-ahead its pixel rate takes: three seconds of 4K at
// 30, five of 1080p (whose slower preset starts a little under the rate and takes longer to reach
// it). The frames are busier than the rate can carry (bars sliding over gradients, a block of
// noise that changes every frame), so x264's rate control holds the rate rather than run out of
// picture. x264 starts its buffer nearly full unless told, and spent that in the first seconds:
// such takes came out a quarter over the rate. Read back as the sum of the picture's packets.
TEST_F(Writing, ARecordingsPictureKeepsTheRulesBitRateFromItsStart) {
    struct Case {
        int width, height;
        int frames;  // at 30 a second
    };
    for (const Case c : {Case{3840, 2160, 90}, Case{1920, 1080, 150}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const int kFrames = c.frames;
        // The gradients a frame shows are a window of this canvas, 16 pixels further every frame;
        // the noise block a window of the sheet at an offset of its own.
        ImageBuffer canvas(c.width + 16 * kFrames, c.height);
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const bool bar = (x / 64) % 5 == 0;
                canvas.setPixel(x, y,
                                PixelBGRA{uint8_t(bar ? 250 : x & 255), uint8_t(bar ? 250 : y & 255),
                                          uint8_t((x + y) & 255), 255});
            }
        const int blockW = c.width / 3, blockH = c.height / 4;
        ImageBuffer sheet(blockW + 512, blockH + 512);
        uint32_t seed = 17;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width() * 4; ++x)
                sheet.row(y)[x] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        const auto frame = [&](int i) {
            ImageBuffer b = ImageBuffer::uninitialised(c.width, c.height);
            const int sx = int((uint32_t(i + 1) * 2654435761u >> 8) % 512),
                      sy = int((uint32_t(i + 1) * 2654435761u >> 20) % 512);
            for (int y = 0; y < c.height; ++y) {
                std::memcpy(b.row(y), canvas.row(y) + size_t(16 * i) * 4, size_t(c.width) * 4);
                if (y >= blockH && y < 2 * blockH)
                    std::memcpy(b.row(y) + size_t(blockW) * 4, sheet.row(sy + y - blockH) + size_t(sx) * 4,
                                size_t(blockW) * 4);
            }
            return Image(std::move(b));
        };
        const std::string movie = dir.file("rate.mp4");
        RecordingWriter::Configuration configuration = config(movie, c.width, c.height);
        EncoderPace pace;
        pace.attach(configuration);
        int64_t rate = 0;
        {
            RecordingWriter writer(configuration);
            rate = writer.encoderSettings().averageBitrate;
            int dropped = -1;
            writer.queue().sync([&] {
                for (int i = 0; i < kFrames; ++i) {
                    writer.appendVideo(frame(i), at(1 + i / 30.0));
                    // At most two frames wait: the queue never fills, so none is dropped.
                    pace.waitFor(i - 1);
                }
                dropped = writer.droppedFrames();
            });
            ASSERT_EQ(dropped, 0);
            writer.finish(at(1 + kFrames / 30.0)).get();
        }
        double bytes = 0;
        for (double size :
             numbers(output("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " +
                            quoted(movie))))
            bytes += size;
        const double measured = bytes * 8 / (kFrames / 30.0);
        EXPECT_NEAR(measured / double(rate), 1.0, 0.10) << measured << " bit/s against the rules' " << rate;
        fs::remove(movie);
    }
}

// A 4K recording at 30 frames a second is encoded with the faster preset its pixel rate needs, a
// 1080p one at 30 with "veryfast": the movies' own x264 settings against the ffmpeg tool's for
// those presets.
TEST_F(Writing, TheMoviesX264SettingsNameThePresetItsPixelRateNeeds) {
    struct Case {
        int width, height;
        const char* preset;
    };
    std::map<std::string, std::string> seen[2];
    int n = 0;
    for (const Case c : {Case{3840, 2160, "ultrafast"}, Case{1920, 1080, "veryfast"}}) {
        SCOPED_TRACE(c.preset);
        const std::string movie = dir.file(std::string(c.preset) + ".mp4");
        RecordingWriter writer(config(movie, c.width, c.height));
        EXPECT_EQ(writer.encoderSettings().preset, c.preset);
        writer.queue().sync([&] {
            for (int i = 0; i < 3; ++i) writer.appendVideo(solid(c.width, c.height, uint8_t(60 + 20 * i), 90, 120), at(1 + i / 30.0));
        });
        writer.finish(at(1.1)).get();
        const std::string reference = dir.file(std::string(c.preset) + "-tool.mp4");
        ASSERT_EQ(run("ffmpeg -v error -y -f lavfi -i color=c=gray:s=320x240:r=30:d=0.2 -c:v libx264 -preset " +
                      std::string(c.preset) + " -profile:v high -pix_fmt yuv420p " + quoted(reference)),
                  0);
        const auto ours = presetParameters(movie);
        ASSERT_GE(ours.size(), 10u) << "the movie names x264's settings";
        EXPECT_EQ(ours, presetParameters(reference));
        seen[n++] = ours;
    }
    EXPECT_NE(seen[0], seen[1]) << "the two presets differ in what they decide";
}

// What x264 holds at once is what bounds a recording's memory: at the slower presets no more than
// six frame threads and four frames of look-ahead; the faster presets look none ahead (four would be
// more), and 4K keeps the threads its rate needs. Read from each movie's own x264 settings.
TEST_F(Writing, ARecordingsX264HoldsFewFramesInFlight) {
    struct Case {
        int width, height, fps;
        const char* preset;
        int lookahead;
    };
    const int processors = int(std::thread::hardware_concurrency());
    for (const Case c : {Case{1920, 1080, 60, "veryfast", 4}, Case{2560, 1440, 60, "superfast", 0},
                         Case{3840, 2160, 30, "ultrafast", 0}}) {
        SCOPED_TRACE(c.preset);
        const std::string movie = dir.file(std::string(c.preset) + ".mp4");
        RecordingWriter::Configuration configuration = config(movie, c.width, c.height);
        configuration.fps = c.fps;
        RecordingWriter writer(configuration);
        ASSERT_EQ(writer.encoderSettings().preset, c.preset);
        writer.queue().sync([&] {
            for (int i = 0; i < 3; ++i)
                writer.appendVideo(solid(c.width, c.height, uint8_t(60 + 20 * i), 90, 120), at(1 + i / double(c.fps)));
        });
        writer.finish(at(1.1)).get();
        const auto options = x264Options(movie);
        ASSERT_TRUE(options.count("threads") && options.count("rc_lookahead")) << "the movie names x264's settings";
        EXPECT_EQ(options.at("rc_lookahead"), std::to_string(c.lookahead));
        // A recording's rate is bounded as it goes: a peak rate and a buffer.
        EXPECT_EQ(options.count("vbv_maxrate") ? options.at("vbv_maxrate") : "none",
                  std::to_string(writer.encoderSettings().maxBitrate() / 1000));
        const int threads = std::stoi(options.at("threads"));
        const int rule = writer.encoderSettings().encoderThreads(processors);
        if (std::string(c.preset) == "ultrafast")
            EXPECT_EQ(threads, rule);
        else
            EXPECT_EQ(threads, std::min(rule, 6));
        EXPECT_LE(threads, 6);
    }
}

// An encoder that falls behind (held here until every frame has been offered) never has more
// converted frames waiting for it than the bytes allowed at the size: the frames that reach the
// movie are the queue's few and the one the encoder had taken, the rest are dropped and counted.
TEST_F(Writing, FramesWaitingForASlowEncoderStayWithinTheQueuesBytes) {
    struct Case {
        int width, height, fps;
        int64_t mostBytes;  // what may wait at once
    } cases[] = {
        {1280, 720, 30, 24'000'000},
        {1920, 1080, 60, 24'000'000},      // 0.4 s would be 75 MB
        {3840, 2160, 30, 4 * 12'441'600},  // four frames, however large
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.fps));
        const std::string movie = dir.file("slow.mp4");
        RecordingWriter::Configuration configuration = config(movie, c.width, c.height);
        configuration.fps = c.fps;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        configuration.beforeEncoding = [released] { released.wait(); };
        RecordingWriter writer(configuration);
        const int64_t picture = int64_t(c.width) * c.height * 3 / 2;
        EXPECT_LE(RecordingWriter::videoQueueBytes(c.fps, c.width, c.height), c.mostBytes);
        constexpr int kOffered = 40;
        int dropped = 0;
        int64_t peak = 0;
        writer.queue().sync([&] {
            for (int i = 0; i < kOffered; ++i)
                writer.appendVideo(solid(c.width, c.height, uint8_t(40 + 4 * i), 90, 120), at(1 + i / double(c.fps)));
            dropped = writer.droppedFrames();
            peak = writer.peakQueuedVideoBytes();
        });
        release.set_value();
        writer.finish(at(1 + kOffered / double(c.fps))).get();
        EXPECT_LE(peak, c.mostBytes);
        EXPECT_GE(peak, 4 * picture) << "the queue filled while the encoder was held";
        // Frames in the movie: what waited, the one the encoder held, the last one repeated to the stop.
        const std::string count = output("ffprobe -v error -count_frames -select_streams v -show_entries "
                                         "stream=nb_read_frames -of csv=p=0 " + quoted(movie));
        const int frames = std::stoi(count);
        EXPECT_LE(frames, int(c.mostBytes / picture) + 2);
        EXPECT_GE(dropped, kOffered - int(c.mostBytes / picture) - 1);
        EXPECT_LE(frames - 1, kOffered - dropped) << "no frame written that was not kept";
        fs::remove(movie);
    }
}
