// Hostile movies and GIFs opened the way a user opens them: the file on the real application's
// command line, on a private X server. Each one ends in a Korean message or a correct result,
// with the application alive and its peak memory within the bound the file is known for.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

// Qt before Xlib: Xlib defines Bool and Status, which Qt's headers refuse to follow.
#include <QApplication>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "Support/AppHome.h"
#include "Support/AppProcess.h"
#include "Support/EventLoopWait.h"
#include "Support/X11TestServer.h"
#include "Support/X11User.h"
#include "Support/X11Windows.h"

using namespace capture;
namespace fs = std::filesystem;

namespace {

test::ProcessX11Server privateServer("1280x800");

const std::string kKept = std::string(BRISKLET_TEST_DATA) + "/FuzzRegressions";

// The most memory the process has held, in megabytes (the kernel's high-water mark).
long peakMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    return -1;
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

class X11HostileFiles : public ::testing::Test {
protected:
    // Starts the application on a copy of the kept file and waits for its window.
    void open(const std::string& kept, const std::string& name) {
        file = h.file(name);
        fs::copy_file(kKept + "/" + kept, file);
        app = std::make_unique<test::Process>(std::vector<std::string>{file}, h.dir.path(), h.env, h.file("app.txt"));
        ASSERT_GT(app->pid(), 0);
        ::Display* d = user.display();
        ASSERT_TRUE(test::waitForEvents([&] { return test::findWindow(d, DefaultRootWindow(d), name).has_value(); }, 20000))
            << "no window: " << h.log() << h.output();
    }
    std::string log() const { return h.log() + h.output(); }

    test::AppHome h{R"({"app.onboardingDone":true})"};
    test::X11User user{40};
    std::string file;
    std::unique_ptr<test::Process> app;
};

}  // namespace

// Movies the editor once died on or choked with: a damaged MJPEG AVI, a 2 × 2 movie, 998 sound
// tracks (2.84 GB and 26.6 s of processor time before), 1001 tracks (past FFmpeg's limit).
TEST_F(X11HostileFiles, EveryKeptMovieOpensOrSaysInKoreanWhyNot) {
    struct Case {
        const char* kept;
        const char* name;
        const char* logged;  // what the log must say once the editor has loaded or refused it
        long megabytes;      // the application's peak while it opens the file and settles
    } cases[] = {
        {"MovieOpen/preview_decoder-1.avi", "damaged.avi", nullptr, 300},
        {"MovieOpen/preview_decoder-2.mp4", "tiny.mp4", nullptr, 300},
        {"MovieOpen/large/movie_streams-1.mp4", "tracks.mp4", "audio tracks left out: 982", 300},
        {"MovieOpen/large/movie_streams-2.mp4", "more-tracks.mp4", "editor load failed: 동영상 파일이 아니거나 읽을 수 없어요.", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open(c.kept, c.name));
        if (c.logged)
            EXPECT_TRUE(test::waitForEvents([&] { return log().find(c.logged) != std::string::npos; }, 10000)) << log();
        test::settleEvents(2500);  // the thumbnails and the first picture are made meanwhile
        EXPECT_TRUE(alive(app->pid())) << log();
        const long peak = peakMegabytes(app->pid());
        EXPECT_GT(peak, 0);
        EXPECT_LE(peak, c.megabytes);
        RecordProperty(std::string("peak_MB_") + c.name, std::to_string(peak));
        std::cout << c.name << ": peak " << peak << " MB\n";
        app.reset();
    }
    // The real reason for the refused one is in the log, in FFmpeg's words.
    EXPECT_NE(log().find("max_streams"), std::string::npos) << log();
}

// The 5000 × 5000 GIF of 50,000 one-pixel frames: Return saves the half-size copy within the
// memory bound; a second save stopped with Esc leaves nothing.
TEST_F(X11HostileFiles, TheHugeGifIsCopiedInBoundedMemoryAndAStoppedSaveLeavesNothing) {
    ASSERT_NO_FATAL_FAILURE(open("GifResize/large/gif_resize-1.gif", "huge.gif"));
    test::settleEvents(1500);  // the header is read and the first control takes the keyboard
    const long opened = peakMegabytes(app->pid());
    std::cout << "huge.gif: open, peak " << opened << " MB\n";
    user.press(XK_Return);      // "사본으로 저장" at 50 %
    const std::string copy = h.file("huge_resized.gif");
    ASSERT_TRUE(test::waitForEvents([&] { return fs::exists(copy); }, 30000)) << log();
    EXPECT_TRUE(alive(app->pid()));
    const long peak = peakMegabytes(app->pid());
    std::cout << "huge.gif: peak " << peak << " MB\n";
    EXPECT_LE(peak - opened, 200) << "the save's own memory";
    EXPECT_LE(peak, 300);
    // GIFResizer::info of the copy is what the window shows when it is opened: 2500 px a side.
    std::ifstream in(copy, std::ios::binary);
    char header[10] = {};
    in.read(header, 10);
    EXPECT_EQ(std::string(header, 6), "GIF89a");
    EXPECT_EQ(uint8_t(header[6]) | uint8_t(header[7]) << 8, 2500);
    EXPECT_EQ(uint8_t(header[8]) | uint8_t(header[9]) << 8, 2500);

    user.press(XK_Return);
    test::settleEvents(150);
    user.press(XK_Escape);
    test::settleEvents(3000);
    EXPECT_FALSE(fs::exists(h.file("huge_resized 2.gif"))) << log();
    EXPECT_TRUE(alive(app->pid()));
}
