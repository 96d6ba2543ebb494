#include "CaptureCore/Recording/RecordingPreferences.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace capture {

const SettingsBox<RecordingPreferences>& RecordingPreferences::box() {
    static const SettingsBox<RecordingPreferences> shared(defaultsKey, RecordingPreferences{});
    return shared;
}

SettingsBox<RecordingPreferences> RecordingPreferences::box(UserDefaults& defaults) {
    return SettingsBox<RecordingPreferences>(defaultsKey, RecordingPreferences{}, &defaults);
}

void to_json(Json& j, const RecordingPreferences& p) {
    j = Json::object();
    j["format"] = coding::encode(p.format);
    j["fps"] = p.fps;
    j["quality"] = coding::encode(p.quality);
    j["maxResolution"] = coding::encode(p.maxResolution);
    j["cursor"] = p.cursor;
    j["countdown"] = p.countdown;
    j["dimOutside"] = p.dimOutside;
    j["showBorder"] = p.showBorder;
    j["showControlBar"] = p.showControlBar;
    j["menuBarTime"] = p.menuBarTime;
    j["rememberRegion"] = p.rememberRegion;
    j["includeOwnApp"] = p.includeOwnApp;
    j["systemAudio"] = p.systemAudio;
    j["microphone"] = p.microphone;
    coding::encodeIfPresent(j, "microphoneDevice", p.microphoneDevice);
    j["clickEffects"] = p.clickEffects;
    j["clickSize"] = coding::encodeDouble(p.clickSize);
    j["clickDuration"] = coding::encodeDouble(p.clickDuration);
    j["clickCount"] = p.clickCount;
    j["clickColor"] = coding::encode(p.clickColor);
    j["clickOpacity"] = coding::encodeDouble(p.clickOpacity);
    j["showShortcuts"] = p.showShortcuts;
    j["keyFontSize"] = coding::encodeDouble(p.keyFontSize);
    j["keyPosition"] = coding::encode(p.keyPosition);
    j["keyDuration"] = coding::encodeDouble(p.keyDuration);
    j["camera"] = p.camera;
    coding::encodeIfPresent(j, "cameraDevice", p.cameraDevice);
    j["cameraShape"] = coding::encode(p.cameraShape);
    j["cameraSize"] = coding::encode(p.cameraSize);
    j["cameraMirror"] = p.cameraMirror;
}

namespace {

// Ties go to the smaller value: the list is scanned upwards and only a strictly nearer one wins.
int snapCountdown(int seconds) {
    static constexpr std::array<int, 4> choices{0, 3, 5, 10};
    int best = choices[0];
    long long bestDistance = std::llabs(static_cast<long long>(seconds) - best);
    for (int c : choices) {
        const long long d = std::llabs(static_cast<long long>(seconds) - c);
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

template <class T>
T clampRange(T v, T lo, T hi) {
    return std::min(std::max(v, lo), hi);
}

}  // namespace

void from_json(const Json& j, RecordingPreferences& p) {
    coding::requireObject(j);
    const RecordingPreferences d;
    p.format = coding::lenient(j, "format", d.format);
    p.fps = coding::lenient(j, "fps", d.fps);
    p.quality = coding::lenient(j, "quality", d.quality);
    p.maxResolution = coding::lenient(j, "maxResolution", d.maxResolution);
    p.cursor = coding::lenient(j, "cursor", d.cursor);
    p.countdown = coding::lenient(j, "countdown", d.countdown);
    p.dimOutside = coding::lenient(j, "dimOutside", d.dimOutside);
    p.showBorder = coding::lenient(j, "showBorder", d.showBorder);
    p.showControlBar = coding::lenient(j, "showControlBar", d.showControlBar);
    p.menuBarTime = coding::lenient(j, "menuBarTime", d.menuBarTime);
    p.rememberRegion = coding::lenient(j, "rememberRegion", d.rememberRegion);
    p.includeOwnApp = coding::lenient(j, "includeOwnApp", d.includeOwnApp);
    p.systemAudio = coding::lenient(j, "systemAudio", d.systemAudio);
    p.microphone = coding::lenient(j, "microphone", d.microphone);
    p.microphoneDevice = coding::lenient(j, "microphoneDevice", d.microphoneDevice);
    p.clickEffects = coding::lenient(j, "clickEffects", d.clickEffects);
    p.clickSize = coding::lenient(j, "clickSize", d.clickSize);
    p.clickDuration = coding::lenient(j, "clickDuration", d.clickDuration);
    p.clickCount = coding::lenient(j, "clickCount", d.clickCount);
    p.clickColor = coding::lenient(j, "clickColor", d.clickColor);
    p.clickOpacity = coding::lenient(j, "clickOpacity", d.clickOpacity);
    p.showShortcuts = coding::lenient(j, "showShortcuts", d.showShortcuts);
    p.keyFontSize = coding::lenient(j, "keyFontSize", d.keyFontSize);
    p.keyPosition = coding::lenient(j, "keyPosition", d.keyPosition);
    p.keyDuration = coding::lenient(j, "keyDuration", d.keyDuration);
    p.camera = coding::lenient(j, "camera", d.camera);
    p.cameraDevice = coding::lenient(j, "cameraDevice", d.cameraDevice);
    p.cameraShape = coding::lenient(j, "cameraShape", d.cameraShape);
    p.cameraSize = coding::lenient(j, "cameraSize", d.cameraSize);
    p.cameraMirror = coding::lenient(j, "cameraMirror", d.cameraMirror);

    if (p.fps != 30 && p.fps != 60) p.fps = 30;
    p.countdown = snapCountdown(p.countdown);
    p.clickSize = clampRange(p.clickSize, 30.0, 100.0);
    p.clickDuration = clampRange(p.clickDuration, 0.3, 2.0);
    p.clickOpacity = clampRange(p.clickOpacity, 0.2, 1.0);
    p.keyFontSize = clampRange(p.keyFontSize, 12.0, 32.0);
    p.keyDuration = clampRange(p.keyDuration, 0.5, 5.0);
    p.clickCount = clampRange(p.clickCount, 1, 5);
}

}  // namespace capture
