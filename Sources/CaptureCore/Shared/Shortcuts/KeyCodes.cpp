#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"

#include <algorithm>
#include <unordered_map>

namespace capture::KeyCodes {

namespace {

// Positions of the Mac's US keyboard; keysyms are the X11 values of keysymdef.h.
const std::vector<Key> kTable = {
    {0, 0x61, "A", "A"},
    {1, 0x73, "S", "S"},
    {2, 0x64, "D", "D"},
    {3, 0x66, "F", "F"},
    {4, 0x68, "H", "H"},
    {5, 0x67, "G", "G"},
    {6, 0x7a, "Z", "Z"},
    {7, 0x78, "X", "X"},
    {8, 0x63, "C", "C"},
    {9, 0x76, "V", "V"},
    {11, 0x62, "B", "B"},
    {12, 0x71, "Q", "Q"},
    {13, 0x77, "W", "W"},
    {14, 0x65, "E", "E"},
    {15, 0x72, "R", "R"},
    {16, 0x79, "Y", "Y"},
    {17, 0x74, "T", "T"},
    {18, 0x31, "1", "1"},
    {19, 0x32, "2", "2"},
    {20, 0x33, "3", "3"},
    {21, 0x34, "4", "4"},
    {22, 0x36, "6", "6"},
    {23, 0x35, "5", "5"},
    {24, 0x3d, "=", "="},
    {25, 0x39, "9", "9"},
    {26, 0x37, "7", "7"},
    {27, 0x2d, "-", "-"},
    {28, 0x38, "8", "8"},
    {29, 0x30, "0", "0"},
    {30, 0x5d, "]", "]"},
    {31, 0x6f, "O", "O"},
    {32, 0x75, "U", "U"},
    {33, 0x5b, "[", "["},
    {34, 0x69, "I", "I"},
    {35, 0x70, "P", "P"},
    {36, 0xff0d, "↩", "Enter"},  // Return
    {37, 0x6c, "L", "L"},
    {38, 0x6a, "J", "J"},
    {39, 0x27, "'", "'"},
    {40, 0x6b, "K", "K"},
    {41, 0x3b, ";", ";"},
    {42, 0x5c, "\\", "\\"},
    {43, 0x2c, ",", ","},
    {44, 0x2f, "/", "/"},
    {45, 0x6e, "N", "N"},
    {46, 0x6d, "M", "M"},
    {47, 0x2e, ".", "."},
    {48, 0xff09, "⇥", "Tab"},
    {49, 0x20, "Space", "Space"},
    {50, 0x60, "`", "`"},
    {51, 0xff08, "⌫", "Backspace"},
    {53, 0xff1b, "⎋", "Esc"},
    {64, 0xffce, "F17", "F17"},
    {65, 0xffae, ".", "Num."},      // KP_Decimal
    {67, 0xffaa, "*", "Num*"},      // KP_Multiply
    {69, 0xffab, "+", "Num+"},      // KP_Add
    {71, 0xff0b, "⌧", "Clear"},     // Clear
    {75, 0xffaf, "/", "Num/"},      // KP_Divide
    {76, 0xff8d, "⌤", "NumEnter"},  // KP_Enter
    {78, 0xffad, "-", "Num-"},      // KP_Subtract
    {79, 0xffcf, "F18", "F18"},
    {80, 0xffd0, "F19", "F19"},
    {81, 0xffbd, "=", "Num="},  // KP_Equal
    {82, 0xffb0, "0", "Num0"},
    {83, 0xffb1, "1", "Num1"},
    {84, 0xffb2, "2", "Num2"},
    {85, 0xffb3, "3", "Num3"},
    {86, 0xffb4, "4", "Num4"},
    {87, 0xffb5, "5", "Num5"},
    {88, 0xffb6, "6", "Num6"},
    {89, 0xffb7, "7", "Num7"},
    {90, 0xffd1, "F20", "F20"},
    {91, 0xffb8, "8", "Num8"},
    {92, 0xffb9, "9", "Num9"},
    {96, 0xffc2, "F5", "F5"},
    {97, 0xffc3, "F6", "F6"},
    {98, 0xffc4, "F7", "F7"},
    {99, 0xffc0, "F3", "F3"},
    {100, 0xffc5, "F8", "F8"},
    {101, 0xffc6, "F9", "F9"},
    {103, 0xffc8, "F11", "F11"},
    {105, 0xffca, "F13", "F13"},
    {106, 0xffcd, "F16", "F16"},
    {107, 0xffcb, "F14", "F14"},
    {109, 0xffc7, "F10", "F10"},
    {111, 0xffc9, "F12", "F12"},
    {113, 0xffcc, "F15", "F15"},
    {114, 0xff63, "Insert", "Insert"},  // the Mac's Help key sits where the PC has Insert
    {115, 0xff50, "↖", "Home"},
    {116, 0xff55, "⇞", "PageUp"},  // Prior
    {117, 0xffff, "⌦", "Delete"},
    {118, 0xffc1, "F4", "F4"},
    {119, 0xff57, "↘", "End"},
    {120, 0xffbf, "F2", "F2"},
    {121, 0xff56, "⇟", "PageDown"},  // Next
    {122, 0xffbe, "F1", "F1"},
    {123, 0xff51, "←", "Left"},
    {124, 0xff53, "→", "Right"},
    {125, 0xff54, "↓", "Down"},
    {126, 0xff52, "↑", "Up"},
};

// Keysyms of other levels of the same keys.
const std::vector<std::pair<uint32_t, uint32_t>> kAliases = {
    {0x21, 18},
    {0x40, 19},
    {0x23, 20},
    {0x24, 21},
    {0x25, 23},
    {0x5e, 22},
    {0x26, 26},
    {0x2a, 28},
    {0x28, 25},
    {0x29, 29},
    {0x5f, 27},
    {0x2b, 24},
    {0x7b, 33},
    {0x7d, 30},
    {0x7c, 42},
    {0x3a, 41},
    {0x22, 39},
    {0x3c, 43},
    {0x3e, 47},
    {0x3f, 44},
    {0x7e, 50},
    {0xfe20, 48},   // ISO_Left_Tab: Shift+Tab
    {0xff6a, 114},  // Help
    // The keypad with NumLock off.
    {0xff9e, 82},
    {0xff9c, 83},
    {0xff99, 84},
    {0xff9b, 85},
    {0xff96, 86},
    {0xff9d, 87},
    {0xff98, 88},
    {0xff95, 89},
    {0xff97, 91},
    {0xff9a, 92},
    {0xff9f, 65},
};

const std::unordered_map<uint32_t, uint32_t>& byKeysym() {
    static const std::unordered_map<uint32_t, uint32_t> map = [] {
        std::unordered_map<uint32_t, uint32_t> m;
        for (const auto& k : kTable) m.emplace(k.keysym, k.keyCode);
        for (const auto& [sym, code] : kAliases) m.emplace(sym, code);
        // Upper-case letters name the same keys as their lower-case keysyms.
        for (uint32_t c = 'A'; c <= 'Z'; ++c) m.emplace(c, m.at(c + 0x20));
        return m;
    }();
    return map;
}

const Key* find(uint32_t keyCode) {
    auto it = std::lower_bound(kTable.begin(), kTable.end(), keyCode,
                               [](const Key& k, uint32_t code) { return k.keyCode < code; });
    return it != kTable.end() && it->keyCode == keyCode ? &*it : nullptr;
}

}  // namespace

const std::vector<Key>& table() {
    return kTable;
}

std::optional<Key> key(uint32_t keyCode) {
    const Key* k = find(keyCode);
    if (!k) return std::nullopt;
    return *k;
}

std::optional<uint32_t> keysym(uint32_t keyCode) {
    const Key* k = find(keyCode);
    if (!k) return std::nullopt;
    return k->keysym;
}

std::optional<uint32_t> keyCode(uint32_t keysym) {
    const auto& map = byKeysym();
    auto it = map.find(keysym);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

std::string character(uint32_t keyCode) {
    const Key* k = find(keyCode);
    return k ? std::string(k->character) : std::string();
}

std::string pcModifiers(uint32_t modifiers) {
    std::string out;
    auto add = [&out](const char* part) {
        if (!out.empty()) out += '+';
        out += part;
    };
    if (modifiers & control) add("Super");
    if (modifiers & command) add("Ctrl");
    if (modifiers & option) add("Alt");
    if (modifiers & shift) add("Shift");
    return out;
}

std::string pcCombination(uint32_t modifiers, std::string_view what) {
    std::string out = pcModifiers(modifiers);
    if (!out.empty()) out += '+';
    out += what;
    return out;
}

std::string pcLabel(uint32_t keyCode, uint32_t modifiers) {
    const Key* k = find(keyCode);
    return pcCombination(modifiers, k ? std::string(k->pcName) : "Key" + std::to_string(keyCode));
}

}  // namespace capture::KeyCodes
