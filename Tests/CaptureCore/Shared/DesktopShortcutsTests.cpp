#include <gtest/gtest.h>

#include "CaptureCore/Shared/Shortcuts/DesktopShortcuts.h"
#include "CaptureCore/Shared/Shortcuts/SystemShortcuts.h"

using namespace capture;
using DesktopShortcuts::Binding;
using DesktopShortcuts::Key;
using SystemShortcuts::AppKey;

namespace {

constexpr int64_t kCtrl = SystemShortcuts::kCommandFlag;
constexpr int64_t kShift = SystemShortcuts::kShiftFlag;
constexpr int64_t kAlt = SystemShortcuts::kOptionFlag;
constexpr int64_t kSuper = SystemShortcuts::kControlFlag;

// The application's own factory keys: Ctrl+Shift+3, Super+Ctrl+Shift+3, Ctrl+Shift+4, … +5.
const std::vector<AppKey> kAppKeys{{20, 0x300}, {20, 0x1300}, {21, 0x300}, {21, 0x1300}, {23, 0x300}};

std::vector<int64_t> conflictIds(const std::vector<Binding>& bindings, const std::vector<AppKey>& app = kAppKeys) {
    std::vector<int64_t> ids;
    const auto system = SystemShortcuts::screenshotKeys(DesktopShortcuts::symbolicHotKeys(bindings));
    for (const auto& key : SystemShortcuts::conflicts(app, system)) ids.push_back(key.id);
    return ids;
}

}  // namespace

TEST(DesktopShortcuts, AcceleratorsAndKeySequencesTable) {
    struct Case {
        const char* text;
        bool gtk;
        std::optional<Key> expected;
    };
    const Case cases[] = {
        {"<Primary><Shift>4", true, Key{21, kCtrl | kShift}},
        {"<Control><Shift>dollar", true, Key{21, kCtrl | kShift}},  // the shifted symbol of the 4 key
        {"<Super><Alt>w", true, Key{13, kSuper | kAlt}},
        {"<ctrl><SHIFT>F5", true, Key{96, kCtrl | kShift}},
        {" <Shift><Control>3 ", true, Key{20, kCtrl | kShift}},
        {"Print", true, std::nullopt},  // no key of ours
        {"<Shift>Print", true, std::nullopt},
        {"<Hyper>4", true, std::nullopt},
        {"disabled", true, std::nullopt},
        {"", true, std::nullopt},
        {"<Primary", true, std::nullopt},
        {"Meta+Shift+4", false, Key{21, kSuper | kShift}},
        {"Ctrl+Shift+$", false, Key{21, kCtrl | kShift}},
        {"Ctrl+Alt+Space", false, Key{49, kCtrl | kAlt}},
        {"Ctrl++", false, Key{24, kCtrl}},  // the plus key is the = key shifted
        {"Shift+Print", false, std::nullopt},
        {"none", false, std::nullopt},
        {"Hyper+4", false, std::nullopt},
        {"+", false, Key{24, 0}},
    };
    for (const Case& c : cases) {
        auto got = c.gtk ? DesktopShortcuts::parseGtkAccelerator(c.text) : DesktopShortcuts::parseQtShortcut(c.text);
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST(DesktopShortcuts, KdeSpectacleEntries) {
    const std::string text =
        "[kwin]\n"
        "FullScreenScreenShot=Ctrl+Shift+3,none,not the screenshot tool\n"
        "\n"
        "[org.kde.spectacle.desktop]\n"
        "_k_friendly_name=Spectacle\n"
        "FullScreenScreenShot=Shift+Print\\tCtrl+Shift+3,Shift+Print,Capture Entire Desktop\n"
        "RectangularRegionScreenShot=Meta+Shift+Print,Meta+Shift+Print,Capture Rectangular Region\n"
        "ActiveWindowScreenShot=Ctrl+Shift+4,Meta+Print,Capture Active Window\n"
        "_launch=none,Print,Spectacle\n"
        "\n"
        "[services][org.kde.spectacle.desktop]\n"
        "RectangularRegionScreenShot=Meta+Shift+S\tCtrl+Shift+4\n";
    EXPECT_EQ(DesktopShortcuts::kdeBindings(text),
              (std::vector<Binding>{{28, Key{20, kCtrl | kShift}}, {30, Key{1, kSuper | kShift}},
                                    {30, Key{21, kCtrl | kShift}}}));
    EXPECT_EQ(conflictIds(DesktopShortcuts::kdeBindings(text)), (std::vector<int64_t>{28, 30}))
        << "the desktop holds Ctrl+Shift+3 and Ctrl+Shift+4; a window capture is none of the five";
    EXPECT_TRUE(DesktopShortcuts::kdeBindings("[spectacle]\n_launch=Print,Print,Spectacle\n").empty());
}

TEST(DesktopShortcuts, XfceScreenshooterCommands) {
    const std::vector<DesktopShortcuts::CommandShortcut> commands{
        {"Print", "xfce4-screenshooter"},
        {"<Primary><Shift>3", "/usr/bin/xfce4-screenshooter -f"},
        {"<Primary><Shift><Super>3", "xfce4-screenshooter --fullscreen --clipboard"},
        {"<Primary><Shift>4", "xfce4-screenshooter -rc"},
        {"<Primary><Shift>5", "xfce4-screenshooter -d 2"},
        {"<Alt>4", "xfce4-screenshooter -w"},
        {"<Primary><Shift>6", "xfce4-terminal"},
    };
    EXPECT_EQ(DesktopShortcuts::xfceBindings(commands),
              (std::vector<Binding>{{28, Key{20, kCtrl | kShift}},
                                    {29, Key{20, kCtrl | kShift | kSuper}},
                                    {31, Key{21, kCtrl | kShift}},
                                    {184, Key{23, kCtrl | kShift}}}));
}

TEST(DesktopShortcuts, DictionaryFeedsTheCollisionCheck) {
    // Nothing read: the desktop takes none of the keys.
    EXPECT_TRUE(conflictIds({}).empty());
    const auto off = SystemShortcuts::screenshotKeys(DesktopShortcuts::symbolicHotKeys({}));
    ASSERT_EQ(off.size(), 5u);
    for (const auto& key : off) EXPECT_FALSE(key.enabled);

    // An action with several keys reports the one on its factory key.
    const std::vector<Binding> several{{30, Key{1, kSuper | kShift}}, {30, Key{21, kCtrl | kShift}}};
    const auto keys = SystemShortcuts::screenshotKeys(DesktopShortcuts::symbolicHotKeys(several));
    EXPECT_TRUE(keys[2].enabled);
    EXPECT_EQ(keys[2].keyCode, 21);
    EXPECT_EQ(keys[2].modifierFlags, kCtrl | kShift);
    EXPECT_EQ(keys[2].title, "선택 영역을 파일로 저장");
    EXPECT_EQ(conflictIds(several), (std::vector<int64_t>{30}));

    // A desktop key that is not one of the factory keys still collides with an application key
    // moved onto it.
    const std::vector<Binding> moved{{30, Key{1, kSuper | kShift}}};
    EXPECT_TRUE(conflictIds(moved).empty());
    EXPECT_EQ(conflictIds(moved, {{1, 0x1200}}), (std::vector<int64_t>{30}));
}
