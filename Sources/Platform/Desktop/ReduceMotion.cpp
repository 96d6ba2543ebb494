#include "Platform/Desktop/ReduceMotion.h"

#include <gio/gio.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/Shortcuts/KdeConfig.h"

namespace capture::platform::ReduceMotion {

namespace {

// A user's kdeglobals holds a few kilobytes of settings.
constexpr uint64_t kKdeGlobalsLimit = 4 * 1024 * 1024;

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool isKde(std::string_view currentDesktop) {
    for (const std::string& name : split(currentDesktop, ':'))
        if (name == "KDE") return true;
    return false;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

bool decide(std::string_view currentDesktop, std::optional<bool> gnomeEnableAnimations,
            std::optional<double> kdeAnimationFactor) {
    if (isKde(currentDesktop)) return kdeAnimationFactor && *kdeAnimationFactor <= 0;
    return gnomeEnableAnimations && !*gnomeEnableAnimations;
}

std::optional<double> kdeAnimationFactor(std::string_view kdeglobals) {
    const std::optional<std::string> value = KdeConfig::value(kdeglobals, "KDE", "AnimationDurationFactor");
    if (!value || value->empty()) return std::nullopt;
    char* end = nullptr;
    const double parsed = std::strtod(value->c_str(), &end);
    if (end != value->c_str() + value->size() || !std::isfinite(parsed)) return std::nullopt;
    return parsed;
}

std::optional<double> storedKdeAnimationFactor() {
    std::vector<std::string> folders;
    const std::string home = environment("XDG_CONFIG_HOME");
    if (!home.empty() && home.front() == '/')
        folders.push_back(home);
    else if (const std::string user = environment("HOME"); !user.empty())
        folders.push_back(user + "/.config");
    const std::string dirs = environment("XDG_CONFIG_DIRS");
    for (const std::string& dir : split(dirs.empty() ? std::string("/etc/xdg") : dirs, ':'))
        if (dir.front() == '/') folders.push_back(dir);
    // The user's file overrides the system's, key by key.
    for (const std::string& folder : folders) {
        // Read at start-up and on each change of the desktop's settings: whatever lies in the
        // file's place must not hold the process up, nor fill its memory.
        const auto bytes = readFileBytes(folder + "/kdeglobals", kKdeGlobalsLimit);
        if (!bytes) continue;
        const std::string text(bytes->begin(), bytes->end());
        if (std::optional<double> factor = kdeAnimationFactor(text)) return factor;
    }
    return std::nullopt;
}

std::optional<bool> gnomeEnableAnimations() {
    // g_settings_new aborts on a schema that is not installed: look it up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema) return std::nullopt;
    std::optional<bool> enabled;
    if (g_settings_schema_has_key(schema, "enable-animations")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        enabled = g_settings_get_boolean(settings, "enable-animations") != FALSE;
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return enabled;
}

bool current() {
    const std::string desktop = environment("XDG_CURRENT_DESKTOP");
    // Only the setting of this desktop is read.
    return isKde(desktop) ? decide(desktop, std::nullopt, storedKdeAnimationFactor())
               : decide(desktop, gnomeEnableAnimations(), std::nullopt);
}

}  // namespace capture::platform::ReduceMotion
