#pragma once
// The window of every piece of recording chrome: borderless, never activating the application,
// see-through where a compositing manager lets it be, on every desktop and above other windows,
// and able to hand its key presses to a closure before anything else sees them.
//
// Two levels: the area overlay (overlayLevel) and everything above it (floatingLevel: countdown,
// camera bubble, toolbar, bar). Both are override-redirect windows: no window manager frames,
// moves or stacks them, so the overlay lies exactly over its screen and above every managed
// window, and the panels of the upper level are raised over it whenever an overlay panel is
// shown. They are on every desktop and out of the taskbar; they take the keyboard only when
// `canTakeKey` says so, when made key or clicked.
//
// Frames are global points (y up), converted through the panel's RecordingScreens.
//
//   auto* panel = new RecordingPanel(frame, RecordingPanel::floatingLevel);
//   panel->setCanTakeKey(true);
//   panel->keyHandler = [](const platform::KeyPress& key) { return key.keyCode == KeyCodes::escape; };
//   panel->setContent(view);
//   panel->orderFront();
//
// Thread: main.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "BriskletCapture/Recording/Chrome/RecordingScreens.h"
#include "CaptureCore/Shared/Geometry.h"
#include "Platform/Qt/KeyPress.h"

namespace capture::app {

class RecordingPanel : public QWidget {
public:
    // True: the key is handled and goes no further.
    using KeyHandler = std::function<bool(const platform::KeyPress&)>;

    static constexpr int overlayLevel = 100;
    static constexpr int floatingLevel = 101;

    // Translucent exactly when panels can be (Theme::translucencyAvailable) at construction.
    RecordingPanel(const Rect& frame, int level, std::shared_ptr<const RecordingScreens> screens = nullptr);
    ~RecordingPanel() override;

    // Sees every key press sent to the panel first.
    KeyHandler keyHandler;

    bool canTakeKey() const { return canTakeKey_; }
    // Call while hidden: the window manager reads the focus hints when the window is mapped.
    void setCanTakeKey(bool canTakeKey);

    int level() const { return level_; }
    bool isTranslucent() const { return translucent_; }
    const RecordingScreens& screens() const { return *screens_; }
    std::shared_ptr<const RecordingScreens> sharedScreens() const { return screens_; }

    Rect frame() const;
    void setFrame(const Rect& global);
    // Global point ↔ the panel's own coordinates.
    QPointF localPoint(Point global) const;
    Point globalPoint(QPointF local) const;

    // The content fills the panel; the panel takes ownership (the old content is deleted).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Shows the panel above the others without activating the application.
    void orderFront();
    void orderOut();
    // Gives the panel the keyboard (only when canTakeKey), and keeps it while the panel is shown
    // and no other window of ours took it: another client (a window manager's fallback when a
    // panel before it went away) that takes it meanwhile gets it back from the panel.
    void makeKey();

    // Every pointer event goes through to what lies below (an empty input region).
    void setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const { return ignoresMouse_; }
    // Whether pointer events go through now: when ignoring them, and also while one of the
    // application's modal windows (an alert) is open. No managed window can rise above the
    // panel, so the alert would otherwise sit beneath it out of reach of the mouse.
    bool passesMouseThrough() const { return ignoresMouse_ || blocked_; }

    // The native window's number, as the window lists and the stream's filter know it.
    int64_t windowNumber() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyFlags();
    void applyInputShape();
    void watchWindow();
    // Takes the keyboard back when this is still the panel made key and no window of ours has it.
    void holdKeyboard();
    void holdKeyboardSoon(int milliseconds);

    std::shared_ptr<const RecordingScreens> screens_;
    int level_;
    bool canTakeKey_ = false;
    bool translucent_ = false;
    bool ignoresMouse_ = false;
    bool blocked_ = false;
    QWidget* content_ = nullptr;
    QObject* watchedWindow_ = nullptr;
    std::optional<int64_t> registered_;
};

}  // namespace capture::app
