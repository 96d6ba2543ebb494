// Edited movies exported and read back with FFmpeg's own tools (ffprobe for what the file holds,
// ffmpeg for its pictures and sound), from short movies written here by the movie writer: solid
// accent-coloured frames, one colour per second, and two tone tracks (440 Hz as the system's
// sound, 1 kHz as the microphone's).
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "BriskletCapture/Video/VideoExporter.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"
#include "Platform/FFmpeg/FFmpegTempo.h"
#include "Support/AudioProbe.h"
#include "Support/CommandOutput.h"
#include "Support/TempDir.h"
#include "Support/X264Options.h"

using namespace capture;
using capture::app::VideoExporter;
using capture::app::VideoExportPlan;
using capture::app::VideoExportResult;
using capture::test::amplitudeAt;
using capture::test::decodedAudio;
namespace fs = std::filesystem;

namespace {

std::string output(const std::string& command) { return capture::test::commandOutput(command); }
std::string quoted(const std::string& path) { return "'" + path + "'"; }
std::string probe(const std::string& entries, const std::string& movie, const std::string& select = "") {
    return output("ffprobe -v error " + select + " -show_entries " + entries + " -of csv=p=0 " + quoted(movie));
}
double seconds(const std::string& movie) { return std::stod(probe("format=duration", movie)); }

constexpr uint8_t kAccent[3] = {119, 100, 232};
// One colour for each second of the banded movie: red, green, blue, then white.
constexpr uint8_t kBands[4][3] = {{220, 30, 30}, {30, 200, 30}, {30, 30, 220}, {230, 230, 230}};

Image solid(int w, int h, const uint8_t rgb[3]) {
    ImageBuffer buffer(w, h);
    buffer.fill(PixelBGRA{rgb[2], rgb[1], rgb[0], 255});
    return Image(std::move(buffer));
}

// A movie of `duration` seconds at 30 fps, its frames from `frame(t)`, with one tone track per
// frequency given.
void writeMovie(const std::string& path, int w, int h, double duration, const std::function<Image(double)>& frame,
                const std::vector<double>& tones) {
    platform::FFmpegMovieWriter::Configuration c;
    c.path = path;
    c.video = encoderSettings(RecordingCodec::h264(H264Profile::high), Size{double(w), double(h)}, 30, RecordingQuality::high);
    c.audioTracks = int(tones.size());
    platform::FFmpegMovieWriter writer(c);
    const int frames = int(std::lround(duration * 30));
    for (int i = 0; i < frames; ++i) writer.writeVideo(frame(i / 30.0), int64_t(i) * 1'000'000'000 / 30);
    const int total = int(duration * 48000);
    for (size_t t = 0; t < tones.size(); ++t) {
        std::vector<float> samples(size_t(total) * 2);
        for (int i = 0; i < total; ++i)
            samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1] = float(0.5 * std::sin(2 * M_PI * tones[t] * i / 48000.0));
        writer.writeAudio(int(t), samples.data(), total, 48000, 2, 0);
    }
    writer.finish();
}

// The first picture at or after `at` seconds, decoded by ffmpeg with the BT.709 matrix, as RGB.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
    const uint8_t* at(int x, int y) const { return reinterpret_cast<const uint8_t*>(rgb.data()) + (size_t(y) * width + x) * 3; }
};
Picture picture(const std::string& movie, double at, int w, int h) {
    Picture p{w, h, output("ffmpeg -v error -ss " + std::to_string(at) + " -i " + quoted(movie) +
                           " -frames:v 1 -vf scale=in_color_matrix=bt709:in_range=tv,format=rgb24 -f rawvideo -")};
    return p;
}

void expectColour(const uint8_t* px, const uint8_t rgb[3], int tolerance, const std::string& where) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(px[i], rgb[i], tolerance) << where << " channel " << i;
}

class VideoExporterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::system("ffprobe -version >/dev/null 2>&1") != 0) return;
        dir_ = std::make_unique<test::TempDir>();
        writeMovie(file("accent.mp4"), 320, 180, 3, [](double) { return solid(320, 180, kAccent); }, {440, 1000});
        writeMovie(file("bands.mp4"), 320, 180, 4, [](double t) { return solid(320, 180, kBands[std::min(int(t), 3)]); }, {});
        writeMovie(file("long.mp4"), 640, 360, 8, [](double t) { return solid(640, 360, kBands[int(t * 2) % 4]); }, {440});
        // Red on the left, blue on the right, stored to be shown turned a quarter.
        writeMovie(file("halves.mp4"), 320, 180, 1, [](double) {
            ImageBuffer b(320, 180);
            for (int y = 0; y < 180; ++y)
                for (int x = 0; x < 320; ++x) b.setPixel(x, y, x < 160 ? PixelBGRA{30, 30, 220, 255} : PixelBGRA{220, 30, 30, 255});
            return Image(std::move(b));
        }, {});
        std::system(("ffmpeg -v error -y -i " + quoted(file("halves.mp4")) + " -c copy -metadata:s:v:0 rotate=90 " +
                     quoted(file("turned.mp4")))
                        .c_str());
        // Detail that shows a wrong frame, a wrong matrix or a wrong range: a gradient, a bar that moves
        // four pixels a frame and colour bands that change every second.
        writeMovie(file("detail.mp4"), 320, 180, 3, [](double t) {
            const int frame = int(std::lround(t * 30));
            const uint8_t* band = kBands[std::min(int(t), 3)];
            ImageBuffer b(320, 180);
            for (int y = 0; y < 180; ++y)
                for (int x = 0; x < 320; ++x) {
                    const bool bar = x >= (frame * 4) % 320 && x < (frame * 4) % 320 + 12;
                    const auto g = uint8_t(x * 255 / 319), h = uint8_t(y * 255 / 179);
                    b.setPixel(x, y, bar ? PixelBGRA{250, 250, 250, 255}
                                         : y < 60 ? PixelBGRA{band[2], band[1], band[0], 255}
                                                  : PixelBGRA{h, uint8_t(255 - g), g, 255});
                }
            return Image(std::move(b));
        }, {440});
        const auto derived = [](const std::string& name, const std::string& how) {
            std::system(("ffmpeg -v error -y -i " + quoted(file("detail.mp4")) + " " + how + " " + quoted(file(name))).c_str());
        };
        // The same pictures stated as BT.601 or as full range (the numbers stay, what they mean changes),
        // and at an odd size, which 4:2:0 cannot hold.
        derived("detail-601.mp4", "-c copy -bsf:v h264_metadata=matrix_coefficients=6");
        derived("detail-full.mp4", "-c copy -bsf:v h264_metadata=video_full_range_flag=1");
        derived("detail-odd.mp4", "-vf scale=321:181 -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv444p -c:a copy");
    }
    static void TearDownTestSuite() { dir_.reset(); }
    void SetUp() override {
        if (!dir_) GTEST_SKIP() << "ffprobe and ffmpeg read the exports back";
    }
    static std::string file(const std::string& name) { return dir_->file(name); }

    // The plan for a movie with every track as recorded and no treatment.
    static VideoExportPlan plan(const std::string& movie) {
        VideoExportPlan p;
        p.source = platform::VideoSource::load(file(movie), false);
        p.map = VideoTimeMap(p.source.duration, 0, std::nullopt, 1);
        p.audio = p.source.defaultAudioSettings();
        return p;
    }
    static VideoExportResult exported(const VideoExportPlan& p, std::vector<double>* fractions = nullptr) {
        return VideoExporter::run(p, [fractions](double f) { if (fractions) fractions->push_back(f); }, {});
    }
    static size_t workingFiles() {
        const std::string folder = VideoFiles::workingFolder().path();
        if (!fs::exists(folder)) return 0;
        return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    test::ScopedHome home;
    static inline std::unique_ptr<test::TempDir> dir_;
};

TEST_F(VideoExporterTest, TheFileFollowsTheQualityAndTheEncoderItOpened) {
    struct Case {
        VideoExportFormat format;
        RecordingQuality quality;
        ExportSizeOption size;
        const char* profile;
        int width, height;
        const char* container;
    };
    const Case cases[] = {
        {VideoExportFormat::mp4, RecordingQuality::high, ExportSizeOption::original(), "High", 320, 180, "mp4"},
        // 30 % of 320 × 180 is 96 × 54; a ratio crops to even sides too.
        {VideoExportFormat::mov, RecordingQuality::medium, ExportSizeOption::percent(30), "Main", 96, 54, "mov"},
        {VideoExportFormat::mp4, RecordingQuality::low, ExportSizeOption::custom(201, 133), "Constrained Baseline", 200, 132,
         "mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        VideoExportPlan p = plan("accent.mp4");
        p.settings.format = c.format;
        p.settings.quality = c.quality;
        p.settings.size = c.size;
        const VideoExportResult r = exported(p);
        const std::string movie = r.url.path();
        EXPECT_EQ(fs::path(movie).extension().string(), std::string(".") + c.container);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(probe("stream=codec_name,profile,width,height", movie, "-select_streams v"),
                  std::string("h264,") + c.profile + "," + std::to_string(c.width) + "," + std::to_string(c.height) + "\n");
        EXPECT_EQ(probe("stream=color_primaries,color_transfer,color_space", movie, "-select_streams v"),
                  "bt709,bt709,bt709\n");
        EXPECT_EQ(probe("stream=codec_name,sample_rate,channels", movie, "-select_streams a"), "aac,48000,2\n");
        const int audioRate = std::stoi(probe("stream=bit_rate", movie, "-select_streams a"));
        EXPECT_NEAR(audioRate, 192000, 20000);
        std::ifstream in(movie, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_NE(bytes.find("moov"), std::string::npos);
        EXPECT_LT(bytes.find("moov"), bytes.find("mdat")) << "the movie header comes first";
        EXPECT_NEAR(seconds(movie), 3, 0.1);
        EXPECT_TRUE(r.hasAudio);
        // The average bit rate of the quality, a key frame a second, and no peak bound: an export
        // is held to its average over the whole movie only, as a recording is not.
        const auto x264 = test::x264Options(movie);
        ASSERT_TRUE(x264.count("rc") && x264.count("bitrate") && x264.count("keyint")) << "the movie names x264's settings";
        EXPECT_EQ(x264.at("rc"), "abr");
        EXPECT_EQ(std::stoll(x264.at("bitrate")),
                  VideoExporter::encoderSettings(p.source, p.settings).averageBitrate / 1000);
        EXPECT_EQ(x264.at("keyint"), "30");
        EXPECT_EQ(x264.count("vbv_maxrate"), 0u) << "the export's peaks are not bounded";
        fs::remove(movie);
    }
    EXPECT_EQ(workingFiles(), 0u);
}

TEST_F(VideoExporterTest, OutputSizesFollowTheFormatAndTheH264Level) {
    platform::VideoSource source;
    source.fps = 30;
    struct Case {
        Size pixels;
        VideoExportSettings settings;
        Size expected;
    };
    VideoExportSettings gif;
    gif.format = VideoExportFormat::gif;
    gif.gifMaxWidth = 640;
    VideoExportSettings mp4;
    VideoExportSettings mp4Square;
    mp4Square.size = ExportSizeOption::ratio(1, 1);
    const Case cases[] = {
        {{1920, 1080}, gif, {640, 360}},
        {{480, 270}, gif, {480, 270}},
        {{1080, 1920}, mp4, {1080, 1920}},  // portrait stays portrait
        {{1921, 1081}, mp4, {1920, 1080}},  // even sides
        {{7680, 4320}, mp4, {3840, 2160}},  // beyond the H.264 level at 30 fps
        {{1920, 1080}, mp4Square, {1920, 1920}},  // a ratio keeps the longer side
    };
    for (const Case& c : cases) {
        source.pixelSize = c.pixels;
        const Size s = VideoExporter::outputSize(source, c.settings);
        EXPECT_EQ(s.width, c.expected.width) << c.pixels.width << "×" << c.pixels.height;
        EXPECT_EQ(s.height, c.expected.height) << c.pixels.width << "×" << c.pixels.height;
    }
    VideoExportSettings mov;
    mov.format = VideoExportFormat::mov;
    EXPECT_FALSE(VideoExporter::codec(mov).isHEVC()) << "this platform has no HEVC encoder to choose";
}

TEST_F(VideoExporterTest, AnAccentFrameSurvivesAndAnotherShapeIsFittedOnBlack) {
    VideoExportPlan p = plan("accent.mp4");
    p.settings.size = ExportSizeOption::custom(320, 320);
    const VideoExportResult r = exported(p);
    ASSERT_EQ(r.width, 320);
    ASSERT_EQ(r.height, 320);
    const Picture pic = picture(r.url.path(), 1, 320, 320);
    ASSERT_EQ(pic.rgb.size(), size_t(320 * 320 * 3));
    expectColour(pic.at(160, 160), kAccent, 5, "centre");
    expectColour(pic.at(10, 100), kAccent, 5, "left edge of the picture");
    // 320 × 180 fitted into 320 × 320 leaves 70 rows of black above and below.
    const uint8_t black[3] = {0, 0, 0};
    expectColour(pic.at(160, 20), black, 6, "top bar");
    expectColour(pic.at(160, 300), black, 6, "bottom bar");
}

TEST_F(VideoExporterTest, AQuarterTurnedMovieIsExportedUpright) {
    VideoExportPlan p = plan("turned.mp4");
    ASSERT_EQ(p.source.rotation, 270);
    const VideoExportResult r = exported(p);
    ASSERT_EQ(r.width, 180);
    ASSERT_EQ(r.height, 320);
    EXPECT_EQ(probe("stream=width,height", r.url.path(), "-select_streams v"), "180,320\n");
    const Picture pic = picture(r.url.path(), 0.5, 180, 320);
    ASSERT_EQ(pic.rgb.size(), size_t(180 * 320 * 3));
    // As the ffmpeg tool shows this movie: the stored right side (blue) on top.
    const uint8_t red[3] = {220, 30, 30}, blue[3] = {30, 30, 220};
    expectColour(pic.at(90, 40), blue, 12, "top");
    expectColour(pic.at(90, 280), red, 12, "bottom");
}

TEST_F(VideoExporterTest, EveryFrameIsTreated) {
    VideoExportPlan p = plan("accent.mp4");
    p.treatment.backdrop = true;
    p.treatment.backdropStyle = 0;  // "라벤더", from (0.62, 0.55, 0.98) at the top left
    const VideoExportResult r = exported(p);
    for (double at : {0.2, 1.5, 2.8}) {
        const Picture pic = picture(r.url.path(), at, 320, 180);
        ASSERT_EQ(pic.rgb.size(), size_t(320 * 180 * 3));
        const uint8_t lavender[3] = {158, 140, 250};
        expectColour(pic.at(2, 2), lavender, 14, "backdrop at " + std::to_string(at));
        expectColour(pic.at(160, 90), kAccent, 6, "framed picture at " + std::to_string(at));
    }
}

TEST_F(VideoExporterTest, TrimAndSpeedPickTheFramesOfTheRetimedTimeLine) {
    struct Case {
        double start, end, speed;
        double duration;
        std::vector<std::pair<double, int>> bands;  // (output second, band shown)
    };
    const Case cases[] = {
        {1, 3, 1, 2, {{0.1, 1}, {1.5, 2}}},
        {0, 4, 2, 2, {{0.2, 0}, {0.8, 1}, {1.2, 2}, {1.8, 3}}},
        {2, 2.5, 0.5, 1, {{0.1, 2}, {0.9, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        VideoExportPlan p = plan("bands.mp4");
        p.map = VideoTimeMap(p.source.duration, c.start, c.end, c.speed);
        const VideoExportResult r = exported(p);
        EXPECT_FALSE(r.hasAudio);
        EXPECT_EQ(probe("stream=codec_type", r.url.path()), "video\n");
        EXPECT_NEAR(seconds(r.url.path()), c.duration, 0.1);
        EXPECT_NEAR(r.duration, c.duration, 0.02);
        for (const auto& [at, band] : c.bands)
            expectColour(picture(r.url.path(), at, 320, 180).at(160, 90), kBands[band], 12, "at " + std::to_string(at));
    }
}

// Every picture of a movie as RGB (ffmpeg decoding with the BT.709 matrix, as the file is tagged).
std::string allPictures(const std::string& movie) {
    return output("ffmpeg -v error -i " + quoted(movie) +
                  " -vf scale=in_color_matrix=bt709:in_range=tv,format=rgb24 -f rawvideo -");
}

// Mean absolute difference per channel of two equally sized pictures.
double meanDifference(const char* a, const char* b, size_t bytes) {
    int64_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    return double(sum) / double(bytes);
}

TEST_F(VideoExporterTest, DecodedPicturesGoToTheEncoderAsTheyAreAndLookAsTheRoundTripMakesThem) {
    struct Case {
        const char* name;
        const char* movie;
        double start, end, speed;
        ExportSizeOption size;
        double zoom;
        bool asDecoded;  // whether the encoder can take the decoded pictures themselves
        int width, height;
    };
    const ExportSizeOption original = ExportSizeOption::original();
    const Case cases[] = {
        {"whole movie", "detail.mp4", 0, 3, 1, original, 1, true, 320, 180},
        {"trimmed", "detail.mp4", 0.5, 2.2, 1, original, 1, true, 320, 180},
        {"twice as fast", "detail.mp4", 0, 3, 2, original, 1, true, 320, 180},
        {"half as fast, frames shown twice", "detail.mp4", 1, 2, 0.5, original, 1, true, 320, 180},
        {"cropped by the zoom", "detail.mp4", 0, 3, 1, original, 1.5, false, 320, 180},
        {"smaller", "detail.mp4", 0, 3, 1, ExportSizeOption::percent(50), 1, false, 160, 90},
        {"odd size, not 4:2:0", "detail-odd.mp4", 0, 3, 1, original, 1, false, 320, 180},
        {"BT.601 matrix", "detail-601.mp4", 0, 3, 1, original, 1, false, 320, 180},
        {"full range", "detail-full.mp4", 0, 3, 1, original, 1, false, 320, 180},
        {"turned a quarter", "turned.mp4", 0, 1, 1, original, 1, false, 180, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoExportPlan p = plan(c.movie);
        p.map = VideoTimeMap(p.source.duration, c.start, c.end, c.speed);
        p.settings.size = c.size;
        p.settings.quality = RecordingQuality::high;
        if (c.zoom > 1) {
            p.treatment.zoom = c.zoom;
            p.treatment.start = 0;
            p.treatment.end = 10;
        }
        const VideoExportResult direct = exported(p);
        p.passDecodedPictures = false;
        const VideoExportResult roundTrip = exported(p);
        ASSERT_EQ(direct.width, c.width);
        ASSERT_EQ(direct.height, c.height);
        EXPECT_EQ(roundTrip.framesAsDecoded, 0);
        EXPECT_EQ(probe("stream=width,height,pix_fmt,color_range,color_space", direct.url.path(), "-select_streams v"),
                  std::to_string(c.width) + "," + std::to_string(c.height) + ",yuv420p,tv,bt709\n");
        EXPECT_NEAR(seconds(direct.url.path()), seconds(roundTrip.url.path()), 0.02);

        const std::string a = allPictures(direct.url.path()), b = allPictures(roundTrip.url.path());
        const size_t bytes = size_t(c.width) * size_t(c.height) * 3;
        ASSERT_GT(a.size(), 0u);
        ASSERT_EQ(a.size(), b.size()) << "as many pictures";
        ASSERT_EQ(a.size() % bytes, 0u);
        const auto frames = int64_t(a.size() / bytes);
        EXPECT_EQ(direct.framesAsDecoded, c.asDecoded ? frames : 0);
        double worst = 0;
        for (int64_t i = 0; i < frames; ++i)
            worst = std::max(
                worst, meanDifference(a.data() + size_t(i) * bytes, b.data() + size_t(i) * bytes, bytes));
        EXPECT_LT(worst, 2.0) << "the worst picture's mean difference, levels of 255";
        fs::remove(direct.url.path());
        fs::remove(roundTrip.url.path());
    }
}

TEST_F(VideoExporterTest, TheMixCarriesThePlansGains) {
    struct Case {
        AudioVolumeMode system, microphone;
        double at440, at1000;  // each tone's amplitude against its own track's
    };
    // Two audible tracks are mixed at half each, so together they never clip.
    const Case cases[] = {
        {AudioVolumeMode::original, AudioVolumeMode::mute, 1, 0},
        {AudioVolumeMode::mute, AudioVolumeMode::original, 0, 1},
        {AudioVolumeMode::original, AudioVolumeMode::original, 0.5, 0.5},
    };
    const double system = amplitudeAt(decodedAudio(file("accent.mp4"), "0:a:0", 0.5, 2), 440);
    const double microphone = amplitudeAt(decodedAudio(file("accent.mp4"), "0:a:1", 0.5, 2), 1000);
    ASSERT_GT(system, 0.3);
    ASSERT_GT(microphone, 0.3);
    for (const Case& c : cases) {
        VideoExportPlan p = plan("accent.mp4");
        ASSERT_EQ(p.audio.size(), 2u);
        ASSERT_EQ(p.audio[0].role, AudioTrackRole::system);
        p.audio[0].mode = c.system;
        p.audio[1].mode = c.microphone;
        const VideoExportResult r = exported(p);
        ASSERT_EQ(probe("stream=codec_type", r.url.path()), "video\naudio\n") << "one mixed track";
        const auto sound = decodedAudio(r.url.path(), "0:a", 0.5, 2);
        EXPECT_NEAR(amplitudeAt(sound, 440) / system, c.at440, 0.05);
        EXPECT_NEAR(amplitudeAt(sound, 1000) / microphone, c.at1000, 0.05);
    }
}

TEST_F(VideoExporterTest, ATrackThatBeginsLaterKeepsItsPlaceInTheTrimmedMovie) {
    // The recording's separate tracks: the system's 330 Hz from 0 s, the microphone's 880 Hz from 2 s.
    fs::create_directories(AppFolders::recordingMetadata().path());
    const std::string tracks = AppFolders::separateAudio(Url::fileURL(file("accent.mp4"))).path();
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=f=330:d=3 -itsoffset 2 -f lavfi -i sine=f=880:d=1 "
                           "-map 0:a -map 1:a -c:a pcm_s16le " + quoted(tracks)).c_str()),
              0);
    VideoExportPlan p;
    p.source = platform::VideoSource::load(file("accent.mp4"), true);
    ASSERT_TRUE(p.source.usesSeparateAudio);
    p.audio = p.source.defaultAudioSettings();
    p.audio[0].mode = AudioVolumeMode::mute;
    p.map = VideoTimeMap(p.source.duration, 1, std::nullopt, 1);  // from 1 s: the microphone starts at 1 s
    const VideoExportResult r = exported(p);
    EXPECT_NEAR(seconds(r.url.path()), 2, 0.1);
    // The tool's tones are 1/8 loud.
    EXPECT_LT(amplitudeAt(decodedAudio(r.url.path(), "0:a", 0.1, 0.8), 880), 0.01) << "silence before it";
    EXPECT_GT(amplitudeAt(decodedAudio(r.url.path(), "0:a", 1.1, 0.8), 880), 0.1) << "the microphone from 1 s";
    EXPECT_LT(amplitudeAt(decodedAudio(r.url.path(), "0:a", 1.1, 0.8), 330), 0.01) << "the muted system sound";
}

TEST_F(VideoExporterTest, RetimedSoundKeepsItsPitch) {
    for (const double speed : {2.0, 0.25}) {
        SCOPED_TRACE(speed);
        VideoExportPlan p = plan("accent.mp4");
        p.audio[0].mode = AudioVolumeMode::mute;  // the microphone's 1 kHz alone
        p.map = VideoTimeMap(p.source.duration, 0, std::nullopt, speed);
        const VideoExportResult r = exported(p);
        const double expected = 3 / speed;
        EXPECT_NEAR(seconds(r.url.path()), expected, 0.1);
        EXPECT_NEAR(std::stod(probe("stream=duration", r.url.path(), "-select_streams a")), expected, 0.1);
        const auto sound = decodedAudio(r.url.path(), "0:a", expected * 0.2, expected * 0.5);
        const double tone = amplitudeAt(sound, 1000);
        EXPECT_GT(tone, 0.3) << "the tone stays at 1 kHz";
        EXPECT_LT(amplitudeAt(sound, 1000 * speed), tone / 10) << "not moved with the speed";
        EXPECT_LT(amplitudeAt(sound, 440), 0.02);
    }
    EXPECT_EQ(platform::FFmpegTempo::stages(0.25), (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(platform::FFmpegTempo::stages(1), std::vector<double>{});
    EXPECT_EQ(platform::FFmpegTempo::stages(8), (std::vector<double>{2, 2, 2}));
}

TEST_F(VideoExporterTest, AllTracksMutedMeansNoSoundAtAll) {
    VideoExportPlan p = plan("accent.mp4");
    for (auto& t : p.audio) t.mode = AudioVolumeMode::mute;
    const VideoExportResult r = exported(p);
    EXPECT_FALSE(r.hasAudio);
    EXPECT_EQ(probe("stream=codec_type", r.url.path()), "video\n");
}

TEST_F(VideoExporterTest, SoundThatCannotBeMadeFailsTheExportInsteadOfVanishing) {
    VideoExportPlan p = plan("accent.mp4");
    const std::string broken = dir_->write("broken.mov", std::string(4096, 'x'));
    p.source.audio[1].path = broken;  // the microphone's track now points at no movie
    try {
        exported(p);
        FAIL() << "an export without its sound was reported as a success";
    } catch (const app::VideoExportAudioError& e) {
        EXPECT_STREQ(e.what(), "동영상의 소리를 내보낼 수 없어요.");
    }
    EXPECT_EQ(workingFiles(), 0u);
    // With that track muted the export needs nothing from it and succeeds.
    p.audio[1].mode = AudioVolumeMode::mute;
    EXPECT_TRUE(exported(p).hasAudio);
}

TEST_F(VideoExporterTest, ProgressStepsByOnePercentAndEndsAtExactlyOne) {
    std::vector<double> fractions;
    exported(plan("long.mp4"), &fractions);
    ASSERT_GE(fractions.size(), 60u);
    EXPECT_LE(fractions.size(), 101u);
    EXPECT_EQ(fractions.back(), 1.0);
    for (size_t i = 0; i + 1 < fractions.size(); ++i) {
        EXPECT_LE(fractions[i], 0.99) << i;
        if (i > 0) {
            EXPECT_GE(fractions[i] - fractions[i - 1], 0.01 - 1e-12) << i;
        }
    }
}

TEST_F(VideoExporterTest, CancellingHalfWayLeavesNoWorkingFile) {
    // The decoded pictures straight to the encoder, the round trip through BGRA, and a treatment.
    for (int road = 0; road < 3; ++road) {
        SCOPED_TRACE(road);
        VideoExportPlan p = plan("long.mp4");
        p.passDecodedPictures = road == 0;
        if (road == 2) p.treatment.backdrop = true;
        CancellationToken cancel;
        double highest = 0;
        size_t filesWhileWriting = 0;
        try {
            VideoExporter::run(
                p,
                [&](double f) {
                    highest = std::max(highest, f);
                    if (f >= 0.3 && !cancel.isCancelled()) {
                        filesWhileWriting = workingFiles();
                        cancel.cancel();
                    }
                },
                cancel);
            FAIL() << "the export finished although it was cancelled";
        } catch (const CancellationError&) {
        }
        EXPECT_EQ(filesWhileWriting, 1u) << "the working file exists while the export writes";
        EXPECT_LT(highest, 0.5) << "the stages stop soon after the cancel";
        EXPECT_EQ(workingFiles(), 0u) << "the half-written file is gone";
    }
}

TEST_F(VideoExporterTest, RefusedPlansLeaveNoFile) {
    VideoExportPlan gif = plan("accent.mp4");
    gif.settings.format = VideoExportFormat::gif;
    try {
        exported(gif);
        FAIL();
    } catch (const VideoFileError& e) {
        EXPECT_EQ(e.code(), VideoFileError::unsupported);
    }
    VideoExportPlan noVideo = plan("accent.mp4");
    noVideo.source.videoRange = {6000, 600};  // the picture lies beyond the trim
    try {
        exported(noVideo);
        FAIL();
    } catch (const VideoFileError& e) {
        EXPECT_EQ(e.code(), VideoFileError::empty);
    }
    EXPECT_EQ(workingFiles(), 0u);
}

// The editor's road: start on a worker, progress and the completion on the main actor.
class ExportOnTheMainActor : public VideoExporterTest {
protected:
    void SetUp() override {
        VideoExporterTest::SetUp();
        MainActor::setExecutor(main_);
    }
    void TearDown() override { MainActor::setExecutor(nullptr); }

    // Drains the main actor until the completion came, with a generous bound for a loaded machine.
    bool waitForCompletion(const std::atomic<bool>& done) {
        for (int i = 0; i < 12000 && !done.load(); ++i) {
            main_->drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        main_->drain();
        return done.load();
    }
    std::shared_ptr<ManualExecutor> main_ = std::make_shared<ManualExecutor>();
};

TEST_F(ExportOnTheMainActor, TheFinalOneArrivesBeforeTheResult) {
    std::vector<double> fractions;
    std::optional<VideoExportResult> result;
    std::atomic<bool> done{false};
    const std::thread::id mainThread = std::this_thread::get_id();
    bool onMain = true;
    auto job = VideoExporter::start(
        plan("accent.mp4"),
        [&](double f) {
            onMain = onMain && std::this_thread::get_id() == mainThread;
            fractions.push_back(f);
        },
        [&](std::optional<VideoExportResult> r, std::exception_ptr e) {
            EXPECT_FALSE(e);
            EXPECT_EQ(fractions.empty() ? 0.0 : fractions.back(), 1.0) << "1 before the completion";
            result = std::move(r);
            done = true;
        });
    ASSERT_TRUE(waitForCompletion(done));
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(job->isRunning());
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(fs::is_regular_file(result->url.path()));
}

TEST_F(ExportOnTheMainActor, ACancelledJobCompletesWithCancellation) {
    std::atomic<bool> done{false};
    std::exception_ptr error;
    bool gotResult = true;
    auto job = VideoExporter::start(plan("long.mp4"), {}, [&](std::optional<VideoExportResult> r, std::exception_ptr e) {
        gotResult = r.has_value();
        error = e;
        done = true;
    });
    job->cancel();
    ASSERT_TRUE(waitForCompletion(done));
    EXPECT_FALSE(gotResult);
    EXPECT_TRUE(isCancellation(error));
    EXPECT_EQ(workingFiles(), 0u);
}

}  // namespace
