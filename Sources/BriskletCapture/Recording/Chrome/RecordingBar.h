#pragma once
// The capsule shown while recording: a red dot (orange while paused), the elapsed time and four
// buttons — pause or resume, restart, delete and stop. Its empty parts drag the panel that holds
// it (FloatingControls). Built once and updated in place from its model.
//
//   auto* bar = new RecordingBar(model);   // hosted by FloatingControls under "recording.barOrigin"
//
// Thread: main.

#include <QPointer>
#include <QWidget>
#include <array>

#include "BriskletCapture/Recording/RecordingBarModel.h"

class QLabel;

namespace capture::app {

class HoverPillButton;

class RecordingBar : public QWidget {
public:
    static constexpr int dotSide = 9;
    static constexpr int timeMinimumWidth = 48;
    static constexpr QSize buttonSize{26, 24};

    explicit RecordingBar(RecordingBarModel* model, QWidget* parent = nullptr);

    // The parts as shown now, for tests and accessibility.
    QWidget* dot() const { return dot_; }
    QColor dotColor() const;
    QLabel* time() const { return time_; }
    // Pause or resume, restart, delete, stop.
    const std::array<HoverPillButton*, 4>& buttons() const { return buttons_; }

    // The texts and symbols of the first button and of the dot for a state.
    static QString pauseHelp(bool paused);
    static const char* pauseSymbol(bool paused);
    static QString dotLabel(bool paused);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showPaused(bool paused);
    void shapeWindow();

    QPointer<RecordingBarModel> model_;
    QWidget* dot_ = nullptr;
    QLabel* time_ = nullptr;
    QWidget* glass_ = nullptr;
    std::array<HoverPillButton*, 4> buttons_{};
};

}  // namespace capture::app
