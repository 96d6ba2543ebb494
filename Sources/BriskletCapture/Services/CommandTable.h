#pragma once
// The one list of user commands: every still-capture mode, the recording commands, the tools, the
// history panel, the shortcut list and two card commands. The same rows feed the action registry
// (any part runs a command by id), the global hot keys and the menus, so every way of starting a
// command ends in the same `run`. What a row does is reached through CommandTargets, which the
// delegate fills; rows hold the targets weakly and do nothing once they are gone.

#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BriskletCapture/Services/GlobalShortcuts.h"
#include "CaptureCore/Shared/Shortcuts/Shortcut.h"

class QObject;

namespace capture::app {

// What the rows run. An unset hook does nothing; unset questions answer "idle", "not confirming"
// and "nothing reopened".
struct CommandTargets {
    // The capture controller's start with a mode: "area", "editor", "markup", "window", "screen",
    // "activeWindow", "timerArea", "timerScreen", "previous", "frozen", "cutout", "translate",
    // "ocr", "toolbar".
    std::function<void(const std::string& mode)> capture;
    // The recording controller's state is idle (not preparing, recording, paused or saving).
    std::function<bool()> recordingIdle;
    std::function<void()> beginScrollCapture;
    // The delegate's recording hand-off with the command id ("record.screen", …).
    std::function<void(const std::string& commandId)> startRecording;
    // A confirmation alert of the recording controller is open.
    std::function<bool()> recordingConfirming;
    std::function<void()> flipPause;
    std::function<void()> stopRecording;
    std::function<void()> restartRecording;
    std::function<void()> deleteRecording;
    std::function<void()> chooseImage;
    std::function<void()> editClipboard;
    std::function<void()> combineImages;
    std::function<void()> chooseVideo;
    std::function<void()> pickColor;
    std::function<void()> measure;
    std::function<void()> chooseQR;
    std::function<void()> toggleHistory;
    std::function<void()> showShortcutSheet;
    std::function<void()> editNewestCard;
    // Reopens the last closed card; false when there was none to reopen.
    std::function<bool()> restoreLastClosedCard;
    // A notice with a title and no detail.
    std::function<void(const std::string& title)> notify;
};

struct Command {
    std::string id;                    // "group.name", unique in the table
    std::string title;                 // Korean title of menus and shortcut lists
    std::string symbol;                // symbol name of the menu item image
    std::string group;                 // "캡처", "녹화", "도구", "기록" or "카드"
    std::optional<Shortcut> shortcut;  // the default combination
    bool sessionOnly = false;          // its hot key exists only while a recording runs or is paused
    bool inMenu = true;                // offered by the status menu and the recording submenu
    // Its feature is part of this build. A row that is not keeps its id (stored keys, order and
    // hiding stay valid) and its action, but gets no hot key, no menu item and no place in the
    // shortcut lists; `CommandTable::built` decides it for every row.
    bool available = true;
    std::function<void()> run;
};

// A row as the action registry takes it; `defaultShortcut` is always the default's label, never a
// user override.
struct CommandAction {
    std::string id;
    std::string title;
    std::string symbol;
    std::optional<std::string> defaultShortcut;
    std::function<void()> perform;
    bool available = true;
};

namespace CommandTable {

// Rows that exist only where the platform can do them.
struct Capabilities {
    bool subjectCutout = true;  // lifting the subject off its background
    bool translation = true;    // on-device translation
    // Every row counts as built, whatever `built` says: for tests of the wiring of features that
    // are still to come.
    bool everyFeatureBuilt = false;
};

// Whether the feature of a command is part of this build: the one place that says so. A feature
// that lands takes its commands out of the list in CommandTable.cpp.
bool built(std::string_view id);

inline constexpr const char* scrollWhileRecordingNotice = "녹화 중에는 스크롤 캡처를 쓸 수 없어요";
inline constexpr const char* noClosedCardNotice = "다시 열 수 있는 닫은 카드가 없어요";

// The rows in table order: 32, plus "capture.cutout" and "capture.translate" after
// "capture.scroll" when available (34 with both).
std::vector<Command> build(std::weak_ptr<CommandTargets> targets, Capabilities capabilities = {});

GlobalShortcuts::Entry hotKeyEntry(const Command& command);
// One entry per available row, in table order, including rows that are not in the menu: a row
// whose feature is not built has no key to take from other programs and none to show.
std::vector<GlobalShortcuts::Entry> hotKeyEntries(const std::vector<Command>& commands);

CommandAction action(const Command& command);
std::vector<CommandAction> actions(const std::vector<Command>& commands);

// The action of every command menu item: when the item's data is a string (the command id), a
// task on the main thread hands it to `perform` (the registry's perform by id); anything else does
// nothing. True when a task was scheduled. `context` bounds the task's life (default: the app).
bool runMenuAction(const QVariant& itemData, std::function<void(const std::string&)> perform,
                   QObject* context = nullptr);

}  // namespace CommandTable

}  // namespace capture::app
