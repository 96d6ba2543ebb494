#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/Desktop/DesktopShortcutStore.h"
#include "Support/PrivateBus.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::platform;
using SystemShortcuts::AppKey;

namespace {

// The application's factory keys: Ctrl+Shift+3, Super+Ctrl+Shift+3, Ctrl+Shift+4, … and +5.
const std::vector<AppKey> kAppKeys{{20, 0x300}, {20, 0x1300}, {21, 0x300}, {21, 0x1300}, {23, 0x300}};

std::vector<int64_t> conflictIds(const std::string& desktop) {
    DesktopSymbolicHotKeySource source(std::make_shared<LinuxDesktopShortcutStore>(), desktop);
    std::vector<int64_t> ids;
    for (const auto& key : SystemShortcuts::conflicts(kAppKeys, SystemShortcuts::current(source))) ids.push_back(key.id);
    return ids;
}

// The two schemas GNOME keeps its screenshot keys in, with the keys we read: the shell's as
// string lists, the settings daemon's as GNOME has had them (lists, and one plain string).
const char* kSchemas = R"(<?xml version="1.0" encoding="UTF-8"?>
<schemalist>
  <schema id="org.gnome.shell.keybindings" path="/org/gnome/shell/keybindings/">
    <key name="show-screenshot-ui" type="as"><default><![CDATA[['Print']]]></default></key>
    <key name="screenshot" type="as"><default><![CDATA[['<Shift>Print']]]></default></key>
    <key name="screenshot-window" type="as"><default><![CDATA[['<Alt>Print']]]></default></key>
  </schema>
  <schema id="org.gnome.settings-daemon.plugins.media-keys" path="/org/gnome/settings-daemon/plugins/media-keys/">
    <key name="screenshot" type="as"><default>[]</default></key>
    <key name="screenshot-clip" type="s"><default>''</default></key>
    <key name="area-screenshot" type="as"><default>[]</default></key>
    <key name="area-screenshot-clip" type="as"><default>[]</default></key>
  </schema>
</schemalist>
)";

}  // namespace

// GSettings through its keyfile backend over a temporary configuration folder: the desktop's
// values, not the schema defaults, decide. GIO reads its backend once per process, so this is
// the one test here that reads GSettings.
TEST(DesktopShortcutStore, GnomeGSettingsKeys) {
    test::TempDir dir;
    dir.write("schemas/org.gnome.test.gschema.xml", kSchemas);
    ASSERT_EQ(std::system(("glib-compile-schemas '" + dir.file("schemas") + "'").c_str()), 0);
    dir.write("config/glib-2.0/settings/keyfile",
              "[org/gnome/shell/keybindings]\n"
              "show-screenshot-ui=['Print', '<Primary><Shift>5']\n"
              "screenshot=@as []\n"
              "\n"
              "[org/gnome/settings-daemon/plugins/media-keys]\n"
              "screenshot-clip='<Primary><Shift><Super>3'\n"
              "area-screenshot=['<Control><Shift>4']\n");
    test::ScopedEnv schemas("GSETTINGS_SCHEMA_DIR", dir.file("schemas").c_str());
    test::ScopedEnv backend("GSETTINGS_BACKEND", "keyfile");
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config").c_str());

    LinuxDesktopShortcutStore store;
    EXPECT_EQ(store.gsettingsStrings("org.gnome.shell.keybindings", "show-screenshot-ui"),
              (std::vector<std::string>{"Print", "<Primary><Shift>5"}));
    EXPECT_EQ(store.gsettingsStrings("org.gnome.settings-daemon.plugins.media-keys", "screenshot-clip"),
              (std::vector<std::string>{"<Primary><Shift><Super>3"}));
    EXPECT_EQ(store.gsettingsStrings("org.gnome.shell.keybindings", "no-such-key"), std::nullopt);
    EXPECT_EQ(store.gsettingsStrings("org.example.not-installed", "screenshot"), std::nullopt)
        << "a schema that is not installed is nothing, never an abort";

    EXPECT_EQ(conflictIds("ubuntu:GNOME"), (std::vector<int64_t>{29, 30, 184}));
    EXPECT_TRUE(conflictIds("XFCE").empty()) << "another desktop's keys are not GNOME's";
}

TEST(DesktopShortcutStore, KdeGlobalShortcutsFile) {
    test::TempDir dir;
    dir.write("config/kglobalshortcutsrc",
              "[org.kde.spectacle.desktop]\n"
              "FullScreenScreenShot=Shift+Print,Shift+Print,Capture Entire Desktop\n"
              "RectangularRegionScreenShot=Meta+Shift+Print\\tCtrl+Shift+4,Meta+Shift+Print,Capture Rectangular Region\n"
              "_launch=Print,Print,Spectacle\n");
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config").c_str());
    EXPECT_EQ(conflictIds("KDE"), (std::vector<int64_t>{30}));
    EXPECT_TRUE(conflictIds("").empty()) << "no known desktop: nothing reported";
}

TEST(DesktopShortcutStore, XfceChannelFileCustomOverDefaultAndSystemFolders) {
    test::TempDir dir;
    const std::string relative = "xfce4/xfconf/xfce-perchannel-xml/xfce4-keyboard-shortcuts.xml";
    // The system's template: its default set only.
    dir.write("etc/" + relative,
              R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-keyboard-shortcuts" version="1.0">
  <property name="commands" type="empty">
    <property name="default" type="empty">
      <property name="Print" type="string" value="xfce4-screenshooter"/>
      <property name="&lt;Primary&gt;&lt;Shift&gt;3" type="string" value="xfce4-screenshooter -f">
        <property name="startup-notify" type="bool" value="true"/>
      </property>
    </property>
  </property>
</channel>
)");
    test::ScopedEnv dirs("XDG_CONFIG_DIRS", dir.file("etc").c_str());
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config").c_str());
    EXPECT_EQ(conflictIds("XFCE"), (std::vector<int64_t>{28})) << "no user file: the system's";

    // The user's file: its custom set replaces the default set.
    dir.write("config/" + relative,
              R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-keyboard-shortcuts" version="1.0">
  <property name="commands" type="empty">
    <property name="default" type="empty">
      <property name="&lt;Primary&gt;&lt;Shift&gt;3" type="string" value="xfce4-screenshooter -f"/>
    </property>
    <property name="custom" type="empty">
      <property name="override" type="bool" value="true"/>
      <property name="&lt;Primary&gt;&lt;Shift&gt;4" type="string" value="xfce4-screenshooter -r"/>
      <property name="&lt;Primary&gt;&lt;Shift&gt;&lt;Super&gt;4" type="string" value="xfce4-screenshooter -r -c"/>
    </property>
  </property>
  <property name="xfwm4" type="empty">
    <property name="custom" type="empty">
      <property name="&lt;Primary&gt;&lt;Shift&gt;5" type="string" value="xfce4-screenshooter"/>
    </property>
  </property>
</channel>
)");
    EXPECT_EQ(conflictIds("XFCE"), (std::vector<int64_t>{30, 31}));
}

TEST(DesktopShortcutStore, MalformedXfconfKeepsWhatWasRead) {
    const auto read = xfceCommandShortcuts(
        "<channel><property name=\"commands\"><property name=\"default\">"
        "<property name=\"&lt;Primary&gt;&lt;Shift&gt;3\" type=\"string\" value=\"xfce4-screenshooter -f\"/>"
        "<property name=\"x\" type=\"string\" value=\"oops\">");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].accelerator, "<Primary><Shift>3");
    EXPECT_TRUE(xfceCommandShortcuts("not xml at all <<<").empty());
    EXPECT_TRUE(xfceCommandShortcuts("").empty());
}
