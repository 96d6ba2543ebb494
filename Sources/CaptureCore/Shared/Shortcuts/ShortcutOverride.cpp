#include "CaptureCore/Shared/Shortcuts/ShortcutOverride.h"

namespace capture {

void to_json(Json& j, const ShortcutOverride& o) {
    j = Json::object();
    coding::encodeIfPresent(j, "shortcut", o.shortcut);
}

void from_json(const Json& j, ShortcutOverride& o) {
    o.shortcut = coding::optional<Shortcut>(j, "shortcut");
}

}  // namespace capture
