#include "BriskletCapture/Shell/StatusMenuModel.h"

#include <algorithm>
#include <unordered_set>

#include "CaptureCore/Shared/MenuOrder.h"
#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"

namespace capture::app {

namespace {

struct Section {
    const char* group;
    const char* overflowTitle;  // nullptr: no overflow submenu
    const char* overflowSymbol;
    std::vector<std::string> overflow;
};

const std::vector<Section>& sections() {
    static const std::vector<Section> table = {
        {"캡처",
         "더 많은 캡처",
         "ellipsis.rectangle",
         {"capture.timerScreen", "capture.freeze", "capture.activeWindow", "capture.markup"}},
        {"녹화", nullptr, nullptr, {}},
        {"도구", "기타 도구", "wrench.and.screwdriver", {"tools.combine", "tools.qr", "tools.ruler"}},
    };
    return table;
}

constexpr const char* kToolsGroup = "도구";
constexpr const char* kRecordingGroup = "녹화";
constexpr const char* kCaptureGroup = "캡처";
constexpr const char* kHistoryCommand = "history.open";
constexpr const char* kRestoreClosedCommand = "card.restoreClosed";

// A Mac menu's key equivalent takes ⌘ when it names no modifier.
Shortcut commandKey(uint32_t key, const char* character, uint32_t extra = 0) {
    return Shortcut{key, KeyCodes::command | extra, character};
}

MenuItem separator() {
    MenuItem item;
    item.kind = MenuItem::Kind::separator;
    return item;
}

MenuItem header(std::string title) {
    MenuItem item;
    item.kind = MenuItem::Kind::header;
    item.title = std::move(title);
    item.enabled = false;
    return item;
}

MenuItem fixed(std::string title, MenuAction action, std::string symbol = {},
               std::optional<Shortcut> key = std::nullopt) {
    MenuItem item;
    item.title = std::move(title);
    item.action = action;
    item.symbol = std::move(symbol);
    item.keyEquivalent = std::move(key);
    return item;
}

MenuItem submenu(std::string title, std::string id, std::vector<MenuItem> items) {
    MenuItem item;
    item.kind = MenuItem::Kind::submenu;
    item.title = std::move(title);
    item.id = std::move(id);
    item.items = std::move(items);
    return item;
}

// A menu key is one character (shown in lower case) or the space bar; longer key names such as
// "F5" are not offered as menu keys.
bool isMenuKey(const std::string& character) {
    if (character == "Space") return true;
    size_t codePoints = 0;
    for (unsigned char byte : character)
        if ((byte & 0xC0) != 0x80) ++codePoints;
    return codePoints == 1;
}

const Command* findCommand(const std::vector<Command>& commands, const std::string& id) {
    auto it = std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.id == id; });
    return it == commands.end() ? nullptr : &*it;
}

}  // namespace

std::string MenuItem::keyText() const {
    return keyEquivalent ? keyEquivalent->pcLabel() : std::string();
}

namespace StatusMenuModel {

std::string menuTitle(const Command& command, int64_t timerSeconds) {
    if (command.id == "capture.timerArea" || command.id == "capture.timerScreen")
        return command.title + " (" + std::to_string(timerSeconds) + "초)";
    return command.title;
}

MenuItem commandItem(const Command& command, const MenuContext& context, bool enabled) {
    MenuItem item;
    item.title = menuTitle(command, context.preferences.timer);
    item.symbol = command.symbol;
    item.action = MenuAction::command;
    item.id = command.id;
    item.enabled = enabled;
    if (context.preferences.useShortcuts && context.shortcut) {
        std::optional<Shortcut> key = context.shortcut(command.id);
        if (key && isMenuKey(key->character)) item.keyEquivalent = std::move(key);
    }
    return item;
}

std::vector<MenuItem> recordingControls(RecordingState state, double elapsedSeconds) {
    std::vector<MenuItem> items;
    switch (state) {
        case RecordingState::recording:
        case RecordingState::paused: {
            const bool paused = state == RecordingState::paused;
            items.push_back(fixed("녹화 정지  " + RecordingClock::format(elapsedSeconds),
                                  MenuAction::stopRecording, "stop.circle"));
            items.push_back(fixed(paused ? "녹화 재개" : "녹화 일시정지", MenuAction::togglePause,
                                  paused ? "play" : "pause"));
            items.push_back(separator());
            break;
        }
        case RecordingState::saving: {
            MenuItem saving = fixed("녹화 저장 중…", MenuAction::none);
            saving.enabled = false;
            items.push_back(std::move(saving));
            items.push_back(separator());
            break;
        }
        case RecordingState::idle:
        case RecordingState::preparing:
            break;
    }
    return items;
}

std::vector<MenuItem> statusMenu(const std::vector<Command>& commands, const MenuContext& context) {
    const CapturePreferences& prefs = context.preferences;
    const std::unordered_set<std::string> hidden(prefs.hiddenMenuItems.begin(), prefs.hiddenMenuItems.end());
    const bool idle = context.recording == RecordingState::idle;

    std::vector<MenuItem> menu = recordingControls(context.recording, context.elapsed);
    for (const Section& section : sections()) {
        std::vector<const Command*> rows;
        for (const Command& command : commands)
            if (command.group == section.group && command.inMenu && command.available && !hidden.count(command.id))
                rows.push_back(&command);
        rows = MenuOrder::sorted(rows, prefs.menuOrder, [](const Command* c) { return c->id; });

        const bool isTools = std::string_view(section.group) == kToolsGroup;
        const Command* history =
            isTools && !hidden.count(kHistoryCommand) ? findCommand(commands, kHistoryCommand) : nullptr;
        if (history && !history->available) history = nullptr;
        if (rows.empty() && !history) continue;

        menu.push_back(header(section.group));
        const bool enabled = std::string_view(section.group) == kRecordingGroup ? idle : true;
        std::vector<MenuItem> overflow;
        for (const Command* command : rows) {
            const bool setAside = std::find(section.overflow.begin(), section.overflow.end(), command->id) !=
                                  section.overflow.end();
            if (setAside)
                overflow.push_back(commandItem(*command, context, true));
            else
                menu.push_back(commandItem(*command, context, enabled));
        }
        if (history) menu.push_back(commandItem(*history, context, true));
        if (!overflow.empty()) {
            MenuItem more = submenu(section.overflowTitle, {}, std::move(overflow));
            more.symbol = section.overflowSymbol;
            menu.push_back(std::move(more));
        }
        menu.push_back(separator());
    }

    MenuItem desktopIcons = fixed("바탕화면 아이콘 숨기기", MenuAction::toggleDesktopIcons, "eye.slash");
    desktopIcons.checked = prefs.hideDesktopIcons;
    menu.push_back(std::move(desktopIcons));
    if (context.hasClosedCards)
        if (const Command* restore = findCommand(commands, kRestoreClosedCommand); restore && restore->available)
            menu.push_back(commandItem(*restore, context, true));
    if (context.pinCount > 0)
        menu.push_back(fixed("고정 창 모두 닫기 (" + std::to_string(context.pinCount) + ")",
                             MenuAction::closeAllPins, "xmark.rectangle"));
    menu.push_back(separator());
    if (!context.screenCaptureAllowed) {
        menu.push_back(fixed("화면 기록 권한 허용…", MenuAction::openPermissions, "lock.shield"));
        menu.push_back(separator());
    }
    if (context.updatesAvailable)
        menu.push_back(fixed("업데이트 확인…", MenuAction::checkForUpdates, "arrow.down.circle"));
    menu.push_back(fixed("설정…", MenuAction::settings, "gearshape", commandKey(43, ",")));
    menu.push_back(fixed("브리스클릿 캡처 종료", MenuAction::quit, "xmark.circle", commandKey(12, "Q")));
    return menu;
}

std::vector<MenuItem> captureMenu(const std::vector<Command>& commands, const MenuContext& context) {
    std::vector<MenuItem> menu;
    for (const Command& command : commands)
        if (command.group == kCaptureGroup && command.available)
            menu.push_back(commandItem(command, context, true));
    return menu;
}

std::vector<MenuItem> recordingMenu(const std::vector<Command>& commands, const MenuContext& context) {
    std::vector<MenuItem> menu = recordingControls(context.recording, context.elapsed);
    const bool idle = context.recording == RecordingState::idle;
    for (const Command& command : commands)
        if (command.group == kRecordingGroup && command.inMenu && command.available)
            menu.push_back(commandItem(command, context, idle));
    return menu;
}

std::vector<MenuItem> applicationMenu() {
    std::vector<MenuItem> menus;
    menus.push_back(submenu("브리스클릿 캡처", "app",
                            {fixed("설정…", MenuAction::settings, {}, commandKey(43, ",")), separator(),
                             fixed("브리스클릿 캡처 종료", MenuAction::quit, {}, commandKey(12, "Q"))}));
    menus.push_back(submenu("편집", "edit",
                            {fixed("실행 취소", MenuAction::undo, {}, commandKey(6, "Z")),
                             fixed("다시 실행", MenuAction::redo, {}, commandKey(6, "Z", KeyCodes::shift)),
                             separator(), fixed("잘라내기", MenuAction::cut, {}, commandKey(7, "X")),
                             fixed("복사", MenuAction::copy, {}, commandKey(8, "C")),
                             fixed("붙여넣기", MenuAction::paste, {}, commandKey(9, "V")),
                             fixed("모두 선택", MenuAction::selectAll, {}, commandKey(0, "A"))}));
    menus.push_back(submenu("캡처", "capture", {}));
    menus.push_back(submenu("녹화", "recording", {}));
    menus.push_back(submenu("윈도우", "window",
                            {fixed("닫기", MenuAction::closeWindow, {}, commandKey(13, "W")),
                             fixed("최소화", MenuAction::minimizeWindow, {}, commandKey(46, "M"))}));
    return menus;
}

StatusIcon statusIcon(const StatusIconInputs& inputs, bool customAvailable,
                      const std::function<bool(std::string_view symbol)>& symbolExists) {
    StatusIcon icon;
    icon.visible = inputs.showMenuBarIcon;
    switch (inputs.recording) {
        case RecordingState::recording:
            icon.symbol = "record.circle.fill";
            icon.tinted = true;
            break;
        case RecordingState::paused:
            icon.symbol = "pause.circle.fill";
            icon.tinted = true;
            break;
        case RecordingState::saving:
            icon.symbol = "hourglass";
            break;
        case RecordingState::idle:
        case RecordingState::preparing:
            if (inputs.menuBarSymbol == customSymbol && customAvailable)
                icon.custom = true;
            else
                icon.symbol = inputs.menuBarSymbol;
            break;
    }
    if (!icon.custom && !(symbolExists && symbolExists(icon.symbol))) icon.symbol = fallbackSymbol;
    if (icon.tinted) icon.title = inputs.menuBarTitle;
    icon.runsClock = inputs.recording == RecordingState::recording && !icon.title.empty();
    return icon;
}

}  // namespace StatusMenuModel

}  // namespace capture::app
