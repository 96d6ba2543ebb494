// Real processes against the X server the test script starts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Support/AppHome.h"
#include "Support/AppProcess.h"

#include "CaptureCore/History/HistoryStore.h"
#include "Support/TempDir.h"
#include "Support/X11Keyboard.h"

namespace fs = std::filesystem;

using capture::test::eventually;
using capture::test::occurrences;
using capture::test::Process;
using capture::test::readAll;

TEST(X11Launch, CheckScreenAnswersZeroWithAReadableDisplay) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::TempDir dir;
    for (std::vector<std::string> args : {std::vector<std::string>{"--check-screen"},
                                          std::vector<std::string>{"--check-screen", "--cli", "version"}}) {
        Process probe(args, dir.path(), {}, dir.file("probe.txt"));
        EXPECT_EQ(probe.wait(), 0) << readAll(dir.path(), ".txt");
    }
    std::ifstream in(dir.file("probe.txt"));
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "") << "the probe prints nothing";
}

TEST(X11Launch, ASecondLaunchHandsItsFileToTheRunningInstanceAndExits) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;  // the application grabs its hot keys
    capture::test::TempDir dir;
    const std::string home = dir.file("home"), run = dir.file("run"), work = dir.file("work");
    fs::create_directories(home);
    fs::create_directories(work);
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    const std::vector<std::pair<std::string, std::string>> env{{"BRISKLET_CAPTURE_HOME", home},
                                                               {"XDG_RUNTIME_DIR", run}};
    const fs::path logs = fs::path(home) / "state/Brisklet Capture/Logs";
    const fs::path sockets = fs::path(run) / "brisklet-capture";
    auto log = [&] { return readAll(logs, ".log"); };
    auto output = [&] { return readAll(dir.path(), ".txt"); };
    {
        std::ofstream png(work + "/some.png", std::ios::binary);
        png << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
    }

    Process first({}, work, env, dir.file("first.txt"));
    ASSERT_GT(first.pid(), 0);
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[app] launch ") == 1; })) << output();
    ASSERT_TRUE(fs::exists(logs / "session.running"));

    Process second({"some.png"}, work, env, dir.file("second.txt"));
    EXPECT_EQ(second.wait(), 0) << output();
    EXPECT_TRUE(eventually([&] { return occurrences(log(), "[app] open some.png") == 1; })) << log();

    Process third({}, work, env, dir.file("third.txt"));
    EXPECT_EQ(third.wait(), 0) << output();
    EXPECT_TRUE(eventually([&] { return occurrences(log(), "[app] reopen") == 1; })) << log();

    EXPECT_EQ(occurrences(log(), "[app] launch "), 1u) << "the later launches never started an application";
    EXPECT_EQ(first.wait(std::chrono::milliseconds(0)), -1) << "the first instance still runs";

    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.wait(), 0) << output();
    EXPECT_EQ(occurrences(log(), "[app] quit"), 1u) << log();
    EXPECT_FALSE(fs::exists(logs / "session.running")) << "a clean end leaves no crash marker";
    size_t sockets_left = 0;
    for (const auto& entry : fs::directory_iterator(sockets))
        if (entry.is_socket()) ++sockets_left;
    EXPECT_EQ(sockets_left, 0u);

    // With the first gone, the next launch runs the application itself.
    Process fourth({}, work, env, dir.file("fourth.txt"));
    EXPECT_TRUE(eventually([&] { return occurrences(log(), "[app] launch ") == 2; })) << output();
    ::kill(fourth.pid(), SIGTERM);
    EXPECT_EQ(fourth.wait(), 0);
}

TEST(X11Launch, TheRunningApplicationTakesItsHotKeys) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    ASSERT_NE(other.display(), nullptr);
    const capture::test::AppHome h;
    auto log = [&] { return h.log(); };
    auto output = [&] { return h.output(); };
    const unsigned four = other.keycode(XK_4);
    const unsigned controlShift = ControlMask | ShiftMask;
    ASSERT_TRUE(other.canGrab(four, controlShift)) << "Ctrl+Shift+4 is free before the application starts";

    Process app({}, h.dir.path(), h.env, h.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[app] launch ") == 1; })) << output();
    // ⇧⌘4 is Ctrl+Shift+4 on this keyboard, held by the application now.
    // Probing with a grab of our own before the application has registered would take the key
    // from it: wait for its registration round first.
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[app] hot keys registered: ") >= 1; })) << log();
    EXPECT_EQ(occurrences(log(), "could not be registered"), 0u) << log();
    ASSERT_EQ(other.grab(four, controlShift), BadAccess) << log();
    EXPECT_EQ(other.grab(other.keycode(XK_w), Mod4Mask | Mod1Mask), BadAccess) << "⌃⌥W is Super+Alt+W";

    // ⇧⌘3 (Ctrl+Shift+3) captures the whole screen into a file.
    other.press({XK_Control_L, XK_Shift_L}, XK_3);
    EXPECT_TRUE(eventually([&] { return occurrences(log(), "[app] command capture.screen") == 1; })) << log();
    EXPECT_TRUE(eventually([&] { return occurrences(log(), "[capture] saved png") == 1; })) << log();
    // ⇧⌘4 opens the area selection; ending the application closes it and gives every key back.
    other.press({XK_Control_L, XK_Shift_L}, XK_4);
    EXPECT_TRUE(eventually([&] { return occurrences(log(), "[app] command capture.area") == 1; })) << log();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << output();
    EXPECT_TRUE(other.canGrab(four, controlShift)) << "the keys are given back at the end";
}

namespace {

std::optional<fs::path> findFile(const fs::path& root, const std::string& name) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename() == name) return it->path();
    return std::nullopt;
}

size_t filesIn(const fs::path& folder) {
    std::error_code ec;
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') ++n;
    return n;
}

TEST(X11Launch, EveryScreenCaptureIsRecordedInTheHistoryWithAThumbnail) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this folder runs under Xvfb";
    capture::test::KeyboardTurn turn;
    capture::test::OtherClient other;
    ASSERT_NE(other.display(), nullptr);
    const capture::test::AppHome h;
    const std::string& home = h.home;
    auto log = [&] { return h.log(); };
    auto output = [&] { return h.output(); };

    Process app({}, h.dir.path(), h.env, h.file("app.txt"));
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(eventually([&] { return occurrences(log(), "[app] hot keys registered: ") >= 1; })) << output() << log();
    for (size_t n = 1; n <= 3; ++n) {
        other.press({XK_Control_L, XK_Shift_L}, XK_3);
        ASSERT_TRUE(eventually([&] { return occurrences(log(), "[capture] saved png") == n; })) << log();
    }
    std::optional<fs::path> database;
    ASSERT_TRUE(eventually([&] { return bool(database = findFile(home, "History.sqlite")); })) << log();
    const fs::path thumbnails = database->parent_path() / "Thumbnails";
    EXPECT_TRUE(eventually([&] { return filesIn(thumbnails) == 3; })) << log();
    EXPECT_EQ(occurrences(log(), "캡처 기록을 저장하지 못했어요"), 0u);
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.wait(), 0) << output();

    capture::HistoryStore store(capture::Url::fileURL(database->string()));
    const std::vector<capture::HistoryRecord> rows = store.records(false);
    ASSERT_EQ(rows.size(), 3u);
    for (const capture::HistoryRecord& row : rows) {
        ASSERT_TRUE(row.thumbnail) << row.item.url.path();
        EXPECT_TRUE(fs::exists(row.thumbnail->path()));
        EXPECT_EQ(row.thumbnail->lastPathComponent(), row.id().string() + ".jpg");
        EXPECT_TRUE(fs::exists(row.item.url.path()));
        EXPECT_TRUE(row.item.pixelSize);
        EXPECT_TRUE(row.byteSize);
    }
}

}  // namespace
