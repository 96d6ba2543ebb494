#include <gtest/gtest.h>

#include "CaptureCore/Shared/Shortcuts/SystemShortcuts.h"

using namespace capture;
using SystemShortcuts::AppKey;
using SystemShortcuts::Hotkey;

namespace {

class FakeSource : public SymbolicHotKeySource {
public:
    explicit FakeSource(std::optional<Json> dictionary) : dictionary_(std::move(dictionary)) {}
    std::optional<Json> symbolicHotKeys() const override { return dictionary_; }

private:
    std::optional<Json> dictionary_;
};

std::vector<int64_t> ids(const std::vector<Hotkey>& keys) {
    std::vector<int64_t> out;
    for (const auto& k : keys) out.push_back(k.id);
    return out;
}

std::vector<Hotkey> withChange(int64_t id, bool enabled, int64_t keyCode, int64_t flags) {
    std::vector<Hotkey> keys = SystemShortcuts::defaults();
    for (auto& k : keys)
        if (k.id == id) {
            k.enabled = enabled;
            k.keyCode = keyCode;
            k.modifierFlags = flags;
        }
    return keys;
}

}  // namespace

TEST(SystemShortcuts, FactoryTableHoldsTheFiveScreenshotKeys) {
    const std::vector<Hotkey> expected{
        {28, 20, 0x120000, true, "화면을 파일로 저장"},
        {29, 20, 0x160000, true, "화면을 클립보드로 복사"},
        {30, 21, 0x120000, true, "선택 영역을 파일로 저장"},
        {31, 21, 0x160000, true, "선택 영역을 클립보드로 복사"},
        {184, 23, 0x120000, true, "스크린샷 및 기록 옵션"},
    };
    EXPECT_EQ(SystemShortcuts::defaults(), expected);
    EXPECT_EQ(SystemShortcuts::screenshotKeys(std::nullopt), expected);
    EXPECT_EQ(SystemShortcuts::current(FakeSource(std::nullopt)), expected);
    EXPECT_EQ(SystemShortcuts::current(FakeSource(Json::array({1, 2}))), expected);
    EXPECT_EQ(SystemShortcuts::current(FakeSource(Json("AppleSymbolicHotKeys"))), expected);
}

TEST(SystemShortcuts, ReadsEachEntryAndKeepsFactoryValuesOfWhatItCannotRead) {
    struct Case {
        const char* dictionary;
        std::vector<Hotkey> expected;
    } cases[] = {
        {R"({})", SystemShortcuts::defaults()},
        {R"({"28":{"enabled":0}})", withChange(28, false, 20, 0x120000)},
        {R"({"28":{"enabled":false,"value":{"parameters":[51,20,1179648]}}})",
         withChange(28, false, 20, 0x120000)},
        {R"({"29":{"enabled":2}})", withChange(29, true, 20, 0x160000)},
        {R"({"29":{"enabled":false,"value":{"parameters":[99,8,1572864]}}})",
         withChange(29, false, 8, 0x180000)},
        {R"({"30":{"enabled":true,"value":{"parameters":[65535,65535,0]}}})",
         withChange(30, true, 21, 0x120000)},
        {R"({"31":{"enabled":true,"value":{"parameters":[52,21]}}})", withChange(31, true, 21, 0x160000)},
        {R"({"184":{"value":{"parameters":[53,1,269746176,7]}}})", withChange(184, true, 1, 0x10140000)},
        {R"({"184":{"value":{"parameters":[53.0,22.0,1048576.0]}}})", withChange(184, true, 22, 0x100000)},
        // Malformed entries or fields.
        {R"({"28":true,"29":[1,2,3],"30":"off"})", SystemShortcuts::defaults()},
        {R"({"28":{"enabled":"no","value":{"parameters":[1,2,3]}}})", withChange(28, true, 2, 3)},
        {R"({"28":{"enabled":0.5}})", SystemShortcuts::defaults()},
        {R"({"30":{"enabled":false,"value":[51,4,0]}})", withChange(30, false, 21, 0x120000)},
        {R"({"30":{"value":{"parameters":[51,"4",0]}}})", SystemShortcuts::defaults()},
        {R"({"30":{"value":{"parameters":[51,4.5,0]}}})", SystemShortcuts::defaults()},
        {R"({"30":{"value":{"parameters":[51,true,0]}}})", SystemShortcuts::defaults()},
        {R"({"30":{"value":{"parameters":{"1":4}}}})", SystemShortcuts::defaults()},
        {R"({"30":{"value":{"parameters":[51,4,18446744073709551615]}}})", SystemShortcuts::defaults()},
        // Numbers the table does not know, and a title of the desktop's, change nothing.
        {R"({"32":{"enabled":false},"0x1C":{"enabled":false},"028":{"enabled":false}})",
         SystemShortcuts::defaults()},
        {R"({"31":{"enabled":false,"title":"x"}})", withChange(31, false, 21, 0x160000)},
    };
    for (const auto& c : cases) {
        Json dictionary = coding::parse(c.dictionary);
        EXPECT_EQ(SystemShortcuts::screenshotKeys(dictionary), c.expected) << c.dictionary;
        EXPECT_EQ(SystemShortcuts::current(FakeSource(dictionary)), c.expected) << c.dictionary;
    }
}

TEST(SystemShortcuts, CarbonModifiersBecomeModifierFlags) {
    struct Case {
        uint32_t carbon;
        int64_t flags;
    } cases[] = {
        {0, 0},
        {0x100, 0x100000},
        {0x200, 0x20000},
        {0x800, 0x80000},
        {0x1000, 0x40000},
        {0x300, 0x120000},
        {0x1300, 0x160000},
        {0x1B00, 0x1E0000},
        // Caps lock, the right-hand modifiers and every other bit are ignored.
        {0x400, 0},
        {0x2000 | 0x4000 | 0x8000 | 0x80 | 0x1, 0},
        {0xFFFFFFFF, 0x1E0000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemShortcuts::flagsFromCarbon(c.carbon), c.flags) << std::hex << c.carbon;
}

TEST(SystemShortcuts, ConflictsAreTheEnabledSystemKeysWithTheSameKeyAndModifiers) {
    const auto factory = SystemShortcuts::defaults();
    struct Case {
        std::vector<AppKey> app;
        std::vector<Hotkey> system;
        std::vector<int64_t> expected;
    } cases[] = {
        {{{20, 0x300}}, factory, {28}},
        {{{20, 0x1300}}, factory, {29}},
        {{{21, 0x300}}, factory, {30}},
        {{{21, 0x1300}}, factory, {31}},
        {{{23, 0x300}}, factory, {184}},
        {{{21, 0x300}}, withChange(30, false, 21, 0x120000), {}},
        // Caps lock held in the application's mask is not a modifier.
        {{{21, 0x300 | 0x400}}, factory, {30}},
        // Caps lock and the function-key bit on the desktop's side are ignored too.
        {{{21, 0x300}}, withChange(30, true, 21, 0x120000 | 0x10000 | 0x800000), {30}},
        {{{21, 0x300}}, withChange(30, true, 21, 0x120000 | 0x10000000), {30}},
        // A modifier more or less is another key.
        {{{21, 0xB00}}, factory, {}},
        {{{21, 0x200}}, factory, {}},
        {{{21, 0x100}}, factory, {}},
        {{{22, 0x300}}, factory, {}},
        {{}, factory, {}},
        // Each colliding key once, in the desktop's order.
        {{{21, 0x300}, {23, 0x300}, {20, 0x300}, {21, 0x300}}, factory, {28, 30, 184}},
        {{{20, 0x300}, {20, 0x1300}, {21, 0x300}, {21, 0x1300}, {23, 0x300}}, factory, {28, 29, 30, 31, 184}},
        {{{8, 0x1100}}, withChange(29, true, 8, 0x140000), {29}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ids(SystemShortcuts::conflicts(cases[i].app, cases[i].system)), cases[i].expected)
            << "case " << i;

    // Colliding keys come back exactly as the desktop has them.
    auto system = withChange(30, true, 21, 0x120000 | 0x10000);
    auto colliding = SystemShortcuts::conflicts({{21, 0x300}}, system);
    ASSERT_EQ(colliding.size(), 1u);
    EXPECT_EQ(colliding[0], system[2]);
}
