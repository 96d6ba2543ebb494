#include "CaptureCore/Editor/EditorPreferences.h"

#include "CaptureCore/Shared/RawEnum.h"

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
    j["autoCropSubject"] = p.autoCropSubject;
    j["presets"] = encode(p.presets);
    coding::encodeIfPresent(j, "defaultPresetID", p.defaultPresetID);
    j["applyDefaultPresetToNewCaptures"] = p.applyDefaultPresetToNewCaptures;
    j["toolStyles"] = encode(p.toolStyles);
    j["recentStamps"] = encode(p.recentStamps);
}

void from_json(const Json& j, EditorPreferences& p) {
    using coding::require;
    coding::requireObject(j);
    p.syncToolDefaults = require<bool>(j, "syncToolDefaults");
    p.autoExpandCanvas = require<bool>(j, "autoExpandCanvas");
    p.cropSnapping = require<bool>(j, "cropSnapping");
    p.highlighterTextFit = require<bool>(j, "highlighterTextFit");
    p.closeAfterDrag = require<bool>(j, "closeAfterDrag");
    p.bringToFrontAfterDrag = require<bool>(j, "bringToFrontAfterDrag");
    p.defaultTool = require<std::string>(j, "defaultTool");
    p.rememberLastTool = require<bool>(j, "rememberLastTool");
    p.lastTool = require<std::string>(j, "lastTool");
    p.toolKeys = require<bool>(j, "toolKeys");
    p.autoCropSubject = require<bool>(j, "autoCropSubject");
    p.presets = require<std::vector<CanvasPreset>>(j, "presets");
    p.defaultPresetID = coding::optional<Uuid>(j, "defaultPresetID");
    p.applyDefaultPresetToNewCaptures = require<bool>(j, "applyDefaultPresetToNewCaptures");
    p.toolStyles = require<std::map<std::string, AnnotationStyle>>(j, "toolStyles");
    p.recentStamps = require<std::vector<StampChoice>>(j, "recentStamps");
}

}  // namespace capture
