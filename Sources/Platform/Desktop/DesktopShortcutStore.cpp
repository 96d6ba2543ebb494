#include "Platform/Desktop/DesktopShortcutStore.h"

#include <gio/gio.h>

#include <cstdlib>
#include <cstring>

#include "CaptureCore/Shared/FileSystem.h"

namespace capture::platform {

namespace {

bool listHas(std::string_view list, std::string_view name) {
    while (!list.empty()) {
        const size_t colon = list.find(':');
        if (list.substr(0, colon) == name) return true;
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return false;
}

std::optional<std::string> readText(const std::string& path) {
    auto bytes = readFileBytes(path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// GMarkup hands us the xfconf tree; only string properties two levels under "commands" matter.
struct XfconfReader {
    std::vector<std::string> path;  // names of the open <property> elements
    std::vector<DesktopShortcuts::CommandShortcut> defaults;
    std::vector<DesktopShortcuts::CommandShortcut> custom;
    bool hasCustom = false;

    static void start(GMarkupParseContext*, const gchar* element, const gchar** names, const gchar** values,
                      gpointer data, GError**) {
        auto* self = static_cast<XfconfReader*>(data);
        if (std::strcmp(element, "property") != 0) {
            if (std::strcmp(element, "channel") != 0) self->path.push_back("");
            return;
        }
        const char* name = nullptr;
        const char* type = nullptr;
        const char* value = nullptr;
        for (int i = 0; names[i]; ++i) {
            if (std::strcmp(names[i], "name") == 0) name = values[i];
            else if (std::strcmp(names[i], "type") == 0) type = values[i];
            else if (std::strcmp(names[i], "value") == 0) value = values[i];
        }
        self->path.push_back(name ? name : "");
        if (self->path.size() == 2 && self->path[0] == "commands" && self->path[1] == "custom") self->hasCustom = true;
        if (self->path.size() != 3 || self->path[0] != "commands" || !type || std::strcmp(type, "string") != 0 ||
            !value || !name)
            return;
        if (self->path[1] == "default") self->defaults.push_back({name, value});
        else if (self->path[1] == "custom") self->custom.push_back({name, value});
    }
    static void end(GMarkupParseContext*, const gchar* element, gpointer data, GError**) {
        auto* self = static_cast<XfconfReader*>(data);
        if (std::strcmp(element, "channel") != 0 && !self->path.empty()) self->path.pop_back();
    }
};

}  // namespace

std::optional<std::vector<std::string>> LinuxDesktopShortcutStore::gsettingsStrings(const std::string& schemaId,
                                                                                    const std::string& key) const {
    // Looked up first: GSettings aborts the process on a schema or key that is not installed.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId.c_str(), TRUE);
    if (!schema) return std::nullopt;
    std::optional<std::vector<std::string>> out;
    if (g_settings_schema_has_key(schema, key.c_str())) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        GVariant* value = g_settings_get_value(settings, key.c_str());
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            out = std::vector<std::string>{g_variant_get_string(value, nullptr)};
        } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
            out.emplace();
            gsize count = 0;
            const gchar** strings = g_variant_get_strv(value, &count);
            for (gsize i = 0; i < count; ++i) out->push_back(strings[i]);
            g_free(strings);
        }
        g_variant_unref(value);
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return out;
}

std::optional<std::string> LinuxDesktopShortcutStore::configFile(const std::string& relativePath) const {
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_CONFIG_HOME");
    if (home && home[0] == '/') {
        folders.push_back(home);
    } else if (const char* user = std::getenv("HOME"); user && user[0] == '/') {
        folders.push_back(appendingPathComponent(user, ".config"));
    }
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view list = dirs && dirs[0] ? dirs : "/etc/xdg";
    while (!list.empty()) {
        const size_t colon = list.find(':');
        const std::string_view folder = list.substr(0, colon);
        if (!folder.empty() && folder[0] == '/') folders.emplace_back(folder);
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    for (const std::string& folder : folders)
        if (auto text = readText(appendingPathComponent(folder, relativePath))) return text;
    return std::nullopt;
}

std::vector<DesktopShortcuts::CommandShortcut> xfceCommandShortcuts(const std::string& xml) {
    XfconfReader reader;
    GMarkupParser parser{};
    parser.start_element = &XfconfReader::start;
    parser.end_element = &XfconfReader::end;
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, &reader, nullptr);
    if (g_markup_parse_context_parse(context, xml.data(), static_cast<gssize>(xml.size()), nullptr))
        g_markup_parse_context_end_parse(context, nullptr);
    g_markup_parse_context_free(context);
    return reader.hasCustom ? reader.custom : reader.defaults;
}

DesktopSymbolicHotKeySource::DesktopSymbolicHotKeySource(std::shared_ptr<const DesktopShortcutStore> store,
                                                         std::string currentDesktop)
    : store_(std::move(store)), currentDesktop_(std::move(currentDesktop)) {}

std::optional<Json> DesktopSymbolicHotKeySource::symbolicHotKeys() const {
    std::vector<DesktopShortcuts::Binding> bindings;
    auto append = [&](std::vector<DesktopShortcuts::Binding> more) {
        bindings.insert(bindings.end(), more.begin(), more.end());
    };
    if (listHas(currentDesktop_, "GNOME")) {
        for (const DesktopShortcuts::GSettingsKey& key : DesktopShortcuts::gnomeKeys())
            if (auto strings = store_->gsettingsStrings(key.schema, key.key))
                append(DesktopShortcuts::gnomeBindings(key.id, *strings));
    }
    if (listHas(currentDesktop_, "KDE")) {
        if (auto text = store_->configFile("kglobalshortcutsrc")) append(DesktopShortcuts::kdeBindings(*text));
    }
    if (listHas(currentDesktop_, "XFCE")) {
        if (auto xml = store_->configFile("xfce4/xfconf/xfce-perchannel-xml/xfce4-keyboard-shortcuts.xml"))
            append(DesktopShortcuts::xfceBindings(xfceCommandShortcuts(*xml)));
    }
    return DesktopShortcuts::symbolicHotKeys(bindings);
}

std::string currentDesktopName() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return desktop ? desktop : "";
}

std::vector<SystemShortcuts::Hotkey> desktopScreenshotKeys() {
    static const auto store = std::make_shared<const LinuxDesktopShortcutStore>();
    return SystemShortcuts::current(DesktopSymbolicHotKeySource(store, currentDesktopName()));
}

}  // namespace capture::platform
