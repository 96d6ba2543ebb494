#pragma once
// The history's section of the settings window: whether captures are recorded, how long and how
// many are kept, how the history panel looks, how much disk the history uses, its folder, and
// clearing it all after a confirmation. Every control writes straight into the library's
// preferences, which clamps, saves and reschedules its retention; the section keeps only the last
// storage figures and the result line of the last clearing.
//
//   auto* section = new HistorySettingsSection({library, scheduler, alerts, openFolder});
//
// Main thread only.

#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "BriskletCapture/Library/MediaLibrary.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace capture::app {

class AlertPresenter;
namespace SettingsBlocks {
class Stepper;
}

class HistorySettingsSection : public QWidget {
public:
    // Empty members fall back as noted.
    struct Services {
        std::shared_ptr<MediaLibrary> library;                      // required
        std::shared_ptr<Scheduler> scheduler;                       // null: Qt's timers
        std::shared_ptr<AlertPresenter> alerts;                     // null: Qt's message boxes
        std::function<void(const std::string& folder)> openFolder;  // null: the desktop opens it
    };

    // The confirmation of clearing everything, its buttons in order.
    static constexpr const char* kClearButton = "모두 지우기";
    static constexpr const char* kCancelButton = "취소";
    // How long after a clearing the figures are read again, in seconds.
    static constexpr double kRefreshDelay = 0.6;

    static QString retentionText(int64_t days);
    static QString maxCountText(int64_t count);
    static QString panelCardsText(int64_t cards);
    // The panel scale in percent, rounded half away from zero.
    static QString scaleText(double scale);
    // A byte count with decimal units ("12.3 MB").
    static QString byteCount(int64_t bytes, const QLocale& locale = QLocale());

    explicit HistorySettingsSection(Services services, QWidget* parent = nullptr);

    // Shows the library's preferences and record count.
    void reload();
    // Reads the storage figures again; the old ones stay until the new ones arrive.
    void refreshUsage();
    // Asks, then clears the whole history and shows the outcome.
    void confirmClearAll();
    // Makes the history's folder (a failure is ignored) and opens it.
    void openFolder();

    const std::optional<MediaLibrary::StorageUsage>& usage() const { return usage_; }
    const QString& message() const { return message_; }

    QCheckBox* enabledToggle() const { return enabled_; }
    SettingsBlocks::Stepper* retentionStepper() const { return retention_; }
    SettingsBlocks::Stepper* maxCountStepper() const { return maxCount_; }
    QCheckBox* floatingToggle() const { return floating_; }
    QComboBox* positionPicker() const { return position_; }
    QComboBox* stylePicker() const { return style_; }
    QComboBox* filterPicker() const { return filter_; }
    SettingsBlocks::Stepper* cardsStepper() const { return cards_; }
    QSlider* scaleSlider() const { return scale_; }
    QLabel* scaleLabel() const { return scaleValue_; }
    QCheckBox* openAtLaunchToggle() const { return openAtLaunch_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* detailLabel() const { return detail_; }
    QPushButton* openFolderButton() const { return openFolder_; }
    QPushButton* clearButton() const { return clear_; }
    QLabel* messageLabel() const { return messageLabel_; }

protected:
    // The figures are read again each time the section appears.
    void showEvent(QShowEvent* event) override;

private:
    void change(const std::function<void(HistoryPreferences&)>& edit);
    void showUsage();
    void usageArrived(MediaLibrary::StorageUsage usage);

    Services services_;
    std::optional<MediaLibrary::StorageUsage> usage_;
    QString message_;
    size_t recordCount_ = 0;
    bool shownBefore_ = false;
    std::shared_ptr<TimerHandle> pendingRefresh_;

    QCheckBox* enabled_;
    SettingsBlocks::Stepper* retention_;
    SettingsBlocks::Stepper* maxCount_;
    QCheckBox* floating_;
    QComboBox* position_;
    QComboBox* style_;
    QComboBox* filter_;
    SettingsBlocks::Stepper* cards_;
    QSlider* scale_;
    QLabel* scaleValue_;
    QCheckBox* openAtLaunch_;
    QLabel* total_;
    QLabel* detail_;
    QPushButton* openFolder_;
    QPushButton* clear_;
    QLabel* messageLabel_;
};

}  // namespace capture::app
