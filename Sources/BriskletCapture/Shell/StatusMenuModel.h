#pragma once
// The status menu, the capture and recording submenus and the application menu as plain data:
// what each item says, whether it can be chosen, which key it shows and what it does. The menus
// are built from this afresh every time they open, so hidden commands, the user's order, the
// permission item and the pin count are always current; the Qt menus are only drawn from it.
//
// Keys are kept as stored combinations (the Mac glyphs); a menu shows them the PC way
// (keyText(): "Ctrl+Shift+4"), as the hot keys fall on a PC keyboard.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BriskletCapture/Recording/RecordingService.h"
#include "BriskletCapture/Services/CommandTable.h"
#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Shared/Shortcuts/Shortcut.h"

namespace capture::app {

// What choosing an item does.
enum class MenuAction {
    none,
    command,  // runs the command named by the item's id through the action registry
    togglePause,
    stopRecording,
    toggleDesktopIcons,
    closeAllPins,
    openPermissions,
    checkForUpdates,
    settings,
    quit,
    // The editing and window items of the application menu act on the window in front.
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
    closeWindow,
    minimizeWindow,
};

struct MenuItem {
    enum class Kind { item, header, separator, submenu };

    Kind kind = Kind::item;
    std::string title;
    std::string symbol;  // the item's image; empty: none
    MenuAction action = MenuAction::none;
    // A command item's command id; a submenu's menu id ("app", "edit", "capture", "recording",
    // "window" in the application menu).
    std::string id;
    bool enabled = true;
    std::optional<bool> checked;  // a check item and whether it is on
    std::optional<Shortcut> keyEquivalent;
    std::vector<MenuItem> items;  // a submenu's items

    // The key as a PC keyboard names it, "Ctrl+Shift+4"; empty without a key.
    std::string keyText() const;

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// Everything a menu is built from besides the command table, read when the menu opens.
struct MenuContext {
    CapturePreferences preferences;
    // The command's effective combination (the user's override, else the default).
    std::function<std::optional<Shortcut>(const std::string& id)> shortcut;
    RecordingState recording = RecordingState::idle;
    double elapsed = 0;  // the recording's time in seconds, taken when the menu is built
    bool hasClosedCards = false;
    size_t pinCount = 0;
    bool screenCaptureAllowed = true;
    bool updatesAvailable = true;  // an updater is part of this build
};

// What the status item shows.
struct StatusIcon {
    bool visible = true;
    std::string symbol;      // the symbol drawn; empty while the user's own image is shown
    bool custom = false;     // the user's own image
    bool tinted = false;     // drawn in red: a recording is running or paused
    std::string title;       // the recording clock, shown beside the image; empty: image alone
    bool runsClock = false;  // the clock's text must be refreshed while this holds

    friend bool operator==(const StatusIcon&, const StatusIcon&) = default;
};

// What the status item is decided from.
struct StatusIconInputs {
    bool showMenuBarIcon = true;
    std::string menuBarSymbol = "camera.viewfinder";
    RecordingState recording = RecordingState::idle;
    std::string menuBarTitle;  // the recording controller's text
};

namespace StatusMenuModel {

inline constexpr const char* fallbackSymbol = "camera.viewfinder";
inline constexpr const char* customSymbol = "custom";

// A command's item title: the timer commands carry the timer's seconds, "타이머 영역 캡처 (3초)".
std::string menuTitle(const Command& command, int64_t timerSeconds);
// A command item: its title, image, the key it shows (only with `useShortcuts` on, and only for a
// key of one character or the space bar) and the command id to run.
MenuItem commandItem(const Command& command, const MenuContext& context, bool enabled);
// The stop and pause items of a running or paused recording, the disabled saving item, or nothing.
std::vector<MenuItem> recordingControls(RecordingState state, double elapsedSeconds);

// The menus offer only available commands (those whose feature is built). The status menu:
// recording controls, the capture, recording and tool sections in the user's order without hidden
// commands (overflow commands in a submenu), then the fixed items ("업데이트 확인…" only with an
// updater).
std::vector<MenuItem> statusMenu(const std::vector<Command>& commands, const MenuContext& context);
// The main capture menu: every capture command in table order; no order or hiding applies.
std::vector<MenuItem> captureMenu(const std::vector<Command>& commands, const MenuContext& context);
// The main recording menu: the recording controls, then the record commands of the menu, which
// can be chosen only while no recording is under way. Empty when recording is not built: the
// menu bar then leaves the menu out.
std::vector<MenuItem> recordingMenu(const std::vector<Command>& commands, const MenuContext& context);
// The application menu's top-level submenus in order; those with the ids "capture" and
// "recording" stand for the two main menus above and carry no items of their own.
std::vector<MenuItem> applicationMenu();

// The status item for a recording state. `customAvailable`: the user's own image can be read;
// `symbolExists`: whether a symbol can be drawn (an unknown one falls back to the viewfinder).
StatusIcon statusIcon(const StatusIconInputs& inputs, bool customAvailable,
                      const std::function<bool(std::string_view symbol)>& symbolExists);

}  // namespace StatusMenuModel

}  // namespace capture::app
