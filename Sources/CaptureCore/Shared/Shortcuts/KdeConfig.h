#pragma once
// KDE's configuration files (kdeglobals, …): "[Group]" lines, then "Key=Value" lines. Only reads;
// the text comes from a file anyone may have edited, so every line that does not parse is skipped.

#include <optional>
#include <string>
#include <string_view>

namespace capture::KdeConfig {

// The value of `key` in `group` (the last one, as KDE reads them), trimmed; a key's lock or locale
// suffix ("Key[$i]") is ignored. None when the group or the key is absent.
std::optional<std::string> value(std::string_view text, std::string_view group, std::string_view key);

}  // namespace capture::KdeConfig
