#pragma once
// The last row of the movie editor's controls: the last status message or, while an export
// runs, its progress with a cancel button; the estimated size; and the three ways out of the
// window ("복사", "다른 이름으로…", "새 파일로 내보내기"). It stays enabled during an export so
// the export can be cancelled; only its three buttons are disabled then. Each produced file goes
// to `finished`.
//
// Thread: main.

#include <QWidget>
#include <functional>

#include "CaptureCore/Shared/MediaItem.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace capture::app {

class ClampedLabel;
class LiquidAccentButton;
class VideoEditorModel;

class VideoExportBar : public QWidget {
    Q_OBJECT
public:
    // p × 100 rounded half away from zero, then "%": 0.994 → "99%", 0.995 → "100%".
    static QString percentText(double progress);

    VideoExportBar(VideoEditorModel& model, std::function<void(const MediaItem&)> finished, QWidget* parent = nullptr);

    ClampedLabel* statusText() const { return status_; }
    QWidget* progressGroup() const { return progressGroup_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* percent() const { return percent_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* estimate() const { return estimate_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* exportAsButton() const { return exportAs_; }
    LiquidAccentButton* exportButton() const { return export_; }

    void refresh();

private:
    VideoEditorModel& model_;
    std::function<void(const MediaItem&)> finished_;
    ClampedLabel* status_;
    QWidget* progressGroup_;
    QProgressBar* progress_;
    QLabel* percent_;
    QPushButton* cancel_;
    QLabel* estimate_;
    QPushButton* copy_;
    QPushButton* exportAs_;
    LiquidAccentButton* export_;
};

}  // namespace capture::app
