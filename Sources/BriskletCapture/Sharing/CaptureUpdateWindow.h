#pragma once
// The update window: what the updater is doing, the notes of an offered release and the buttons
// that move it on. It is built once and kept (closing only hides it); every phase change shows
// or hides its rows in place and fills in the texts.
//
// Return presses the phase's default button ("확인", "내려받기 페이지 열기", "지금 업데이트");
// Escape the cancel one ("닫기", "나중에"), or only hides the window where there is none.
//
// Thread: main.

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace capture::app {

class CaptureUpdater;

class CaptureUpdateWindow : public QDialog {
    Q_OBJECT
public:
    // `updater` outlives the window (it owns it).
    explicit CaptureUpdateWindow(CaptureUpdater& updater);
    // Shows the window, raised and focused.
    void present();

    QString title() const;
    QString subtitle() const;

protected:
    void reject() override;
    // The close button only hides the window: the phase stays for the next time it is shown.
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    void fillNotes();

    CaptureUpdater& updater_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* spinnerRow_ = nullptr;
    QLabel* spinnerText_ = nullptr;
    QWidget* notes_ = nullptr;
    QVBoxLayout* notesLayout_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* upToDateRow_ = nullptr;
    QWidget* failedRow_ = nullptr;
    QWidget* availableRow_ = nullptr;
    QLabel* availableCaption_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* downloadPage_ = nullptr;
    QPushButton* install_ = nullptr;
    std::string notesVersion_;
    std::vector<std::string> notesShown_;
};

}  // namespace capture::app
