#include "BriskletCapture/Settings/SettingsStore.h"

namespace capture::app {

namespace {

// `stored` with every field that differs between `before` and `after` taken from `after`; the
// fields are compared in their stored (JSON) form, so a field left out when absent (an optional)
// that `after` no longer has is removed from `stored` too. `stored` as it is when any of the three
// cannot be coded.
CapturePreferences withChanges(const CapturePreferences& before, const CapturePreferences& after,
                               const CapturePreferences& stored) {
    try {
        const Json from = coding::encode(before), to = coding::encode(after);
        Json merged = coding::encode(stored);
        if (!from.is_object() || !to.is_object() || !merged.is_object()) return stored;
        for (auto it = to.begin(); it != to.end(); ++it) {
            auto old = from.find(it.key());
            if (old == from.end() || *old != it.value()) merged[it.key()] = it.value();
        }
        for (auto it = from.begin(); it != from.end(); ++it)
            if (!to.contains(it.key())) merged.erase(it.key());
        return coding::decode<CapturePreferences>(merged);
    } catch (const std::exception&) {
        return stored;
    }
}

}  // namespace

SettingsStore::SettingsStore(std::string pane, CapturePreferences preferences, UserDefaults* defaults)
    : pane_(std::move(pane)), preferences_(preferences), previousPreferences_(std::move(preferences)),
      defaults_(defaults) {
    // Called on the writer's thread, also while this store writes: the store looks at the stored
    // value afterwards, on its own thread.
    observer_ = this->defaults().addObserver([this](const std::string& key) {
        if (key != CapturePreferences::kDefaultsKey) return;
        QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
    });
}

SettingsStore::~SettingsStore() { defaults().removeObserver(observer_); }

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
    const CapturePreferences before = preferences_;
    preferences_ = CapturePreferences::update(
        defaults(), [&](CapturePreferences& stored) { stored = withChanges(before, preferences, stored); });
    const CapturePreferences old = std::move(previousPreferences_);
    previousPreferences_ = preferences_;
    emit preferencesChanged();
    if (onPreferencesChange) onPreferencesChange(old, preferences_);
}

void SettingsStore::update(const std::function<void(CapturePreferences&)>& change) {
    CapturePreferences next = preferences_;
    change(next);
    setPreferences(next);
}

void SettingsStore::reload() {
    CapturePreferences stored = CapturePreferences::box(defaults()).load();
    if (stored == preferences_) return;
    preferences_ = stored;
    previousPreferences_ = std::move(stored);
    emit preferencesChanged();
}

}  // namespace capture::app
