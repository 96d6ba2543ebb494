#include "CaptureCore/Shared/Shortcuts/DesktopShortcuts.h"

#include <algorithm>
#include <cctype>

#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"
#include "CaptureCore/Shared/Shortcuts/SystemShortcuts.h"

namespace capture::DesktopShortcuts {

namespace {

constexpr int64_t kScreenToFile = 28;
constexpr int64_t kScreenToClipboard = 29;
constexpr int64_t kAreaToFile = 30;
constexpr int64_t kAreaToClipboard = 31;
constexpr int64_t kOptions = 184;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// X11 keysym names (GTK) and Qt key names (KDE) of the keys a hot key can use, lower-cased.
struct NamedKey {
    const char* name;
    uint32_t keysym;
};
constexpr NamedKey kNamedKeys[] = {
    {"space", 0x20},        {"return", 0xff0d},      {"enter", 0xff0d},        {"tab", 0xff09},
    {"backspace", 0xff08},  {"escape", 0xff1b},      {"esc", 0xff1b},          {"delete", 0xffff},
    {"del", 0xffff},        {"insert", 0xff63},      {"ins", 0xff63},          {"home", 0xff50},
    {"end", 0xff57},        {"page_up", 0xff55},     {"prior", 0xff55},        {"pgup", 0xff55},
    {"page_down", 0xff56},  {"next", 0xff56},        {"pgdown", 0xff56},       {"left", 0xff51},
    {"right", 0xff53},      {"up", 0xff52},          {"down", 0xff54},         {"clear", 0xff0b},
    {"minus", 0x2d},        {"equal", 0x3d},         {"bracketleft", 0x5b},    {"bracketright", 0x5d},
    {"apostrophe", 0x27},   {"semicolon", 0x3b},     {"backslash", 0x5c},      {"comma", 0x2c},
    {"slash", 0x2f},        {"period", 0x2e},        {"grave", 0x60},          {"exclam", 0x21},
    {"at", 0x40},           {"numbersign", 0x23},    {"dollar", 0x24},         {"percent", 0x25},
    {"asciicircum", 0x5e},  {"ampersand", 0x26},     {"asterisk", 0x2a},       {"parenleft", 0x28},
    {"parenright", 0x29},   {"underscore", 0x5f},    {"plus", 0x2b},           {"braceleft", 0x7b},
    {"braceright", 0x7d},   {"bar", 0x7c},           {"colon", 0x3a},          {"quotedbl", 0x22},
    {"less", 0x3c},         {"greater", 0x3e},       {"question", 0x3f},       {"asciitilde", 0x7e},
    {"kp_enter", 0xff8d},   {"kp_add", 0xffab},      {"kp_subtract", 0xffad},  {"kp_multiply", 0xffaa},
    {"kp_divide", 0xffaf},  {"kp_decimal", 0xffae},  {"kp_equal", 0xffbd},
};

std::optional<uint32_t> keysymOfName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (name.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(name[0]);
        if (c < 0x20 || c > 0x7e) return std::nullopt;
        return static_cast<uint32_t>(std::tolower(c));
    }
    const std::string key = lower(name);
    if (key.size() <= 3 && key[0] == 'f' && std::all_of(key.begin() + 1, key.end(), ::isdigit)) {
        const int n = std::stoi(key.substr(1));
        if (n >= 1 && n <= 35) return 0xffbe + static_cast<uint32_t>(n - 1);
        return std::nullopt;
    }
    if (key.size() == 4 && key.rfind("kp_", 0) == 0 && std::isdigit(static_cast<unsigned char>(key[3])))
        return 0xffb0 + static_cast<uint32_t>(key[3] - '0');
    for (const NamedKey& named : kNamedKeys)
        if (key == named.name) return named.keysym;
    return std::nullopt;
}

std::optional<Key> keyOf(std::string_view name, int64_t modifierFlags) {
    const std::optional<uint32_t> keysym = keysymOfName(name);
    if (!keysym) return std::nullopt;
    const std::optional<uint32_t> code = KeyCodes::keyCode(*keysym);
    if (!code) return std::nullopt;
    return Key{*code, modifierFlags};
}

// The hot keys' modifier bit of a desktop modifier name; 0 for one that is not a modifier we map.
int64_t modifierFlag(const std::string& name) {
    if (name == "primary" || name == "control" || name == "ctrl" || name == "ctl") return SystemShortcuts::kCommandFlag;
    if (name == "shift" || name == "shft") return SystemShortcuts::kShiftFlag;
    if (name == "alt" || name == "mod1") return SystemShortcuts::kOptionFlag;
    if (name == "super" || name == "mod4" || name == "meta") return SystemShortcuts::kControlFlag;
    return 0;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + separator.size());
    }
    return parts;
}

}  // namespace

std::optional<Key> parseGtkAccelerator(std::string_view accelerator) {
    std::string_view rest = trim(accelerator);
    int64_t flags = 0;
    while (!rest.empty() && rest.front() == '<') {
        const size_t close = rest.find('>');
        if (close == std::string_view::npos) return std::nullopt;
        const int64_t flag = modifierFlag(lower(rest.substr(1, close - 1)));
        if (flag == 0) return std::nullopt;  // Hyper and the like: no key of ours carries them
        flags |= flag;
        rest.remove_prefix(close + 1);
    }
    // "disabled" is how GSettings writes a switched-off key of an "s" type.
    if (rest.empty() || lower(rest) == "disabled") return std::nullopt;
    return keyOf(rest, flags);
}

std::optional<Key> parseQtShortcut(std::string_view shortcut) {
    std::string_view rest = trim(shortcut);
    if (rest.empty() || lower(rest) == "none") return std::nullopt;
    int64_t flags = 0;
    // Every "+" but a trailing one (the plus key itself, as in "Ctrl++") ends a modifier.
    for (;;) {
        const size_t plus = rest.find('+');
        if (plus == std::string_view::npos || plus + 1 == rest.size() || plus == 0) break;
        const int64_t flag = modifierFlag(lower(rest.substr(0, plus)));
        if (flag == 0) return std::nullopt;
        flags |= flag;
        rest.remove_prefix(plus + 1);
    }
    return keyOf(rest, flags);
}

const std::vector<GSettingsKey>& gnomeKeys() {
    static const std::vector<GSettingsKey> keys = {
        {"org.gnome.shell.keybindings", "show-screenshot-ui", kOptions},
        {"org.gnome.shell.keybindings", "screenshot", kScreenToFile},
        {"org.gnome.settings-daemon.plugins.media-keys", "screenshot", kScreenToFile},
        {"org.gnome.settings-daemon.plugins.media-keys", "screenshot-clip", kScreenToClipboard},
        {"org.gnome.settings-daemon.plugins.media-keys", "area-screenshot", kAreaToFile},
        {"org.gnome.settings-daemon.plugins.media-keys", "area-screenshot-clip", kAreaToClipboard},
    };
    return keys;
}

std::vector<Binding> gnomeBindings(int64_t id, const std::vector<std::string>& accelerators) {
    std::vector<Binding> out;
    for (const std::string& accelerator : accelerators)
        if (auto key = parseGtkAccelerator(accelerator)) out.push_back({id, *key});
    return out;
}

std::vector<Binding> kdeBindings(std::string_view text) {
    // Spectacle's actions; its group is "[org.kde.spectacle.desktop]" (older: "[spectacle]"), and
    // Plasma 6 also writes "[services][org.kde.spectacle.desktop]" with the active keys alone.
    static const std::vector<std::pair<std::string_view, int64_t>> actions = {
        {"_launch", kOptions},
        {"FullScreenScreenShot", kScreenToFile},
        {"RectangularRegionScreenShot", kAreaToFile},
    };
    std::vector<Binding> out;
    bool inGroup = false;
    bool keysOnly = false;
    for (std::string_view line : split(text, "\n")) {
        line = trim(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line == "[org.kde.spectacle.desktop]" || line == "[spectacle]" ||
                      line == "[services][org.kde.spectacle.desktop]";
            keysOnly = line.rfind("[services]", 0) == 0;
            continue;
        }
        if (!inGroup) continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view name = trim(line.substr(0, equals));
        const auto action = std::find_if(actions.begin(), actions.end(), [&](const auto& a) { return a.first == name; });
        if (action == actions.end()) continue;
        std::string_view value = line.substr(equals + 1);
        // "active,default,description"; a comma key inside the active keys is written "\,".
        std::string active;
        if (keysOnly) {
            active = std::string(value);
        } else {
            for (size_t i = 0; i < value.size(); ++i) {
                if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ',') {
                    active += ',';
                    ++i;
                } else if (value[i] == ',') {
                    break;
                } else {
                    active += value[i];
                }
            }
        }
        // Several keys are separated by a tab, which KConfig writes as "\t".
        std::string keys;
        for (size_t i = 0; i < active.size(); ++i) {
            if (active[i] == '\\' && i + 1 < active.size() && active[i + 1] == 't') {
                keys += '\t';
                ++i;
            } else {
                keys += active[i];
            }
        }
        for (std::string_view one : split(keys, "\t"))
            if (auto key = parseQtShortcut(one)) out.push_back({action->second, *key});
    }
    return out;
}

std::vector<Binding> xfceBindings(const std::vector<CommandShortcut>& commands) {
    std::vector<Binding> out;
    for (const CommandShortcut& shortcut : commands) {
        std::vector<std::string_view> words;
        for (std::string_view word : split(shortcut.command, " "))
            if (!word.empty()) words.push_back(word);
        if (words.empty()) continue;
        const std::string_view program = words.front().substr(words.front().rfind('/') + 1);
        if (program != "xfce4-screenshooter") continue;
        bool full = false, region = false, window = false, clipboard = false;
        for (size_t i = 1; i < words.size(); ++i) {
            const std::string_view w = words[i];
            if (w == "-f" || w == "--fullscreen") full = true;
            else if (w == "-r" || w == "--region") region = true;
            else if (w == "-w" || w == "--window") window = true;
            else if (w == "-c" || w == "--clipboard") clipboard = true;
            else if (w.size() > 2 && w[0] == '-' && w[1] != '-') {
                // Short options run together ("-rc").
                for (char c : w.substr(1)) {
                    if (c == 'f') full = true;
                    else if (c == 'r') region = true;
                    else if (c == 'w') window = true;
                    else if (c == 'c') clipboard = true;
                }
            }
            // Anything else (a delay, a save folder …) leaves the action as it is.
        }
        if (window) continue;
        int64_t id = 0;
        if (full) id = clipboard ? kScreenToClipboard : kScreenToFile;
        else if (region) id = clipboard ? kAreaToClipboard : kAreaToFile;
        else id = kOptions;
        if (auto key = parseGtkAccelerator(shortcut.accelerator)) out.push_back({id, *key});
    }
    return out;
}

Json symbolicHotKeys(const std::vector<Binding>& bindings) {
    Json dictionary = Json::object();
    for (const SystemShortcuts::Hotkey& row : SystemShortcuts::defaults()) {
        std::optional<Key> chosen;
        for (const Binding& b : bindings) {
            if (b.id != row.id) continue;
            if (!chosen) chosen = b.key;
            if (static_cast<int64_t>(b.key.keyCode) == row.keyCode && b.key.modifierFlags == row.modifierFlags) {
                chosen = b.key;
                break;
            }
        }
        if (!chosen) {
            dictionary[std::to_string(row.id)] = Json{{"enabled", false}};
            continue;
        }
        // The character code (first parameter) is not read; 65535 as the system writes it when unknown.
        dictionary[std::to_string(row.id)] =
            Json{{"enabled", true},
                 {"value", {{"parameters", Json::array({65535, chosen->keyCode, chosen->modifierFlags})}}}};
    }
    return dictionary;
}

}  // namespace capture::DesktopShortcuts
