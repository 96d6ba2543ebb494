#pragma once
// BriskletCapture/Capture/Markup: drawing on a fresh capture where it was taken.
// One on-screen markup: the panel that covers exactly the captured region with the canvas, the
// small bar beside it (tool menu, undo, copy, save, editor, cancel), the keys of both and the end
// of it all. Both panels are override-redirect like the selection's overlays, so they lie above
// every window; the surface takes the keyboard with a grab, since the window manager never
// focuses such a window. Both are in ChromeWindows while they exist, so grabs leave them out.
//
// A change of the displays moves the panels to where the region now is; when no display shows
// the region any more, the session ends with `keep` (marks made) or without output (none).
//
// Main thread only. finish() runs the completion at most once.

#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "BriskletCapture/Capture/Markup/InlineMarkup.h"
#include "BriskletCapture/Capture/Markup/InlineMarkupView.h"
#include "BriskletCapture/Capture/Selection/OverlayPool.h"

namespace capture::platform {
class KeyboardGrab;
}

namespace capture::app {

class InlineMarkupSession : public QObject, public std::enable_shared_from_this<InlineMarkupSession> {
public:
    using Output = InlineMarkupOutput;
    using Completion = std::function<void(std::optional<Output>)>;

    static constexpr const char* kSurfaceTitle = "캡처 영역에 직접 그리기";
    static constexpr const char* kBarTitle = "화면에 바로 주석";
    static constexpr const char* kToolMenuLabel = "주석 도구";
    static constexpr const char* kUndo = "되돌리기";
    static constexpr const char* kCopy = "복사";
    static constexpr const char* kSave = "저장";
    static constexpr const char* kEditor = "편집기";
    static constexpr const char* kCancel = "취소";
    static constexpr double kBarGap = 4;
    static constexpr int kKeyboardAttempts = 10;
    static constexpr int kKeyboardRetryMs = 50;

    struct Options {
        // The screens as the overlays see them; null: Qt's screens (OverlayPool::qtScreens).
        std::function<std::vector<OverlayScreen>()> screens;
        // The keyboard for the surface; null: the X11 grab when the application runs on X11.
        std::shared_ptr<platform::KeyboardGrab> keyboard;
        // Follow Qt's screen notifications (tests call screensChanged() themselves).
        bool observeScreens = true;
    };

    // Builds and shows everything over `bounds` (global points).
    static std::shared_ptr<InlineMarkupSession> open(std::shared_ptr<InlineMarkup> markup, const Rect& bounds,
                                                     Completion completion, Options options);
    static std::shared_ptr<InlineMarkupSession> open(std::shared_ptr<InlineMarkup> markup, const Rect& bounds,
                                                     Completion completion);
    ~InlineMarkupSession() override;

    // The bar, hidden and laid out: the tool menu ("tools") and the buttons "undo", "copy", "save",
    // "editor" and "cancel" by object name.
    static QWidget* makeBar();
    // Where the bar goes (global points, y up) for a bar of `size` beside `region`: above it when
    // it fits under the top of the chosen screen's visible frame, else below; centred; kept inside
    // that frame, its lower edges winning.
    static Point barOrigin(Size size, const Rect& region, const std::vector<OverlayScreen>& screens);

    void pickTool(int index);
    void undo();
    void finish(std::optional<Output> output);
    // Moves the panels after the displays changed, or ends the session when none shows the region.
    void screensChanged();

    bool isOpen() const { return bool(completion_); }
    const std::shared_ptr<InlineMarkup>& markup() const { return markup_; }
    InlineMarkupView* canvas() const { return canvas_; }
    OverlayPanel* surface() const { return surface_; }
    QWidget* bar() const { return bar_; }
    QComboBox* toolMenu() const { return toolMenu_; }
    QPushButton* undoButton() const { return undoButton_; }
    QPushButton* button(Output output) const;
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InlineMarkupSession(std::shared_ptr<InlineMarkup> markup, const Rect& bounds, Completion completion,
                        Options options);
    void build();
    // False when no screen shows any of the region.
    bool place();
    void takeKeyboard(int attempt);
    void makeKey();
    void changed();
    void teardown();

    std::shared_ptr<InlineMarkup> markup_;
    QPointer<InlineMarkupView> canvas_;
    QPointer<OverlayPanel> surface_;
    QPointer<QWidget> bar_;
    QPointer<QPushButton> undoButton_;
    bool monitoring_ = false;
    std::vector<QMetaObject::Connection> screenObserver_;
    Completion completion_;

    Rect bounds_;
    Options options_;
    QPointer<QComboBox> toolMenu_;
    QPointer<QPushButton> copyButton_, saveButton_, editorButton_, cancelButton_;
    QPointer<QTimer> screenTimer_;
};

}  // namespace capture::app
