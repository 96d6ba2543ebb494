// The desktop's reduce-motion setting, from KDE's file and from GNOME's GSettings (an in-memory
// GSettings backend stands in for the user's dconf database).
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Desktop/ReduceMotion.h"
#include "Support/TempDir.h"

using namespace capture::platform;

namespace {

// Sets an environment variable for the life of the object.
class Variable {
public:
    Variable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~Variable() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(ReduceMotion, ReadsKdesAnimationSpeed) {
    struct Case {
        const char* text;
        std::optional<double> factor;
    } cases[] = {
        {"[KDE]\nAnimationDurationFactor=0\n", 0},
        {"[General]\nColorScheme=Breeze\n\n[KDE]\nLookAndFeelPackage=x\nAnimationDurationFactor=0.5\n", 0.5},
        {"[KDE]\r\nAnimationDurationFactor[$i]= 0 \r\n", 0},                 // locked, CRLF, spaces
        {"[General]\nAnimationDurationFactor=0\n", std::nullopt},             // another group's key
        {"[KDE]\nAnimationDurationFactor=fast\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=0\nAnimationDurationFactor=1\n", 1},  // the last one wins
        {"# AnimationDurationFactor=0\n[KDE]\nSingleClick=false\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ReduceMotion::kdeAnimationFactor(c.text), c.factor) << c.text;
}

TEST(ReduceMotion, EachDesktopAnswersWithItsOwnSetting) {
    struct Case {
        const char* desktop;
        std::optional<bool> gnome;
        std::optional<double> kde;
        bool reduce;
    } cases[] = {
        {"GNOME", false, std::nullopt, true},
        {"GNOME", true, 0, false},            // KDE's file means nothing under GNOME
        {"ubuntu:GNOME", false, std::nullopt, true},
        {"X-Cinnamon", false, std::nullopt, true},
        {"KDE", false, 1, false},             // nor GSettings under KDE
        {"KDE", std::nullopt, 0, true},
        {"KDE", std::nullopt, 0.25, false},
        {"KDE", std::nullopt, std::nullopt, false},
        {"", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReduceMotion::decide(c.desktop, c.gnome, c.kde), c.reduce) << c.desktop;
}

TEST(ReduceMotion, FollowsTheLiveSettingsOfTheRunningDesktop) {
    capture::test::TempDir dir;
    Variable config("XDG_CONFIG_HOME", dir.path() + "/config");
    Variable configDirs("XDG_CONFIG_DIRS", dir.path() + "/system");
    dir.write("system/kdeglobals", "[KDE]\nAnimationDurationFactor=0\n");
    {
        Variable desktop("XDG_CURRENT_DESKTOP", "KDE");
        EXPECT_EQ(ReduceMotion::storedKdeAnimationFactor(), 0.0) << "the system's file";
        EXPECT_TRUE(ReduceMotion::current());
        dir.write("config/kdeglobals", "[KDE]\nAnimationDurationFactor=1\n");
        EXPECT_FALSE(ReduceMotion::current()) << "the user's file overrides the system's";
        // Whatever lies in the user's file's place is passed over at once, for the system's file.
        for (const bool fifo : {true, false}) {
            const std::string file = dir.file("config/kdeglobals");
            ::unlink(file.c_str());
            ASSERT_EQ(fifo ? ::mkfifo(file.c_str(), 0600) : ::symlink("/dev/zero", file.c_str()), 0);
            EXPECT_EQ(ReduceMotion::storedKdeAnimationFactor(), 0.0) << (fifo ? "a FIFO" : "/dev/zero");
        }
    }

    // GNOME's key, in a backend of our own so that no real setting is touched.
    Variable backend("GSETTINGS_BACKEND", "memory");
    Variable desktop("XDG_CURRENT_DESKTOP", "GNOME");
    if (!ReduceMotion::gnomeEnableAnimations()) GTEST_SKIP() << "GNOME's interface schema is not installed";
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(settings, "enable-animations", TRUE);
    EXPECT_FALSE(ReduceMotion::current());
    g_settings_set_boolean(settings, "enable-animations", FALSE);
    EXPECT_EQ(ReduceMotion::gnomeEnableAnimations(), false);
    EXPECT_TRUE(ReduceMotion::current()) << "a change applies at once";
    g_object_unref(settings);
}
