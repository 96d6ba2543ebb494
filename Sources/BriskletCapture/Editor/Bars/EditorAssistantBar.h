#pragma once
// The strip where the user types a plain-language editing request: a field, a busy indicator
// while the assistant works, "적용" and a close button, below a hairline. It shows the window's
// state (the prompt, whether a request is with the assistant) and hands the user's actions to
// the window, which sends the request (ImageEditorView::requestEdit). Thread: main.

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "BriskletCapture/Editor/Bars/EditorBarParts.h"

namespace capture::app {

class EditorAssistantBar : public QWidget {
public:
    explicit EditorAssistantBar(QWidget* parent = nullptr);

    // Return in the field and "적용".
    std::function<void()> onRequest;
    // The close button.
    std::function<void()> onClose;
    // Each edit of the field.
    std::function<void(const QString&)> onPromptChanged;

    void setAsking(bool asking);
    QLineEdit* field() const { return field_; }
    QPushButton* applyButton() const { return apply_; }
    HoverPillButton* closeButton() const { return close_; }
    QWidget* busyIndicator() const { return busy_; }

private:
    void updateApply();

    QLineEdit* field_;
    QWidget* busy_;
    QPushButton* apply_;
    HoverPillButton* close_;
    bool asking_ = false;
};

}  // namespace capture::app
