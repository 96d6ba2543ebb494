#include "Platform/Desktop/DesktopWallpaper.h"

#include <gio/gio.h>

#include <cstdlib>
#include <vector>

namespace capture::platform {

namespace {

std::optional<std::string> readSetting(const std::string& schemaId, const std::string& key) {
    // Looking the schema up first: GSettings aborts the process on a schema that is not installed.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId.c_str(), TRUE);
    if (!schema) return std::nullopt;
    const bool hasKey = g_settings_schema_has_key(schema, key.c_str());
    std::optional<std::string> value;
    if (hasKey) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        GVariant* v = g_settings_get_value(settings, key.c_str());
        if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) value = g_variant_get_string(v, nullptr);
        if (v) g_variant_unref(v);
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return value;
}

bool mentions(std::string_view desktops, std::string_view name) {
    size_t start = 0;
    while (start <= desktops.size()) {
        const size_t end = std::min(desktops.find(':', start), desktops.size());
        std::string_view part = desktops.substr(start, end - start);
        if (part.size() == name.size()) {
            bool same = true;
            for (size_t i = 0; i < part.size(); ++i)
                same = same && std::tolower(static_cast<unsigned char>(part[i])) == std::tolower(static_cast<unsigned char>(name[i]));
            if (same) return true;
        }
        start = end + 1;
    }
    return false;
}

std::optional<Url> fileFrom(const std::string& value, bool isPath) {
    if (value.empty()) return std::nullopt;
    if (isPath) return value.front() == '/' ? std::optional<Url>(Url::fileURL(value)) : std::nullopt;
    auto url = Url::parse(value);
    if (!url || !url->isFileURL() || url->path().empty()) return std::nullopt;
    return url;
}

}  // namespace

std::optional<Url> GSettingsDesktopWallpaper::pictureURL(std::string_view currentDesktop, const Reader& read) {
    auto gnome = [&]() -> std::optional<Url> {
        const auto scheme = read("org.gnome.desktop.interface", "color-scheme");
        if (scheme && *scheme == "prefer-dark")
            if (auto dark = read("org.gnome.desktop.background", "picture-uri-dark"))
                if (auto url = fileFrom(*dark, false)) return url;
        if (auto light = read("org.gnome.desktop.background", "picture-uri")) return fileFrom(*light, false);
        return std::nullopt;
    };
    auto cinnamon = [&]() -> std::optional<Url> {
        if (auto v = read("org.cinnamon.desktop.background", "picture-uri")) return fileFrom(*v, false);
        return std::nullopt;
    };
    auto mate = [&]() -> std::optional<Url> {
        if (auto v = read("org.mate.background", "picture-filename")) return fileFrom(*v, true);
        return std::nullopt;
    };
    std::vector<std::function<std::optional<Url>()>> order;
    if (mentions(currentDesktop, "X-Cinnamon") || mentions(currentDesktop, "Cinnamon"))
        order = {cinnamon, gnome, mate};
    else if (mentions(currentDesktop, "MATE"))
        order = {mate, gnome, cinnamon};
    else
        order = {gnome, cinnamon, mate};
    for (const auto& source : order)
        if (auto url = source()) return url;
    return std::nullopt;
}

std::optional<Url> GSettingsDesktopWallpaper::pictureURL() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return pictureURL(desktop ? desktop : "", readSetting);
}

}  // namespace capture::platform
