// A saved recording turned into a GIF on its processing card: the file read back by gifsicle,
// the movie and its sidecars gone; and every refusal keeping the movie as the capture.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BriskletCapture/Recording/RecordingGIFConversion.h"
#include "BriskletCapture/Services/AppBus.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "Support/CommandOutput.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
namespace fs = std::filesystem;

namespace {

struct Converting : ::testing::Test {
    test::ScopedHome home;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    AppBus bus;
    std::vector<std::pair<Uuid, double>> progress;
    std::vector<std::string> titles;
    std::optional<std::optional<MediaItem>> ended;
    std::vector<MediaItem> captured;
    std::vector<std::pair<std::string, std::optional<std::string>>> notices;
    Date date = Date::fromUnixSeconds(1'800'000'000);

    void SetUp() override {
        if (std::system("gifsicle --version >/dev/null 2>&1") != 0 || std::system("ffmpeg -version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ffmpeg makes the movie and gifsicle reads the GIF";
        MainActor::setExecutor(main);
        bus.showProcessing = [this](const Uuid& job, const std::string& title, double p) {
            progress.emplace_back(job, p);
            titles.push_back(title);
        };
        bus.endProcessing = [this](const Uuid& job, const std::optional<MediaItem>& item) {
            EXPECT_EQ(job, progress.at(0).first) << "the card that was shown is the one ended";
            ended = item;
        };
        bus.captured = [this](const MediaItem& item) { captured.push_back(item); };
        bus.notify = [this](const std::string& t, const std::optional<std::string>& d) { notices.emplace_back(t, d); };
    }
    void TearDown() override { MainActor::setExecutor(nullptr); }

    // A saved movie in the recordings folder with both sidecars.
    MediaItem savedMovie(const std::string& size, double seconds) {
        const Url folder = AppFolders::defaultRecordings();
        fs::create_directories(folder.path());
        const Url movie = folder.appending("브리스클릿 녹화 2027-01-01 10.00.00.mp4");
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=s=" + size + ":r=30:d=" + std::to_string(seconds) +
                                    " -c:v libx264 -preset ultrafast '" + movie.path() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        fs::create_directories(AppFolders::recordingMetadata().path());
        std::ofstream(MousePathFile(movie)) << "{}";
        std::ofstream(AppFolders::separateAudio(movie).path()) << "tracks";
        MediaItem item;
        item.id = Uuid::random();
        item.url = movie;
        item.kind = MediaItem::Kind::video;
        item.source = MediaItem::Source::recording;
        const auto x = size.find('x');
        item.pixelSize = Size{std::stod(size.substr(0, x)), std::stod(size.substr(x + 1))};
        item.duration = seconds;
        item.screenRect = Rect(0, 0, 640, 360);
        return item;
    }
    static std::string MousePathFile(const Url& movie) {
        return AppFolders::recordingMetadata().appending(movie.lastPathComponent() + ".mouse.json").path();
    }
    void convert(const MediaItem& movie, RecordingGIFConversion::Services s = {}) {
        s.bus = &bus;
        s.now = [this] { return date; };
        RecordingGIFConversion::start(movie, s);
        EXPECT_EQ(RecordingGIFConversion::running(), 1) << "quitting waits for this conversion";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            main->drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(ended) << "the card never ended";
        EXPECT_EQ(RecordingGIFConversion::running(), 0);
    }
};

}  // namespace

TEST_F(Converting, TheGifReplacesTheMovieAtFifteenFramesASecondWithinTheWidth) {
    const MediaItem movie = savedMovie("1280x720", 2);
    convert(movie);
    ASSERT_TRUE(*ended);
    const MediaItem& gif = **ended;
    EXPECT_EQ(gif.kind, MediaItem::Kind::gif);
    EXPECT_EQ(gif.source, MediaItem::Source::recording);
    EXPECT_EQ(gif.pixelSize, (Size{960, 540}));
    EXPECT_EQ(gif.duration, movie.duration);
    EXPECT_EQ(gif.screenRect, movie.screenRect);
    EXPECT_NE(gif.id, movie.id);
    EXPECT_EQ(gif.url.deletingLastPathComponent(), AppFolders::defaultRecordings());
    EXPECT_EQ(gif.url.pathExtension(), "gif");
    EXPECT_EQ(gif.url.lastPathComponent().rfind("브리스클릿 녹화 ", 0), 0u);

    const std::string info = test::commandOutput("gifsicle --info '" + gif.url.path() + "' 2>&1");
    EXPECT_NE(info.find("30 images"), std::string::npos) << info;
    EXPECT_NE(info.find("logical screen 960x540"), std::string::npos) << info;
    EXPECT_NE(info.find("loop forever"), std::string::npos) << info;

    EXPECT_FALSE(fs::exists(movie.url.path()));
    EXPECT_FALSE(fs::exists(MousePathFile(movie.url)));
    EXPECT_FALSE(fs::exists(AppFolders::separateAudio(movie.url).path()));
    EXPECT_TRUE(captured.empty()) << "the GIF arrives through the card, not as a capture";
    EXPECT_TRUE(notices.empty());
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front().second, 0);
    EXPECT_EQ(progress.back().second, 1);
    for (const auto& t : titles) EXPECT_EQ(t, "GIF 만드는 중");
    EXPECT_TRUE(fs::is_empty(VideoFiles::workingFolder().path()));
}

TEST_F(Converting, RefusedMoviesStayAndArriveAsTheCaptureWithTheReason) {
    struct Case {
        double seconds;  // the item's duration
        const char* reason;
    };
    const Case cases[] = {{0, "저장할 영상이 없어요."}, {31, "GIF로 만들 구간을 30초 이하로 줄여 주세요."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ended.reset();
        progress.clear();
        captured.clear();
        notices.clear();
        MediaItem movie = savedMovie("320x240", 1);
        movie.duration = c.seconds;
        int made = 0;
        RecordingGIFConversion::Services s;
        s.make = [&](const GIFMaker::Request& r, const std::function<void(double)>& p) {
            ++made;
            return GIFMaker::make(r, p);
        };
        convert(movie, s);
        EXPECT_EQ(made, 0) << "refused before a frame is decoded";
        EXPECT_FALSE(*ended) << "the card goes away";
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].first, "GIF로 바꾸지 못했어요");
        EXPECT_EQ(notices[0].second, std::optional<std::string>(std::string("영상은 그대로 저장했어요. ") + c.reason));
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0].id, movie.id);
        EXPECT_TRUE(fs::exists(movie.url.path()));
        EXPECT_TRUE(fs::exists(AppFolders::separateAudio(movie.url).path()));
    }
}

TEST_F(Converting, AMovieThatCannotBeDecodedKeepsTheMovieAndLeavesNoWorkingGif) {
    MediaItem movie = savedMovie("320x240", 1);
    std::ofstream(movie.url.path(), std::ios::trunc) << "not a movie any more";
    convert(movie);
    EXPECT_FALSE(*ended);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].second, std::optional<std::string>("영상은 그대로 저장했어요. 이 형식으로 동영상을 내보낼 수 없어요."));
    EXPECT_EQ(captured.size(), 1u);
    EXPECT_TRUE(fs::exists(movie.url.path()));
    const std::string working = VideoFiles::workingFolder().path();
    EXPECT_TRUE(!fs::exists(working) || fs::is_empty(working));
}
