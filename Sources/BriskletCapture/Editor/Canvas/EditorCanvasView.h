#pragma once
// BriskletCapture/Editor/Canvas: the editor's canvas: pointer, keys, context menu, in-place text.
// The editor window's canvas: the document at any zoom, the crop and selection chrome, the
// pointer gestures of every tool and the inline text editor. It holds the window's model and keeps
// no document state of its own: what it draws comes from the model, every edit goes through it,
// and the model reaches the canvas back through a weak link (re-fit, redraw, end text editing).
//
// Two spaces, both y up: document space (points, the picture over (0, 0, imageSize)) and view
// space, the widget's own rectangle with its origin at the bottom-left. A document point d shows at
// mid(bounds) + zoomValue × (d − center). Qt hands out positions y down; they are turned into view
// space once, at the edge (viewFromWidget / widgetFromView), so every other formula is the y-up one.
//
// The flattened document is kept as a picture of the widget's size between frames and drawn anew
// only when the document, the picture, the zoom, the centre or the size change; a pointer drag
// repaints the picture, the draft being drawn and the chrome over it. A pen or highlighter draft
// has a picture of its own that each move extends by its new segment, so a long stroke costs
// the same per move as a short one.
//
// A window's first frame can be drawn away from the UI thread (drawFirstFrameAhead): the 4K picture
// scaled to fit, the page and its shadow are then one plain copy in the turn that shows the window.
//
// Keys, the Edit actions and the right-click menu are EditorCanvasKeyboard's and
// EditorContextMenu's (EditorCanvasKeys.cpp forwards the events to them). Thread: main.
//
// Usage: auto* canvas = new EditorCanvasView(model, parent); layout->addWidget(canvas);

#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Shared/Concurrency.h"

class QTextEdit;

namespace capture::app {

class InlineTextView;
class EditorCanvasKeyboard;

class EditorCanvasView : public QWidget {
    Q_OBJECT

public:
    // The pointer gesture in progress.
    enum class DragKind { pan, create, move, handle, marquee, cropResize, cropMove, cropNew, none };
    struct Drag {
        DragKind kind = DragKind::none;
        // pan: view point of the press; create, move, marquee, cropMove, cropNew: document point.
        Point start;
        // pan: `center` when the pan began.
        Point center;
        // marquee: the current corner.
        Point current;
        // move: the selected items as they were when the move began.
        std::unordered_map<Uuid, Annotation> originals;
        // handle.
        Uuid id;
        AnnotationHandle handle;
        Annotation original;
        // marquee: the selection kept under the marquee.
        std::unordered_set<Uuid> base;
        // cropResize.
        SelectionHandle box = SelectionHandle::topLeft;
        // cropResize, cropMove: the crop rectangle when the gesture began.
        Rect originalRect;
        // The button whose release ends the gesture.
        Qt::MouseButton button = Qt::NoButton;
    };
    // The text being edited inline; `id` is none for a new text.
    struct Editing {
        std::optional<Uuid> id;
        Point topLeft;
        AnnotationStyle style;
    };

    static constexpr double kFitMargin = 36;
    static constexpr double kMinimumZoom = 0.25;
    static constexpr double kMaximumZoom = 16;
    static constexpr const char* kAccessibleName = "이미지 편집 영역";

    explicit EditorCanvasView(std::shared_ptr<EditorModel> model, QWidget* parent = nullptr);
    ~EditorCanvasView() override;

    EditorModel& model() const { return *model_; }
    const std::shared_ptr<EditorModel>& sharedModel() const { return model_; }

    // MARK: geometry
    double zoomValue() const { return zoomValue_; }
    Point center() const { return center_; }
    bool fitting() const { return fitting_; }
    void setFitting(bool fitting) { fitting_ = fitting; }
    // Space held: the pointer pans. Kept by the keyboard code, which re-applies the cursor.
    bool spaceDown() const { return spaceDown_; }
    void setSpaceDown(bool down);
    // The last pointer position, in view space.
    Point pointer() const { return pointer_; }
    const Drag& drag() const { return drag_; }
    bool dragging() const { return drag_.kind != DragKind::none; }
    // Ends the gesture in progress as its button's release would, at the last pointer position:
    // for a release that never comes (a popup or another window took the button), so no move
    // keeps drawing and the gesture's undo step is closed. Nothing when none is open.
    void endOpenGesture();

    // The bounds in view space: (0, 0, width, height).
    Rect viewBounds() const;
    Point viewPoint(Point document) const;
    Point documentPoint(Point view) const;
    Rect viewRect(const Rect& document) const;
    // The one place where Qt's y-down widget positions meet view space.
    Point viewFromWidget(QPointF widget) const;
    QPointF widgetFromView(Point view) const;
    QRectF widgetRect(const Rect& view) const;

    // The whole uncropped canvas (grown by items with auto-expand), with the crop draft.
    Rect cropWorkArea() const;
    // cropWorkArea while cropping, otherwise the model's outer rectangle.
    Rect displayArea() const;
    double fitZoom() const;
    void applyFit();
    // Zooms keeping the document point under `around` (view space; none: the middle) fixed.
    void setZoom(double zoom, std::optional<Point> around = std::nullopt);
    void publishZoom();
    // Trackpad pinch by `magnification` (0.1 is 10 % larger) about a view point.
    void magnify(double magnification, Point at);
    // Two-finger double tap: 100 % about the point while fitting, otherwise back to fit.
    void smartMagnify(Point at);

    // MARK: inline text (InlineTextEditor.cpp)
    // Opens the editor for an existing text item, or for a new text whose top-left is `at`.
    void beginTextEditing(const Annotation* existing, Point at);
    // Closes the open editor and commits what it holds; nothing when none is open.
    void finishTextEditing();
    // Brings the open editor's style up to date with the model (the option bar's changes).
    void refreshTextEditor();
    bool isTextEditing() const { return bool(editing_); }
    const std::optional<Editing>& editing() const { return editing_; }
    // The open editor (its document keeps the editor's own undo history), or null.
    QTextEdit* textView() const;

    // MARK: cursors (EditorCanvasPointer.cpp)
    QCursor cursorAt(Point view) const;
    QCursor baselineCursor() const;
    // Sets the cursor for `at` (the pointer when none) while the pointer is over the canvas.
    void applyToolCursor(std::optional<Point> at = std::nullopt);
    void invalidateCursors();

    // The crop draft's size in whole pixels, as its label shows it: "1280 × 720 px".
    QString cropSizeLabel() const;

    // Repaints, drawing the document anew (the model's redraw).
    void redraw();

    // MARK: keys (EditorCanvasKeys.cpp)
    // The keyboard and Edit actions of this canvas; EditorEditMenu::create builds the window's
    // Edit menu over it.
    EditorCanvasKeyboard& keyboard() const { return *keyboard_; }

    // Draws one frame into `painter` over the widget's rectangle (what paintEvent does); for
    // benchmarks and probes that want a frame without a window system.
    void paintFrame(QPainter& painter);

    // For a canvas laid out but not shown yet: fits the document to the canvas's size and draws
    // the frame the first paint would draw on `work`, at `ratio` device pixels per point (the
    // window's), then on `main` keeps it as the canvas's frame and calls `ready` — also when the
    // frame no longer applies (the model redrew meanwhile), which the first paint then draws as
    // always. False, and nothing drawn or called, where the frame needs what only the UI thread
    // may touch (items, a backdrop, cropping, a draft) or the canvas has no room yet.
    bool drawFirstFrameAhead(qreal ratio, Executor& work, std::shared_ptr<Executor> main, std::function<void()> ready);
    // Whether the next paint copies the kept frame (nothing drawn anew); for probes.
    bool frameReady() const { return frameIsCurrent(liveItems()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class Link;
    class Keys;
    void installKeyboard();
    void removeKeyboard();
    bool shortcutOverride(QKeyEvent* event);
    friend class InlineTextView;

    // Pointer (EditorCanvasPointer.cpp).
    void pointerDown(Point v, Qt::MouseButton button, Qt::KeyboardModifiers mods, int clickCount);
    void pointerDragged(Point v, Qt::KeyboardModifiers mods);
    void pointerUp(Point v);
    std::optional<std::pair<Annotation, AnnotationHandle>> handleHit(Point v) const;
    void cropMouseDown(Point v, Point p);
    void startMove(Point p);
    std::optional<Annotation> makeDraft(Point a, Point b, bool shift, bool option) const;
    Point snapCrop(Point p, bool cmd) const;
    void commitDraft(Annotation d);
    void editDocument(AnnotationDocument doc);

    // Text (InlineTextEditor.cpp).
    void applyTextStyle(const AnnotationStyle& style, InlineTextView* view) const;
    void layoutTextView();

    // Drawing.
    struct Frame;
    bool frameIsCurrent(const std::unordered_set<Uuid>& live) const;
    // Notes in `f` what a frame drawn now at `ratio` is drawn for.
    void describeFrame(Frame& f, qreal ratio, const std::unordered_set<Uuid>& live,
                       const std::unordered_set<Uuid>& hidden) const;
    void drawDocument(QPainter& painter, const Annotation* draft, const std::unordered_set<Uuid>& hidden);
    // One item over the document's picture, clipped as the document clips it; `growing`: a draft
    // that the pointer extends.
    void drawDraftOver(QPainter& painter, const Annotation& draft, bool growing);
    // A pen or highlighter draft, from a picture that grows by the new points only.
    void drawStrokeDraft(QPainter& painter, const Annotation& draft);
    QTransform documentTransform() const;
    QTransform viewTransform() const;
    void drawCropChrome(QPainter& painter) const;
    void drawSelectionChrome(QPainter& painter) const;
    void drawLabel(QPainter& painter, const QString& text, Point at) const;
    std::unordered_set<Uuid> hiddenItems() const;
    // The items a move or handle gesture changes, drawn over the picture of the rest.
    std::unordered_set<Uuid> liveItems() const;

    std::shared_ptr<EditorModel> model_;
    std::shared_ptr<Link> link_;
    int observer_ = 0;
    Drag drag_;
    double zoomValue_ = 1;
    Point center_;
    bool fitting_ = true;
    bool spaceDown_ = false;
    Point pointer_;
    QPointer<InlineTextView> textView_;
    std::optional<Editing> editing_;
    // The document as last drawn, and what it was drawn for.
    std::unique_ptr<Frame> frame_;
    bool frameDirty_ = true;
    // Counts redraw(): a frame drawn ahead is dropped when the model redrew while it was drawn.
    uint64_t redraws_ = 0;
    bool redrawAfterGesture_ = false;
    struct StrokeLayer;
    std::unique_ptr<StrokeLayer> stroke_;
    // What the keyboard reaches of this canvas, and the keyboard (a child, deleted first).
    std::shared_ptr<Keys> keys_;
    EditorCanvasKeyboard* keyboard_ = nullptr;
};

}  // namespace capture::app
