#pragma once
// What the preparation toolbar shows and what it asks for, between the recording controller (the
// owner) and the toolbar. The owner writes the published values when a preparation starts and
// while it runs; the toolbar draws from them and reports each user choice through one of the ten
// callbacks, or, for a plain setting, through writeBack(), which changes one field of the stored
// recording preferences and publishes the result.
//
// The stored preferences are the one truth shared with the settings window: a write-back starts
// from the stored value, never from the published copy, and the model follows the store, so an
// edit made in the settings pane (or by the controller) while the toolbar is up shows in it and
// is never put back by the toolbar's next choice. Such a change published from the store is
// followed by onPreferencesChanged, as a write-back is, so the owner recomputes what depends on it.
//
// Every write of a published value notifies (changed() and the value's own signal), even when the
// value is the same. The callbacks start as no-ops; replacing one notifies nobody.
// Thread: main.
//
//   PreparationModel model;                      // the standard defaults store
//   model.record = [weak] { ... };               // the owner installs each callback once
//   model.writeBack([](RecordingPreferences& p) { p.fps = 60; });

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "BriskletCapture/Recording/Chrome/RecordingOverlayMode.h"
#include "CaptureCore/Recording/RecordingEncoding.h"
#include "CaptureCore/Recording/RecordingPreferences.h"

namespace capture {
class UserDefaults;
}

namespace capture::app {

class PreparationModel : public QObject {
    Q_OBJECT
public:
    using Mode = RecordingOverlayMode;

    // `defaults` null: the standard store. The preferences are loaded from it once, here.
    explicit PreparationModel(UserDefaults* defaults = nullptr, QObject* parent = nullptr);
    ~PreparationModel() override;
    PreparationModel(const PreparationModel&) = delete;
    PreparationModel& operator=(const PreparationModel&) = delete;

    // Published values.
    Mode mode() const { return mode_; }
    const RecordingPreferences& preferences() const { return preferences_; }
    RecordingOutput output() const { return output_; }
    float micLevel() const { return micLevel_; }
    const QString& sizeText() const { return sizeText_; }
    bool canSwitchToWindow() const { return canSwitchToWindow_; }

    // Written by the owner (and publishPreferences by the write-back).
    void publishMode(Mode mode);
    void publishPreferences(const RecordingPreferences& preferences);
    void publishOutput(RecordingOutput output);
    void publishMicLevel(float level);
    void publishSizeText(const QString& text);
    void publishCanSwitchToWindow(bool can);

    // The box of the store this model reads and writes.
    SettingsBox<RecordingPreferences> box() const;

    // The preference write-back: loads the stored value, lets `change` set its one field, saves
    // it, publishes it and calls onPreferencesChanged. Returns the value saved.
    RecordingPreferences writeBack(const std::function<void(RecordingPreferences&)>& change);
    // The camera's look (shape, size, mirror) is a write-back followed by chooseCamera with the
    // device just published, so that a running camera bubble takes the new look.
    RecordingPreferences writeBackCameraLook(const std::function<void(RecordingPreferences&)>& change);

    // The ten callbacks, called by the toolbar on the main thread, one per user action.
    std::function<void()> cancel = [] {};
    std::function<void()> screenshot = [] {};
    std::function<void(Mode)> chooseMode = [](Mode) {};
    std::function<void(RecordingOutput)> setOutput = [](RecordingOutput) {};
    std::function<void(bool on)> setCamera = [](bool) {};
    std::function<void(bool on)> setMicrophone = [](bool) {};
    std::function<void(std::optional<std::string> deviceID)> chooseCamera = [](std::optional<std::string>) {};
    std::function<void(std::optional<std::string> deviceID)> chooseMicrophone =
        [](std::optional<std::string>) {};
    std::function<void()> onPreferencesChanged = [] {};
    std::function<void()> record = [] {};

signals:
    // After any published value was written.
    void changed();
    void modeChanged();
    void preferencesChanged();
    void outputChanged();
    void micLevelChanged();
    void sizeTextChanged();
    void canSwitchToWindowChanged();

private:
    // The store's recording preferences changed: publish them when they differ from the copy.
    void followStore();

    UserDefaults* defaults_;
    int observer_ = 0;
    Mode mode_ = Mode::region;
    RecordingPreferences preferences_;
    RecordingOutput output_ = RecordingOutput::video;
    float micLevel_ = 0;
    QString sizeText_;
    bool canSwitchToWindow_ = true;
};

}  // namespace capture::app
