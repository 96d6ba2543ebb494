#pragma once
// The editor's settings, one JSON object under "settings.editor": what the editor windows, the
// canvas and the capture flow read (tool choice, snapping, text fit, the canvas presets and the
// default one for new captures) and what the editor writes back (the last tool, the tool styles,
// the recent stamps). Decoding is strict, every key required except "defaultPresetID", so the
// settings box's key-by-key repair decides what survives a bad value; writers go through
// `update()` so that each changes only its own fields.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Editor/AnnotationStyle.h"
#include "CaptureCore/Editor/Backdrop.h"
#include "CaptureCore/Editor/StampChoice.h"
#include "CaptureCore/Shared/SettingsBox.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture {

struct CanvasPreset {
    Uuid id = Uuid::random();
    std::string name;
    Backdrop backdrop;
    friend bool operator==(const CanvasPreset&, const CanvasPreset&) = default;
};
void to_json(Json& j, const CanvasPreset& preset);
void from_json(const Json& j, CanvasPreset& preset);

void to_json(Json& j, const StampChoice& choice);
void from_json(const Json& j, StampChoice& choice);

struct EditorPreferences {
    static constexpr const char* kDefaultsKey = "settings.editor";
    static constexpr size_t kRecentStampLimit = 16;

    bool syncToolDefaults = true;
    bool autoExpandCanvas = true;
    bool cropSnapping = true;
    bool highlighterTextFit = true;
    bool closeAfterDrag = true;
    bool bringToFrontAfterDrag = false;
    std::string defaultTool = "arrow";
    bool rememberLastTool = true;
    std::string lastTool = "arrow";
    bool toolKeys = true;
    bool autoCropSubject = true;
    std::vector<CanvasPreset> presets;
    std::optional<Uuid> defaultPresetID;
    bool applyDefaultPresetToNewCaptures = false;
    // Keyed by the raw name of an annotation kind.
    std::map<std::string, AnnotationStyle> toolStyles;
    // Most recent first, at most kRecentStampLimit, no two equal.
    std::vector<StampChoice> recentStamps;

    // The preset whose id is `defaultPresetID`; nothing when unset or unmatched.
    const CanvasPreset* defaultPreset() const;

    static const SettingsBox<EditorPreferences>& box();
    static SettingsBox<EditorPreferences> box(UserDefaults& defaults);

    friend bool operator==(const EditorPreferences&, const EditorPreferences&) = default;
};
void to_json(Json& j, const EditorPreferences& prefs);
void from_json(const Json& j, EditorPreferences& prefs);

}  // namespace capture
