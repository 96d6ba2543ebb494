#include "CaptureCore/Editor/EditorPreferences.h"

#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture {

void to_json(Json& j, const CanvasPreset& p) {
    j = Json::object();
    j["id"] = coding::encode(p.id);
    j["name"] = p.name;
    j["backdrop"] = coding::encode(p.backdrop);
}

void from_json(const Json& j, CanvasPreset& p) {
    coding::requireObject(j);
    p.id = coding::require<Uuid>(j, "id");
    p.name = coding::require<std::string>(j, "name");
    p.backdrop = coding::require<Backdrop>(j, "backdrop");
}

void to_json(Json& j, const StampChoice& c) {
    j = Json::object();
    j["kind"] = coding::encode(c.kind);
    j["value"] = c.value;
}

void from_json(const Json& j, StampChoice& c) {
    coding::requireObject(j);
    c.kind = coding::require<StampKind>(j, "kind");
    c.value = coding::require<std::string>(j, "value");
}

const CanvasPreset* EditorPreferences::defaultPreset() const {
    if (!defaultPresetID) return nullptr;
    for (const CanvasPreset& p : presets)
        if (p.id == *defaultPresetID) return &p;
    return nullptr;
}

const SettingsBox<EditorPreferences>& EditorPreferences::box() {
    static const SettingsBox<EditorPreferences> shared(kDefaultsKey, EditorPreferences{});
    return shared;
}

SettingsBox<EditorPreferences> EditorPreferences::box(UserDefaults& defaults) {
    return SettingsBox<EditorPreferences>(kDefaultsKey, EditorPreferences{}, &defaults);
}

void to_json(Json& j, const EditorPreferences& p) {
    using coding::encode;
    j = Json::object();
    j["syncToolDefaults"] = p.syncToolDefaults;
    j["autoExpandCanvas"] = p.autoExpandCanvas;
    j["cropSnapping"] = p.cropSnapping;
    j["highlighterTextFit"] = p.highlighterTextFit;
    j["closeAfterDrag"] = p.closeAfterDrag;
    j["bringToFrontAfterDrag"] = p.bringToFrontAfterDrag;
    j["defaultTool"] = p.defaultTool;
    j["rememberLastTool"] = p.rememberLastTool;
    j["lastTool"] = p.lastTool;
    j["toolKeys"] = p.toolKeys;
    j["combineAsEditable"] = p.combineAsEditable;
    j["autoCropSubject"] = p.autoCropSubject;
    j["presets"] = encode(p.presets);
    coding::encodeIfPresent(j, "defaultPresetID", p.defaultPresetID);
    j["applyDefaultPresetToNewCaptures"] = p.applyDefaultPresetToNewCaptures;
    j["toolStyles"] = encode(p.toolStyles);
    j["recentStamps"] = encode(p.recentStamps);
    j["favoriteColors"] = encode(p.favoriteColors);
}

namespace {

// The members of a stored map that decode; a value that is no object gives nothing.
template <class T>
std::map<std::string, T> lossyMap(const Json& obj, std::string_view key) {
    std::map<std::string, T> out;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_object()) return out;
    for (auto member = it->begin(); member != it->end(); ++member) {
        try {
            out.emplace(member.key(), coding::decode<T>(member.value()));
        } catch (const std::exception&) {
        }
    }
    return out;
}

}  // namespace

void from_json(const Json& j, EditorPreferences& p) {
    using coding::lenient;
    using coding::lossyArray;
    coding::requireObject(j);
    const EditorPreferences d;
    p.syncToolDefaults = lenient(j, "syncToolDefaults", d.syncToolDefaults);
    p.autoExpandCanvas = lenient(j, "autoExpandCanvas", d.autoExpandCanvas);
    p.cropSnapping = lenient(j, "cropSnapping", d.cropSnapping);
    p.highlighterTextFit = lenient(j, "highlighterTextFit", d.highlighterTextFit);
    p.closeAfterDrag = lenient(j, "closeAfterDrag", d.closeAfterDrag);
    p.bringToFrontAfterDrag = lenient(j, "bringToFrontAfterDrag", d.bringToFrontAfterDrag);
    p.defaultTool = lenient(j, "defaultTool", d.defaultTool);
    p.rememberLastTool = lenient(j, "rememberLastTool", d.rememberLastTool);
    p.lastTool = lenient(j, "lastTool", d.lastTool);
    p.toolKeys = lenient(j, "toolKeys", d.toolKeys);
    p.combineAsEditable = lenient(j, "combineAsEditable", d.combineAsEditable);
    p.autoCropSubject = lenient(j, "autoCropSubject", d.autoCropSubject);
    p.presets = lossyArray<CanvasPreset>(j, "presets", {});
    p.defaultPresetID = lenient<std::optional<Uuid>>(j, "defaultPresetID", std::nullopt);
    p.applyDefaultPresetToNewCaptures =
        lenient(j, "applyDefaultPresetToNewCaptures", d.applyDefaultPresetToNewCaptures);
    p.toolStyles = lossyMap<AnnotationStyle>(j, "toolStyles");
    p.recentStamps = lossyArray<StampChoice>(j, "recentStamps", {});
    p.favoriteColors = lossyArray<RGBA>(j, "favoriteColors", {});
}

}  // namespace capture
