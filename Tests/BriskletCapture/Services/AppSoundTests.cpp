#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "BriskletCapture/Services/AppSound.h"
#include "BriskletCapture/Services/CanberraSoundPlayer.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Support/TempDir.h"

using namespace capture::app;

namespace {

struct FakePlayer : SoundPlayer {
    std::set<std::string> installed;
    std::vector<std::string> tried;
    std::vector<std::pair<std::string, float>> played;
    bool play(const std::string& name, float volume) override {
        tried.push_back(name);
        if (!installed.count(name)) return false;
        played.emplace_back(name, volume);
        return true;
    }
};

struct Switches {
    bool playSounds = true, cardSounds = true, reduceMotion = false;
};

std::shared_ptr<FakePlayer> install(Switches& s, std::set<std::string> installed) {
    auto player = std::make_shared<FakePlayer>();
    player->installed = std::move(installed);
    AppSound::configure(player, {[&s] { return s.playSounds; }, [&s] { return s.cardSounds; },
                                 [&s] { return s.reduceMotion; }});
    return player;
}

const std::set<std::string> kFullTheme = {"screen-capture",      "camera-shutter", "complete",
                                          "message-new-instant", "device-removed", "trash-empty",
                                          "dialog-error"};

const AppSound::Case kAll[] = {AppSound::shutter, AppSound::cardShown, AppSound::copy,    AppSound::save,
                               AppSound::dismiss, AppSound::delete_,   AppSound::success, AppSound::failure};

}  // namespace

TEST(AppSound, SwitchesGateEachSound) {
    struct Case {
        Switches switches;
        bool cardsPlay, othersPlay;
    } cases[] = {
        {{true, true, false}, true, true},    {{false, true, false}, false, false},
        {{true, false, false}, false, true},  {{true, true, true}, false, true},
        {{false, false, true}, false, false},
    };
    for (const auto& c : cases) {
        Switches s = c.switches;
        auto player = install(s, kFullTheme);
        for (AppSound::Case sound : kAll) {
            player->played.clear();
            AppSound::play(sound);
            const bool expected = AppSound::isCardSound(sound) ? c.cardsPlay : c.othersPlay;
            EXPECT_EQ(player->played.size(), expected ? 1u : 0u)
                << "sound " << sound << " switches " << s.playSounds << s.cardSounds << s.reduceMotion;
        }
    }
    AppSound::configure(nullptr, {});
}

TEST(AppSound, SwitchesAreReadAtEveryCall) {
    Switches s;
    auto player = install(s, kFullTheme);
    AppSound::play(AppSound::copy);
    s.cardSounds = false;
    AppSound::play(AppSound::copy);
    s.cardSounds = true;
    AppSound::play(AppSound::copy);
    AppSound::play(AppSound::copy);  // in quick succession: both play
    EXPECT_EQ(player->played.size(), 3u);
    AppSound::configure(nullptr, {});
}

TEST(AppSound, ShutterTakesTheFirstInstalledSoundAtFullVolume) {
    struct Case {
        std::set<std::string> installed;
        std::optional<std::string> played;
    } cases[] = {
        {kFullTheme, "screen-capture"},
        {{"camera-shutter", "complete"}, "camera-shutter"},
        {{"complete"}, "complete"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        Switches s;
        auto player = install(s, c.installed);
        AppSound::play(AppSound::shutter);
        if (!c.played) {
            EXPECT_TRUE(player->played.empty());
            continue;
        }
        ASSERT_EQ(player->played.size(), 1u);
        EXPECT_EQ(player->played[0].first, *c.played);
        EXPECT_FLOAT_EQ(player->played[0].second, 1.0f);
    }
    AppSound::configure(nullptr, {});
}

TEST(AppSound, VolumesAndAMissingSoundIsTriedAgain) {
    Switches s;
    auto player = install(s, kFullTheme);
    const std::pair<AppSound::Case, float> volumes[] = {
        {AppSound::cardShown, 0.3f}, {AppSound::copy, 0.5f},    {AppSound::save, 0.4f},
        {AppSound::dismiss, 0.4f},   {AppSound::delete_, 0.3f}, {AppSound::success, 1.0f},
        {AppSound::failure, 1.0f},
    };
    for (const auto& [sound, volume] : volumes) {
        player->played.clear();
        AppSound::play(sound);
        ASSERT_EQ(player->played.size(), 1u);
        EXPECT_FLOAT_EQ(player->played[0].second, volume) << sound;
    }

    player->installed.erase("dialog-error");
    player->tried.clear();
    player->played.clear();
    AppSound::play(AppSound::failure);
    AppSound::play(AppSound::failure);
    EXPECT_EQ(player->tried, (std::vector<std::string>{"dialog-error", "dialog-error"}));
    EXPECT_TRUE(player->played.empty());
    player->installed.insert("dialog-error");
    AppSound::play(AppSound::failure);
    EXPECT_EQ(player->played.size(), 1u);
    AppSound::configure(nullptr, {});
}

TEST(CanberraSoundPlayer, VolumeBecomesDecibels) {
    EXPECT_EQ(CanberraSoundPlayer::decibels(1.0f), "0.00");
    EXPECT_EQ(CanberraSoundPlayer::decibels(0.5f), "-6.02");
    EXPECT_EQ(CanberraSoundPlayer::decibels(0.3f), "-10.46");
    EXPECT_EQ(CanberraSoundPlayer::decibels(0.0f), "-120.00");
}

namespace {

// A child of the ending test below: one sound started from a thread of the lowest priority and
// the player ended at once, all on one processor. libcanberra's playback thread inherits both, so
// it runs only while this thread waits: its end comes while the player is being taken down, and
// whatever of it is left runs after the player has gone. Exits 0 when the sound played and the
// process outlived what was left of it; 3 when no sound could be played at all.
[[noreturn]] void endPlayerWhileItPlays() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(0, sched_getcpu()), &one);
    sched_setaffinity(0, sizeof one, &one);
    auto player = std::make_unique<CanberraSoundPlayer>();
    bool played = false;
    std::thread([&] {
        sched_param lowest{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &lowest);
        played = player->play("complete", 1.0f);
    }).join();
    player.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::_Exit(played ? 0 : 3);
}

// The children of the tests below, started as this same executable, exit before any test runs.
// The default one plays sounds and prints the diagnostic log on stdout.
const bool kSoundChild = [] {
    const char* mode = std::getenv("BRISKLET_SOUND_CHILD");
    if (!mode) return false;
    if (std::string(mode) == "ending") endPlayerWhileItPlays();
    {
        CanberraSoundPlayer player;
        player.play("screen-capture", 1.0f);
        player.play("camera-shutter", 1.0f);
    }
    capture::Diagnostics::shared().flush();
    std::error_code noLog;  // nothing logged: no folder
    for (const auto& entry : std::filesystem::directory_iterator(capture::Diagnostics::shared().folder(), noLog)) {
        std::ifstream in(entry.path());
        std::cout << in.rdbuf();
    }
    std::cout.flush();
    std::_Exit(0);
    return true;
}();

}  // namespace

// Without a sound card, ALSA would print its failed device lookups on the terminal at every sound.
TEST(CanberraSoundPlayer, KeepsAlsaMessagesOffTheTerminal) {
    capture::test::TempDir dir;
    const std::string out = dir.file("stdout"), err = dir.file("stderr");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("BRISKLET_SOUND_CHILD", "1", 1);
        ::setenv("BRISKLET_CAPTURE_HOME", dir.file("home").c_str(), 1);
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
        ::execl("/proc/self/exe", "sound-child", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    auto text = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(text(err).find("ALSA lib"), std::string::npos) << text(err);
    if (!std::filesystem::exists("/dev/snd")) {
        EXPECT_NE(text(out).find("ALSA "), std::string::npos) << "the messages are kept in the log";
    }
}

// A sound still playing when the player ends (the application quitting right after its "saved"
// chime, say) must not take the process down: the playback thread's last steps run after the
// player has gone.
TEST(CanberraSoundPlayer, EndingWhileASoundPlaysLeavesTheProcessStanding) {
    capture::test::TempDir dir;
    // ALSA's null output: the sound "plays" on any machine, sound card and sound server or not.
    dir.write("alsa/.asoundrc", "pcm.!default { type null }\n");
    for (int round = 0; round < 5; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("BRISKLET_SOUND_CHILD", "ending", 1);
            ::setenv("BRISKLET_CAPTURE_HOME", dir.file("home").c_str(), 1);
            ::setenv("HOME", dir.file("alsa").c_str(), 1);
            ::execl("/proc/self/exe", "sound-child", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "libcanberra played nothing";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "round " << round << ": " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit status")
            << " " << status;
    }
}
