#pragma once
// The first row of the movie editor's controls: play and pause, the time on the edited
// timeline, the speed of the edit, and undo and redo. It keeps no state: it shows the model's
// published values whenever they change and calls its operations. The window disables it while an
// export runs.
//
// Ctrl+Z and Ctrl+Shift+Z belong to the window's "편집" menu, which hands them to the focused
// widget or the nearest one above it that can undo (a text field undoes its typing, the movie
// editor its edit): a second binding of the same keys here would make both silent.
//
// Thread: main.

#include <QWidget>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;

namespace capture::app {

class VideoEditorModel;

class VideoPlayBar : public QWidget {
    Q_OBJECT
public:
    // The speeds offered, in menu order.
    static const std::vector<double>& speeds();
    // "0.25×", "1×", "1.5×": the value in the user's locale, then "×".
    static QString speedTitle(double speed);

    explicit VideoPlayBar(VideoEditorModel& model, QWidget* parent = nullptr);

    QToolButton* playButton() const { return play_; }
    QLabel* timeText() const { return time_; }
    QComboBox* speedPicker() const { return speed_; }
    QToolButton* undoButton() const { return undo_; }
    QToolButton* redoButton() const { return redo_; }

    void refresh();
    // The keys' way in: act only while the button would; true when they did.
    bool undoByKey();
    bool redoByKey();

protected:
    void changeEvent(QEvent* event) override;

private:
    VideoEditorModel& model_;
    QToolButton* play_;
    QLabel* time_;
    QComboBox* speed_;
    QToolButton* undo_;
    QToolButton* redo_;
};

}  // namespace capture::app
