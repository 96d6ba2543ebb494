#pragma once
// The canvas of on-screen markup: it fills the panel over the captured region, shows the capture
// with its marks through the editor's renderer, turns drags into marks with the current tool and
// opens a one-line field for the text tool. Main thread only.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "BriskletCapture/Capture/Markup/InlineMarkup.h"

#include <QLineEdit>

namespace capture::app {

class InlineMarkupView : public QWidget {
public:
    static constexpr const char* kAccessibleName = "화면 주석 영역";
    static constexpr const char* kPlaceholder = "글자 입력";
    static constexpr int kFieldWidth = 220;
    static constexpr int kFieldHeight = 27;

    explicit InlineMarkupView(std::shared_ptr<InlineMarkup> markup, QWidget* parent = nullptr);

    // After every commit and undo, so the session can follow the undo stack.
    std::function<void()> changed = [] {};

    // The document point under a position of this view; positions outside land on the image edge.
    Point point(QPointF position) const;
    // Commits the open field's text, if any, and closes the field.
    void commitText();
    // Closes the open field without committing it.
    void dropText();
    QLineEdit* input() const { return input_; }
    const std::vector<Annotation>& draft() const { return draft_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void openField(QPointF at);
    void closeField();

    std::shared_ptr<InlineMarkup> markup_;
    std::optional<Point> start_;
    std::vector<Annotation> draft_;
    QPointer<QLineEdit> input_;
    Point textOrigin_;
};

}  // namespace capture::app
