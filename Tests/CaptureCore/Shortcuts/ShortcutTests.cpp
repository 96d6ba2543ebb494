#include <gtest/gtest.h>

#include <set>

#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "CaptureCore/Shared/Shortcuts/Shortcut.h"
#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {
std::vector<uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}
}  // namespace

TEST(ShortcutLabel, GlyphOrderAndCharacter) {
    struct Case {
        Shortcut shortcut;
        const char* label;
        const char* pc;
    } cases[] = {
        {{21, 0x300, "4"}, "⇧⌘4", "Ctrl+Shift+4"},
        {{49, 0x1800, "Space"}, "⌃⌥Space", "Super+Alt+Space"},
        {{0, 0x1b00, "A"}, "⌃⌥⇧⌘A", "Super+Ctrl+Alt+Shift+A"},
        {{36, 0x100, "↩"}, "⌘↩", "Ctrl+Enter"},
        {{122, 0x800, "F1"}, "⌥F1", "Alt+F1"},
        // Bits outside the four are not shown.
        {{12, 0x100 | 0x400 | 0x1, "Q"}, "⌘Q", "Ctrl+Q"},
        {{93, 0x100, "¥"}, "⌘¥", "Ctrl+Key93"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shortcut.label(), c.label);
        EXPECT_EQ(c.shortcut.pcLabel(), c.pc) << c.label;
    }
}

TEST(ShortcutLabel, ModifiersAloneAndWithAnAction) {
    EXPECT_EQ(KeyCodes::pcModifiers(0), "");
    EXPECT_EQ(KeyCodes::pcModifiers(KeyCodes::option | KeyCodes::command), "Ctrl+Alt");
    EXPECT_EQ(KeyCodes::pcModifiers(KeyCodes::allModifiers), "Super+Ctrl+Alt+Shift");
    EXPECT_EQ(KeyCodes::pcCombination(KeyCodes::command, "스크롤"), "Ctrl+스크롤");
    EXPECT_EQ(KeyCodes::pcCombination(0, "방향키"), "방향키");
    EXPECT_EQ(KeyCodes::pcLabel(KeyCodes::deleteKey, KeyCodes::command), "Ctrl+Backspace");
    EXPECT_EQ(KeyCodes::pcLabel(KeyCodes::returnKey, 0), "Enter");
}

TEST(ShortcutCoding, RoundTripAndStrictFields) {
    Shortcut s{20, 0x1200, "3"};
    Json j = coding::encode(s);
    EXPECT_EQ(coding::serialize(j), R"({"character":"3","key":20,"modifiers":4608})");
    EXPECT_EQ(coding::decode<Shortcut>(j), s);

    const char* refused[] = {
        R"({"key":20,"modifiers":4608})",                         // character missing
        R"({"key":-1,"modifiers":256,"character":"A"})",          // not unsigned
        R"({"key":4294967296,"modifiers":256,"character":"A"})",  // over 32 bits
        R"({"key":20.5,"modifiers":256,"character":"A"})",
        R"({"key":true,"modifiers":256,"character":"A"})",
        R"({"key":20,"modifiers":256,"character":3})",
    };
    for (const char* text : refused)
        EXPECT_THROW(coding::decode<Shortcut>(coding::parse(std::string(text))), DecodingError) << text;
}

TEST(ShortcutFromKeyPress, NeedsCommandOptionOrControl) {
    struct Case {
        uint32_t key, modifiers;
        const char* characters;
        std::optional<Shortcut> expected;
    } cases[] = {
        {0, KeyCodes::shift, "a", std::nullopt},  // shift alone is not enough
        {0, 0, "a", std::nullopt},
        {0, KeyCodes::command, "", std::nullopt},  // a key without characters
        {0, KeyCodes::command | KeyCodes::shift, "a", Shortcut{0, 0x300, "A"}},
        {49, KeyCodes::option, " ", Shortcut{49, 0x800, "Space"}},
        {36, KeyCodes::control, "\r", Shortcut{36, 0x1000, "↩"}},
        {48, KeyCodes::command, "\t", Shortcut{48, 0x100, "⇥"}},
        {39, KeyCodes::command, "ä", Shortcut{39, 0x100, "Ä"}},
        // Only the four mask bits are kept.
        {21, KeyCodes::command | 0x400 | 0x10000, "4", Shortcut{21, 0x100, "4"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shortcut::fromKeyPress(c.key, c.modifiers, c.characters), c.expected)
            << c.key << " " << c.modifiers;
}

TEST(KeyTable, EveryKeyMapsToAKeysymAndBack) {
    std::set<uint32_t> codes, keysyms;
    for (const auto& k : KeyCodes::table()) {
        EXPECT_TRUE(codes.insert(k.keyCode).second) << "key code twice: " << k.keyCode;
        EXPECT_TRUE(keysyms.insert(k.keysym).second) << "keysym twice: " << k.keysym;
        EXPECT_EQ(KeyCodes::keyCode(k.keysym), k.keyCode) << k.pcName;
        EXPECT_EQ(KeyCodes::keysym(k.keyCode), k.keysym) << k.pcName;
        EXPECT_FALSE(std::string(k.character).empty()) << k.pcName;
    }
    // The keys of every default shortcut are there.
    for (uint32_t code :
         {21u, 26u, 13u, 20u, 25u, 17u, 15u, 22u, 19u, 0u, 23u, 49u, 14u, 8u, 46u, 4u, 40u, 6u, 18u})
        EXPECT_TRUE(KeyCodes::key(code)) << code;
}

TEST(KeyTable, OtherLevelsOfAKeyFindItsPosition) {
    struct Case {
        uint32_t keysym;
        std::optional<uint32_t> keyCode;
    } cases[] = {
        {0x24, 21},              // $ is Shift+4
        {0x21, 18},              // !
        {0x7c, 42},              // |
        {0x51, 12},              // Q
        {0xfe20, 48},            // Shift+Tab
        {0xff9e, 82},            // keypad 0 with NumLock off
        {0xffb0, 82},            // keypad 0
        {0xff7f, std::nullopt},  // Num_Lock is no key of a shortcut
        {0xffe3, std::nullopt},  // Control_L
    };
    for (const auto& c : cases) EXPECT_EQ(KeyCodes::keyCode(c.keysym), c.keyCode) << std::hex << c.keysym;
    EXPECT_EQ(KeyCodes::character(21), "4");
    EXPECT_EQ(KeyCodes::character(10), "");
}

TEST(ShortcutOverrideCoding, ClearedKeyIsAnEmptyObject) {
    EXPECT_EQ(coding::serialize(coding::encode(ShortcutOverride{})), "{}");
    EXPECT_EQ(coding::decode<ShortcutOverride>(Json::object()), ShortcutOverride{});
    ShortcutOverride set{Shortcut{20, 0x1200, "3"}};
    EXPECT_EQ(coding::decode<ShortcutOverride>(coding::encode(set)), set);
}

TEST(ShortcutOverrideStore, BadMemberFallsBackAloneAndUnknownIdsStay) {
    test::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    defaults.setData("settings.shortcuts",
                     bytes(R"({"capture.area":{"shortcut":{"key":20,"modifiers":4608,"character":"3"}},)"
                           R"("capture.screen":{},)"
                           R"("capture.window":{"shortcut":{"key":"W"}},)"
                           R"("someday.command":{"shortcut":{"key":1,"modifiers":256,"character":"S"}}})"));
    SettingsBox<ShortcutOverrides> box("settings.shortcuts", {}, &defaults);
    ShortcutOverrides loaded = box.load();
    ShortcutOverrides expected = {
        {"capture.area", ShortcutOverride{Shortcut{20, 0x1200, "3"}}},
        {"capture.screen", ShortcutOverride{}},
        {"someday.command", ShortcutOverride{Shortcut{1, 0x100, "S"}}},
    };
    EXPECT_EQ(loaded, expected);

    box.save(loaded);
    defaults.flush();
    UserDefaults reread(dir.file("defaults.json"));
    EXPECT_EQ(SettingsBox<ShortcutOverrides>("settings.shortcuts", {}, &reread).load(), expected);
}

// The form the shortcuts guide shows, written into defaults.json by hand.
TEST(ShortcutOverrideStore, HandWrittenPlainObjectIsRead) {
    test::TempDir dir;
    const std::string file = dir.file("defaults.json");
    ASSERT_FALSE(writeFileAtomically(
        file,
        bytes(R"({"settings.shortcuts":{"capture.area":{"shortcut":{"key":21,"modifiers":768,"character":"4"}},)"
              R"("capture.screen":{}}})"),
        0600));
    UserDefaults defaults(file);
    const ShortcutOverrides expected = {
        {"capture.area", ShortcutOverride{Shortcut{21, 768, "4"}}},
        {"capture.screen", ShortcutOverride{}},
    };
    EXPECT_EQ(SettingsBox<ShortcutOverrides>("settings.shortcuts", {}, &defaults).load(), expected);
}
