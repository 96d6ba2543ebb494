#include "Platform/Desktop/DesktopSettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstdlib>

namespace capture::platform {

namespace {

bool hasDesktop(std::string_view list, std::string_view name) {
    while (!list.empty()) {
        size_t colon = list.find(':');
        std::string_view item = list.substr(0, colon);
        if (item == name) return true;
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return false;
}

struct Candidate {
    const char* desktop;  // nullptr: any desktop
    SettingsPane pane;
    SettingsCommand command;
};

// The first candidate whose desktop matches and whose program is installed wins.
const std::vector<Candidate>& candidates() {
    static const std::vector<Candidate> table = {
        {"GNOME", SettingsPane::microphone, {"gnome-control-center", {"sound"}}},
        {"GNOME", SettingsPane::accessibility, {"gnome-control-center", {"universal-access"}}},
        {"KDE", SettingsPane::microphone, {"systemsettings", {"kcm_pulseaudio"}}},
        {"KDE", SettingsPane::accessibility, {"systemsettings", {"kcm_access"}}},
        {"XFCE", SettingsPane::accessibility, {"xfce4-accessibility-settings", {}}},
        {"MATE", SettingsPane::accessibility, {"mate-at-properties", {}}},
        // The sound server's own mixer, on its input-devices tab, wherever it is installed.
        {nullptr, SettingsPane::microphone, {"pavucontrol", {"--tab=4"}}},
    };
    return table;
}

struct KeyboardCandidate {
    const char* desktop;
    SettingsCommand command;
};

const std::vector<KeyboardCandidate>& keyboardCandidates() {
    // clang-format off
    static const std::vector<KeyboardCandidate> table = {
        {"GNOME", {"gnome-control-center", {"keyboard"}}},
        {"KDE", {"systemsettings", {"kcm_keys"}}},
        {"XFCE", {"xfce4-keyboard-settings", {}}},
        {"MATE", {"mate-keybinding-properties", {}}},
        {"X-Cinnamon", {"cinnamon-settings", {"keyboard"}}},
    };
    // clang-format on
    return table;
}

std::function<bool(const std::string&)> inPath() {
    return [](const std::string& program) {
        return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
    };
}

std::string currentDesktop() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return desktop ? desktop : "";
}

bool start(const SettingsCommand& command) {
    QStringList arguments;
    for (const auto& argument : command.arguments) arguments << QString::fromStdString(argument);
    return QProcess::startDetached(QString::fromStdString(command.program), arguments);
}

}  // namespace

std::optional<SettingsCommand> DesktopSettings::keyboardShortcutsCommand(
    std::string_view currentDesktop, const std::function<bool(const std::string&)>& installed) {
    for (const KeyboardCandidate& candidate : keyboardCandidates()) {
        if (!hasDesktop(currentDesktop, candidate.desktop)) continue;
        if (installed(candidate.command.program)) return candidate.command;
    }
    return std::nullopt;
}

std::optional<SettingsCommand> DesktopSettings::command(
    SettingsPane pane, std::string_view currentDesktop,
    const std::function<bool(const std::string&)>& installed) {
    for (const Candidate& candidate : candidates()) {
        if (candidate.pane != pane) continue;
        if (candidate.desktop && !hasDesktop(currentDesktop, candidate.desktop)) continue;
        if (installed(candidate.command.program)) return candidate.command;
    }
    return std::nullopt;
}

bool XdgDesktopSettings::open(SettingsPane pane) {
    auto found = command(pane, currentDesktop(), inPath());
    return found && start(*found);
}

bool XdgDesktopSettings::canOpen(SettingsPane pane) const {
    return command(pane, currentDesktop(), inPath()).has_value();
}

bool XdgDesktopSettings::openKeyboardShortcuts() {
    auto found = keyboardShortcutsCommand(currentDesktop(), inPath());
    return found && start(*found);
}

}  // namespace capture::platform
