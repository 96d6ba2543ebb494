#pragma once
// The content of a pin window: the picture at its zoom and pan (PinViewState), and the small
// controls that fade in while the pointer rests on an unlocked pin. Pinch (where the X server
// delivers Qt's native gestures) and Ctrl+scroll zoom, a plain scroll pans, a press moves the
// window through the window manager (or resizes it at an edge), a press on the bottom handle drags
// the file out, and a right click opens the pin's menu.
//
// Thread: main.

#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>
#include <string_view>

#include "CaptureCore/QuickAccess/PinViewState.h"

class QPainter;
class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace capture::app {

class PinWindow;

// A round (or, with text, rounded) dark button with a white symbol, used for the pin's controls
// and the unlock button of a locked pin. Takes the first click even when the pin is not active.
class PinButton : public QPushButton {
public:
    PinButton(std::string_view symbol, const QString& help, std::function<void()> handler, QWidget* parent);
    // A text button in the same look (the zoom label).
    PinButton(const QString& text, std::function<void()> handler, QWidget* parent);
    std::string_view symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string_view symbol_;
};

class PinView : public QWidget {
    Q_OBJECT
public:
    static constexpr double controlsFade = 0.15;
    static constexpr double borderRadius = 10;

    PinView(QImage image, Size imagePoints, PinWindow* window);

    PinViewState& state() { return state_; }
    const QImage& image() const { return image_; }
    // Called after every zoom change the user made (not for fit or sync).
    std::function<void()> zoomChanged;

    void setLocked(bool locked);
    bool locked() const { return state_.locked; }
    void zoomBy(double factor);
    void setZoom(double zoom);
    void fit(Size size);
    void syncZoomToBounds();
    void updateLabel();
    void showZoomMenu();
    // The controls' opacity, 0 … 1 (animated in hover).
    double controlsAlpha() const { return controlsAlpha_; }
    void setControlsAlpha(double alpha);
    void fadeControls(double to);

    PinButton* closeButton() const { return close_; }
    PinButton* lockButton() const { return lock_; }
    PinButton* copyButton() const { return copy_; }
    PinButton* editButton() const { return edit_; }
    PinButton* zoomLabel() const { return zoomLabel_; }
    PinButton* handle() const { return handle_; }
    bool draggingFile() const { return draggingFile_; }

    // Input as the window system gives it, also for tests.
    void hoverChanged(bool inside);
    void scrolled(QPointF delta, bool zoomModifier);
    void magnified(double magnification);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layoutControls();
    void beginFileDrag();
    std::array<QWidget*, 6> controls() const;

    void makeFramePieces(const QColor& border);
    bool drawDirectly(QPainter& p, const QColor& border);

    static constexpr int cornerPiece = int(borderRadius) + 1;  // a corner piece's side in points
    QImage image_;  // premultiplied ARGB
    bool opaque_ = false;
    // The window's frame at a small size: the border's stroke and how much of each corner pixel
    // shows, for a corner and one pixel of each side; keyed by the border's colour.
    QImage borderPieces_;
    QImage cornerCover_;
    QRgb borderKey_ = 0;
    PinViewState state_;
    QPointer<PinWindow> window_;
    PinButton* close_ = nullptr;
    PinButton* lock_ = nullptr;
    PinButton* copy_ = nullptr;
    PinButton* edit_ = nullptr;
    PinButton* zoomLabel_ = nullptr;
    PinButton* handle_ = nullptr;
    std::array<QGraphicsOpacityEffect*, 6> effects_{};
    double controlsAlpha_ = 0;
    QPointer<QVariantAnimation> fade_;
    bool draggingFile_ = false;
    // Where the left button went down on the picture, until the pointer moves or is released.
    std::optional<QPoint> pressedAt_;
    // A move the window manager refused to run: the window follows the pointer by hand.
    std::optional<QPoint> manualMove_;
};

}  // namespace capture::app
