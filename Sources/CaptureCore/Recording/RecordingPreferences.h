#pragma once
// Every recording setting in one value, stored as one JSON object under "settings.recording".
// Reading is lenient key by key: a missing, null, mistyped or unknown value takes its default
// without spoiling the others; the frame rate is held to 30 or 60, the countdown snapped to
// 0, 3, 5 or 10 and the numbers of the click and key-stroke settings clamped. Writing writes the
// fields as they are (the two device ids only when set).
//
// Readers load it afresh at each use; writers change one field through box().update so two
// writers never revert each other. Thread: any (a plain value; the box is the defaults store's).

#include <optional>
#include <string>

#include "CaptureCore/Recording/RecordingEncoding.h"
#include "CaptureCore/Recording/RecordingOverlayModels.h"
#include "CaptureCore/Shared/Settings/JsonCoding.h"
#include "CaptureCore/Shared/Settings/SettingsBox.h"

namespace capture {

struct RecordingPreferences {
    RecordingFileFormat format = RecordingFileFormat::mp4;
    int fps = 30;
    RecordingQuality quality = RecordingQuality::high;
    RecordingMaxResolution maxResolution = RecordingMaxResolution::auto_;
    bool cursor = true;
    int countdown = 3;
    bool dimOutside = true;
    bool showBorder = true;
    bool showControlBar = true;
    bool menuBarTime = true;
    bool rememberRegion = true;
    bool includeOwnApp = false;
    bool systemAudio = true;
    bool microphone = false;
    std::optional<std::string> microphoneDevice;
    bool clickEffects = false;
    double clickSize = 50;
    double clickDuration = 0.7;
    int clickCount = 3;
    RecordingColor clickColor = RecordingColor::clickBlue();
    double clickOpacity = 0.5;
    bool showShortcuts = false;
    double keyFontSize = 16;
    KeyDisplayPosition keyPosition = KeyDisplayPosition::bottomCenter;
    double keyDuration = 1.5;
    bool camera = false;
    std::optional<std::string> cameraDevice;
    CameraShape cameraShape = CameraShape::rectangle;
    CameraSize cameraSize = CameraSize::medium;
    bool cameraMirror = false;

    static constexpr const char* defaultsKey = "settings.recording";
    // The shared box over the standard defaults store, and one over another store (tests, tools).
    static const SettingsBox<RecordingPreferences>& box();
    static SettingsBox<RecordingPreferences> box(UserDefaults& defaults);

    // The click style these preferences describe.
    ClickEffectStyle clickStyle() const { return ClickEffectStyle(clickCount, clickDuration, clickSize, clickOpacity); }

    friend bool operator==(const RecordingPreferences&, const RecordingPreferences&) = default;
};

void to_json(Json& j, const RecordingPreferences& p);
// Throws DecodingError only when `j` is not an object.
void from_json(const Json& j, RecordingPreferences& p);

}  // namespace capture
