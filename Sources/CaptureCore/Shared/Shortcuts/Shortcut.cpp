#include "CaptureCore/Shared/Shortcuts/Shortcut.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"

namespace capture {

std::string Shortcut::label() const {
    std::string out;
    if (modifiers & KeyCodes::control) out += "⌃";
    if (modifiers & KeyCodes::option) out += "⌥";
    if (modifiers & KeyCodes::shift) out += "⇧";
    if (modifiers & KeyCodes::command) out += "⌘";
    return out + character;
}

std::string Shortcut::pcLabel() const {
    return KeyCodes::pcLabel(key, modifiers);
}

std::optional<Shortcut> Shortcut::fromKeyPress(uint32_t keyCode, uint32_t modifiers,
                                               std::string_view characters) {
    uint32_t mask = 0;
    if (modifiers & KeyCodes::command) mask |= KeyCodes::command;
    if (modifiers & KeyCodes::option) mask |= KeyCodes::option;
    if (modifiers & KeyCodes::control) mask |= KeyCodes::control;
    if (mask == 0) return std::nullopt;
    if (modifiers & KeyCodes::shift) mask |= KeyCodes::shift;
    if (characters.empty()) return std::nullopt;

    std::string character;
    switch (keyCode) {
        case KeyCodes::space:
            character = "Space";
            break;
        case KeyCodes::returnKey:
            character = "↩";
            break;
        case KeyCodes::tab:
            character = "⇥";
            break;
        default: {
            icu::UnicodeString text = icu::UnicodeString::fromUTF8(
                icu::StringPiece(characters.data(), static_cast<int32_t>(characters.size())));
            text.toUpper(icu::Locale::getRoot());
            text.toUTF8String(character);
        }
    }
    return Shortcut{keyCode, mask, std::move(character)};
}

void to_json(Json& j, const Shortcut& s) {
    j = Json::object();
    j["key"] = s.key;
    j["modifiers"] = s.modifiers;
    j["character"] = s.character;
}

void from_json(const Json& j, Shortcut& s) {
    s.key = coding::require<uint32_t>(j, "key");
    s.modifiers = coding::require<uint32_t>(j, "modifiers");
    s.character = coding::require<std::string>(j, "character");
}

}  // namespace capture
