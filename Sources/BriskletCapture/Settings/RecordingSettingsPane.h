#pragma once
// The recording pane of the settings window: every recording setting in six groups (recording,
// the recorded area, sound, click highlight, key display, camera), with the microphones and
// cameras of the device list in the device menus. Controls whose feature is off are disabled,
// never hidden, and keep their values.
//
// The pane and the preparation toolbar share one truth, the stored "settings.recording": every
// control changes its own field (a reset button its own few) on the value stored now, never on a
// copy the pane read earlier, so an edit here never puts back what the toolbar or the recording
// controller stored meanwhile (format, frame rate, camera, devices…). Their writes reach the pane
// through the defaults store's change callbacks and show at once. Main thread only.
//
// Usage: auto* pane = new RecordingSettingsPane(defaults, &CaptureDeviceList::shared());

#include <QColor>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Settings/SettingsPanes.h"
#include "CaptureCore/Recording/CaptureDevices.h"
#include "CaptureCore/Recording/RecordingPreferences.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace capture::app {

class CaptureDeviceList;

class RecordingSettingsPane : public ReloadingPane {
public:
    // The value texts of the slider rows and the stepper.
    static QString pointsText(double points);    // the whole points, the fraction dropped: 52.5 → "52pt"
    static QString secondsText(double seconds);  // one decimal: 2.0 → "2.0초"
    static QString percentText(double share);    // 0.35 → "35%", halves away from zero
    static QString ringsText(int count);         // 3 → "고리 3개"
    // A colour picked in the well as stored: its Display P3 components, each clamped to 0…1,
    // without its alpha (its own components when it cannot be converted).
    static RecordingColor recordingColor(const QColor& color);
    // The stored colour as the well shows it: the P3 components, opaque.
    static QColor shownColor(const RecordingColor& color);

    // `devices` null: the device menus hold only their default entries (until showDevices).
    explicit RecordingSettingsPane(UserDefaults& defaults, CaptureDeviceList* devices = nullptr,
                                   QWidget* parent = nullptr);
    ~RecordingSettingsPane() override;

    // Reads the stored preferences and shows them.
    void reload() override;
    // The devices the menus list, in order.
    void showDevices(const std::vector<CaptureDevice>& microphones,
                     const std::vector<CaptureDevice>& cameras);
    // The value last read from the store (or written by the pane).
    const RecordingPreferences& preferences() const { return preferences_; }
    // What the colour well does with a picked colour.
    void pickColor(const QColor& color);
    void openColorDialog();

    // Parts, for tests.
    QLabel* groupTitle(int group) const { return titles_.at(size_t(group)); }
    QCheckBox* toggle(const QString& label) const;
    SettingsBlocks::Segmented* formatPicker() const { return format_; }
    SettingsBlocks::Segmented* fpsPicker() const { return fps_; }
    SettingsBlocks::Segmented* qualityPicker() const { return quality_; }
    QComboBox* resolutionMenu() const { return resolution_; }
    QComboBox* countdownMenu() const { return countdown_; }
    QComboBox* microphoneMenu() const { return microphoneMenu_; }
    // The slider rows by title ("크기", "지속 시간", "불투명도", "글자 크기", "표시 시간").
    QSlider* slider(const QString& title) const;
    QLabel* valueText(const QString& title) const;
    SettingsBlocks::Stepper* ringStepper() const { return rings_; }
    QAbstractButton* colorWell() const { return colorWell_; }
    QAbstractButton* clickResetButton() const { return clickReset_; }
    QComboBox* keyPositionMenu() const { return keyPosition_; }
    QLabel* keyNote() const { return keyNote_; }
    QAbstractButton* keyResetButton() const { return keyReset_; }
    QComboBox* cameraMenu() const { return cameraMenu_; }
    SettingsBlocks::Segmented* cameraShapePicker() const { return cameraShape_; }
    SettingsBlocks::Segmented* cameraSizePicker() const { return cameraSize_; }
    // The blocks disabled while their feature is off.
    QWidget* clickBlock() const { return clickBlock_; }
    QWidget* keyBlock() const { return keyBlock_; }
    QWidget* cameraBlock() const { return cameraBlock_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct SliderRow {
        QString title;
        QSlider* slider;
        QLabel* value;
        double RecordingPreferences::*field;
        double lower, step;
        std::function<QString(double)> text;
    };

    // Changes the stored value with `change` and shows what is stored then.
    void write(const std::function<void(RecordingPreferences&)>& change);
    void showValues();
    void fillDeviceMenu(QComboBox* menu, const QString& defaultTitle,
                        const std::vector<CaptureDevice>& devices);
    QWidget* sliderRow(const QString& title, double RecordingPreferences::*field, double lower, double upper,
                       double step, std::function<QString(double)> text);
    SettingsBox<RecordingPreferences> box() const;

    UserDefaults& defaults_;
    QPointer<CaptureDeviceList> devices_;
    int observer_ = 0;
    RecordingPreferences preferences_;
    std::vector<CaptureDevice> microphones_;
    std::vector<CaptureDevice> cameras_;

    std::vector<QLabel*> titles_;
    std::vector<std::pair<QCheckBox*, bool RecordingPreferences::*>> toggles_;
    SettingsBlocks::Segmented* format_;
    SettingsBlocks::Segmented* fps_;
    SettingsBlocks::Segmented* quality_;
    QComboBox* resolution_;
    QComboBox* countdown_;
    QComboBox* microphoneMenu_;
    std::vector<SliderRow> sliders_;
    SettingsBlocks::Stepper* rings_;
    QAbstractButton* colorWell_;
    QAbstractButton* clickReset_;
    QComboBox* keyPosition_;
    QLabel* keyNote_;
    QAbstractButton* keyReset_;
    QComboBox* cameraMenu_;
    SettingsBlocks::Segmented* cameraShape_;
    SettingsBlocks::Segmented* cameraSize_;
    QWidget* clickBlock_;
    QWidget* keyBlock_;
    QWidget* cameraBlock_;
};

}  // namespace capture::app
