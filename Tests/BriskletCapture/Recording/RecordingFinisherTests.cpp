// The end of a recording on real files: a real writer's movie finished, mixed, kept under its
// dated name, its sidecars placed, and the bus told; the failures that must not lose the movie.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BriskletCapture/Recording/RecordingEffects.h"
#include "BriskletCapture/Recording/RecordingFinisher.h"
#include "BriskletCapture/Recording/RecordingWriter.h"
#include "BriskletCapture/Services/AppBus.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Recording/MousePath.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "Support/CommandOutput.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
namespace fs = std::filesystem;

namespace {

std::string output(const std::string& command) { return test::commandOutput(command); }
std::string quoted(const std::string& path) { return "'" + path + "'"; }
MediaTime at(double s) { return MediaTime::seconds(s); }

Image solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    ImageBuffer buffer(w, h);
    buffer.fill(PixelBGRA{b, g, r, 255});
    return Image(std::move(buffer));
}

AudioSample tone(double start, double seconds, double frequency) {
    AudioSample a;
    a.time = at(start);
    const int frames = int(seconds * 48000);
    a.interleaved.resize(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float v = float(0.4 * std::sin(2 * M_PI * frequency * i / 48000));
        a.interleaved[size_t(i) * 2] = a.interleaved[size_t(i) * 2 + 1] = v;
    }
    return a;
}

int streams(const std::string& file, const char* kind) {
    const std::string out = output(std::string("ffprobe -v error -select_streams ") + kind +
                                   " -show_entries stream=index -of csv=p=0 " + quoted(file));
    return int(std::count(out.begin(), out.end(), '\n'));
}

double duration(const std::string& file) {
    const std::string out = output("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted(file));
    return out.empty() ? -1 : std::stod(out);
}

std::vector<std::string> namesIn(const Url& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder.path(), ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A writer holding 2 s of a grey 160×120 picture with the given audio tracks, frames at 10 s on.
std::shared_ptr<RecordingWriter> writtenMovie(bool system, bool microphone, RecordingFileFormat format = RecordingFileFormat::mp4) {
    RecordingWriter::Configuration c;
    c.url = VideoFiles::workingFile(format == RecordingFileFormat::mov ? "mov" : "mp4");
    c.fileType = format;
    c.width = 160;
    c.height = 120;
    c.fps = 30;
    c.codec = RecordingCodec::h264(H264Profile::high);
    c.systemAudio = system;
    c.microphone = microphone;
    auto writer = std::make_shared<RecordingWriter>(c);
    const Image frame = solid(160, 120, 90, 90, 90);
    // A few frames at a time, as a stream hands them over: none is dropped for want of room.
    for (int i = 0; i < 60; i += 4) {
        writer->queue().sync([&] {
            for (int k = i; k < i + 4; ++k) writer->appendVideo(frame, at(10 + k / 30.0));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    writer->queue().sync([&] {
        if (system) writer->appendAudio(tone(10, 2, 440), RecordingWriter::AudioSource::system);
        if (microphone) writer->appendAudio(tone(10, 2, 1000), RecordingWriter::AudioSource::microphone);
    });
    return writer;
}

// A writer that had to let frames go: a burst far faster than the encoder takes them.
std::shared_ptr<RecordingWriter> hurriedMovie() {
    RecordingWriter::Configuration c;
    c.url = VideoFiles::workingFile("mp4");
    c.width = 640;
    c.height = 480;
    c.fps = 30;
    c.codec = RecordingCodec::h264(H264Profile::high);
    auto writer = std::make_shared<RecordingWriter>(c);
    writer->queue().sync([&] {
        for (int i = 0; i < 120; ++i) writer->appendVideo(solid(640, 480, uint8_t(i * 2), 90, 90), at(10 + i / 30.0));
    });
    return writer;
}

struct Finishing : ::testing::Test {
    test::ScopedHome home;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    AppBus bus;
    std::vector<std::string> events;
    std::vector<MediaItem> captured;
    std::vector<std::pair<std::string, std::optional<std::string>>> notices;
    std::vector<AppSound::Case> sounds;
    std::vector<MediaItem> gifs;
    bool idle = false;
    Date date = Date::fromUnixSeconds(1'800'000'000);

    void SetUp() override {
        if (std::system("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffprobe reads the movies back";
        MainActor::setExecutor(main);
        bus.captured = [this](const MediaItem& item) {
            events.push_back(idle ? "captured when idle" : "captured while busy");
            captured.push_back(item);
        };
        bus.notify = [this](const std::string& t, const std::optional<std::string>& d) { notices.emplace_back(t, d); };
    }
    void TearDown() override { MainActor::setExecutor(nullptr); }

    RecordingFinisher::Hooks hooks() {
        RecordingFinisher::Hooks h;
        h.stopMicrophone = [this] { events.push_back("microphone"); };
        h.closeChrome = [this] { events.push_back("chrome"); };
        h.returnToIdle = [this] {
            events.push_back("idle");
            idle = true;
        };
        h.makeGIF = [this](const MediaItem& item) { gifs.push_back(item); };
        return h;
    }
    RecordingFinisher::Services services() {
        RecordingFinisher::Services s;
        s.bus = &bus;
        s.play = [this](AppSound::Case c) { sounds.push_back(c); };
        s.now = [this] { return date; };
        return s;
    }
    // Drains the main thread until the finish announced itself.
    void finish(RecordingFinisher::Handover h, RecordingFinisher::Services s) {
        RecordingFinisher::start(std::move(h), hooks(), std::move(s));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!idle && std::chrono::steady_clock::now() < deadline) {
            main->drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        main->drain();
        ASSERT_TRUE(idle) << "the finish never returned to idle";
    }
    std::string keptName(const char* extension, int n = 1) const {
        std::string name = CaptureFiles::filename(RecordingFinisher::kPrefix, date, extension);
        if (n > 1) name = name.substr(0, name.size() - std::strlen(extension) - 1) + " (" + std::to_string(n) + ")." + extension;
        return name;
    }
};

}  // namespace

TEST_F(Finishing, BothTracksAreMixedTheTracksKeptApartAndTheMovieAnnouncedOnceIdle) {
    RecordingFinisher::Handover h;
    h.writer = writtenMovie(true, true);
    h.stopTime = at(12);
    h.fps = 60;
    h.outputSize = Size{160, 120};
    h.area = Rect(10, 20, 160, 120);
    auto effects = std::make_shared<RecordingEffects>(RecordingEffects::Options{}, *h.area,
                                                      RecordingEffects::Services{[] { return 0.0; }, {}, platform::ScreenGeometry({}), {}});
    effects->setRecordingPath(true);
    for (int i = 0; i < 10; ++i) effects->pointerSampled(Point(20 + i, 40), i == 3, at(10 + i * 0.1));
    h.effects = effects;

    // A movie of the same name deleted earlier left sidecars behind: they must not be inherited.
    const std::string name = keptName("mp4");
    const Url metadata = AppFolders::recordingMetadata();
    fs::create_directories(metadata.path());
    std::ofstream(metadata.appending(name + ".tracks.mov").path()) << "old";
    std::ofstream(metadata.appending(name + ".mouse.json").path()) << "old";

    finish(std::move(h), services());

    const std::vector<std::string> expected = {"microphone", "chrome", "idle", "captured when idle"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::success});
    EXPECT_TRUE(notices.empty());
    ASSERT_EQ(captured.size(), 1u);
    const MediaItem& item = captured[0];
    EXPECT_EQ(item.kind, MediaItem::Kind::video);
    EXPECT_EQ(item.source, MediaItem::Source::recording);
    EXPECT_EQ(item.url, AppFolders::defaultRecordings().appending(name));
    EXPECT_EQ(item.pixelSize, (Size{160, 120}));
    EXPECT_EQ(item.screenRect, (Rect(10, 20, 160, 120)));
    ASSERT_TRUE(item.duration);
    EXPECT_NEAR(*item.duration, 2, 0.05);
    EXPECT_EQ(item.created, date);

    EXPECT_EQ(streams(item.url.path(), "a"), 1) << "the two tracks mixed into one";
    EXPECT_EQ(streams(item.url.path(), "v"), 1);
    const std::string tracks = AppFolders::separateAudio(item.url).path();
    EXPECT_EQ(streams(tracks, "a"), 2) << "system audio and the microphone kept apart";
    EXPECT_EQ(streams(tracks, "v"), 0);
    const auto path = MousePath::read(item.url);
    ASSERT_TRUE(path) << "the old mouse path was replaced by this movie's";
    EXPECT_EQ(path->sampleRate, 60);
    EXPECT_EQ(path->samples.size(), 10u);
    EXPECT_TRUE(namesIn(VideoFiles::workingFolder()).empty()) << "no writer's, mixed or track copy left";
}

TEST_F(Finishing, OneOrNoTrackIsKeptAsWrittenAndANameInUseGetsTheNextNumber) {
    struct Case {
        bool system, microphone;
        RecordingFileFormat format;
        int audio;
    };
    const Case cases[] = {{true, false, RecordingFileFormat::mp4, 1},
                          {false, true, RecordingFileFormat::mov, 1},
                          {false, false, RecordingFileFormat::mp4, 0}};
    // Someone else's file already carries the name the first movie would get.
    fs::create_directories(AppFolders::defaultRecordings().path());
    std::ofstream(AppFolders::defaultRecordings().appending(keptName("mp4")).path()) << "not ours";

    int mp4s = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audio);
        idle = false;
        captured.clear();
        RecordingFinisher::Handover h;
        h.writer = writtenMovie(c.system, c.microphone, c.format);
        h.stopTime = at(12);
        h.format = c.format;
        h.outputSize = Size{160, 120};
        finish(std::move(h), services());
        ASSERT_EQ(captured.size(), 1u);
        const std::string extension = c.format == RecordingFileFormat::mov ? "mov" : "mp4";
        const int n = extension == "mp4" ? ++mp4s : 1;
        EXPECT_EQ(captured[0].url.lastPathComponent(), keptName(extension.c_str(), n));
        EXPECT_EQ(streams(captured[0].url.path(), "a"), c.audio);
        EXPECT_FALSE(fs::exists(AppFolders::separateAudio(captured[0].url).path()));
        EXPECT_FALSE(fs::exists(MousePath::metadataURL(captured[0].url).path())) << "no pointer samples, no path";
        EXPECT_FALSE(captured[0].screenRect);
    }
    std::ifstream first(AppFolders::defaultRecordings().appending(keptName("mp4")).path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "not ours") << "never overwritten";
    EXPECT_TRUE(namesIn(VideoFiles::workingFolder()).empty());
}

TEST_F(Finishing, AWriterWithNothingWrittenEndsIdleWithTheFailureNoticeAndNoCapture) {
    RecordingWriter::Configuration c;
    c.url = VideoFiles::workingFile("mp4");
    c.width = 160;
    c.height = 120;
    c.codec = RecordingCodec::h264(H264Profile::high);
    RecordingFinisher::Handover h;
    h.writer = std::make_shared<RecordingWriter>(c);
    h.stopTime = at(5);
    finish(std::move(h), services());
    EXPECT_TRUE(captured.empty());
    EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::failure});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "녹화 저장을 마치지 못했어요");
    EXPECT_EQ(notices[0].second, std::optional<std::string>("저장할 영상이 없어요."));
}

// A movie kept in a fallback folder is a saved movie like any other: its card and history row come
// through `captured`, and the notice names the folder without asking for a new take. Only a movie
// left in the working folder is a failure, whose notice says where it is.
TEST_F(Finishing, AMovieThatCannotBeKeptGoesToAFallbackAndIsAnnouncedOrStaysAndTheNoticeSaysWhere) {
    test::TempDir dir;
    // A file where the recordings folder should be: no one, not even root, can keep a movie there.
    const Url blocked = Url::fileURL(dir.write("blocked", "file"));
    const Url fallback = Url::fileURL(dir.file("fallback"));
    struct Case {
        std::vector<Url> fallbacks;
        bool inFallback;
    };
    const Case cases[] = {{{blocked.appending("sub"), fallback}, true}, {{blocked.appending("other")}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inFallback);
        idle = false;
        notices.clear();
        sounds.clear();
        captured.clear();
        RecordingFinisher::Handover h;
        h.writer = writtenMovie(true, false);
        h.stopTime = at(12);
        RecordingFinisher::Services s = services();
        s.recordingsFolder = blocked;
        s.fallbackFolders = c.fallbacks;
        finish(std::move(h), s);
        ASSERT_EQ(notices.size(), 1u);
        ASSERT_TRUE(notices[0].second);
        const std::string detail = *notices[0].second;
        std::string where;
        if (c.inFallback) {
            where = fallback.appending(keptName("mp4")).path();
            ASSERT_EQ(captured.size(), 1u) << "the kept movie gets its card and history row";
            EXPECT_EQ(captured[0].url.path(), where);
            EXPECT_EQ(captured[0].kind, MediaItem::Kind::video);
            EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::success});
            EXPECT_EQ(notices[0].first, "녹화를 다른 폴더에 저장했어요");
            EXPECT_EQ(detail, "녹화 폴더에 저장하지 못해서 " + fallback.path() + "에 저장했어요.");
        } else {
            EXPECT_TRUE(captured.empty());
            EXPECT_EQ(sounds, std::vector<AppSound::Case>{AppSound::failure});
            EXPECT_EQ(notices[0].first, "녹화 저장을 마치지 못했어요");
            const auto left = namesIn(VideoFiles::workingFolder());
            ASSERT_EQ(left.size(), 1u) << "the movie stays in the working folder";
            where = VideoFiles::workingFolder().appending(left[0]).path();
            EXPECT_NE(detail.find(where + "에 남겨 두었어요."), std::string::npos) << detail;
        }
        EXPECT_TRUE(idle);
        EXPECT_GT(duration(where), 1.9) << "the movie itself survived";
        if (!c.inFallback) fs::remove(where);
    }
}

// Frames a busy machine let go by are said once, at the end, with their count; the movie is
// announced as usual. A take without drops says nothing of the kind.
TEST_F(Finishing, DroppedFramesAreSaidOnceAtTheEndWithTheirCount) {
    RecordingFinisher::Handover h;
    h.writer = hurriedMovie();
    int dropped = 0;
    h.writer->queue().sync([&] { dropped = h.writer->droppedFrames(); });
    ASSERT_GT(dropped, 0) << "the burst outran the encoder";
    h.stopTime = at(14);
    finish(std::move(h), services());
    ASSERT_EQ(captured.size(), 1u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "일부 프레임을 제때 녹화하지 못했어요");
    EXPECT_EQ(notices[0].second, std::optional<std::string>("컴퓨터가 다른 일로 바빠서 프레임 " + std::to_string(dropped) +
                                                            "개를 건너뛰었어요. 영상은 저장했어요."));

    captured.clear();
    notices.clear();
    idle = false;
    RecordingFinisher::Handover calm;
    calm.writer = writtenMovie(false, false);
    calm.stopTime = at(12);
    finish(std::move(calm), services());
    EXPECT_EQ(captured.size(), 1u);
    EXPECT_TRUE(notices.empty());
}

TEST_F(Finishing, AGifRecordingIsHandedOnInsteadOfAnnounced) {
    RecordingFinisher::Handover h;
    h.writer = writtenMovie(false, false);
    h.stopTime = at(12);
    h.output = RecordingOutput::gif;
    h.outputSize = Size{160, 120};
    finish(std::move(h), services());
    EXPECT_TRUE(captured.empty());
    ASSERT_EQ(gifs.size(), 1u);
    EXPECT_EQ(gifs[0].kind, MediaItem::Kind::video);
    EXPECT_TRUE(fs::exists(gifs[0].url.path()));
}
