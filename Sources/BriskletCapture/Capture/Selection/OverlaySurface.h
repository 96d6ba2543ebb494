#pragma once
// The view that fills one overlay panel during a selection: it draws an OverlayState (the dimmed
// screen with the selection cut out, the film, the window highlight, the border with its handles,
// the crosshair, the size or coordinate label, the hint line and the magnifier with its colour
// panel) and turns Qt's mouse and wheel events into the session's events in global points.
//
// Without a compositing manager the surface paints the frozen display beneath its dimming; the
// dimmed copy of it is made once, so a pointer move only repaints the areas whose drawing changed
// (the old and new crosshair lines, label, magnifier, the border strips and the band between the
// old and new hole).
//
// A display frozen on the window system's side is shown there instead, in a window of its own over
// the panel (the server paints it; Qt's drawing of the panel lies beneath, unseen). The surface
// then draws only what lies over the frozen pixels, into that window: for each changed area it
// reads back the frozen pixels under it, paints the same layers over them and writes the block.

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "BriskletCapture/Capture/Selection/OverlayState.h"
#include "BriskletCapture/Capture/Selection/SelectionOverlays.h"
#include "CaptureCore/Capture/CaptureSurface.h"
#include "Platform/ScreenService.h"

class QPainter;
class QSinglePointEvent;

namespace capture::app {

class ScreenSelection;

class OverlaySurface : public QWidget {
public:
    using State = OverlayState;
    using Loupe = OverlayLoupe;

    // `backdrop`, when given, is drawn beneath everything (its bounds should be the screen's frame).
    OverlaySurface(const SelectionOverlays::Screen& screen, std::weak_ptr<ScreenSelection> owner,
                   std::optional<CaptureSlice> backdrop, bool translucent, QWidget* parent = nullptr);
    ~OverlaySurface() override;

    // Takes the state and schedules a repaint of what changed (painted at once when asked to).
    void render(const State& state);
    using QWidget::render;

    const State& state() const { return state_; }
    const Rect& screenFrame() const { return screen_.frame; }
    // Paints the changed areas inside render() instead of on the next turn of the event loop
    // (benchmarks and pixel tests).
    void setPaintsImmediately(bool immediately) { immediate_ = immediately; }
    // The areas render() marked for repainting the last time (widget coordinates).
    const QRegion& lastDamage() const { return lastDamage_; }

    // Shows `frozen` over the panel whose native window is `window`, in place of any backdrop;
    // false (nothing shown) when the window system cannot.
    bool showFrozen(std::shared_ptr<platform::FrozenScreen> frozen, uint64_t window);
    // Lets the frozen display go (the window showing it with it).
    void releaseFrozen();
    bool showsFrozen() const { return frozen_ != nullptr; }

    // A colour from six hexadecimal digits, with spaces around and one "#" before them allowed.
    static std::optional<QColor> colorFromHex(const QString& text);

    // The sixteen bars of the handles of `rect` (y-up coordinates of the same space).
    static std::vector<Rect> handleBars(const Rect& rect);

    // Where the pointer events' global positions (Qt's logical coordinates) lie in global points,
    // through the screen under the pointer. A drag that leaves this screen keeps sending its events
    // here, with local positions scaled by this screen; the global position is right on every
    // screen. Unset: the local position through this screen.
    void setPointerMapping(std::function<Point(QPointF qtGlobal)> mapping) {
        pointerMapping_ = std::move(mapping);
    }

    // Widget coordinates ↔ global points.
    Point globalPoint(QPointF local) const;
    QPointF localPoint(Point global) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Capsule {
        QString text;
        QImage image;        // body and shadow, at the screen's scale
        QSizeF size;         // the body alone
        QPointF bodyOffset;  // where the body sits in `image`, logical pixels
    };
    // Where the parts of one state fall on this widget.
    struct Layout {
        bool hasPointer = false;
        std::optional<QRect> hole;  // whole logical pixels
        std::optional<QRectF> border;
        std::optional<QPointF> crosshair;
        std::optional<QRectF> label;  // the body
        std::optional<QRectF> guide;
        std::optional<QRectF> loupe;  // the magnifier with its panel
        QRectF loupeFrame, loupePanel;
    };

    Layout layoutFor(const State& state);
    QRegion damage(const State& before, const Layout& was, const State& after, const Layout& now) const;
    void layoutCapsule(Capsule& capsule, const QString& text, double fontSize, double inset);
    void paintBase(QPainter& painter, const QRegion& region);
    // Everything of the state over the base, within `region`.
    void paintLayers(QPainter& painter, const QRegion& region);
    // Where the state draws anything over the frozen display.
    QRegion drawnArea() const;
    void paintFrozen(const QRegion& region);
    // The frozen display under the dimming, made on first use.
    const QImage& dimmedBackdrop();
    void paintCrosshair(QPainter& painter, const QRect& within) const;
    void paintBorder(QPainter& painter, const QRect& within) const;
    void paintLoupe(QPainter& painter, const QRegion& region);
    void composeLoupe();
    const QImage& loupeDecor(const OverlayLoupe& loupe, double px);
    int bandRows() const;
    void fillRows(QPainter& painter, const QRectF& rect, const QColor& colour, const QRect& within) const;
    void blit(QPainter& painter, const QPointF& at, const QImage& image, const QRegion& region) const;
    QRectF toLocal(const Rect& global) const;
    QRectF flipped(const Rect& localYUp) const;

    Point eventPoint(const QSinglePointEvent& event) const;

    SelectionOverlays::Screen screen_;
    std::function<Point(QPointF)> pointerMapping_;
    std::weak_ptr<ScreenSelection> owner_;
    std::optional<CaptureSlice> backdrop_;
    QImage plain_;        // the frozen display, as it was
    QImage dimmed_;       // the same under the dimming
    QImage dimmedStore_;  // owns the dimmed pixels
    bool translucent_ = false;
    bool immediate_ = false;
    bool rendered_ = false;
    State state_;
    Layout layout_;
    Capsule label_, guide_, panel_;
    // The magnifier, composed once per state: its frame, grid and centre marks (kept while size,
    // pixel count and grid stay), the shadow beneath, the clip's coverage, and the whole block.
    struct DecorKey {
        double size;
        int across;
        bool grid;
        friend bool operator==(const DecorKey&, const DecorKey&) = default;
    };
    std::optional<DecorKey> decorKey_;
    QImage decor_, shadow_, clipMask_, loupeImage_;
    QRegion lastDamage_;
    std::shared_ptr<platform::FrozenScreen> frozen_;
    // What is drawn over the frozen display in its window now, to be put back when it goes.
    QRegion overFrozen_;
};

}  // namespace capture::app
