// The status menu and the main menus as data: what each item says, whether it can be chosen and
// which key it shows, for the preferences and states that change them.
#include <gtest/gtest.h>

#include <map>

#include "BriskletCapture/Shell/StatusMenuModel.h"

using namespace capture;
using namespace capture::app;

namespace {

struct Menus {
    // Every command as if its feature were built: these cases are about the menus' shape.
    std::vector<Command> commands = CommandTable::build(std::make_shared<CommandTargets>(), CommandTable::Capabilities{.everyFeatureBuilt = true});
    std::map<std::string, Shortcut> overrides;
    MenuContext context;

    Menus() {
        context.shortcut = [this](const std::string& id) -> std::optional<Shortcut> {
            if (auto it = overrides.find(id); it != overrides.end()) return it->second;
            for (const auto& c : commands)
                if (c.id == id) return c.shortcut;
            return std::nullopt;
        };
    }
    std::vector<MenuItem> status() const { return StatusMenuModel::statusMenu(commands, context); }
};

// One line per item: "[header]", "—", "> submenu" with its items indented, and for an item its
// title, " | " and the PC keys when it shows a key, " (off)" when it cannot be chosen and a check
// box for a check item.
void render(const std::vector<MenuItem>& items, const std::string& indent, std::vector<std::string>& out) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case MenuItem::Kind::separator:
                out.push_back(indent + "—");
                break;
            case MenuItem::Kind::header:
                out.push_back(indent + "[" + item.title + "]");
                break;
            case MenuItem::Kind::submenu:
                out.push_back(indent + "> " + item.title);
                render(item.items, indent + "  ", out);
                break;
            case MenuItem::Kind::item: {
                std::string line = indent + item.title;
                if (!item.keyText().empty()) line += " | " + item.keyText();
                if (!item.enabled) line += " (off)";
                if (item.checked) line += *item.checked ? " ☑" : " ☐";
                out.push_back(line);
                break;
            }
        }
    }
}

std::vector<std::string> lines(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    render(items, "", out);
    return out;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every command item of a menu, submenus included.
void commandItems(const std::vector<MenuItem>& items, std::vector<const MenuItem*>& out) {
    for (const MenuItem& item : items) {
        if (item.action == MenuAction::command) out.push_back(&item);
        commandItems(item.items, out);
    }
}

}  // namespace

TEST(StatusMenuModel, TheDefaultMenuInFull) {
    Menus m;
    const std::vector<std::string> expected = {
        "[캡처]",
        "영역 캡처 | Ctrl+Shift+4",
        "영역 캡처 후 주석 | Ctrl+Shift+7",
        "창 캡처 | Super+Alt+W",
        "전체 화면 캡처 | Ctrl+Shift+3",
        "타이머 영역 캡처 (3초) | Super+Alt+T",
        "직전 영역 다시 찍기 | Super+Alt+R",
        "스크롤 캡처 | Ctrl+Shift+6",
        "캡처해서 번역",
        "피사체 추출 | Ctrl+Shift+1",
        "글자 캡처 | Ctrl+Shift+2",
        "올인원 도구막대 | Super+Alt+A",
        "> 더 많은 캡처",
        "  화면에 바로 주석",
        "  활성 창 캡처 | Ctrl+Shift+9",
        "  타이머 전체 화면 캡처 (3초)",
        "  화면을 멈추고 캡처",
        "—",
        "[녹화]",
        "화면 녹화 | Ctrl+Shift+5",
        "영역 녹화",
        "창 녹화",
        "GIF 녹화",
        "—",
        "[도구]",
        "이미지 편집… | Super+Alt+E",
        "클립보드 이미지 편집",
        "동영상 편집…",
        "화면 색상 추출 | Super+Alt+C",
        "단축키 목록 | Super+Alt+K",
        "캡처 기록 | Super+Alt+H",
        "> 기타 도구",
        "  이미지 합치기…",
        "  화면 크기 재기 | Super+Alt+M",
        "  이미지에서 QR 읽기…",
        "—",
        "바탕화면 아이콘 숨기기 ☐",
        "—",
        "업데이트 확인…",
        "설정… | Ctrl+,",
        "브리스클릿 캡처 종료 | Ctrl+Q",
    };
    const std::vector<MenuItem> menu = m.status();
    EXPECT_EQ(lines(menu), expected);

    // Command items carry their command id and image; the fixed items their actions.
    std::vector<const MenuItem*> items;
    commandItems(menu, items);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front()->id, "capture.area");
    EXPECT_EQ(items.front()->symbol, "rectangle.dashed");
    EXPECT_EQ(menu.back().action, MenuAction::quit);
    EXPECT_EQ(menu[menu.size() - 2].action, MenuAction::settings);
    EXPECT_EQ(menu[menu.size() - 3].action, MenuAction::checkForUpdates);
}

TEST(StatusMenuModel, HiddenCommandsAndTheUsersOrder) {
    const std::vector<std::string> allCapture = {
        "capture.area",     "capture.editor",       "capture.markup",    "capture.window",
        "capture.screen",   "capture.activeWindow", "capture.timerArea", "capture.timerScreen",
        "capture.previous", "capture.freeze",       "capture.scroll",    "capture.translate",
        "capture.cutout",   "capture.ocr",          "capture.toolbar"};
    const std::vector<std::string> allTools = {"tools.image", "tools.clipboard", "tools.combine",
                                               "tools.video", "tools.color",     "tools.ruler",
                                               "tools.qr",    "help.shortcuts"};
    struct Case {
        const char* name;
        std::vector<std::string> hidden;
        std::vector<std::string> order;
        std::vector<std::string> present;  // runs of lines that must appear in this order
        std::vector<std::string> absent;
    };
    std::vector<std::string> toolsAndHistory = allTools;
    toolsAndHistory.push_back("history.open");
    const Case cases[] = {
        {"every capture hidden", allCapture, {}, {"[녹화]"}, {"[캡처]", "> 더 많은 캡처"}},
        {"every tool hidden, history shown",
         allTools,
         {},
         {"[도구]", "캡처 기록 | Super+Alt+H", "—"},
         {"> 기타 도구"}},
        {"tools and history hidden",
         toolsAndHistory,
         {},
         {"GIF 녹화", "—", "바탕화면 아이콘 숨기기 ☐"},
         {"[도구]"}},
        {"overflow commands hidden",
         {"capture.timerScreen", "capture.freeze", "capture.activeWindow", "capture.markup"},
         {},
         {"올인원 도구막대 | Super+Alt+A", "—", "[녹화]"},
         {"> 더 많은 캡처"}},
        {"one recording command hidden", {"record.gif"}, {}, {"창 녹화", "—"}, {"GIF 녹화"}},
        {"text capture first",
         {},
         {"capture.ocr"},
         {"[캡처]", "글자 캡처 | Ctrl+Shift+2", "영역 캡처 | Ctrl+Shift+4",
          "영역 캡처 후 주석 | Ctrl+Shift+7"},
         {}},
        {"the order reaches into the overflow",
         {},
         {"capture.freeze", "capture.markup"},
         {"> 더 많은 캡처", "  화면을 멈추고 캡처", "  화면에 바로 주석", "  활성 창 캡처 | Ctrl+Shift+9"},
         {}},
        {"unknown ids are skipped",
         {"no.such"},
         {"no.such", "tools.qr"},
         {"  이미지에서 QR 읽기…", "  이미지 합치기…"},
         {}},
    };
    for (const auto& c : cases) {
        Menus m;
        m.context.preferences.hiddenMenuItems = c.hidden;
        m.context.preferences.menuOrder = c.order;
        const std::vector<std::string> got = lines(m.status());
        auto at = std::search(got.begin(), got.end(), c.present.begin(), c.present.end());
        EXPECT_NE(at, got.end()) << c.name << ": " << ::testing::PrintToString(got);
        for (const auto& line : c.absent) EXPECT_FALSE(contains(got, line)) << c.name << ": " << line;
    }
}

TEST(StatusMenuModel, RecordingStatesLeadTheMenuAndGateTheRecordCommands) {
    using State = RecordingState;
    struct Case {
        State state;
        std::vector<std::string> first;  // the menu's first lines
        bool recordEnabled;
    } cases[] = {
        {State::idle, {"[캡처]"}, true},
        {State::preparing, {"[캡처]"}, false},
        {State::recording, {"녹화 정지  00:05", "녹화 일시정지", "—", "[캡처]"}, false},
        {State::paused, {"녹화 정지  00:05", "녹화 재개", "—", "[캡처]"}, false},
        {State::saving, {"녹화 저장 중… (off)", "—", "[캡처]"}, false},
    };
    for (const auto& c : cases) {
        Menus m;
        m.context.recording = c.state;
        m.context.elapsed = 5.7;
        const std::vector<MenuItem> menu = m.status();
        const std::vector<std::string> got = lines(menu);
        ASSERT_GE(got.size(), c.first.size());
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + c.first.size()), c.first)
            << static_cast<int>(c.state);
        const std::string suffix = c.recordEnabled ? "" : " (off)";
        EXPECT_TRUE(contains(got, "화면 녹화 | Ctrl+Shift+5" + suffix)) << static_cast<int>(c.state);
        EXPECT_TRUE(contains(got, "GIF 녹화" + suffix)) << static_cast<int>(c.state);
        EXPECT_TRUE(contains(got, "영역 캡처 | Ctrl+Shift+4")) << "capture commands stay available";
        if (c.state == State::recording || c.state == State::paused) {
            EXPECT_EQ(menu[0].action, MenuAction::stopRecording);
            EXPECT_EQ(menu[1].action, MenuAction::togglePause);
            EXPECT_EQ(menu[1].symbol, c.state == State::paused ? "play" : "pause");
            EXPECT_FALSE(menu[0].keyEquivalent);
        }
    }
    // An hour-long recording shows its hours.
    EXPECT_EQ(StatusMenuModel::recordingControls(State::recording, 3725).at(0).title, "녹화 정지  1:02:05");
}

TEST(StatusMenuModel, TimerTitlesKeysAndTheItemsThatComeAndGo) {
    struct Case {
        const char* name;
        std::function<void(Menus&)> set;
        std::vector<std::string> present;  // consecutive lines
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"timer of 5 seconds",
         [](Menus& m) { m.context.preferences.timer = 5; },
         {"타이머 영역 캡처 (5초) | Super+Alt+T", "직전 영역 다시 찍기 | Super+Alt+R"},
         {"타이머 영역 캡처 (3초) | Super+Alt+T"}},
        {"timer of 5 seconds, in the overflow",
         [](Menus& m) { m.context.preferences.timer = 5; },
         {"  타이머 전체 화면 캡처 (5초)", "  화면을 멈추고 캡처"},
         {"  타이머 전체 화면 캡처 (3초)"}},
        {"an overridden key",
         [](Menus& m) {
             m.overrides["capture.area"] = Shortcut{20, 0x1200, "3"};
         },
         {"영역 캡처 | Super+Shift+3"},
         {}},
        {"the space bar as a key",
         [](Menus& m) {
             m.overrides["capture.area"] = Shortcut{49, 0x1800, "Space"};
         },
         {"영역 캡처 | Super+Alt+Space"},
         {}},
        {"a key named by more than one character is not a menu key",
         [](Menus& m) {
             m.overrides["capture.area"] = Shortcut{96, 0x100, "F5"};
         },
         {"영역 캡처"},
         {}},
        {"a cleared key",
         [](Menus& m) { m.overrides.erase("capture.area"), m.commands[0].shortcut.reset(); },
         {"영역 캡처"},
         {}},
        {"desktop icons hidden",
         [](Menus& m) { m.context.preferences.hideDesktopIcons = true; },
         {"바탕화면 아이콘 숨기기 ☑"},
         {"바탕화면 아이콘 숨기기 ☐"}},
        {"closed cards and pins",
         [](Menus& m) {
             m.context.hasClosedCards = true;
             m.context.pinCount = 2;
         },
         {"바탕화면 아이콘 숨기기 ☐", "최근 닫은 카드 다시 열기 | Super+Alt+Z", "고정 창 모두 닫기 (2)", "—",
          "업데이트 확인…"},
         {}},
        {"no screen access",
         [](Menus& m) { m.context.screenCaptureAllowed = false; },
         {"—", "화면 기록 권한 허용…", "—", "업데이트 확인…"},
         {}},
    };
    for (const auto& c : cases) {
        Menus m;
        c.set(m);
        const std::vector<std::string> got = lines(m.status());
        auto at = std::search(got.begin(), got.end(), c.present.begin(), c.present.end());
        EXPECT_NE(at, got.end()) << c.name << ": " << ::testing::PrintToString(got);
        for (const auto& line : c.absent) EXPECT_FALSE(contains(got, line)) << c.name << ": " << line;
    }
    Menus plain;
    const auto got = lines(plain.status());
    EXPECT_FALSE(contains(got, "화면 기록 권한 허용…"));
    for (const auto& line : got) EXPECT_EQ(line.find("최근 닫은 카드"), std::string::npos);
    for (const auto& line : got) EXPECT_EQ(line.find("고정 창"), std::string::npos);
}

TEST(StatusMenuModel, NoCommandShowsAKeyWithShortcutsSwitchedOff) {
    Menus m;
    m.context.preferences.useShortcuts = false;
    m.context.hasClosedCards = true;
    for (const auto& menu : {m.status(), StatusMenuModel::captureMenu(m.commands, m.context),
                             StatusMenuModel::recordingMenu(m.commands, m.context)}) {
        std::vector<const MenuItem*> items;
        commandItems(menu, items);
        ASSERT_FALSE(items.empty());
        for (const MenuItem* item : items) EXPECT_FALSE(item->keyEquivalent) << item->title;
    }
    // The application's own items keep theirs.
    EXPECT_EQ(m.status().back().keyText(), "Ctrl+Q");
}

TEST(StatusMenuModel, ThisBuildsMenusOfferOnlyTheCommandsWhoseFeatureIsBuilt) {
    Menus m;
    m.commands = CommandTable::build(std::make_shared<CommandTargets>());
    m.context.updatesAvailable = false;
    // Neither the user's order nor a stale hiding list brings an unbuilt command back.
    m.context.preferences.menuOrder = {"record.screen", "tools.color", "capture.area"};
    m.context.preferences.hiddenMenuItems = {"capture.freeze"};
    const std::vector<std::string> expected = {
        "[캡처]",
        "영역 캡처 | Ctrl+Shift+4",
        "영역 캡처 후 주석 | Ctrl+Shift+7",
        "창 캡처 | Super+Alt+W",
        "전체 화면 캡처 | Ctrl+Shift+3",
        "타이머 영역 캡처 (3초) | Super+Alt+T",
        "직전 영역 다시 찍기 | Super+Alt+R",
        "스크롤 캡처 | Ctrl+Shift+6",
        "캡처해서 번역",
        "피사체 추출 | Ctrl+Shift+1",
        "글자 캡처 | Ctrl+Shift+2",
        "올인원 도구막대 | Super+Alt+A",
        "> 더 많은 캡처",
        "  화면에 바로 주석",
        "  활성 창 캡처 | Ctrl+Shift+9",
        "  타이머 전체 화면 캡처 (3초)",
        "—",
        "[녹화]",
        "화면 녹화 | Ctrl+Shift+5",
        "영역 녹화",
        "창 녹화",
        "GIF 녹화",
        "—",
        "[도구]",
        "화면 색상 추출 | Super+Alt+C",
        "이미지 편집… | Super+Alt+E",
        "클립보드 이미지 편집",
        "동영상 편집…",
        "단축키 목록 | Super+Alt+K",
        "캡처 기록 | Super+Alt+H",
        "> 기타 도구",
        "  이미지 합치기…",
        "  화면 크기 재기 | Super+Alt+M",
        "  이미지에서 QR 읽기…",
        "—",
        "바탕화면 아이콘 숨기기 ☐",
        "—",
        "설정… | Ctrl+,",
        "브리스클릿 캡처 종료 | Ctrl+Q",
    };
    EXPECT_EQ(lines(m.status()), expected);

    std::vector<std::string> capture;
    for (const MenuItem& item : StatusMenuModel::captureMenu(m.commands, m.context)) capture.push_back(item.id);
    EXPECT_EQ(capture, (std::vector<std::string>{"capture.area", "capture.editor", "capture.markup",
                                                 "capture.window", "capture.screen", "capture.activeWindow",
                                                 "capture.timerArea", "capture.timerScreen", "capture.previous",
                                                 "capture.freeze", "capture.scroll", "capture.translate", "capture.cutout",
                                                 "capture.ocr", "capture.toolbar"}));
    std::vector<std::string> recording;
    for (const MenuItem& item : StatusMenuModel::recordingMenu(m.commands, m.context)) recording.push_back(item.id);
    EXPECT_EQ(recording, (std::vector<std::string>{"record.screen", "record.area", "record.window", "record.gif"}));
}

TEST(StatusMenuModel, TheMainCaptureAndRecordingMenus) {
    Menus m;
    m.context.preferences.hiddenMenuItems = {"capture.area", "record.screen"};
    m.context.preferences.menuOrder = {"capture.ocr"};
    const auto capture = StatusMenuModel::captureMenu(m.commands, m.context);
    ASSERT_EQ(capture.size(), 15u) << "every capture command; neither hiding nor the order applies";
    EXPECT_EQ(capture.front().id, "capture.area");
    EXPECT_EQ(capture.back().id, "capture.toolbar");
    for (const auto& item : capture) EXPECT_TRUE(item.enabled);

    using State = RecordingState;
    for (State state : {State::idle, State::recording, State::saving}) {
        m.context.recording = state;
        m.context.elapsed = 65;
        const auto got = lines(StatusMenuModel::recordingMenu(m.commands, m.context));
        const std::string off = state == State::idle ? "" : " (off)";
        std::vector<std::string> tail = {"화면 녹화 | Ctrl+Shift+5" + off, "영역 녹화" + off, "창 녹화" + off,
                                         "GIF 녹화" + off};
        std::vector<std::string> expected;
        if (state == State::recording) expected = {"녹화 정지  01:05", "녹화 일시정지", "—"};
        if (state == State::saving) expected = {"녹화 저장 중… (off)", "—"};
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(got, expected) << static_cast<int>(state);
    }
}

TEST(StatusMenuModel, ApplicationMenu) {
    std::vector<std::string> titles;
    for (const auto& menu : StatusMenuModel::applicationMenu()) titles.push_back(menu.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"브리스클릿 캡처", "편집", "캡처", "녹화", "윈도우"}));
    const auto edit = lines(StatusMenuModel::applicationMenu()[1].items);
    EXPECT_EQ(edit, (std::vector<std::string>{"실행 취소 | Ctrl+Z", "다시 실행 | Ctrl+Shift+Z", "—",
                                              "잘라내기 | Ctrl+X", "복사 | Ctrl+C", "붙여넣기 | Ctrl+V",
                                              "모두 선택 | Ctrl+A"}));
    EXPECT_EQ(lines(StatusMenuModel::applicationMenu()[4].items),
              (std::vector<std::string>{"닫기 | Ctrl+W", "최소화 | Ctrl+M"}));
}

TEST(StatusMenuModel, StatusIconFollowsTheRecordingStateAndTheChosenSymbol) {
    using State = RecordingState;
    const auto known = [](std::string_view s) { return s != "no.such.symbol" && s != "custom"; };
    struct Case {
        State state;
        const char* symbol;
        bool customAvailable;
        const char* title;
        StatusIcon expected;
    } cases[] = {
        {State::idle, "camera.aperture", false, "", {true, "camera.aperture", false, false, "", false}},
        {State::preparing, "scissors", false, "", {true, "scissors", false, false, "", false}},
        {State::idle, "no.such.symbol", false, "", {true, "camera.viewfinder", false, false, "", false}},
        {State::idle, "custom", true, "", {true, "", true, false, "", false}},
        {State::idle, "custom", false, "", {true, "camera.viewfinder", false, false, "", false}},
        {State::recording, "custom", true, "00:05", {true, "record.circle.fill", false, true, "00:05", true}},
        {State::recording, "scissors", false, "", {true, "record.circle.fill", false, true, "", false}},
        {State::paused,
         "scissors",
         false,
         "❚❚ 00:05",
         {true, "pause.circle.fill", false, true, "❚❚ 00:05", false}},
        {State::saving, "scissors", false, "", {true, "hourglass", false, false, "", false}},
    };
    for (const auto& c : cases) {
        StatusIconInputs inputs{true, c.symbol, c.state, c.title};
        EXPECT_EQ(StatusMenuModel::statusIcon(inputs, c.customAvailable, known), c.expected)
            << static_cast<int>(c.state) << " " << c.symbol;
    }
    StatusIconInputs hidden{false, "scissors", State::idle, ""};
    EXPECT_FALSE(StatusMenuModel::statusIcon(hidden, false, known).visible);
}
