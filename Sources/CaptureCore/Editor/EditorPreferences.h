#pragma once
// The editor's settings, one JSON object under "settings.editor": what the editor windows, the
// canvas, the capture flow, image combining and the settings window read (tool choice, snapping,
// text fit, the canvas presets and the default one for new captures) and what the editor writes
// back (the last tool, the tool styles, the recent stamps, the favourite colours).
//
// Decoding fails only when the stored value is no JSON object. Otherwise each field is read on its
// own: a key that is missing, null, of the wrong type or undecodable gives that field its default
// and touches no other. Lists and maps keep every element that decodes and drop only the ones that
// do not, so a writer that saves the value back never wipes the user's other presets, styles,
// stamps or colours because one of them went bad. Nothing is clamped: a tool name that names no
// tool stays as stored (readers fall back to the arrow).
//
// Writers go through the box's `update()`, changing only their own fields.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Editor/Annotations/AnnotationStyle.h"
#include "CaptureCore/Editor/Annotations/RGBA.h"
#include "CaptureCore/Editor/Imaging/Backdrop.h"
#include "CaptureCore/Editor/StampChoice.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"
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
    static constexpr size_t kFavoriteColorLimit = 8;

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
    bool combineAsEditable = true;
    bool autoCropSubject = true;
    std::vector<CanvasPreset> presets;
    std::optional<Uuid> defaultPresetID;
    bool applyDefaultPresetToNewCaptures = false;
    // Keyed by the raw name of an annotation kind.
    std::map<std::string, AnnotationStyle> toolStyles;
    // Most recent first, at most kRecentStampLimit, no two equal.
    std::vector<StampChoice> recentStamps;
    // Most recent first, at most kFavoriteColorLimit, all opaque (the colour control keeps them so).
    std::vector<RGBA> favoriteColors;

    // The preset whose id is `defaultPresetID`; nothing when unset or unmatched.
    const CanvasPreset* defaultPreset() const;

    static const SettingsBox<EditorPreferences>& box();
    static SettingsBox<EditorPreferences> box(UserDefaults& defaults);

    friend bool operator==(const EditorPreferences&, const EditorPreferences&) = default;
};
void to_json(Json& j, const EditorPreferences& prefs);
void from_json(const Json& j, EditorPreferences& prefs);

}  // namespace capture
