#pragma once
// The in-place text editor the canvas opens over a text item: a plain-text field laid over the
// item's box, in its font and colours at the canvas's zoom. Its document keeps the editor's own
// undo history, so Ctrl+Z while typing undoes the typing and never the document's edits. Ctrl+Return
// and Escape both close it and keep what was typed; Return is a line break. Thread: main.

#include <QTextEdit>
#include <functional>

namespace capture::app {

class InlineTextView : public QTextEdit {
    Q_OBJECT

public:
    static constexpr const char* kAccessibleName = "글자 입력";

    explicit InlineTextView(QWidget* parent = nullptr);

    // Closes the editor, committing its text (set by the canvas).
    std::function<void()> commit = [] {};
    // The border's colour; the canvas's accent.
    QColor border;

    // Whether a key press is one this editor keeps from the window's shortcuts.
    static bool ownsKey(const QKeyEvent& event);

    // The room between the box's edges and its text, in points: kept around the text area, not in
    // the document, where a frame margin would be a step of the undo history.
    void setPadding(double across, double upDown);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBorder();
    bool forwardPaddingMouse(QMouseEvent* event);
};

}  // namespace capture::app
