#include <gtest/gtest.h>

#include <map>

#include "Platform/Desktop/DesktopWallpaper.h"

using namespace capture;
using capture::platform::GSettingsDesktopWallpaper;

namespace {

GSettingsDesktopWallpaper::Reader settings(std::map<std::pair<std::string, std::string>, std::string> values) {
    return [values](const std::string& schema, const std::string& key) -> std::optional<std::string> {
        auto it = values.find({schema, key});
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

}  // namespace

TEST(DesktopWallpaper, ChoosesTheDesktopsOwnSettingAndTheDarkPicture) {
    const auto all = settings({
        {{"org.gnome.desktop.background", "picture-uri"}, "file:///usr/share/light.jpg"},
        {{"org.gnome.desktop.background", "picture-uri-dark"}, "file:///usr/share/dark%20one.jpg"},
        {{"org.cinnamon.desktop.background", "picture-uri"}, "file:///cinnamon.png"},
        {{"org.mate.background", "picture-filename"}, "/mate.png"},
    });
    EXPECT_EQ(GSettingsDesktopWallpaper::pictureURL("GNOME", all)->path(), "/usr/share/light.jpg");
    EXPECT_EQ(GSettingsDesktopWallpaper::pictureURL("X-Cinnamon", all)->path(), "/cinnamon.png");
    EXPECT_EQ(GSettingsDesktopWallpaper::pictureURL("MATE", all)->path(), "/mate.png");

    auto dark = settings({
        {{"org.gnome.desktop.interface", "color-scheme"}, "prefer-dark"},
        {{"org.gnome.desktop.background", "picture-uri"}, "file:///light.jpg"},
        {{"org.gnome.desktop.background", "picture-uri-dark"}, "file:///dark%20one.jpg"},
    });
    EXPECT_EQ(GSettingsDesktopWallpaper::pictureURL("ubuntu:GNOME", dark)->path(), "/dark one.jpg");
}

TEST(DesktopWallpaper, NoSettingsOrNoLocalFileIsNoPicture) {
    EXPECT_FALSE(GSettingsDesktopWallpaper::pictureURL("XFCE", settings({})));
    EXPECT_FALSE(GSettingsDesktopWallpaper::pictureURL(
        "GNOME", settings({{{"org.gnome.desktop.background", "picture-uri"}, "https://example.com/a.jpg"}})));
    EXPECT_FALSE(GSettingsDesktopWallpaper::pictureURL(
        "MATE", settings({{{"org.mate.background", "picture-filename"}, "relative.png"}})));
    // Falls through to another desktop's setting when the own one is missing.
    EXPECT_EQ(GSettingsDesktopWallpaper::pictureURL(
                  "MATE", settings({{{"org.cinnamon.desktop.background", "picture-uri"}, "file:///c.png"}}))
                  ->path(),
              "/c.png");
}

TEST(DesktopWallpaper, TheRealLookupNeverAbortsWithoutSchemas) {
    // Whatever this machine has installed, asking must not end the process.
    platform::GSettingsDesktopWallpaper wallpaper;
    const auto url = wallpaper.pictureURL();
    EXPECT_TRUE(!url || url->isFileURL());
}
