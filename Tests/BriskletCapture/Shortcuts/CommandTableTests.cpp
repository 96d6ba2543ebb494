#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVariant>
#include <algorithm>
#include <set>

#include "BriskletCapture/Services/CommandTable.h"

using namespace capture;
using namespace capture::app;

namespace {

// Targets that write down every call, with switchable answers.
struct Recorder {
    std::vector<std::string> calls;
    bool idle = true;
    bool confirming = false;
    bool reopened = true;
    std::shared_ptr<CommandTargets> targets = std::make_shared<CommandTargets>();

    Recorder() {
        auto& t = *targets;
        auto note = [this](std::string what) { return [this, what] { calls.push_back(what); }; };
        t.capture = [this](const std::string& mode) { calls.push_back("capture:" + mode); };
        t.recordingIdle = [this] { return idle; };
        t.beginScrollCapture = note("scroll");
        t.startRecording = [this](const std::string& id) { calls.push_back("record:" + id); };
        t.recordingConfirming = [this] { return confirming; };
        t.flipPause = note("flipPause");
        t.stopRecording = note("stop");
        t.restartRecording = note("restart");
        t.deleteRecording = note("delete");
        t.chooseImage = note("chooseImage");
        t.editClipboard = note("editClipboard");
        t.combineImages = note("combineImages");
        t.chooseVideo = note("chooseVideo");
        t.pickColor = note("pickColor");
        t.measure = note("measure");
        t.chooseQR = note("chooseQR");
        t.toggleHistory = note("toggleHistory");
        t.showShortcutSheet = note("shortcutSheet");
        t.editNewestCard = note("editNewest");
        t.restoreLastClosedCard = [this] {
            calls.push_back("restoreClosed");
            return reopened;
        };
        t.notify = [this](const std::string& title) { calls.push_back("notify:" + title); };
    }
};

std::vector<std::string> ids(const std::vector<Command>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

const Command& find(const std::vector<Command>& rows, const std::string& id) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const Command& c) { return c.id == id; });
    EXPECT_NE(it, rows.end()) << id;
    return *it;
}

const std::vector<std::string> kFullOrder = {
    "capture.area",      "capture.editor",      "capture.markup",
    "capture.window",    "capture.screen",      "capture.activeWindow",
    "capture.timerArea", "capture.timerScreen", "capture.previous",
    "capture.freeze",    "capture.scroll",      "capture.translate",
    "capture.cutout",    "capture.ocr",         "capture.toolbar",
    "record.screen",     "record.area",         "record.window",
    "record.gif",        "record.pause",        "record.stop",
    "record.restart",    "record.delete",       "tools.image",
    "tools.clipboard",   "tools.combine",       "tools.video",
    "tools.color",       "tools.ruler",         "tools.qr",
    "history.open",      "help.shortcuts",      "card.editLatest",
    "card.restoreClosed"};

}  // namespace

TEST(CommandTableRows, OrderAndCountFollowTheCapabilities) {
    Recorder r;
    EXPECT_EQ(ids(CommandTable::build(r.targets)), kFullOrder);

    struct Case {
        bool cutout, translation;
        size_t count;
        std::vector<std::string> afterScroll;
    } cases[] = {
        {false, false, 32, {"capture.ocr"}},
        {true, false, 33, {"capture.cutout", "capture.ocr"}},
        {true, true, 34, {"capture.translate", "capture.cutout", "capture.ocr"}},
        {false, true, 33, {"capture.translate", "capture.ocr"}},
    };
    for (const auto& c : cases) {
        auto rows = ids(CommandTable::build(r.targets, {c.cutout, c.translation}));
        EXPECT_EQ(rows.size(), c.count);
        auto scroll = std::find(rows.begin(), rows.end(), "capture.scroll");
        ASSERT_NE(scroll, rows.end());
        std::vector<std::string> next(scroll + 1, scroll + 1 + std::ptrdiff_t(c.afterScroll.size()));
        EXPECT_EQ(next, c.afterScroll) << c.cutout << c.translation;
        // Everything else keeps the order of the full table.
        std::vector<std::string> expected;
        std::copy_if(
            kFullOrder.begin(), kFullOrder.end(), std::back_inserter(expected),
            [&](const std::string& id) { return std::find(rows.begin(), rows.end(), id) != rows.end(); });
        EXPECT_EQ(rows, expected);
    }
}

TEST(CommandTableRows, FlagsGroupsAndDefaultKeys) {
    Recorder r;
    auto rows = CommandTable::build(r.targets);
    std::set<std::string> sessionOnly, notInMenu, withKey;
    std::multiset<std::string> characters;
    std::set<std::pair<uint32_t, uint32_t>> combinations;
    for (const auto& c : rows) {
        if (c.sessionOnly) sessionOnly.insert(c.id);
        if (!c.inMenu) notInMenu.insert(c.id);
        if (c.shortcut) {
            withKey.insert(c.id);
            characters.insert(c.shortcut->character);
            EXPECT_TRUE(combinations.insert({c.shortcut->key, c.shortcut->modifiers}).second)
                << "taken twice: " << c.id;
            EXPECT_TRUE(c.shortcut->modifiers == 0x300 || c.shortcut->modifiers == 0x1800) << c.id;
        }
        std::string prefix = c.id.substr(0, c.id.find('.'));
        std::map<std::string, std::string> groupOf = {{"capture", "캡처"}, {"record", "녹화"},
                                                      {"tools", "도구"},   {"history", "기록"},
                                                      {"help", "도구"},    {"card", "카드"}};
        EXPECT_EQ(c.group, groupOf[prefix]) << c.id;
    }
    EXPECT_EQ(sessionOnly,
              (std::set<std::string>{"record.pause", "record.stop", "record.restart", "record.delete"}));
    EXPECT_EQ(notInMenu, (std::set<std::string>{"record.pause", "record.stop", "record.restart",
                                                "record.delete", "card.editLatest", "card.restoreClosed"}));
    EXPECT_EQ(characters, (std::multiset<std::string>{"4", "7", "W", "3", "9", "T", "R", "6", "2", "A", "5",
                                                      "Space", "E", "C", "M", "H", "K", "Z", "1"}));
    struct Key {
        const char* id;
        const char* label;
        uint32_t key;
    } keys[] = {
        {"capture.area", "⇧⌘4", 21},         {"capture.editor", "⇧⌘7", 26},
        {"capture.window", "⌃⌥W", 13},       {"capture.screen", "⇧⌘3", 20},
        {"capture.activeWindow", "⇧⌘9", 25}, {"capture.timerArea", "⌃⌥T", 17},
        {"capture.previous", "⌃⌥R", 15},     {"capture.scroll", "⇧⌘6", 22},
        {"capture.cutout", "⇧⌘1", 18},       {"capture.ocr", "⇧⌘2", 19},
        {"capture.toolbar", "⌃⌥A", 0},       {"record.screen", "⇧⌘5", 23},
        {"record.pause", "⌃⌥Space", 49},     {"tools.image", "⌃⌥E", 14},
        {"tools.color", "⌃⌥C", 8},           {"tools.ruler", "⌃⌥M", 46},
        {"history.open", "⌃⌥H", 4},          {"help.shortcuts", "⌃⌥K", 40},
        {"card.restoreClosed", "⌃⌥Z", 6},
    };
    EXPECT_EQ(withKey.size(), std::size(keys));
    for (const auto& k : keys) {
        const auto& c = find(rows, k.id);
        ASSERT_TRUE(c.shortcut) << k.id;
        EXPECT_EQ(c.shortcut->label(), k.label) << k.id;
        EXPECT_EQ(c.shortcut->key, k.key) << k.id;
    }
    EXPECT_EQ(find(rows, "capture.area").title, "영역 캡처");
    EXPECT_EQ(find(rows, "tools.qr").symbol, "qrcode");
}

TEST(CommandTableRuns, EachRowReachesItsTarget) {
    struct Case {
        const char* id;
        const char* call;
    } cases[] = {
        {"capture.area", "capture:area"},
        {"capture.editor", "capture:editor"},
        {"capture.markup", "capture:markup"},
        {"capture.window", "capture:window"},
        {"capture.screen", "capture:screen"},
        {"capture.activeWindow", "capture:activeWindow"},
        {"capture.timerArea", "capture:timerArea"},
        {"capture.timerScreen", "capture:timerScreen"},
        {"capture.previous", "capture:previous"},
        {"capture.freeze", "capture:frozen"},
        {"capture.scroll", "scroll"},
        {"capture.translate", "capture:translate"},
        {"capture.cutout", "capture:cutout"},
        {"capture.ocr", "capture:ocr"},
        {"capture.toolbar", "capture:toolbar"},
        {"record.screen", "record:record.screen"},
        {"record.area", "record:record.area"},
        {"record.window", "record:record.window"},
        {"record.gif", "record:record.gif"},
        {"record.pause", "flipPause"},
        {"record.stop", "stop"},
        {"record.restart", "restart"},
        {"record.delete", "delete"},
        {"tools.image", "chooseImage"},
        {"tools.clipboard", "editClipboard"},
        {"tools.combine", "combineImages"},
        {"tools.video", "chooseVideo"},
        {"tools.color", "pickColor"},
        {"tools.ruler", "measure"},
        {"tools.qr", "chooseQR"},
        {"history.open", "toggleHistory"},
        {"help.shortcuts", "shortcutSheet"},
        {"card.editLatest", "editNewest"},
        {"card.restoreClosed", "restoreClosed"},
    };
    Recorder r;
    auto rows = CommandTable::build(r.targets);
    ASSERT_EQ(std::size(cases), rows.size());
    for (const auto& c : cases) {
        r.calls.clear();
        find(rows, c.id).run();
        EXPECT_EQ(r.calls, std::vector<std::string>{c.call}) << c.id;
    }
}

TEST(CommandTableRuns, GuardedRows) {
    Recorder r;
    auto rows = CommandTable::build(r.targets);

    r.idle = false;  // preparing, recording, paused or saving
    find(rows, "capture.scroll").run();
    EXPECT_EQ(r.calls, std::vector<std::string>{"notify:녹화 중에는 스크롤 캡처를 쓸 수 없어요"});

    r.calls.clear();
    r.confirming = true;
    find(rows, "record.pause").run();
    EXPECT_TRUE(r.calls.empty());

    r.calls.clear();
    r.reopened = false;
    find(rows, "card.restoreClosed").run();
    EXPECT_EQ(r.calls,
              (std::vector<std::string>{"restoreClosed", "notify:다시 열 수 있는 닫은 카드가 없어요"}));

    // Stopping, restarting and deleting are the controller's to judge in every state.
    r.calls.clear();
    find(rows, "record.stop").run();
    EXPECT_EQ(r.calls, std::vector<std::string>{"stop"});
}

TEST(CommandTableRuns, NothingHappensOnceTheTargetsAreGone) {
    Recorder r;
    auto rows = CommandTable::build(r.targets);
    r.targets.reset();  // the delegate is gone; the rows must not have kept it alive
    for (const auto& c : rows) c.run();
    EXPECT_TRUE(r.calls.empty());

    // Targets whose hooks were never set: every row is a harmless no-op.
    auto empty = std::make_shared<CommandTargets>();
    for (const auto& c : CommandTable::build(empty)) EXPECT_NO_THROW(c.run()) << c.id;
}

TEST(CommandTableConsumers, EntriesAndActionsShareTheRowsRun) {
    Recorder r;
    auto rows = CommandTable::build(r.targets, CommandTable::Capabilities{.everyFeatureBuilt = true});
    auto entries = CommandTable::hotKeyEntries(rows);
    auto actions = CommandTable::actions(rows);
    ASSERT_EQ(entries.size(), rows.size());
    ASSERT_EQ(actions.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(entries[i].id, rows[i].id);
        EXPECT_EQ(entries[i].label, rows[i].title);
        EXPECT_EQ(entries[i].defaultShortcut, rows[i].shortcut);
        EXPECT_EQ(entries[i].group, rows[i].group);
        EXPECT_EQ(entries[i].sessionOnly, rows[i].sessionOnly);
        EXPECT_EQ(actions[i].id, rows[i].id);
        EXPECT_EQ(actions[i].title, rows[i].title);
        EXPECT_EQ(actions[i].symbol, rows[i].symbol);
        EXPECT_EQ(actions[i].defaultShortcut.has_value(), rows[i].shortcut.has_value()) << rows[i].id;
    }
    EXPECT_EQ(actions[0].defaultShortcut, "Ctrl+Shift+4");
    EXPECT_EQ(find(rows, "record.pause").shortcut->label(), "⌃⌥Space");

    r.calls.clear();
    entries[3].run();
    actions[3].perform();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"capture:window", "capture:window"}));
}

TEST(CommandTableMenu, OnlyACommandIdRunsAndNeverInsideTheClick) {
    std::vector<std::string> performed;
    auto perform = [&](const std::string& id) { performed.push_back(id); };
    struct Case {
        QVariant data;
        bool runs;
    } cases[] = {
        {QVariant(QStringLiteral("capture.area")), true},
        {QVariant(), false},
        {QVariant(42), false},
        {QVariant(QByteArray("capture.area")), false},
        {QVariant(QStringList{QStringLiteral("capture.area")}), false},
    };
    for (const auto& c : cases) {
        performed.clear();
        EXPECT_EQ(CommandTable::runMenuAction(c.data, perform), c.runs);
        EXPECT_TRUE(performed.empty());  // a task, not a call during the menu's action
        QCoreApplication::processEvents();
        EXPECT_EQ(performed, c.runs ? std::vector<std::string>{"capture.area"} : std::vector<std::string>{});
    }
}
