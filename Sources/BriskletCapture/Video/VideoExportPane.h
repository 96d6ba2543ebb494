#pragma once
// The "내보내기" pane of the movie editor: the file format, the quality, the output size of a
// movie (original, an aspect ratio, a percentage or a size of its own) and the frame rate and
// largest width of a GIF, with a warning about long GIFs and the resulting pixel size and length.
// Every choice is one undo step with the preview following at once. The pane keeps nothing of
// its own: it is shown again from the model's state whenever that changes.
//
// Thread: main.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "CaptureCore/Recording/VideoExportSettings.h"
#include "CaptureCore/Shared/Geometry.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace capture::app {

class VideoEditorModel;

class VideoExportPane : public QWidget {
    Q_OBJECT
public:
    // "original", "ratio:16:9", "percent:50", "custom" (the custom size is not part of the key).
    static std::string sizeKey(const ExportSizeOption& option);
    // The option a key chooses, given the option in force and the size the editor would write
    // now. None: nothing changes (custom chosen while already custom). Entering custom starts
    // from the size the previous option produced (1280 × 720 without one).
    static std::optional<ExportSizeOption> optionForKey(const std::string& key, const ExportSizeOption& current,
                                                        std::optional<Size> outputSize);
    // The warning above 30 seconds of output, the plain note otherwise.
    struct GIFNote {
        QString text;
        bool warning = false;  // shown in orange
    };
    static GIFNote gifNote(double outputDuration);
    // "출력 1280 × 540 px  ·  길이 00:12.0".
    static QString outputLine(Size size, double outputDuration);

    explicit VideoExportPane(VideoEditorModel& model, QWidget* parent = nullptr);

    QWidget* formatPicker() const { return format_; }
    QWidget* qualityPicker() const { return quality_; }
    QComboBox* sizePicker() const { return size_; }
    QLineEdit* widthField() const { return width_; }
    QLineEdit* heightField() const { return height_; }
    QComboBox* fpsPicker() const { return fps_; }
    QComboBox* maxWidthPicker() const { return maxWidth_; }
    QLabel* gifNoteLabel() const { return note_; }
    QLabel* outputLabel() const { return output_; }
    QWidget* movieRow() const { return movieRow_; }
    QWidget* gifRows() const { return gifRows_; }

    // Chooses the size item of `key` as the user would.
    void chooseSizeKey(const std::string& key);
    void refresh();

private:
    void commitCustom(bool width);

    VideoEditorModel& model_;
    QWidget* format_;
    std::function<void()> refreshFormat_;
    QWidget* qualityBox_;
    QWidget* quality_;
    std::function<void()> refreshQuality_;
    QWidget* movieRow_;
    QComboBox* size_;
    QWidget* customBox_;
    QLineEdit* width_;
    QLineEdit* height_;
    QWidget* gifRows_;
    QComboBox* fps_;
    QComboBox* maxWidth_;
    QLabel* note_;
    std::optional<bool> noteWarning_;
    QLabel* output_;
};

}  // namespace capture::app
