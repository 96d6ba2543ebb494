#pragma once
// The "소리" pane of the movie editor: one row per audio track of the loaded movie with its role,
// a choice of original, mute or a volume of its own, and the volume slider while that is chosen.
// Choosing a mode is one undo step; a whole slider drag is one too, committed when it ends.
// The rows are made once per loaded movie and updated in place.
//
// Thread: main.

#include <QWidget>
#include <functional>
#include <vector>

class QButtonGroup;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace capture::app {

class VideoEditorModel;

class VideoAudioPane : public QWidget {
    Q_OBJECT
public:
    // (volume × 100) rounded half away from zero, then "%": 0.125 → "13%", 0.005 → "1%".
    static QString volumeText(double volume);
    static constexpr int kSliderSteps = 1000;

    explicit VideoAudioPane(VideoEditorModel& model, QWidget* parent = nullptr);

    struct Row {
        QWidget* widget = nullptr;
        QLabel* role = nullptr;
        QButtonGroup* mode = nullptr;
        QSlider* volume = nullptr;
        QLabel* volumeText = nullptr;
    };
    const std::vector<Row>& rows() const { return rows_; }
    QLabel* note() const { return note_; }
    QLabel* silence() const { return silence_; }

    void refresh();

private:
    void rebuild();

    VideoEditorModel& model_;
    QVBoxLayout* column_;
    QLabel* silence_ = nullptr;
    QLabel* note_ = nullptr;
    std::vector<Row> rows_;
    bool built_ = false;
};

}  // namespace capture::app
