#pragma once
// The editor canvas's keyboard and its Edit actions: tool letters, confirm and cancel, delete,
// nudging, space-bar panning and the Ctrl shortcuts, turned into calls on the window's model.
//
// A key event is first mapped to an action (keyPressAction, no side effects), then performed;
// nothing maps while the inline text editor is open, so its own keys stay its own. Letters are
// the typed character when it is an ASCII letter, else the physical key: under a Korean layout the
// V key types "ㅍ" and still chooses the select tool. On X11 the physical key is the X keycode
// (evdev scan code + 8) of QKeyEvent::nativeScanCode(), mapped for the 26 letter keys of the US
// layout.
//
// Thread: main. The keyboard reaches its canvas through EditorKeyboardCanvas, which the canvas
// implements; the canvas owns the keyboard, so the reference never dangles.
//
// Usage (in the canvas): keyboard_ = new EditorCanvasKeyboard(model, *this, this);
//        void keyPressEvent(QKeyEvent* e) override { if (!keyboard_->keyPress(*e)) QWidget::keyPressEvent(e); }

#include <QObject>
#include <QPointF>
#include <memory>
#include <optional>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"
#include "CaptureCore/Editor/EditorModel.h"
#include "CaptureCore/Editor/EditorTool.h"

class QKeyEvent;

namespace capture::app {

// What the keyboard and the context menu need of the canvas they serve.
class EditorKeyboardCanvas {
public:
    virtual ~EditorKeyboardCanvas() = default;
    // A new annotation is being drawn by the pointer.
    virtual bool drawingNewAnnotation() const = 0;
    // Ends that drawing without adding anything (the model's draft is cleared by the caller).
    virtual void cancelDrawing() = 0;
    virtual bool spaceDown() const = 0;
    // True: the open hand, and a drag pans. False: the tool's cursor again at the last pointer
    // position.
    virtual void setSpaceDown(bool down) = 0;
    // The inline text editor is open, and its own undo history.
    virtual bool textEditing() const = 0;
    virtual bool textCanUndo() const = 0;
    virtual bool textCanRedo() const = 0;
    virtual void textUndo() = 0;
    virtual void textRedo() = 0;
    // Opens the inline editor over an existing text annotation with all its text selected.
    virtual void beginTextEditing(const Annotation& existing, Point at) = 0;
    virtual void redraw() = 0;
    // The document point under a position in the canvas's own (Qt, y-down) coordinates.
    virtual Point documentPoint(const QPointF& viewPosition) const = 0;
    // View points per document point.
    virtual double zoomValue() const = 0;
};

// What one key press does. `nothing` is a key the canvas takes without effect (Return with no
// single text selected, Space repeating).
struct EditorKeyAction {
    enum class Kind {
        nothing, confirmCrop, editText, startPanning, deleteSelection, cancelCrop, cancelDrawing,
        clearSelection, moveCropDraft, nudge, autoCrop, chooseTool, openWatermark, undo, redo,
        duplicate, arrange
    };
    Kind kind = Kind::nothing;
    double dx = 0;
    double dy = 0;
    EditorTool tool = EditorTool::select;
    AnnotationDocument::Arrange arrange = AnnotationDocument::Arrange::front;
    friend bool operator==(const EditorKeyAction&, const EditorKeyAction&) = default;
};

// The standard Edit actions the window's Edit menu sends.
enum class EditorEditAction { undo, redo, cut, copy, paste, deleteSelection, selectAll };

class EditorCanvasKeyboard : public QObject {
    Q_OBJECT
public:
    static constexpr double kNudgeStep = 1;
    static constexpr double kShiftNudgeStep = 10;

    EditorCanvasKeyboard(std::shared_ptr<EditorModel> model, EditorKeyboardCanvas& canvas,
                         QObject* parent = nullptr);

    // The lower-case Latin letter of a key event: its typed character when that is an ASCII
    // letter (with Control held, the key Qt names, since the typed text is a control character
    // then), else the letter of its physical key; none for any other key.
    static std::optional<char> letter(const QKeyEvent& event);
    // The US-layout letter of an X keycode; none for keys that are no letter key.
    static std::optional<char> letterOfKeycode(quint32 keycode);

    // What the key press would do; none: the canvas passes it on.
    std::optional<EditorKeyAction> keyPressAction(const QKeyEvent& event) const;
    // Performs the key press's action and accepts the event; false when it is passed on.
    bool keyPress(QKeyEvent& event);
    // Space's release ends panning; false for every other key.
    bool keyRelease(QKeyEvent& event);
    // For QEvent::ShortcutOverride: accepts the keys the canvas takes, so that a window shortcut
    // on the same key (the Edit menu's Ctrl+Z) does not take them first.
    bool shortcutOverride(QKeyEvent& event) const;
    void perform(const EditorKeyAction& action);

    void run(EditorEditAction action);
    bool enabled(EditorEditAction action) const;

    // The right-click's selection: unless cropping, an annotation under the position that is not
    // selected becomes the whole selection; anything else leaves the selection as it is.
    void selectForContextMenu(const QPointF& viewPosition);

    EditorModel& model() const { return *model_; }
    const std::shared_ptr<EditorModel>& sharedModel() const { return model_; }
    EditorKeyboardCanvas& canvas() const { return canvas_; }

private:
    std::optional<EditorKeyAction> shortcutAction(const QKeyEvent& event) const;
    std::optional<EditorKeyAction> letterAction(const QKeyEvent& event) const;

    std::shared_ptr<EditorModel> model_;
    EditorKeyboardCanvas& canvas_;
};

}  // namespace capture::app
