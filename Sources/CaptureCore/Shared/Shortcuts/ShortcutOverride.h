#pragma once
// The user's choice for one command's hot key: a shortcut that replaces the default, or none when
// the user cleared the key (the command then has no hot key even if it has a default). Stored as
// {"shortcut": {...}} or, for a cleared key, as {}.

#include <map>
#include <optional>
#include <string>

#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Shortcuts/Shortcut.h"

namespace capture {

struct ShortcutOverride {
    std::optional<Shortcut> shortcut;

    bool operator==(const ShortcutOverride&) const = default;
};

// Command id to override, as kept under "settings.shortcuts".
using ShortcutOverrides = std::map<std::string, ShortcutOverride>;

void to_json(Json& j, const ShortcutOverride& o);
void from_json(const Json& j, ShortcutOverride& o);

}  // namespace capture
