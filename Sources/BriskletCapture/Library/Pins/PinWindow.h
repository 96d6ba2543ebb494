#pragma once
// One pinned picture: a frameless window above every other that grows out of where the picture
// was taken, zooms, pans, changes opacity, locks into a click-through overlay (an empty input
// region, so every click reaches the window below) with a small unlock button beside it, copies,
// saves a copy, opens the editor, recognises its text and drags its file out.
//
// Thread: main. Created hidden; present() shows it; close() shrinks it away and then calls
// `onClose` once and deletes it later.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "BriskletCapture/Library/Pins/PinServices.h"
#include "CaptureCore/QuickAccess/PinKeys.h"
#include "CaptureCore/QuickAccess/PinPlacement.h"
#include "CaptureCore/Shared/MediaItem.h"

class QMenu;
class QVariantAnimation;

namespace capture::app {

class PinView;

class PinWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr double openDuration = 0.35;
    static constexpr double fadeInDuration = 0.2;
    static constexpr double closeDuration = 0.25;
    static constexpr double lockTick = 0.1;
    static constexpr double lockFade = 0.16;
    static constexpr double lockedUnderPointer = 0.18;
    static constexpr int lockPanelSide = 48;

    PinWindow(MediaItem item, const Image& image, std::shared_ptr<PinServices> services);
    ~PinWindow() override;

    const MediaItem& item() const { return item_; }
    void setFile(const Url& file) { item_.url = file; }
    PinView* content() const { return content_; }
    double opacity() const { return opacity_; }
    bool locked() const { return locked_; }
    QWidget* lockPanel() const { return lockPanel_; }
    const std::optional<Rect>& source() const { return source_; }
    std::optional<uint64_t> previousWindow() const { return previousWindow_; }
    bool closing() const { return closing_; }
    bool selectionActive() const { return services_->selectionActive(); }

    void present(const std::optional<Rect>& from);
    // Hides QWidget::close on purpose: a pin always leaves through its animation.
    void close();
    void bringForward();
    void copyPin();
    void saveCopy();
    void copyText();
    void openEditor();
    void reveal();
    void toggleLock();
    void setOpacity(double opacity);
    // The pin's menu; its items hold the window weakly.
    std::unique_ptr<QMenu> menu();
    void zoomChanged();
    void claimKeyForInteraction();
    // The pointer came over the picture: which program had the keyboard then.
    void pointerEntered();
    // The pointer left the picture: the keyboard goes back to the program the user came from.
    void pointerLeft();
    // True when the key did something; otherwise it is passed on.
    bool handleKey(const PinKeys::Key& key);
    // One tick of the locked pin's timer.
    void lockTickNow();
    // Ends a running open, close or fade at once (tests).
    void finishAnimations();

    // The window in global points, y up from the main screen's bottom.
    Rect frame() const;
    void setFrame(const Rect& frame);

    std::function<void()> onClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static bool ours(uint64_t window);
    QRect toQt(const Rect& r) const;
    Rect fromQt(const QRect& r) const;
    std::vector<PinPlacement::Screen> screens() const;
    void animate(const QRect& to, double toAlpha, double seconds, bool overshoot, std::function<void()> done);
    void placeLockPanel();
    void settleMove();
    void finishClose();
    void notify(const std::string& title, const std::optional<std::string>& detail = std::nullopt);

    MediaItem item_;
    std::shared_ptr<PinServices> services_;
    PinView* content_ = nullptr;
    std::optional<Rect> source_;
    double opacity_ = 1;
    bool locked_ = false;
    QPointer<QWidget> lockPanel_;
    std::shared_ptr<TimerHandle> hoverTimer_;
    std::optional<uint64_t> previousWindow_;
    std::optional<uint64_t> otherActiveAtEntry_;
    QPointer<QVariantAnimation> animation_;
    bool animationMoves_ = false;
    double lockTarget_ = 1;
    bool closing_ = false;
    bool closed_ = false;
};

}  // namespace capture::app
