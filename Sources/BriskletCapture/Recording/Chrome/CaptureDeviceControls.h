#pragma once
// The camera and microphone groups in the middle of the preparation toolbar: each a switch and a
// device menu, the camera's menu also holding the bubble's look (shape, size, mirror), the
// microphone's group a live input-level meter while the microphone is on. Switching a device and
// choosing one are wishes passed to the model's owner, which needs access requests and running
// captures for them; the camera's look is a plain setting, written back through the model. Both
// groups draw only from the model's published preferences and level and from the device lists
// they are shown; they are built once and updated in place.
// Thread: main.
//
//   auto* camera = new CameraControl(model, toolbar);
//   camera->showDevices(CaptureDeviceList::shared().cameras());

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "BriskletCapture/Widgets/UiTiming.h"
#include "CaptureCore/Recording/CaptureDevices.h"

class QAction;
class QMenu;
class QToolButton;

namespace capture::app {

class FrameTicker;
class HoverPillButton;
class PreparationModel;

// One entry of a device menu. Checked only when its id is the stored one: both absent (the
// default entry) or both present and equal, so a stored device that is not connected checks none.
struct DeviceMenuItem {
    QString title;
    std::optional<std::string> id;
    bool checked = false;
    friend bool operator==(const DeviceMenuItem&, const DeviceMenuItem&) = default;
};
// The default entry titled `defaultTitle`, then one per device in list order.
std::vector<DeviceMenuItem> deviceMenuItems(const QString& defaultTitle,
                                            const std::vector<CaptureDevice>& devices,
                                            const std::optional<std::string>& selected);

// The toolbar's pill buttons: a symbol in a 26 × 22 frame, the help as tooltip and accessible
// name. A toggle shows the accent pill while on; its symbol and help follow its state.
HoverPillButton* toolbarIconButton(const std::string& symbol, const QString& help, QWidget* parent);
void showToggle(HoverPillButton* button, bool on, const std::string& symbol, const QString& help);
// The small "chevron.down" button that opens `menu`, 18 × 22, borderless, without an indicator.
QToolButton* toolbarMenuButton(QMenu* menu, const QString& help, QWidget* parent);

// A capsule track with a bar from the leading edge: the level's share of the width, orange above
// 0.9, the accent colour otherwise. A new level is reached linearly over 0.08 s.
class LevelMeter : public QWidget {
public:
    static constexpr double kAnimation = 0.08;
    static constexpr float kHot = 0.9f;

    explicit LevelMeter(QWidget* parent = nullptr, UiTiming timing = UiTiming::shared());
    ~LevelMeter() override;

    // The share of the track a level fills: clamped to 0…1, 0 for a negative or undefined level.
    static double fillFraction(float level);
    static QColor barColor(float level);

    void setLevel(float level);
    float level() const { return level_; }
    // The share drawn now, animation included.
    double shownFraction() const;

    QSize sizeHint() const override { return {34, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int64_t now() const;
    UiTiming timing_;
    float level_ = 0;
    double from_ = 0;
    double to_ = 0;
    int64_t start_ = 0;
    std::unique_ptr<FrameTicker> ticker_;
};

class CameraControl : public QWidget {
public:
    explicit CameraControl(PreparationModel& model, QWidget* parent = nullptr);

    // The cameras the menu lists, in order.
    void showDevices(const std::vector<CaptureDevice>& cameras);
    // Shows the model's preferences: the switch, the device checks, the look.
    void refresh();

    HoverPillButton* toggle() const { return toggle_; }
    QToolButton* menuButton() const { return menuButton_; }
    QMenu* menu() const { return menu_; }
    // The device entries as shown, the default first.
    const std::vector<DeviceMenuItem>& items() const { return items_; }
    const std::vector<QAction*>& deviceActions() const { return deviceActions_; }
    QMenu* shapeMenu() const { return shapeMenu_; }
    QMenu* sizeMenu() const { return sizeMenu_; }
    QAction* mirrorAction() const { return mirror_; }

private:
    void rebuildDevices();

    QPointer<PreparationModel> model_;
    HoverPillButton* toggle_;
    QToolButton* menuButton_;
    QMenu* menu_;
    QAction* devicesEnd_;  // the divider after the device entries
    QMenu* shapeMenu_;
    QMenu* sizeMenu_;
    QAction* mirror_;
    std::vector<CaptureDevice> cameras_;
    std::vector<DeviceMenuItem> items_;
    std::vector<QAction*> deviceActions_;
};

class MicrophoneControl : public QWidget {
public:
    explicit MicrophoneControl(PreparationModel& model, QWidget* parent = nullptr,
                               UiTiming timing = UiTiming::shared());

    void showDevices(const std::vector<CaptureDevice>& microphones);
    // Shows the model's preferences and level: the switch, the meter (only while the microphone
    // is on), the device checks.
    void refresh();
    void showLevel();

    HoverPillButton* toggle() const { return toggle_; }
    LevelMeter* meter() const { return meter_; }
    QToolButton* menuButton() const { return menuButton_; }
    QMenu* menu() const { return menu_; }
    const std::vector<DeviceMenuItem>& items() const { return items_; }
    const std::vector<QAction*>& deviceActions() const { return deviceActions_; }

private:
    void rebuildDevices();

    QPointer<PreparationModel> model_;
    HoverPillButton* toggle_;
    LevelMeter* meter_;
    QToolButton* menuButton_;
    QMenu* menu_;
    std::vector<CaptureDevice> microphones_;
    std::vector<DeviceMenuItem> items_;
    std::vector<QAction*> deviceActions_;
};

}  // namespace capture::app
