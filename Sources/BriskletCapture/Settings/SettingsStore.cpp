#include "BriskletCapture/Settings/SettingsStore.h"

namespace capture::app {

SettingsStore::SettingsStore(std::string pane, CapturePreferences preferences, UserDefaults* defaults)
    : pane_(std::move(pane)), preferences_(preferences), previousPreferences_(std::move(preferences)),
      defaults_(defaults) {}

UserDefaults& SettingsStore::defaults() const { return defaults_ ? *defaults_ : UserDefaults::standard(); }

std::string SettingsStore::storedPane(UserDefaults& defaults) {
    return defaults.string(kLastPaneKey).value_or("general");
}

void SettingsStore::setPane(const std::string& pane) {
    if (pane == pane_) return;
    pane_ = pane;
    defaults().setString(kLastPaneKey, pane_);
    emit paneChanged();
    if (onPaneChange) onPaneChange(pane_);
}

void SettingsStore::setPreferences(const CapturePreferences& preferences) {
    if (preferences == preferences_) return;
    preferences_ = preferences;
    const CapturePreferences old = std::move(previousPreferences_);
    previousPreferences_ = preferences_;
    CapturePreferences::box(defaults()).save(preferences_);
    emit preferencesChanged();
    if (onPreferencesChange) onPreferencesChange(old, preferences_);
}

void SettingsStore::update(const std::function<void(CapturePreferences&)>& change) {
    CapturePreferences next = preferences_;
    change(next);
    setPreferences(next);
}

}  // namespace capture::app
