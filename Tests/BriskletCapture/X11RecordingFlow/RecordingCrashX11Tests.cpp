// A recording killed with SIGKILL through the real application, then the application started
// again: the take is kept up to its last fragment, in the recordings folder and the history, with
// one notice, and the working folder is empty. A still screen sends the stream few frames: its
// picture must reach the disk as closely as a changing one's.
#include <gtest/gtest.h>

// Qt before Xlib: Xlib defines Bool and Status, which Qt's headers refuse to follow.
#include <QApplication>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "CaptureCore/History/HistoryStore.h"
#include "CaptureCore/Recording/FragmentedMovie.h"
#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/CommandOutput.h"
#include "Support/PrivatePulseAudio.h"
#include "Support/X11App.h"
#include "Support/X11Keyboard.h"
#include "BriskletCapture/X11RecordingFlow/RecordingSession.h"

namespace fs = std::filesystem;
using namespace capture;
using capture::test::eventually;
using capture::test::filesWithExtension;
using capture::test::occurrences;
using capture::test::probe;
using capture::test::Process;
using capture::test::quoted;

namespace {

// Records a scene that changes every `scenePeriod` for 8 s, kills the application, starts it again
// and checks what it kept; the kept picture lasts at least `leastPicture` seconds.
void killEightSecondsInAndStartAgain(std::chrono::milliseconds scenePeriod, double leastPicture) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    if (std::system("ffprobe -version >/dev/null 2>&1 && pulseaudio --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs ffprobe and pulseaudio";
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    test::KeyboardTurn turn;
    test::OtherClient keys;
    ASSERT_NE(keys.display(), nullptr);
    test::PrivatePulseAudio pulse;
    test::ChangingWindow window(scenePeriod);
    test::AppHome h;
    test::storeSettings(h, window.rootHeight(), window.left, window.top, test::kWidth, test::kHeight,
                        [](RecordingPreferences& prefs) { prefs.microphone = false; });
    h.env.push_back({"PULSE_SERVER", pulse.server()});
    const fs::path recordings = fs::path(h.home) / "Videos/Brisklet 녹화";
    const fs::path support = fs::path(h.home) / "data/Brisklet Capture";
    const fs::path working = support / "Working";

    {
        Process app({}, h.dir.path(), h.env, h.file("app.txt"));
        ASSERT_GT(app.pid(), 0);
        ASSERT_TRUE(test::keysRegistered(h)) << h.output() << h.log();
        test::Session session{h, keys};
        pulse.playTone(440, 12);
        const auto started = session.record(XK_8);
        std::this_thread::sleep_until(started + std::chrono::seconds(8));
        ASSERT_EQ(::kill(app.pid(), SIGKILL), 0);
        app.wait();
    }
    ASSERT_EQ(filesWithExtension(working, ".mp4").size(), 1u) << "the take's working movie is left";
    EXPECT_TRUE(filesWithExtension(recordings, ".mp4").empty());

    Process again({}, h.dir.path(), h.env, h.file("app-again.txt"));
    ASSERT_GT(again.pid(), 0);
    ASSERT_TRUE(eventually([&] { return filesWithExtension(recordings, ".mp4").size() == 1; }, std::chrono::seconds(20)))
        << h.log();
    const fs::path movie = filesWithExtension(recordings, ".mp4")[0];
    EXPECT_EQ(movie.filename().string().rfind("브리스클릿 녹화 ", 0), 0u) << movie;
    EXPECT_TRUE(eventually([&] { return occurrences(h.log(), "[notice] 중단된 녹화를 복구했어요") == 1; })) << h.log();
    EXPECT_TRUE(fs::is_empty(working)) << "the working folder is empty";

    // The pictures' length: the sound, which the encoder holds back less, may go a little further.
    const double duration = std::stod(probe("-select_streams v -show_entries stream=duration", movie));
    EXPECT_GE(duration, leastPicture) << "the take up to its last fragment";
    EXPECT_LE(duration, 8.5);
    EXPECT_EQ(probe("-select_streams v -show_entries stream=width,height", movie), "320,240\n");
    EXPECT_EQ(probe("-select_streams a -show_entries stream=codec_name", movie), "aac\n") << "the sound up to then";
    EXPECT_EQ(test::commandOutput("ffmpeg -v error -i " + quoted(movie) + " -f null - 2>&1"), "") << "it plays through";
    EXPECT_EQ(FragmentedMovie::inspect(movie.string()).kind, FragmentedMovie::Kind::indexed) << "its index in front";

    ASSERT_EQ(::kill(again.pid(), SIGTERM), 0);
    EXPECT_EQ(again.wait(), 0) << h.output();
    EXPECT_EQ(occurrences(h.log(), "[notice] 중단된 녹화를 복구했어요"), 1u) << "one notice";
    HistoryStore store(Url::fileURL((support / "History.sqlite").string()));
    const auto rows = store.records(false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].item.kind, MediaItem::Kind::video);
    EXPECT_EQ(rows[0].item.source, MediaItem::Source::recording);
    EXPECT_EQ(rows[0].item.url.lastPathComponent(), movie.filename().string());
    ASSERT_TRUE(rows[0].item.duration);
    EXPECT_NEAR(*rows[0].item.duration, duration, 0.2);
}

}  // namespace

TEST(X11RecordingCrash, ATakeKilledEightSecondsInIsKeptAtTheNextStartWithItsHistoryRowAndOneNotice) {
    // A scene that keeps changing, so the pictures come at the recording's rate.
    killEightSecondsInAndStartAgain(std::chrono::milliseconds(50), 6.0);
}

TEST(X11RecordingCrash, AStillScreenKilledEightSecondsInKeepsItsPictureToWithinASecond) {
    // A scene that never changes after the first frame: the stream itself has nothing new to send.
    killEightSecondsInAndStartAgain(std::chrono::hours(1), 7.0);
}
