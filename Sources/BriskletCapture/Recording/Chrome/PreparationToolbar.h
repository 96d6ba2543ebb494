#pragma once
// The floating strip shown while a recording is prepared: in one row, cancel, the target kind
// (area, window, whole display), the output (video or GIF), a screenshot of the prepared area,
// the options menu (format, quality, size limit, frame rate, output, cursor), the camera and
// microphone groups, the system-audio, click-highlight and key-display switches, the output size
// and the record button. It draws only from its model and the device list and acts only through
// the model: a callback for what the owner must do, the write-back for a plain setting. Built
// once and updated in place on every published change; its size follows its content (the record
// button's title, the level meter), and the owner refits the panel that hosts it.
//
// Return presses the record button; Esc is the owner's (the panel's key handling).
// Thread: main.
//
//   auto* toolbar = new PreparationToolbar(model, &CaptureDeviceList::shared());
//   floating->setContent(toolbar);

#include <QPointer>
#include <QString>
#include <string>
#include <vector>

#include "BriskletCapture/Recording/PreparationModel.h"
#include "BriskletCapture/Widgets/LiquidGlass.h"
#include "CaptureCore/Recording/CaptureDevices.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace capture::app {

class CameraControl;
class CaptureDeviceList;
class HoverPillButton;
class LiquidAccentButton;
class MicrophoneControl;

class PreparationToolbar : public LiquidGlassSurface {
public:
    // The three effect switches: which field, its symbols and its help texts (on, off).
    struct EffectToggle {
        bool RecordingPreferences::*field;
        const char* symbolOn;
        const char* symbolOff;
        const char* helpOn;
        const char* helpOff;
    };
    static const std::vector<EffectToggle>& effectToggles();
    // The record button's title for an output: "GIF 녹화" or "녹화".
    static QString recordTitle(RecordingOutput output);

    // The shadow the hosting panel draws under the strip (it lies outside the strip itself).
    static constexpr double kShadowOpacity = 0.18;
    static constexpr int kShadowRadius = 12;
    static constexpr int kShadowOffsetY = 4;

    // `devices` null: the menus list only their default entries (until showDevices).
    explicit PreparationToolbar(PreparationModel& model, CaptureDeviceList* devices = nullptr,
                                QWidget* parent = nullptr);

    // The lists the device menus show (the device list's own, as they change).
    void showDevices(const std::vector<CaptureDevice>& cameras,
                     const std::vector<CaptureDevice>& microphones);
    // Shows the model's published values.
    void refresh();

    // Parts, for tests and the owner.
    // The fourteen items of the row, left to right.
    const std::vector<QWidget*>& items() const { return items_; }
    HoverPillButton* cancelButton() const { return cancel_; }
    HoverPillButton* modeButton(PreparationModel::Mode mode) const;
    HoverPillButton* outputButton(RecordingOutput output) const;
    HoverPillButton* screenshotButton() const { return screenshot_; }
    QToolButton* optionsButton() const { return optionsButton_; }
    QMenu* optionsMenu() const { return options_; }
    // A nested menu of the options menu by its title ("형식", "품질", "최대 해상도", "초당 프레임", "출력").
    QMenu* optionsPicker(const QString& title) const;
    QAction* cursorAction() const { return cursor_; }
    CameraControl* cameraControl() const { return camera_; }
    MicrophoneControl* microphoneControl() const { return microphone_; }
    HoverPillButton* effectButton(bool RecordingPreferences::*field) const;
    QLabel* sizeLabel() const { return size_; }
    LiquidAccentButton* recordButton() const { return record_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr qreal kCornerRadius = 16;
    // Without a compositor the hosting window takes the strip's rounded shape.
    void shapeWindow();
    QWidget* picker(const std::vector<HoverPillButton*>& buttons);
    // A choice of the options menu: the write-back of one field.
    void writeBack(const std::function<void(RecordingPreferences&)>& change);

    QPointer<PreparationModel> model_;
    std::vector<QWidget*> items_;
    HoverPillButton* cancel_;
    std::vector<std::pair<PreparationModel::Mode, HoverPillButton*>> modes_;
    std::vector<std::pair<RecordingOutput, HoverPillButton*>> outputs_;
    HoverPillButton* screenshot_;
    QToolButton* optionsButton_;
    QMenu* options_;
    std::vector<std::pair<QString, QMenu*>> pickers_;
    QAction* cursor_;
    CameraControl* camera_;
    MicrophoneControl* microphone_;
    std::vector<HoverPillButton*> effects_;
    QLabel* size_;
    LiquidAccentButton* record_;
};

}  // namespace capture::app
