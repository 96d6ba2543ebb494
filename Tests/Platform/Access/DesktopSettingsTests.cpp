#include <gtest/gtest.h>

#include <set>

#include "Platform/Desktop/DesktopSettings.h"

using namespace capture::platform;

TEST(DesktopSettings, PicksTheInstalledToolOfTheRunningDesktop) {
    const std::set<std::string> everything = {"gnome-control-center", "systemsettings",
                                              "xfce4-accessibility-settings", "mate-at-properties",
                                              "pavucontrol"};
    const std::set<std::string> onlyMixer = {"pavucontrol"};
    const std::set<std::string> nothing;
    struct Case {
        SettingsPane pane;
        const char* desktop;
        const std::set<std::string>* installed;
        std::optional<SettingsCommand> expected;
    };
    const Case cases[] = {
        {SettingsPane::microphone, "GNOME", &everything, SettingsCommand{"gnome-control-center", {"sound"}}},
        {SettingsPane::accessibility, "ubuntu:GNOME", &everything,
         SettingsCommand{"gnome-control-center", {"universal-access"}}},
        {SettingsPane::microphone, "KDE", &everything, SettingsCommand{"systemsettings", {"kcm_pulseaudio"}}},
        {SettingsPane::accessibility, "XFCE", &everything,
         SettingsCommand{"xfce4-accessibility-settings", {}}},
        // A desktop without its own page falls back to the sound server's mixer.
        {SettingsPane::microphone, "XFCE", &everything, SettingsCommand{"pavucontrol", {"--tab=4"}}},
        {SettingsPane::microphone, "GNOME", &onlyMixer, SettingsCommand{"pavucontrol", {"--tab=4"}}},
        {SettingsPane::microphone, "", &nothing, std::nullopt},
        // Desktop names are whole items of the list, not parts of one.
        {SettingsPane::accessibility, "NOTGNOME", &everything, std::nullopt},
        // Nothing on X11 grants the screen or the camera per application.
        {SettingsPane::screenCapture, "GNOME", &everything, std::nullopt},
        {SettingsPane::camera, "KDE", &everything, std::nullopt},
    };
    for (const Case& c : cases) {
        auto found = DesktopSettings::command(
            c.pane, c.desktop, [&](const std::string& program) { return c.installed->count(program) > 0; });
        EXPECT_EQ(found, c.expected) << c.desktop << " pane " << static_cast<int>(c.pane);
    }
}

TEST(DesktopSettings, KeyboardShortcutPageOfTheRunningDesktopOnly) {
    const std::set<std::string> everything = {"gnome-control-center", "systemsettings", "xfce4-keyboard-settings",
                                              "mate-keybinding-properties", "cinnamon-settings"};
    const std::set<std::string> nothing;
    struct Case {
        const char* desktop;
        const std::set<std::string>* installed;
        std::optional<SettingsCommand> expected;
    };
    const Case cases[] = {
        {"ubuntu:GNOME", &everything, SettingsCommand{"gnome-control-center", {"keyboard"}}},
        {"KDE", &everything, SettingsCommand{"systemsettings", {"kcm_keys"}}},
        {"XFCE", &everything, SettingsCommand{"xfce4-keyboard-settings", {}}},
        {"MATE", &everything, SettingsCommand{"mate-keybinding-properties", {}}},
        {"X-Cinnamon", &everything, SettingsCommand{"cinnamon-settings", {"keyboard"}}},
        // Another desktop's tool would change keys the running desktop does not use.
        {"LXQt", &everything, std::nullopt},
        {"GNOME", &nothing, std::nullopt},
    };
    for (const Case& c : cases) {
        auto found = DesktopSettings::keyboardShortcutsCommand(
            c.desktop, [&](const std::string& program) { return c.installed->count(program) > 0; });
        EXPECT_EQ(found, c.expected) << c.desktop;
    }
}
