#include "BriskletCapture/Recording/PreparationModel.h"

#include "CaptureCore/Shared/Settings/UserDefaults.h"

namespace capture::app {

PreparationModel::PreparationModel(UserDefaults* defaults, QObject* parent)
    : QObject(parent), defaults_(defaults), preferences_(box().load()) {
    // Called on the thread that changed the key, also during this model's own write-back: the
    // stored value is looked at afterwards, on the main thread.
    UserDefaults& store = defaults_ ? *defaults_ : UserDefaults::standard();
    observer_ = store.addObserver([this](const std::string& key) {
        if (key != RecordingPreferences::defaultsKey) return;
        QMetaObject::invokeMethod(
            this, [this] { followStore(); }, Qt::QueuedConnection);
    });
}

PreparationModel::~PreparationModel() {
    (defaults_ ? *defaults_ : UserDefaults::standard()).removeObserver(observer_);
}

SettingsBox<RecordingPreferences> PreparationModel::box() const {
    return defaults_ ? RecordingPreferences::box(*defaults_) : RecordingPreferences::box();
}

void PreparationModel::publishMode(Mode mode) {
    mode_ = mode;
    emit modeChanged();
    emit changed();
}

void PreparationModel::publishPreferences(const RecordingPreferences& preferences) {
    preferences_ = preferences;
    emit preferencesChanged();
    emit changed();
}

void PreparationModel::publishOutput(RecordingOutput output) {
    output_ = output;
    emit outputChanged();
    emit changed();
}

void PreparationModel::publishMicLevel(float level) {
    micLevel_ = level;
    emit micLevelChanged();
    emit changed();
}

void PreparationModel::publishSizeText(const QString& text) {
    sizeText_ = text;
    emit sizeTextChanged();
    emit changed();
}

void PreparationModel::publishCanSwitchToWindow(bool can) {
    canSwitchToWindow_ = can;
    emit canSwitchToWindowChanged();
    emit changed();
}

RecordingPreferences PreparationModel::writeBack(const std::function<void(RecordingPreferences&)>& change) {
    // The stored value, not the published copy, is where the change starts: what the settings
    // window stored meanwhile is kept and shows from now on.
    const RecordingPreferences saved = box().update(change);
    publishPreferences(saved);
    if (onPreferencesChanged) onPreferencesChanged();
    return saved;
}

RecordingPreferences PreparationModel::writeBackCameraLook(
    const std::function<void(RecordingPreferences&)>& change) {
    const RecordingPreferences saved = writeBack(change);
    if (chooseCamera) chooseCamera(preferences_.cameraDevice);
    return saved;
}

void PreparationModel::followStore() {
    const RecordingPreferences stored = box().load();
    if (stored == preferences_) return;
    publishPreferences(stored);
    if (onPreferencesChanged) onPreferencesChanged();
}

}  // namespace capture::app
