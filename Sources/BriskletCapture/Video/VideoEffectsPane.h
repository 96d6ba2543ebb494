#pragma once
// The "확대·배경·자막" pane of the movie editor: the zoom with its focus point, the framed
// backdrop with its six styles, and the caption, all applied over the whole kept part. A slider
// drag is one undo step, committed when it ends; the toggle and each swatch are one step each;
// typing a caption refreshes the preview after a pause and becomes one step when the field loses
// the focus.
//
// Thread: main.

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QSlider;

namespace capture::app {

class VideoEditorModel;
struct VideoEditorState;

// One style swatch: the gradient the export draws for that style, ringed in the accent colour
// while it is the chosen one.
class BackdropStyleSwatch : public QAbstractButton {
public:
    BackdropStyleSwatch(int position, QWidget* parent = nullptr);
    int position() const { return position_; }
    QSize sizeHint() const override { return {26, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int position_;
};

class VideoEffectsPane : public QWidget {
    Q_OBJECT
public:
    // The zoom with one decimal in the user's locale, then "×": "1.0×", "2.5×".
    static QString zoomText(double zoom);
    static constexpr int kZoomSteps = 3000;   // 1 … 4
    static constexpr int kFocusSteps = 1000;  // 0 … 1

    explicit VideoEffectsPane(VideoEditorModel& model, QWidget* parent = nullptr);

    QSlider* zoomSlider() const { return zoom_; }
    QLabel* zoomValue() const { return zoomValue_; }
    QWidget* focusControls() const { return focus_; }
    QSlider* focusXSlider() const { return focusX_; }
    QSlider* focusYSlider() const { return focusY_; }
    QCheckBox* backdropToggle() const { return backdrop_; }
    QWidget* swatchRow() const { return swatchRow_; }
    const std::vector<BackdropStyleSwatch*>& swatches() const { return swatches_; }
    QPlainTextEdit* captionField() const { return caption_; }
    // True while the caption field has the keyboard focus.
    bool captionFocused() const { return captionFocused_; }

    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSlider* slider(int steps, const QString& name, std::function<void(VideoEditorState&, double)> write);
    void fitCaptionHeight();

    VideoEditorModel& model_;
    QSlider* zoom_;
    QLabel* zoomValue_;
    QWidget* focus_;
    QSlider* focusX_;
    QSlider* focusY_;
    QCheckBox* backdrop_;
    QWidget* swatchRow_;
    std::vector<BackdropStyleSwatch*> swatches_;
    QPlainTextEdit* caption_;
    bool captionFocused_ = false;
};

}  // namespace capture::app
