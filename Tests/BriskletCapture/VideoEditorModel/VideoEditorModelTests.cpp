// The video editor's model against short movies made here with the ffmpeg tool: a colour-coded
// one (red, green, blue, white, one second each, a key frame every second, with a tone) so that a
// shown frame tells which instant it is, played through the real preview player on a manual
// clock and scheduler with a null audio sink.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "BriskletCapture/Library/MediaClipboard.h"
#include "BriskletCapture/Video/VideoEditorModel.h"
#include "BriskletCapture/Video/VideoErrorText.h"
#include "Platform/FFmpeg/FFmpegMovieWriter.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/ByteCountFormat.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "Platform/FFmpeg/PreviewDecoder.h"
#include "Platform/FFmpeg/VideoSource.h"
#include "Platform/Qt/QtMainExecutor.h"
#include "Support/EventLoopWait.h"
#include "Support/FakePasteboard.h"
#include "Support/TempDir.h"

extern "C" {
#include <libavutil/error.h>
}

using namespace capture;
using namespace capture::app;
namespace fs = std::filesystem;

namespace {

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
std::string ffmpeg(const std::string& arguments) { return "ffmpeg -v error -y -nostdin " + arguments; }

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Colour {
    int r, g, b;
};
constexpr Colour kSeconds[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

bool near(QRgb p, Colour c, int tolerance = 40) {
    return std::abs(qRed(p) - c.r) <= tolerance && std::abs(qGreen(p) - c.g) <= tolerance &&
           std::abs(qBlue(p) - c.b) <= tolerance;
}

std::string describe(QRgb p) {
    return std::to_string(qRed(p)) + "," + std::to_string(qGreen(p)) + "," + std::to_string(qBlue(p));
}

// Asks nothing: answers with the path it is given, and records the request. Told to hold, it
// keeps the answer until the test gives it, as the dialog does while the disk is asked.
class ScriptedChooser : public ExportDestinationChooser {
public:
    void choose(const ExportDestinationRequest& request, std::function<void(std::optional<std::string>)> done) override {
        requests.push_back(request);
        if (holds)
            held.push_back(std::move(done));
        else
            done(answer);
    }
    void answerHeld() {
        auto waiting = std::move(held);
        held.clear();
        for (auto& done : waiting) done(answer);
    }
    std::optional<std::string> answer;
    bool holds = false;
    std::vector<std::function<void(std::optional<std::string>)>> held;
    std::vector<ExportDestinationRequest> requests;
};

// A movie renderer that waits until the test lets it finish, then writes `content` into a
// working file, or throws `failure`; it honours cancellation only when told to.
struct GatedRenderer {
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    std::atomic<int> calls{0};  // read by the test while the export thread renders
    bool honoursCancel = true;
    bool fails = false;
    std::string content = "new movie";

    void release() {
        std::lock_guard lock(mutex);
        released = true;
        wake.notify_all();
    }
    VideoExportResult render(const VideoExportPlan&, const CancellationToken& cancel) {
        std::unique_lock lock(mutex);
        ++calls;
        wake.wait(lock, [&] { return released; });
        if (honoursCancel && cancel.isCancelled()) throw CancellationError();
        if (fails) throw VideoFileError(VideoFileError::writerFailed);
        const Url file = VideoFiles::workingFile("mp4");
        std::ofstream(file.path()) << content;
        VideoExportResult r;
        r.url = file;
        return r;
    }
};

class VideoEditorModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (run("ffmpeg -version") != 0) return;
        dir_ = std::make_unique<test::TempDir>();
        const std::string d = dir_->path();
        const std::string encode = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 30 ";
        std::string colours = "-f lavfi -i sine=f=440:d=4 -filter_complex \"";
        const char* names[] = {"red", "lime", "blue", "white"};
        for (int i = 0; i < 4; ++i)
            colours += std::string("color=c=") + names[i] + ":s=160x90:r=30:d=1[c" + std::to_string(i) + "];";
        colours += "[c0][c1][c2][c3]concat=n=4:v=1[v]\" -map \"[v]\" -map 0:a";
        ok_ = run(ffmpeg(colours + encode + "-c:a aac '" + d + "/colours.mp4'")) == 0 &&
              run(ffmpeg("-f lavfi -i color=c=gray:s=1920x1080:r=10:d=1" + encode + "'" + d + "/wide.mp4'")) == 0;
        std::ofstream(d + "/broken.mp4") << "this is not a movie";
        // The colour movie stored sideways with a quarter turn to show: 90 × 160 upright.
        ok_ = ok_ && run(ffmpeg("-i '" + d + "/colours.mp4' -c copy -metadata:s:v:0 rotate=90 '" + d + "/turned.mp4'")) == 0;
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        if (!dir_) GTEST_SKIP() << "the ffmpeg tool is needed to make the movies";
        ASSERT_TRUE(ok_) << "the fixture movies could not be made";
        MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>());
        videos_ = std::make_unique<test::TempDir>();
    }
    void TearDown() override {
        models_.clear();
        test::settleEvents(20);
    }

    VideoEditorModel::Services services() {
        VideoEditorModel::Services s;
        s.clock = scheduler_->clock();
        s.scheduler = scheduler_;
        s.background = std::make_shared<TaskPoolExecutor>();
        s.makeAudioSink = [this]() -> std::unique_ptr<AudioSink> {
            auto sink = std::make_unique<NullAudioSink>();
            sink_ = sink.get();
            return sink;
        };
        s.chooser = chooser_;
        s.pasteboard = &pasteboard_;
        s.playCopySound = [this] { ++sounds_; };
        const std::string folder = videos_->path() + "/videos";
        s.recordingsFolder = [folder, asks = folderAsks_] {
            asks->record();
            return Url::fileURL(folder);
        };
        s.renderMovie = [this](const VideoExportPlan& plan, const VideoExporter::Progress&,
                               const CancellationToken& cancel) { return renderer_.render(plan, cancel); };
        return s;
    }

    VideoEditorModel& open(const std::string& name, VideoEditorModel::Services s) {
        models_.push_back(std::make_unique<VideoEditorModel>(Url::fileURL(dir_->file(name)), std::move(s)));
        VideoEditorModel& m = *models_.back();
        m.load();
        EXPECT_TRUE(test::waitForEvents([&] { return m.source() || m.loadFailed(); }, 10000));
        return m;
    }
    VideoEditorModel& open(const std::string& name) { return open(name, services()); }

    // Waits for the frame the last seek asks for.
    QRgb shownAfter(VideoEditorModel& m, const std::function<void()>& action, QPoint at = {80, 45}) {
        int frames = 0;
        auto c = QObject::connect(&m, &VideoEditorModel::previewFrameChanged, [&] { ++frames; });
        action();
        EXPECT_TRUE(test::waitForEvents([&] { return frames > 0; }, 5000));
        test::settleEvents(60);  // a frame of an earlier seek may still have been on its way
        QObject::disconnect(c);
        return m.previewFrame().isNull() ? 0 : m.previewFrame().pixel(at);
    }

    std::vector<std::string> videosFolder() const {
        std::vector<std::string> names;
        const std::string folder = videos_->path() + "/videos";
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        return names;
    }

    // Who asked for the videos folder, which may be read from the disk: the main thread never should.
    struct FolderAsks {
        std::mutex mutex;
        std::vector<std::thread::id> threads;
        void record() {
            std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
        size_t count() {
            std::lock_guard lock(mutex);
            return threads.size();
        }
        size_t onThisThread() {
            std::lock_guard lock(mutex);
            return size_t(std::count(threads.begin(), threads.end(), std::this_thread::get_id()));
        }
    };

    // Export-as opens its dialog once the folder is known, which the background tells.
    void waitForRequests(size_t n) {
        ASSERT_TRUE(test::waitForEvents([&] { return chooser_->requests.size() >= n; }, 5000));
        EXPECT_EQ(chooser_->requests.size(), n);
    }

    static inline std::unique_ptr<test::TempDir> dir_;
    static inline bool ok_ = false;
    std::shared_ptr<FolderAsks> folderAsks_ = std::make_shared<FolderAsks>();
    std::unique_ptr<test::TempDir> videos_;
    std::shared_ptr<ManualScheduler> scheduler_ = std::make_shared<ManualScheduler>();
    std::shared_ptr<ScriptedChooser> chooser_ = std::make_shared<ScriptedChooser>();
    test::FakePasteboard pasteboard_;
    GatedRenderer renderer_;
    NullAudioSink* sink_ = nullptr;
    int sounds_ = 0;
    std::vector<std::unique_ptr<VideoEditorModel>> models_;
};

// ------------------------------------------------------------------ loading and playback

TEST_F(VideoEditorModelTest, LoadingPublishesTheSourceAFreshStateAndAStripOfThumbnails) {
    VideoEditorModel& m = open("colours.mp4");
    ASSERT_TRUE(m.source());
    EXPECT_NEAR(m.state().map.sourceDuration, 4.0, 0.05);
    EXPECT_EQ(m.state().map.trimStart, 0);
    EXPECT_EQ(m.state().map.trimEnd, m.state().map.sourceDuration);
    ASSERT_EQ(m.state().audio.size(), 1u);
    EXPECT_EQ(m.state().audio[0].mode, AudioVolumeMode::original);
    EXPECT_FALSE(m.canUndo());
    // 12 slots for a 4 s movie; those whose 0.25 s tolerance stays inside one second show its colour.
    ASSERT_EQ(m.thumbnails().size(), 12u);
    ASSERT_TRUE(test::waitForEvents(
        [&] { return std::all_of(m.thumbnails().begin(), m.thumbnails().end(), [](const QImage& i) { return !i.isNull(); }); },
        10000));
    const std::vector<double> times = FrameStrip::times(m.state().map.sourceDuration);
    for (size_t i = 0; i < times.size(); ++i) {
        const QImage& t = m.thumbnails()[i];
        EXPECT_LE(t.width(), 200);
        EXPECT_LE(t.height(), 120);
        if (times[i] - 0.25 < std::floor(times[i]) && times[i] > 1) continue;  // may show the second before
        EXPECT_TRUE(near(t.pixel(t.width() / 2, t.height() / 2), kSeconds[int(times[i])]))
            << "slot " << i << " at " << times[i] << " s shows " << describe(t.pixel(t.width() / 2, t.height() / 2));
    }
}

TEST_F(VideoEditorModelTest, AMovieThatCannotBeReadFailsWithItsTextAndInstallsNothing) {
    VideoEditorModel& m = open("broken.mp4");
    EXPECT_TRUE(m.loadFailed());
    EXPECT_FALSE(m.source());
    // FFmpeg's "Invalid data found when processing input" is the log's; the window reads Korean.
    EXPECT_EQ(m.message(), "파일이 손상되었어요.");
    EXPECT_EQ(scheduler_->activeTimers(), 0u);  // no playhead observer
    m.togglePlay();
    EXPECT_FALSE(m.isPlaying());
    m.scrub(-5);
    EXPECT_EQ(m.playhead(), 0);
    EXPECT_FALSE(m.handleKey(Qt::Key_Left, Qt::ControlModifier, "", false));
}

TEST_F(VideoEditorModelTest, PlayingFromTheTrimStartAtRateTwoReachesTheEndInHalfTheTimeAndFiresTheEnd) {
    VideoEditorModel& m = open("colours.mp4");
    m.trim(TrimHandle::start, 1, true);
    m.trim(TrimHandle::end, 3, true);
    m.edit(true, false, [](VideoEditorState& s) { s.map.speed = 2; });
    int ends = 0;
    QObject::connect(&m, &VideoEditorModel::playingChanged, [&] { ends += m.isPlaying() ? 0 : 1; });
    ASSERT_EQ(m.playhead(), 3);  // the end handle's scrub left it there
    m.togglePlay();              // at the trim end: starts over from the trim start
    EXPECT_TRUE(m.isPlaying());
    EXPECT_EQ(m.playhead(), 1);
    // The sound goes to the sink while the clock stands still (it runs a little ahead).
    EXPECT_TRUE(test::waitForEvents([&] { return sink_ && sink_->framesWritten() > 0; }, 5000));
    scheduler_->advance(0.5);
    EXPECT_TRUE(m.isPlaying());
    EXPECT_NEAR(m.playhead(), 2.0, 1.0 / 30 * 2 + 1e-9);  // 0.5 s at twice the speed
    scheduler_->advance(0.49);
    EXPECT_TRUE(m.isPlaying());
    EXPECT_EQ(ends, 0);
    scheduler_->advance(0.01);  // 2 s of movie in 1 s
    EXPECT_FALSE(m.isPlaying());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(m.playhead(), 3);  // exactly on the trim end
    EXPECT_EQ(m.player().rate(), 0);
    // While paused the playhead is left alone, whatever time passes.
    scheduler_->advance(1);
    EXPECT_EQ(m.playhead(), 3);
}

TEST_F(VideoEditorModelTest, ThePlayersRateIsHeldToAQuarterAndFourAndItStopsAtItsEndTime) {
    const platform::VideoSource source = platform::VideoSource::load(dir_->file("colours.mp4"), false);
    PreviewPlayer player({scheduler_->clock(), scheduler_, nullptr, {320, 180}, nullptr});
    player.play(2);
    EXPECT_EQ(player.rate(), 0);  // nothing to play yet
    player.setItem(platform::VideoComposer::build(source, VideoTimeMap(source.duration, 0, std::nullopt, 1),
                                                  source.defaultAudioSettings(), true)
                       .composition);
    int ends = 0;
    player.onEnd = [&] { ++ends; };
    player.play(8);
    EXPECT_EQ(player.rate(), 4);
    scheduler_->advance(0.5);
    EXPECT_NEAR(player.currentTime(), 2.0, 1e-9);
    player.play(0.1);
    EXPECT_EQ(player.rate(), 0.25);
    player.setForwardEndTime(2.1);
    scheduler_->advance(0.39);
    EXPECT_EQ(ends, 0);
    EXPECT_NEAR(player.currentTime(), 2.0975, 1e-6);
    scheduler_->advance(0.02);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player.rate(), 0);
    EXPECT_EQ(player.currentTime(), 2.1);
    // Seeking holds to the movie; playing at the end time ends at once.
    player.seek(99);
    EXPECT_EQ(player.currentTime(), source.duration);
    player.seek(2.1);
    player.play(1);
    EXPECT_EQ(ends, 2);
}

TEST_F(VideoEditorModelTest, ASeekShowsTheFrameThatCoversTheTimeAndTheTreatmentIsLaidOverIt) {
    VideoEditorModel& m = open("colours.mp4");
    ASSERT_TRUE(test::waitForEvents([&] { return !m.previewFrame().isNull(); }, 5000));
    struct Case {
        double t;
        int second;
    } cases[] = {{2.5, 2}, {0.5, 0}, {0.9, 0}, {1.0, 1}, {1.2, 1}, {0.999, 0}, {3.99, 3}, {2.0, 2}, {2.96, 2}, {3.0, 3}, {9, 3}};
    for (const Case& c : cases) {
        const QRgb p = shownAfter(m, [&] { m.scrub(c.t); });
        EXPECT_TRUE(near(p, kSeconds[c.second])) << c.t << " s shows " << describe(p);
    }
    // A backdrop frames the paused picture at once: the corner shows the gradient, the middle the movie.
    m.scrub(0.5);
    const QRgb corner = shownAfter(m, [&] { m.edit(true, false, [](VideoEditorState& s) { s.treatment.backdrop = true; }); },
                                   QPoint{2, 2});
    EXPECT_FALSE(near(corner, kSeconds[0], 60)) << describe(corner);
    EXPECT_GT(qBlue(corner), qRed(corner));  // lavender
    EXPECT_TRUE(near(m.previewFrame().pixel(80, 45), kSeconds[0])) << describe(m.previewFrame().pixel(80, 45));
}

// Moving pictures coded with reordered frames, some referred to by others and some by none: an
// exact seek from the key frame, which may leave out frames nothing refers to, must show the same
// picture as decoding every frame from the start, and next() must go on from there frame by frame.
TEST(PreviewVideoDecoderSeek, AnExactSeekShowsWhatDecodingFromTheStartShowsOnEveryFrame) {
    if (run("ffmpeg -version") != 0) GTEST_SKIP() << "the ffmpeg tool is needed to make the movie";
    test::TempDir dir;
    const std::string movie = dir.file("reordered.mp4");
    ASSERT_EQ(run(ffmpeg("-f lavfi -i testsrc2=s=160x90:r=30:d=2 -c:v libx264 -preset medium -bf 3 -b-pyramid normal "
                         "-g 30 -pix_fmt yuv420p '" + movie + "'")),
              0);
    const platform::VideoSource source = platform::VideoSource::load(movie, false);
    auto bytes = [](const Image& image) {
        const ImageBuffer copy = image.copyPixels();
        return std::string(reinterpret_cast<const char*>(copy.data()), copy.bytesPerRow() * copy.height());
    };
    std::vector<double> times;
    std::vector<std::string> pictures;
    {
        platform::PreviewVideoDecoder forward(source.path, source.videoStream, source.rotation);
        while (forward.next()) {
            times.push_back(forward.frameTime());
            pictures.push_back(bytes(forward.convert({160, 90})));
        }
    }
    ASSERT_EQ(times.size(), 60u);
    platform::PreviewVideoDecoder decoder(source.path, source.videoStream, source.rotation);
    // From the last frame back, so every seek starts again from a key frame; halfway into each
    // frame, and exactly on its start.
    for (size_t i = times.size(); i-- > 0;) {
        for (double into : {0.5, 0.0}) {
            const double t = times[i] + into / 30;
            ASSERT_TRUE(decoder.seekExact(t));
            ASSERT_DOUBLE_EQ(decoder.frameTime(), times[i]) << t;
            EXPECT_TRUE(bytes(decoder.convert({160, 90})) == pictures[i]) << "frame " << i << " at " << t << " s";
        }
        for (size_t j = i + 1; j < std::min(times.size(), i + 4); ++j) {
            ASSERT_TRUE(decoder.next());
            EXPECT_DOUBLE_EQ(decoder.frameTime(), times[j]);
            EXPECT_TRUE(bytes(decoder.convert({160, 90})) == pictures[j]) << "frame " << j << " after a seek to " << i;
        }
    }
}

TEST_F(VideoEditorModelTest, AVolumeChangeIsHeardWithoutReopeningTheMovie) {
    VideoEditorModel& m = open("colours.mp4");
    m.togglePlay();
    auto playFor = [&](double seconds) {
        const int64_t before = sink_->framesWritten();
        for (int i = 0; i < int(seconds * 20); ++i) {
            scheduler_->advance(0.05);
            test::waitForEvents([&] { return sink_->framesWritten() > before + 2048; }, 2000);
        }
    };
    ASSERT_TRUE(test::waitForEvents([&] { return sink_ && sink_->framesWritten() > 0; }, 5000));
    playFor(0.3);
    EXPECT_GT(sink_->peak(), 1000);
    NullAudioSink* first = sink_;
    const int64_t flushes = sink_->flushes();
    // A volume slider dragged down to nothing: every move is heard, none restarts the sound.
    for (double v : {0.8, 0.6, 0.4, 0.2})
        m.edit(false, false, [v](VideoEditorState& s) {
            s.audio[0].mode = AudioVolumeMode::custom;
            s.audio[0].volume = v;
        });
    m.edit(true, false, [](VideoEditorState& s) { s.audio[0].mode = AudioVolumeMode::mute; });
    playFor(0.3);  // blocks mixed before the change may still be on their way
    sink_->resetPeak();
    playFor(0.5);
    EXPECT_EQ(sink_->peak(), 0);
    EXPECT_EQ(sink_->flushes(), flushes);
    m.edit(true, false, [](VideoEditorState& s) { s.audio[0].mode = AudioVolumeMode::original; });
    playFor(0.5);
    EXPECT_GT(sink_->peak(), 1000);
    EXPECT_EQ(sink_, first);  // the same sink and decoders all along
}

// ------------------------------------------------------------------ keys

TEST_F(VideoEditorModelTest, TheKeyTable) {
    VideoEditorModel& m = open("colours.mp4");
    struct Case {
        const char* name;
        double playhead;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        bool textFocus;
        bool consumed;
        double playheadAfter;
        bool playingAfter;
        double trimStartAfter, trimEndAfter;
    };
    const double f = 1.0 / 30;
    const Case cases[] = {
        {"space 0.02 s before the end restarts", 2.98, Qt::Key_Space, Qt::NoModifier, " ", false, true, 1, true, 1, 3},
        {"space before the trim start restarts", 0.5, Qt::Key_Space, Qt::NoModifier, " ", false, true, 1, true, 1, 3},
        {"space inside resumes there", 2.0, Qt::Key_Space, Qt::NoModifier, " ", false, true, 2.0, true, 1, 3},
        {"shift-space passes", 2.0, Qt::Key_Space, Qt::ShiftModifier, " ", false, false, 2.0, false, 1, 3},
        {"shift-right moves 1 s", 2.0, Qt::Key_Right, Qt::ShiftModifier, "", false, true, 3.0, false, 1, 3},
        {"right moves a frame", 2.0, Qt::Key_Right, Qt::NoModifier, "", false, true, 2.0 + f, false, 1, 3},
        {"left moves a frame back", 2.0, Qt::Key_Left, Qt::NoModifier, "", false, true, 2.0 - f, false, 1, 3},
        {"keypad arrows count as arrows", 2.0, Qt::Key_Left, Qt::KeypadModifier, "", false, true, 2.0 - f, false, 1, 3},
        {"ctrl-right passes to the menus", 2.0, Qt::Key_Right, Qt::ControlModifier, "", false, false, 2.0, false, 1, 3},
        {"left at 0 stays at 0", 0.0, Qt::Key_Left, Qt::ShiftModifier, "", false, true, 0.0, false, 1, 3},
        {"beyond the trim end up to the movie's end", 3.5, Qt::Key_Right, Qt::ShiftModifier, "", false, true, 4.0, false,
         1, 3},
        {"i sets the trim start", 1.5, Qt::Key_I, Qt::NoModifier, "i", false, true, 1.5, false, 1.5, 3},
        {"o sets the trim end", 2.5, Qt::Key_O, Qt::NoModifier, "o", false, true, 2.5, false, 1, 2.5},
        {"ctrl-o passes", 2.5, Qt::Key_O, Qt::ControlModifier, "o", false, false, 2.5, false, 1, 3},
        {"typing: space passes", 2.0, Qt::Key_Space, Qt::NoModifier, " ", true, false, 2.0, false, 1, 3},
        {"typing: arrows pass", 2.0, Qt::Key_Right, Qt::ShiftModifier, "", true, false, 2.0, false, 1, 3},
        {"typing: i passes", 2.0, Qt::Key_I, Qt::NoModifier, "i", true, false, 2.0, false, 1, 3},
    };
    const double duration = m.state().map.sourceDuration;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (m.isPlaying()) m.togglePlay();
        m.edit(true, false, [](VideoEditorState& s) { s.map.setTrim(1, 3); });
        m.scrub(c.playhead);
        EXPECT_EQ(m.handleKey(c.key, c.modifiers, c.text, c.textFocus), c.consumed);
        EXPECT_NEAR(m.playhead(), std::min(c.playheadAfter, duration), 1e-9);
        EXPECT_EQ(m.isPlaying(), c.playingAfter);
        EXPECT_NEAR(m.state().map.trimStart, c.trimStartAfter, 1e-9);
        EXPECT_NEAR(m.state().map.trimEnd, c.trimEndAfter, 1e-9);
    }
}

TEST_F(VideoEditorModelTest, KeysActOnlyInTheEditorWindowAndNeverWhileATextFieldHasTheFocus) {
    VideoEditorModel& m = open("colours.mp4");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* caption = new QLineEdit(&window);
    auto* button = new QPushButton("재생", &window);
    layout->addWidget(caption);
    layout->addWidget(button);
    QWidget other;
    auto* otherField = new QPushButton("다른 창", &other);
    m.setWindow(&window);
    window.show();
    other.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    caption->setFocus();
    ASSERT_TRUE(test::waitForEvents([&] { return QApplication::focusWidget() == caption; }, 2000));
    m.scrub(2);
    for (auto [key, text] : {std::pair{Qt::Key_Space, " "}, {Qt::Key_I, "i"}, {Qt::Key_O, "o"}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(caption, &press);
    }
    EXPECT_EQ(caption->text(), " io");  // everything typed into the field
    EXPECT_FALSE(m.isPlaying());
    EXPECT_EQ(m.state().map.trimStart, 0);
    EXPECT_EQ(m.playhead(), 2);
    // Another window's keys reach it untouched.
    QKeyEvent elsewhere(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(otherField, &elsewhere);
    EXPECT_FALSE(m.isPlaying());
    // Without a text field in focus, the window's keys are the editor's.
    button->setFocus();
    ASSERT_TRUE(test::waitForEvents([&] { return QApplication::focusWidget() == button; }, 2000));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(button, &space);
    EXPECT_TRUE(m.isPlaying());
    // After tear-down nothing is watched any more.
    m.teardown();
    EXPECT_FALSE(m.isPlaying());
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(button, &again);
    EXPECT_FALSE(m.isPlaying());
    EXPECT_EQ(scheduler_->activeTimers(), 0u);
}

// ------------------------------------------------------------------ edits and undo

TEST_F(VideoEditorModelTest, TwoDebouncedEditsATenthApartRefreshThePreviewOnce018SecondsAfterTheSecond) {
    VideoEditorModel& m = open("colours.mp4");
    int applied = 0;
    QObject::connect(&m, &VideoEditorModel::previewApplied, [&] { ++applied; });
    auto caption = m.binding<std::string>([](VideoEditorState& s) -> std::string& { return s.treatment.caption; }, false, true);
    caption.set("안");
    scheduler_->advance(0.1);
    caption.set("안녕");
    EXPECT_EQ(caption.get(), "안녕");
    EXPECT_EQ(m.state().treatment.caption, "안녕");  // the state runs ahead of the preview
    scheduler_->advance(0.179);
    EXPECT_EQ(applied, 0);
    EXPECT_FALSE(m.player().treatment());
    scheduler_->advance(0.002);
    EXPECT_EQ(applied, 1);
    ASSERT_TRUE(m.player().treatment());
    EXPECT_EQ(m.player().treatment()->caption, "안녕");
    scheduler_->advance(1);
    EXPECT_EQ(applied, 1);
    // The caption commits when the field loses focus: one undo step for the typing.
    EXPECT_TRUE(m.canUndo());
    EXPECT_FALSE(m.history().canUndo());
    m.commitState();
    EXPECT_EQ(m.history().pastCount(), 1u);
    // Setting a field to its value publishes nothing and leaves the preview alone.
    int published = 0;
    QObject::connect(&m, &VideoEditorModel::stateChanged, [&] { ++published; });
    m.edit(true, false, [](VideoEditorState& s) { s.treatment.caption = "안녕"; });
    EXPECT_EQ(published, 0);
    EXPECT_EQ(applied, 1);
}

TEST_F(VideoEditorModelTest, ADragMakesOneUndoStepAndRedoWaitsWhileAChangeIsUncommitted) {
    VideoEditorModel& m = open("colours.mp4");
    const double end = m.state().map.trimEnd;
    EXPECT_FALSE(m.canUndo());
    m.trim(TrimHandle::end, 3.5, false);
    EXPECT_TRUE(m.canUndo());  // uncommitted, with an empty history
    EXPECT_FALSE(m.history().canUndo());
    m.trim(TrimHandle::end, 3.0, false);
    m.trim(TrimHandle::end, 2.5, true);
    EXPECT_EQ(m.history().pastCount(), 1u);
    EXPECT_EQ(m.playhead(), 2.5);
    m.undo();
    EXPECT_EQ(m.state().map.trimEnd, end);
    EXPECT_EQ(m.playhead(), 2.5);  // inside the old range: left there
    EXPECT_EQ(m.player().forwardEndTime(), end);
    EXPECT_TRUE(m.canRedo());
    m.edit(false, false, [](VideoEditorState& s) { s.map.speed = 3; });  // a slider drag under way
    EXPECT_FALSE(m.canRedo());
    m.undo();  // the drag becomes its own step first, then is undone
    EXPECT_EQ(m.state().map.speed, 1);
    EXPECT_EQ(m.state().map.trimEnd, end);
    m.redo();
    EXPECT_EQ(m.state().map.speed, 3);
    // Trimming the start past the end keeps 0.1 s; the playhead goes to the new start.
    m.trim(TrimHandle::start, 3.9, true);
    EXPECT_NEAR(m.state().map.trimStart, std::min(3.9, end - 0.1), 1e-9);
    EXPECT_GE(m.state().map.trimEnd - m.state().map.trimStart, 0.1 - 1e-9);
    EXPECT_EQ(m.playhead(), m.state().map.trimStart);
    // Restoring a state whose range leaves the playhead outside moves it to that start.
    VideoEditorState s = m.state();
    s.map.setTrim(0.5, 1.5);
    m.scrub(3);
    m.restore(s);
    EXPECT_EQ(m.playhead(), 0.5);
}

TEST_F(VideoEditorModelTest, TheTimeLabelAndTheEstimateFollowTheEdit) {
    VideoEditorModel& m = open("colours.mp4");
    m.edit(true, false, [](VideoEditorState& s) {
        s.map.setTrim(1, 3);
        s.map.speed = 2;
    });
    m.scrub(1);
    EXPECT_EQ(m.timeLabel(), "00:00.0 / 00:01.0");
    m.scrub(2);
    EXPECT_EQ(m.timeLabel(), "00:00.5 / 00:01.0");
    // A 1920 × 1080 source as a GIF at 24 frames per second, 640 wide: 640 × 360 × 0.6 × 24 bytes.
    VideoEditorModel& wide = open("wide.mp4");
    wide.edit(true, false, [](VideoEditorState& s) {
        s.exportSettings.format = VideoExportFormat::gif;
        s.exportSettings.gifFPS = 24;
        s.exportSettings.gifMaxWidth = 640;
    });
    ASSERT_TRUE(wide.outputSize());
    EXPECT_EQ(*wide.outputSize(), (Size{640, 360}));
    const double d = wide.state().map.outputDuration();
    EXPECT_EQ(wide.estimate(), ByteCountFormat::file(int64_t(640 * 360 * 0.6 * std::ceil(d * 24))));
    // A movie without sound is estimated without the sound's share, whatever the settings say.
    wide.edit(true, false, [](VideoEditorState& s) { s.exportSettings.format = VideoExportFormat::mp4; });
    EXPECT_EQ(*wide.outputSize(), (Size{1920, 1080}));
    EXPECT_EQ(wide.estimate(), ByteCountFormat::file(int64_t(10 * 1920 * 1080 * 0.2 * d * 0.125 * 1.02)))
        << "1920 × 1080 at 10 fps, high, no sound";
    // The colour movie has a tone; muting its only track takes the share away.
    const std::string withSound = *m.estimate();
    m.edit(true, false, [](VideoEditorState& s) { s.audio[0].mode = AudioVolumeMode::mute; });
    EXPECT_NE(*m.estimate(), withSound);
}

// ------------------------------------------------------------------ export, export-as and copy

TEST_F(VideoEditorModelTest, ExportingTwiceStartsOneExportAndKeepsItInTheVideosFolder) {
    VideoEditorModel& m = open("colours.mp4");
    m.togglePlay();
    std::vector<MediaItem> results;
    m.exportMovie([&](const MediaItem& item) { results.push_back(item); });
    EXPECT_FALSE(m.isPlaying());  // an export pauses the preview
    EXPECT_EQ(m.exportProgress(), 0.0);
    m.exportMovie([&](const MediaItem& item) { results.push_back(item); });
    m.edit(true, false, [](VideoEditorState& s) { s.map.setTrim(1, 2); });  // after the snapshot
    renderer_.release();
    ASSERT_TRUE(test::waitForEvents([&] { return !m.isExporting(); }, 10000));
    EXPECT_EQ(renderer_.calls.load(), 1);
    ASSERT_EQ(results.size(), 1u);
    const MediaItem& item = results[0];
    EXPECT_EQ(item.kind, MediaItem::Kind::video);
    EXPECT_EQ(item.source, MediaItem::Source::videoEditor);
    EXPECT_EQ(item.pixelSize, (Size{160, 90}));
    ASSERT_TRUE(item.duration);
    EXPECT_NEAR(*item.duration, 4.0, 0.05);  // the snapshot's, not the later trim's
    const std::vector<std::string> kept = videosFolder();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind("브리스클릿 영상 편집 ", 0), 0u) << kept[0];
    EXPECT_EQ(item.url.lastPathComponent(), kept[0]);
    EXPECT_EQ(m.message(), "새 파일로 저장했어요: " + kept[0]);
    EXPECT_FALSE(m.exportProgress());
}

TEST_F(VideoEditorModelTest, AMovieExportThroughTheExporterIsTrimmedRetimedAndKept) {
    VideoEditorModel::Services s = services();
    s.renderMovie = nullptr;  // the real exporter
    VideoEditorModel& m = open("colours.mp4", std::move(s));
    m.edit(true, false, [](VideoEditorState& st) {
        st.map.setTrim(1, 3);
        st.map.speed = 2;
    });
    std::vector<MediaItem> results;
    std::vector<double> progress;
    QObject::connect(&m, &VideoEditorModel::exportProgressChanged, [&] {
        if (m.exportProgress()) progress.push_back(*m.exportProgress());
    });
    m.exportMovie([&](const MediaItem& item) { results.push_back(item); });
    ASSERT_TRUE(test::waitForEvents([&] { return !m.isExporting(); }, 60000));
    ASSERT_EQ(results.size(), 1u) << m.message();
    EXPECT_EQ(results[0].kind, MediaItem::Kind::video);
    EXPECT_EQ(results[0].pixelSize, (Size{160, 90}));
    EXPECT_NEAR(*results[0].duration, 1.0, 1e-9);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    const platform::VideoSource out = platform::VideoSource::load(results[0].url.path(), false);
    EXPECT_NEAR(out.duration, 1.0, 0.1);
    EXPECT_EQ(out.pixelSize, (Size{160, 90}));
    EXPECT_EQ(out.audio.size(), 1u);
    EXPECT_EQ(videosFolder(), std::vector<std::string>{results[0].url.lastPathComponent()});
}

TEST_F(VideoEditorModelTest, ACancelledExportKeepsNothingAndSaysSo) {
    struct Case {
        const char* name;
        bool honoursCancel;  // false: the rendering finished before the cancel was noticed
        bool byTeardown;
    } cases[] = {{"cancel during the rendering", true, false},
                 {"cancel after the rendering finished", false, false},
                 {"closing the window", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer_.released = false;
        renderer_.honoursCancel = c.honoursCancel;
        VideoEditorModel& m = open("colours.mp4");
        int finished = 0;
        m.exportMovie([&](const MediaItem&) { ++finished; });
        ASSERT_TRUE(test::waitForEvents([&] { return renderer_.calls > 0; }, 5000));
        renderer_.calls = 0;
        if (c.byTeardown)
            m.teardown();
        else
            m.cancelExport();
        renderer_.release();
        ASSERT_TRUE(test::waitForEvents([&] { return !m.isExporting(); }, 10000));
        EXPECT_EQ(finished, 0);
        EXPECT_TRUE(videosFolder().empty());
        EXPECT_EQ(m.message(), "내보내기를 취소했어요.");
        EXPECT_FALSE(m.exportProgress());
        // No working file is left behind either.
        size_t working = 0;
        if (fs::exists(VideoFiles::workingFolder().path()))
            for (auto it = fs::directory_iterator(VideoFiles::workingFolder().path()); it != fs::directory_iterator(); ++it)
                ++working;
        EXPECT_EQ(working, 0u);
    }
}

TEST_F(VideoEditorModelTest, ExportAsReplacesAnExistingFileOnlyOnceTheNewOneIsComplete) {
    VideoEditorModel& m = open("colours.mp4");
    const std::string target = videos_->write("chosen/clip.mp4", "old movie");
    // The dialog's answer was typed as clip.MOV; the model writes the format's extension.
    chooser_->answer = videos_->file("chosen/clip.MOV");
    std::vector<MediaItem> results;
    renderer_.fails = true;
    m.exportAs([&](const MediaItem& item) { results.push_back(item); });
    waitForRequests(1);
    EXPECT_EQ(chooser_->requests[0].suggestedName, "colours 편집.mp4");
    EXPECT_EQ(chooser_->requests[0].extension, "mp4");
    EXPECT_EQ(chooser_->requests[0].folder, videos_->path() + "/videos");
    ASSERT_TRUE(test::waitForEvents([&] { return renderer_.calls > 0; }, 5000));
    EXPECT_EQ(readText(target), "old movie");  // untouched while rendering
    renderer_.release();
    ASSERT_TRUE(test::waitForEvents([&] { return !m.isExporting(); }, 10000));
    EXPECT_EQ(m.message(), "녹화 파일을 만들 수 없어요.");
    EXPECT_EQ(readText(target), "old movie");  // a failed rendering keeps the old file
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(fs::exists(videos_->file("chosen/clip.MOV")));

    renderer_.fails = false;
    m.exportAs([&](const MediaItem& item) { results.push_back(item); });
    waitForRequests(2);
    ASSERT_TRUE(test::waitForEvents([&] { return !m.isExporting(); }, 10000));
    EXPECT_EQ(readText(target), "new movie");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].url.path(), target);
    EXPECT_EQ(m.message(), "‘clip.mp4’에 저장했어요.");
    EXPECT_TRUE(videosFolder().empty());  // export-as keeps nothing in the videos folder

    // A cancelled dialog changes nothing but the pause.
    chooser_->answer.reset();
    m.togglePlay();
    m.exportAs([&](const MediaItem& item) { results.push_back(item); });
    EXPECT_FALSE(m.isPlaying());
    waitForRequests(3);
    EXPECT_FALSE(m.isExporting());
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(VideoEditorModelTest, ExportAsAsksOnceWhileItsAnswerIsOnItsWay) {
    VideoEditorModel& m = open("colours.mp4");
    chooser_->holds = true;
    chooser_->answer = videos_->file("clip.mp4");
    std::vector<MediaItem> results;
    auto exportAs = [&] { m.exportAs([&](const MediaItem& item) { results.push_back(item); }); };
    exportAs();
    exportAs();  // pressed again while the folder is looked up
    waitForRequests(1);
    exportAs();  // and while the dialog is open
    test::settleEvents(50);
    EXPECT_EQ(chooser_->requests.size(), 1u);
    EXPECT_FALSE(m.isExporting());

    // The answer starts the export; once it has ended, export-as asks again.
    chooser_->answerHeld();
    ASSERT_TRUE(m.isExporting());
    renderer_.release();
    ASSERT_TRUE(test::waitForEvents([&] { return !m.isExporting(); }, 10000));
    ASSERT_EQ(results.size(), 1u) << m.message();
    exportAs();
    waitForRequests(2);
    // A cancelled answer frees it too.
    chooser_->answer.reset();
    chooser_->answerHeld();
    exportAs();
    waitForRequests(3);
    chooser_->answerHeld();

    // An export started while the folder is looked up wins: no dialog opens, and export-as is
    // free again once that export has ended.
    renderer_.released = false;
    renderer_.calls = 0;
    const size_t asked = folderAsks_->count();
    exportAs();
    m.exportMovie([&](const MediaItem& item) { results.push_back(item); });
    ASSERT_TRUE(test::waitForEvents([&] { return renderer_.calls > 0 && folderAsks_->count() > asked; }, 5000));
    test::settleEvents(50);
    EXPECT_EQ(chooser_->requests.size(), 3u);
    renderer_.release();
    ASSERT_TRUE(test::waitForEvents([&] { return !m.isExporting(); }, 10000));
    EXPECT_EQ(results.size(), 2u) << m.message();
    exportAs();
    waitForRequests(4);
    chooser_->answerHeld();
}

TEST_F(VideoEditorModelTest, TheVideosFolderIsAskedForOnTheBackgroundOnly) {
    struct Case {
        const char* name;
        bool as;  // export-as, answered with a file of the user's, or an export kept in the videos folder
    } cases[] = {{"export", false}, {"export-as", true}};
    renderer_.release();
    fs::create_directories(videos_->file("chosen"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoEditorModel& m = open("colours.mp4");
        chooser_->answer = videos_->file(std::string("chosen/") + c.name + ".mp4");
        const size_t before = folderAsks_->count();
        std::vector<MediaItem> results;
        auto finished = [&](const MediaItem& item) { results.push_back(item); };
        c.as ? m.exportAs(finished) : m.exportMovie(finished);
        ASSERT_TRUE(test::waitForEvents([&] { return results.size() == 1 || !m.message().empty(); }, 10000));
        ASSERT_EQ(results.size(), 1u) << m.message();
        EXPECT_GT(folderAsks_->count(), before);
        EXPECT_EQ(folderAsks_->onThisThread(), 0u);
        if (c.as) {
            EXPECT_EQ(results[0].url.path(), *chooser_->answer);
            ASSERT_FALSE(chooser_->requests.empty());
            EXPECT_EQ(chooser_->requests.back().folder, videos_->path() + "/videos");
        } else {
            EXPECT_EQ(results[0].url.path(), videos_->path() + "/videos/" + videosFolder().at(0));
        }
    }
}

TEST_F(VideoEditorModelTest, TheDialogFixesTheExtensionBeforeItAsksToReplace) {
    test::TempDir d;
    const std::string existing = d.write("clip.mp4", "x");
    ExportDestinationRequest request{d.path(), "colours 편집.mp4", "mp4"};
    struct Case {
        const char* name;
        std::vector<std::string> typed;  // the names the user types, dialog after dialog
        std::vector<bool> answers;       // the replace answers, in order
        std::optional<std::string> chosen;
        std::vector<std::string> asked;  // the files the replace question named
    };
    const Case cases[] = {
        {"clip.MOV is clip.mp4, which exists: asked, yes", {"clip.MOV"}, {true}, d.file("clip.mp4"), {d.file("clip.mp4")}},
        {"asked about clip.mp4, no: the dialog comes back", {"clip.MOV", "other.mp4"}, {false}, d.file("other.mp4"),
         {d.file("clip.mp4")}},
        {"clip.MP4 keeps its name", {"clip.MP4"}, {}, d.file("clip.MP4"), {}},
        {"no extension gets one", {"new"}, {}, d.file("new.mp4"), {}},
        {"cancel", {}, {}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t typedAt = 0, answerAt = 0;
        std::vector<std::string> asked, initials;
        std::optional<std::optional<std::string>> result;
        ExportDestination::choose(
            request,
            [&](const std::string& initial) -> std::optional<std::string> {
                initials.push_back(initial);
                if (typedAt >= c.typed.size()) return std::nullopt;
                return d.file(c.typed[typedAt++]);
            },
            [&](const std::string& path) {
                asked.push_back(path);
                return answerAt < c.answers.size() && c.answers[answerAt++];
            },
            [](const std::string& path, std::function<void(bool)> answer) { answer(fs::exists(path)); },
            [&](std::optional<std::string> chosen) {
                EXPECT_FALSE(result) << "answered once";
                result = chosen;
            });
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.chosen);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(initials.front(), d.file("colours 편집.mp4"));
        if (initials.size() > 1) {
            EXPECT_EQ(initials[1], d.file("clip.mp4"));  // reopened on the fixed name
        }
    }
}

TEST_F(VideoEditorModelTest, ReplacingMovesOverTheOldFileAndAFailedMoveKeepsIt) {
    test::TempDir d;
    // Same filesystem: a rename.
    const std::string rendered = d.write("work/rendered.mp4", "new");
    const std::string target = d.write("out/clip.mp4", "old");
    EXPECT_FALSE(ExportDestination::replace(rendered, target));
    EXPECT_EQ(readText(target), "new");
    EXPECT_FALSE(fs::exists(rendered));
    // Another filesystem (memory-backed /dev/shm): a synced copy beside the target, then a rename.
    if (fs::is_directory("/dev/shm")) {
        const std::string shm = "/dev/shm/brisklet-replace-" + std::to_string(::getpid());
        std::ofstream(shm) << "from memory";
        struct stat a {}, b {};
        ::stat(shm.c_str(), &a);
        ::stat(target.c_str(), &b);
        if (a.st_dev != b.st_dev) {
            EXPECT_FALSE(ExportDestination::replace(shm, target));
            EXPECT_EQ(readText(target), "from memory");
            EXPECT_FALSE(fs::exists(shm));
            size_t entries = 0;
            for (auto it = fs::directory_iterator(d.path() + "/out"); it != fs::directory_iterator(); ++it) ++entries;
            EXPECT_EQ(entries, 1u);  // no temporary left beside it
        }
        ::unlink(shm.c_str());
    }
    // A move that cannot happen (the destination is a folder with files) keeps what is there.
    const std::string again = d.write("work/again.mp4", "newer");
    d.write("out/folder.mp4/inside", "kept");
    EXPECT_TRUE(ExportDestination::replace(again, d.file("out/folder.mp4")));
    EXPECT_EQ(readText(d.file("out/folder.mp4/inside")), "kept");
    EXPECT_TRUE(fs::exists(again));
}

TEST_F(VideoEditorModelTest, AGifExportIsKindGifWithThePlannedSizeAndTheTreatment) {
    VideoEditorModel& m = open("colours.mp4");
    m.edit(true, false, [](VideoEditorState& s) {
        s.exportSettings.format = VideoExportFormat::gif;
        s.exportSettings.gifMaxWidth = 80;
        s.exportSettings.gifFPS = 5;
        s.map.setTrim(1, 2);
        s.treatment.backdrop = true;
    });
    std::vector<MediaItem> results;
    std::vector<double> progress;
    QObject::connect(&m, &VideoEditorModel::exportProgressChanged, [&] {
        if (m.exportProgress()) progress.push_back(*m.exportProgress());
    });
    m.exportMovie([&](const MediaItem& item) { results.push_back(item); });
    ASSERT_TRUE(test::waitForEvents([&] { return !m.isExporting(); }, 20000));
    ASSERT_EQ(results.size(), 1u) << m.message();
    EXPECT_EQ(results[0].kind, MediaItem::Kind::gif);
    EXPECT_EQ(results[0].pixelSize, (Size{80, 45}));
    EXPECT_NEAR(*results[0].duration, 1.0, 1e-9);
    EXPECT_EQ(results[0].url.pathExtension(), "gif");
    const std::string bytes = readText(results[0].url.path());
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(renderer_.calls.load(), 0);  // GIFs do not go through the movie exporter
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    // The frames are the framed picture: the first frame's corner is the backdrop, its middle green.
    QImage first(QString::fromStdString(results[0].url.path()));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(80, 45));
    EXPECT_TRUE(near(first.pixel(40, 22), kSeconds[1], 60)) << describe(first.pixel(40, 22));
    EXPECT_GT(qBlue(first.pixel(1, 1)), qGreen(first.pixel(1, 1))) << describe(first.pixel(1, 1));
}

TEST_F(VideoEditorModelTest, AQuarterTurnedMovieBecomesAnUprightGifOfItsShownSize) {
    VideoEditorModel& m = open("turned.mp4");
    ASSERT_TRUE(m.source());
    ASSERT_EQ(m.source()->pixelSize, (Size{90, 160}));
    m.edit(true, false, [](VideoEditorState& s) {
        s.exportSettings.format = VideoExportFormat::gif;
        s.exportSettings.gifFPS = 2;
        s.map.setTrim(0, 0.5);
    });
    std::vector<MediaItem> results;
    m.exportMovie([&](const MediaItem& item) { results.push_back(item); });
    ASSERT_TRUE(test::waitForEvents([&] { return !m.isExporting(); }, 20000));
    ASSERT_EQ(results.size(), 1u) << m.message();
    EXPECT_EQ(results[0].pixelSize, (Size{90, 160}));
    QImage first(QString::fromStdString(results[0].url.path()));
    EXPECT_EQ(first.size(), QSize(90, 160));
    // The preview and the strip show it upright too.
    ASSERT_TRUE(test::waitForEvents([&] { return !m.previewFrame().isNull(); }, 5000));
    EXPECT_EQ(m.previewFrame().size(), QSize(90, 160));
}

TEST_F(VideoEditorModelTest, CopyingPutsTheEditedFileOnTheClipboardOrSaysItCouldNot) {
    const std::string copy = dir_->file("copy-me.mp4");
    fs::copy_file(dir_->file("colours.mp4"), copy, fs::copy_options::overwrite_existing);
    VideoEditorModel& m = open("copy-me.mp4");
    m.copySourceOrRendered();
    EXPECT_EQ(m.message(), "동영상 파일을 복사했어요.");
    EXPECT_EQ(sounds_, 1);
    ASSERT_TRUE(pasteboard_.content());
    EXPECT_EQ(MediaClipboard::referencedFiles(pasteboard_.content()), std::vector<Url>{Url::fileURL(copy)});
    fs::remove(copy);
    m.copySourceOrRendered();
    EXPECT_EQ(m.message(), "복사하지 못했어요.");
    EXPECT_EQ(sounds_, 1);
    EXPECT_EQ(pasteboard_.writes, 1);
}


// ------------------------------------------------------------------ what the user reads when it fails

// Korean only: a Latin letter is FFmpeg's or the system's word leaking through.
bool hasLatin(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// A folder nothing can be written into, not even by root (whom a mode of 0555 does not stop): made
// immutable where the filesystem allows it, else read-only by its mode. Undone when it goes.
struct LockedFolder {
    explicit LockedFolder(std::string p) : path(std::move(p)) {
        fs::create_directories(path);
        immutable = run("chattr +i '" + path + "'") == 0;
        if (!immutable) ::chmod(path.c_str(), 0555);
        const std::string probe = path + "/probe";
        locked = ::access(path.c_str(), W_OK) != 0 || !std::ofstream(probe);
        ::unlink(probe.c_str());
    }
    ~LockedFolder() {
        if (immutable) run("chattr -i '" + path + "'");
        ::chmod(path.c_str(), 0755);
    }
    std::string path;
    bool immutable = false;
    bool locked = false;
};

size_t workingFileCount() {
    size_t n = 0;
    if (fs::exists(VideoFiles::workingFolder().path()))
        for (auto it = fs::directory_iterator(VideoFiles::workingFolder().path()); it != fs::directory_iterator(); ++it)
            ++n;
    return n;
}

TEST_F(VideoEditorModelTest, MoviesThatCannotBeOpenedSayWhyInKoreanOnly) {
    const std::string empty = dir_->file("empty.mp4");
    std::ofstream{empty};
    struct Case {
        const char* name;
        std::string file;
        const char* shown;
    } cases[] = {
        {"damaged", "broken.mp4", "파일이 손상되었어요."},
        {"empty", "empty.mp4", "파일이 손상되었어요."},
        {"no such file", "never-made.mp4", "파일을 찾을 수 없어요."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoEditorModel& m = open(c.file);
        ASSERT_TRUE(m.loadFailed());
        EXPECT_EQ(m.message(), c.shown);
        EXPECT_FALSE(hasLatin(m.message())) << m.message();
    }
}

TEST_F(VideoEditorModelTest, ExportAsIntoAFolderThatTakesNoFileIsRefusedAtOnceAndRendersNothing) {
    VideoEditorModel& m = open("colours.mp4");
    const LockedFolder locked(videos_->path() + "/locked");
    if (!locked.locked) GTEST_SKIP() << "no way to make a folder refuse files here";
    chooser_->answer = locked.path + "/clip.mp4";
    renderer_.release();
    m.exportAs([](const MediaItem&) { ADD_FAILURE() << "nothing was written"; });
    waitForRequests(1);
    ASSERT_TRUE(test::waitForEvents([&] { return !m.isExporting(); }, 5000));
    EXPECT_EQ(renderer_.calls.load(), 0) << "the movie was rendered for a folder that could not take it";
    EXPECT_EQ(m.message(), "이 위치에 저장할 수 없어요. 권한이 없어요.");
    EXPECT_FALSE(m.exportProgress());
    EXPECT_TRUE(fs::is_empty(locked.path));
    EXPECT_EQ(workingFileCount(), 0u);
}

TEST_F(VideoEditorModelTest, AMovieDeletedWhileOpenCannotBeExportedAndSaysSoInEveryFormat) {
    for (const VideoExportFormat format : {VideoExportFormat::mp4, VideoExportFormat::gif}) {
        SCOPED_TRACE(std::string(fileExtension(format)));
        const std::string copy = dir_->file("going.mp4");
        fs::copy_file(dir_->file("colours.mp4"), copy, fs::copy_options::overwrite_existing);
        VideoEditorModel::Services s = services();
        s.renderMovie = nullptr;  // the real exporter
        VideoEditorModel& m = open("going.mp4", std::move(s));
        ASSERT_TRUE(m.source());
        m.edit(true, false, [format](VideoEditorState& st) { st.exportSettings.format = format; });
        fs::remove(copy);
        int finished = 0;
        m.exportMovie([&](const MediaItem&) { ++finished; });
        ASSERT_TRUE(test::waitForEvents([&] { return !m.isExporting(); }, 30000));
        EXPECT_EQ(finished, 0);
        EXPECT_EQ(m.message(), "동영상을 더 이상 읽을 수 없어요. 파일을 찾을 수 없어요.");
        EXPECT_TRUE(videosFolder().empty());
        EXPECT_EQ(workingFileCount(), 0u);
    }
}

TEST(VideoErrorText, TheCommonReasonsHaveKoreanWordsAndTheOriginalTextGoesToTheLogOnly) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        const char* shown;
        const char* logged;  // a part of what the log keeps
    } cases[] = {
        {"no permission to write", std::make_exception_ptr(std::system_error(EPERM, std::generic_category())),
         "파일을 저장하지 못했어요. 권한이 없어요.", "Operation not permitted"},
        {"read-only filesystem", std::make_exception_ptr(std::system_error(EROFS, std::generic_category())),
         "파일을 저장하지 못했어요. 권한이 없어요.", "Read-only"},
        {"disk full", std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category())),
         "파일을 저장하지 못했어요. 디스크 공간이 부족해요.", "No space left"},
        {"damaged movie",
         std::make_exception_ptr(platform::MovieReadError("Invalid data found when processing input", AVERROR_INVALIDDATA)),
         "파일이 손상되었어요.", "Invalid data found"},
        {"missing movie", std::make_exception_ptr(platform::MovieReadError("No such file or directory", AVERROR(ENOENT))),
         "파일을 찾을 수 없어요.", "No such file"},
        {"unsupported format",
         std::make_exception_ptr(platform::MovieReadError("Invalid argument", AVERROR_DEMUXER_NOT_FOUND)),
         "지원하지 않는 형식이에요.", "Invalid argument"},
        {"a reason without words of its own", std::make_exception_ptr(platform::MovieReadError("Bad address", AVERROR(EFAULT))),
         "동영상 파일이 아니거나 읽을 수 없어요.", "Bad address"},
        {"the movie gone during an export",
         std::make_exception_ptr(VideoSourceReadError("open: No such file or directory", AVERROR(ENOENT))),
         "동영상을 더 이상 읽을 수 없어요. 파일을 찾을 수 없어요.", "open: No such file"},
        {"the writer out of space", std::make_exception_ptr(platform::MovieWriterError("write: No space left", AVERROR(ENOSPC))),
         "동영상을 만들지 못했어요. 디스크 공간이 부족해요.", "write: No space left"},
        {"sound", std::make_exception_ptr(VideoExportAudioError("tempo: Invalid argument")),
         "동영상의 소리를 내보낼 수 없어요.", "tempo: Invalid argument"},
        {"anything else", std::make_exception_ptr(std::runtime_error("bad_alloc somewhere")), "알 수 없는 오류가 생겼어요.",
         "bad_alloc somewhere"},
        {"cancelled", std::make_exception_ptr(CancellationError()), "내보내기를 취소했어요.", "내보내기를 취소했어요."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoErrorText::Described d = VideoErrorText::describe(c.error);
        EXPECT_EQ(d.shown, c.shown);
        EXPECT_FALSE(hasLatin(d.shown)) << d.shown;
        EXPECT_NE(d.logged.find(c.logged), std::string::npos) << d.logged;
    }
}

// ------------------------------------------------------------------ two windows at once

// Two editor windows through the real exporter and GIF writer: a GIF in one, then movies from
// both, one cancelled while its first frames are written, one window closed during its export and
// the last one gone mid-export as when the application quits. Run under the sanitizers too.
TEST_F(VideoEditorModelTest, TwoWindowsExportCancelAndCloseWithoutHarm) {
    auto real = [this] {
        VideoEditorModel::Services s = services();
        s.renderMovie = nullptr;
        s.makeAudioSink = [] { return std::make_unique<NullAudioSink>(); };
        return s;
    };
    const std::string second = dir_->file("second.mp4");
    fs::copy_file(dir_->file("colours.mp4"), second, fs::copy_options::overwrite_existing);
    VideoEditorModel& a = open("colours.mp4", real());
    VideoEditorModel& b = open("second.mp4", real());
    ASSERT_TRUE(a.source() && b.source());
    a.togglePlay();
    b.togglePlay();

    // A GIF from the first window.
    a.edit(true, false, [](VideoEditorState& st) { st.exportSettings.format = VideoExportFormat::gif; });
    std::vector<MediaItem> done;
    a.exportMovie([&](const MediaItem& item) { done.push_back(item); });
    ASSERT_TRUE(test::waitForEvents([&] { return !a.isExporting(); }, 30000));
    ASSERT_EQ(done.size(), 1u) << a.message();

    // Movies from both; the second cancelled at its first progress.
    a.edit(true, false, [](VideoEditorState& st) { st.exportSettings.format = VideoExportFormat::mp4; });
    auto cancelAtFirst = QObject::connect(&b, &VideoEditorModel::exportProgressChanged, [&] {
        if (b.exportProgress() && *b.exportProgress() > 0) b.cancelExport();
    });
    a.exportMovie([&](const MediaItem& item) { done.push_back(item); });
    b.exportMovie([&](const MediaItem& item) { done.push_back(item); });
    ASSERT_TRUE(test::waitForEvents([&] { return !a.isExporting() && !b.isExporting(); }, 60000));
    QObject::disconnect(cancelAtFirst);
    EXPECT_EQ(done.size(), 2u) << a.message();
    EXPECT_EQ(b.message(), "내보내기를 취소했어요.");

    // The first window closed during an export; the second gone with its export running.
    a.exportMovie([&](const MediaItem& item) { done.push_back(item); });
    b.exportMovie([&](const MediaItem& item) { done.push_back(item); });
    a.teardown();
    models_.erase(models_.begin());
    test::settleEvents(30);
    models_.clear();
    // What was still running ends by itself and leaves no working file.
    EXPECT_TRUE(test::waitForEvents([] { return workingFileCount() == 0; }, 30000));
    EXPECT_EQ(done.size(), 2u);
}

// ------------------------------------------------------------------ memory given back

// The treatment's layers are shared by every open editor and kept while one is open; once the
// last one and its player's threads have gone, they go too, as soon as the pool has nothing to do.
TEST_F(VideoEditorModelTest, TheTreatmentsLayersStayWhileAnEditorIsOpenAndGoWithTheLast) {
    auto built = [] {
        const TreatmentCacheCounts c = VideoTreatment::cacheCounts();
        return c.backdropBuilds + c.maskBuilds + c.captionBuilds;
    };
    // An earlier test's editors may still be letting go: their round ends before this one starts.
    test::settleEvents(300);
    ASSERT_TRUE(TaskPool::shared().waitUntilIdle(std::chrono::seconds(30)));
    VideoEditorModel& framed = open("colours.mp4");
    open("wide.mp4");
    ASSERT_TRUE(framed.source());
    ASSERT_TRUE(test::waitForEvents([&] { return !framed.previewFrame().isNull(); }, 5000));
    const QRgb corner =
        shownAfter(framed, [&] { framed.edit(true, false, [](VideoEditorState& s) { s.treatment.backdrop = true; }); },
                   QPoint{2, 2});
    ASSERT_GT(qBlue(corner), qRed(corner)) << "the backdrop is shown: " << describe(corner);
    ASSERT_GT(built(), 0);

    // The framed movie's window closes; the other stays open.
    models_.erase(models_.begin());
    test::settleEvents(300);
    ASSERT_TRUE(TaskPool::shared().waitUntilIdle(std::chrono::seconds(10)));
    test::settleEvents(100);
    EXPECT_GT(built(), 0) << "kept for the editor still open";

    models_.clear();
    EXPECT_TRUE(test::waitForEvents([&] { return built() == 0; }, 5000)) << "let go with the last editor";
}

// ------------------------------------------------------------------ the sound output's lifetime

// Records on which thread, and whether, the player let go of its device.
class ReleaseProbeSink : public NullAudioSink {
public:
    struct Seen {
        std::atomic<int> releases{0};
        std::atomic<bool> offMain{false};
        std::atomic<bool> opened{false};
    };
    explicit ReleaseProbeSink(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
    bool open() override {
        seen_->opened = true;
        return true;
    }
    void release() override {
        ++seen_->releases;
        if (QThread::currentThread() != qApp->thread()) seen_->offMain = true;
    }

private:
    std::shared_ptr<Seen> seen_;
};

TEST_F(VideoEditorModelTest, TheSoundDeviceIsLetGoOnTheMainThreadBeforeThePlayerGoes) {
    struct Case {
        const char* name;
        std::function<void(VideoEditorModel&)> end;
    } cases[] = {
        {"the window closes", [this](VideoEditorModel&) { models_.clear(); }},
        {"a new item replaces the old one",
         [](VideoEditorModel& m) {
             const platform::VideoSource source = *m.source();
             const VideoTimeMap whole(source.duration, 0, std::nullopt, 1);
             m.player().setItem(platform::VideoComposer::build(source, whole, source.defaultAudioSettings(), true).composition);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto seen = std::make_shared<ReleaseProbeSink::Seen>();
        VideoEditorModel::Services s = services();
        s.makeAudioSink = [seen]() -> std::unique_ptr<AudioSink> { return std::make_unique<ReleaseProbeSink>(seen); };
        VideoEditorModel& m = open("colours.mp4", std::move(s));
        ASSERT_TRUE(m.source());
        m.togglePlay();
        ASSERT_TRUE(test::waitForEvents([&] { return seen->opened.load(); }, 5000));
        EXPECT_EQ(seen->releases, 0);
        c.end(m);
        // At once, not when the audio thread gets round to it.
        EXPECT_GE(seen->releases, 1);
        EXPECT_FALSE(seen->offMain);
        models_.clear();
    }
}

}  // namespace

// The application's sink through Qt Multimedia, against a private sound server with a null sink.
#include <QTimer>

#include "Support/CommandOutput.h"
#include "Support/PrivatePulseAudio.h"

namespace {

// One server for the whole process: Qt Multimedia keeps its first connection.
test::PrivatePulseAudio& soundServer() {
    static test::PrivatePulseAudio pulse;
    return pulse;
}

// The device keeps pulling what the player writes, far more than the ring holds.
TEST(SystemAudioSink, QtMultimediaPullsThePreviewsSoundFromItsRing) {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "pulseaudio is needed";
    MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>());
    test::PrivatePulseAudio& pulse = soundServer();
    ::setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    std::unique_ptr<AudioSink> sink = makeSystemAudioSink();
    ASSERT_TRUE(sink->open());
    std::vector<int16_t> tone(size_t(4800) * AudioSink::kChannels);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(8000 * std::sin(double(i / 2) * 2 * M_PI * 440 / 48000));
    int64_t accepted = 0;
    // Two seconds of sound through a ring of a quarter second: only a device that plays can take it.
    const bool played = test::waitForEvents(
        [&] {
            accepted += sink->write(tone.data(), 4800);
            return accepted >= 2 * AudioSink::kSampleRate;
        },
        15000);
    EXPECT_TRUE(played) << accepted << " frames taken";
    EXPECT_TRUE(test::waitForEvents([&] { return sink->queuedFrames() == 0; }, 5000));
    // Released (the player's end, quitting), the device stops pulling at once: what is queued
    // then stays queued. (One server per process: Qt Multimedia keeps its first connection.)
    sink->release();
    while (sink->write(tone.data(), 4800) > 0) {
    }
    const int64_t queued = sink->queuedFrames();
    EXPECT_GT(queued, 0);
    test::settleEvents(500);
    EXPECT_EQ(sink->queuedFrames(), queued);
    sink->flush();
    sink->close();  // the audio thread's own close afterwards does nothing more
    test::settleEvents(50);
    ::unsetenv("PULSE_SERVER");
}

// The preview's sound stream ends with the way out itself, not at a later turn of the event loop
// that a closing application never takes: when the window closes, and when the application is
// about to quit (its quit item and SIGTERM both end the event loop), the sound server holds no
// stream of ours before anything else of the process has run, while the window may still be there.
TEST_F(VideoEditorModelTest, ThePreviewsSoundStreamEndsWithTheWindowAndWithQuitting) {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "pulseaudio is needed";
    test::PrivatePulseAudio& pulse = soundServer();
    ::setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    const std::string list = "pactl -s '" + pulse.server() + "' list short sink-inputs 2>/dev/null | wc -l";
    auto streams = [&] { return std::atoi(test::commandOutput(list).c_str()); };
    struct Way {
        const char* name;
        std::function<void()> leave;
    } ways[] = {
        {"the window closes", [this] { models_.clear(); }},
        {"the application is about to quit",
         [] {
             QTimer::singleShot(0, qApp, &QCoreApplication::quit);
             qApp->exec();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        VideoEditorModel::Services s = services();
        s.makeAudioSink = [] { return makeSystemAudioSink(); };
        VideoEditorModel& m = open("colours.mp4", std::move(s));
        ASSERT_TRUE(m.source());
        m.togglePlay();
        ASSERT_TRUE(test::waitForEvents([&] { return streams() == 1; }, 10000)) << "the preview plays into the server";
        way.leave();
        // Nothing of the event loop runs from here on.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (streams() != 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(streams(), 0);
        models_.clear();
        test::settleEvents(200);
        ASSERT_TRUE(test::waitForEvents([&] { return streams() == 0; }, 5000));
    }
    ::unsetenv("PULSE_SERVER");
}

}  // namespace
