#include "BriskletCapture/Editor/Canvas/EditorCanvasKeyboard.h"

#include <QKeyEvent>
#include <array>
#include <utility>


namespace capture::app {

namespace {

using Kind = EditorKeyAction::Kind;
using Arrange = AnnotationDocument::Arrange;

EditorKeyAction act(Kind kind) {
    EditorKeyAction a;
    a.kind = kind;
    return a;
}

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

char lower(char16_t c) { return char(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c); }

// The character of the key with modifiers other than Shift ignored: the typed text when it is
// printable ASCII, else (with Control held the text is a control character) the key Qt names.
std::optional<char> plainCharacter(const QKeyEvent& event) {
    const QString text = event.text();
    if (!text.isEmpty()) {
        const char16_t c = text.at(0).unicode();
        if (c >= 0x20 && c < 0x7f) return lower(c);
        if (c >= 0x20) return std::nullopt;
    }
    const int key = event.key();
    if (key >= 0x20 && key < 0x7f) return lower(char16_t(key));
    return std::nullopt;
}

}  // namespace

EditorCanvasKeyboard::EditorCanvasKeyboard(std::shared_ptr<EditorModel> model, EditorKeyboardCanvas& canvas,
                                           QObject* parent)
    : QObject(parent), model_(std::move(model)), canvas_(canvas) {}

std::optional<char> EditorCanvasKeyboard::letterOfKeycode(quint32 keycode) {
    // X keycodes of the US letter keys (evdev KEY_Q = 16 and so on, plus 8), by keyboard row.
    static constexpr std::array<std::pair<quint32, char>, 26> codes{{
        {24, 'q'}, {25, 'w'}, {26, 'e'}, {27, 'r'}, {28, 't'}, {29, 'y'}, {30, 'u'}, {31, 'i'}, {32, 'o'},
        {33, 'p'}, {38, 'a'}, {39, 's'}, {40, 'd'}, {41, 'f'}, {42, 'g'}, {43, 'h'}, {44, 'j'}, {45, 'k'},
        {46, 'l'}, {52, 'z'}, {53, 'x'}, {54, 'c'}, {55, 'v'}, {56, 'b'}, {57, 'n'}, {58, 'm'},
    }};
    for (const auto& [code, letter] : codes)
        if (code == keycode) return letter;
    return std::nullopt;
}

std::optional<char> EditorCanvasKeyboard::letter(const QKeyEvent& event) {
    const QString text = event.text();
    if (!text.isEmpty()) {
        const char16_t c = text.at(0).unicode();
        if (isAsciiLetter(c)) return lower(c);
    }
    // A control character (Control held) or no text at all: the key's own name stands for the
    // character typed without modifiers, as long as it is a Latin letter.
    const bool noTypedCharacter = text.isEmpty() || text.at(0).unicode() < 0x20;
    if (noTypedCharacter && event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
        return char('a' + (event.key() - Qt::Key_A));
    return letterOfKeycode(event.nativeScanCode());
}

std::optional<EditorKeyAction> EditorCanvasKeyboard::shortcutAction(const QKeyEvent& event) const {
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier))) return std::nullopt;
    const bool shift = mods & Qt::ShiftModifier;
    std::optional<char> key = letter(event);
    if (!key) key = plainCharacter(event);
    if (!key) return std::nullopt;
    EditorKeyAction a;
    a.kind = Kind::arrange;
    switch (*key) {
        case 'z': return act(shift ? Kind::redo : Kind::undo);
        case 'd':
            if (shift) return std::nullopt;
            return act(Kind::duplicate);
        // With Shift the bracket keys usually arrive as braces; some keyboard maps report the
        // bracket with Shift held instead, which means the same key here.
        case ']': a.arrange = shift ? Arrange::front : Arrange::forward; return a;
        case '[': a.arrange = shift ? Arrange::back : Arrange::backward; return a;
        case '}':
            if (!shift) return std::nullopt;
            a.arrange = Arrange::front;
            return a;
        case '{':
            if (!shift) return std::nullopt;
            a.arrange = Arrange::back;
            return a;
        default: return std::nullopt;
    }
}

std::optional<EditorKeyAction> EditorCanvasKeyboard::letterAction(const QKeyEvent& event) const {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
    const std::optional<char> key = letter(event);
    if (!key) return std::nullopt;
    if (model_->tool() == EditorTool::crop && *key == 'a') return act(Kind::autoCrop);
    if (!model_->prefs().toolKeys) return std::nullopt;
    for (EditorTool tool : allCases<EditorTool>()) {
        if (EditorTools::key(tool) == *key) {
            EditorKeyAction a = act(Kind::chooseTool);
            a.tool = tool;
            return a;
        }
    }
    if (*key == 'w') return act(Kind::openWatermark);
    return std::nullopt;
}

std::optional<EditorKeyAction> EditorCanvasKeyboard::keyPressAction(const QKeyEvent& event) const {
    if (canvas_.textEditing()) return std::nullopt;
    if (auto shortcut = shortcutAction(event)) return shortcut;
    const bool crop = model_->tool() == EditorTool::crop;
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            if (crop) return act(Kind::confirmCrop);
            if (model_->selection().size() == 1) {
                const std::vector<Annotation> items = model_->selectedItems();
                if (!items.empty() && items.front().kind == AnnotationKind::text) return act(Kind::editText);
            }
            return act(Kind::nothing);
        }
        case Qt::Key_Space:
            if (canvas_.spaceDown()) return act(Kind::nothing);
            return act(Kind::startPanning);
        case Qt::Key_Backspace:
        case Qt::Key_Delete: return act(Kind::deleteSelection);
        case Qt::Key_Escape:
            if (crop) return act(Kind::cancelCrop);
            if (canvas_.drawingNewAnnotation()) return act(Kind::cancelDrawing);
            return act(Kind::clearSelection);
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const double step = (event.modifiers() & Qt::ShiftModifier) ? kShiftNudgeStep : kNudgeStep;
            // Document y grows upwards.
            EditorKeyAction a = act(crop && model_->cropDraft() ? Kind::moveCropDraft : Kind::nudge);
            a.dx = event.key() == Qt::Key_Left ? -step : event.key() == Qt::Key_Right ? step : 0;
            a.dy = event.key() == Qt::Key_Down ? -step : event.key() == Qt::Key_Up ? step : 0;
            return a;
        }
        default: return letterAction(event);
    }
}

void EditorCanvasKeyboard::perform(const EditorKeyAction& action) {
    EditorModel& m = *model_;
    switch (action.kind) {
        case Kind::nothing: break;
        case Kind::confirmCrop: m.confirmCrop(); break;
        case Kind::editText: {
            const std::vector<Annotation> items = m.selectedItems();
            if (!items.empty()) canvas_.beginTextEditing(items.front(), items.front().center());
            break;
        }
        case Kind::startPanning: canvas_.setSpaceDown(true); break;
        case Kind::deleteSelection: m.deleteSelection(); break;
        case Kind::cancelCrop:
            m.cancelCrop();
            canvas_.redraw();
            break;
        case Kind::cancelDrawing:
            canvas_.cancelDrawing();
            m.setDraft(std::nullopt);
            canvas_.redraw();
            break;
        case Kind::clearSelection:
            if (!m.selection().empty()) m.setSelection({});
            canvas_.redraw();
            break;
        case Kind::moveCropDraft:
            if (m.cropDraft()) {
                // Deliberately unclamped: the crop may reach beyond the picture onto the backdrop.
                m.setCropDraft(m.cropDraft()->offsetBy(action.dx, action.dy));
                canvas_.redraw();
            }
            break;
        case Kind::nudge: m.nudge(action.dx, action.dy); break;
        case Kind::autoCrop: m.autoCrop(); break;
        case Kind::chooseTool: m.setTool(action.tool); break;
        case Kind::openWatermark:
            m.setShowSidebar(true);
            m.setSidebarTab(SidebarTab::watermark);
            break;
        case Kind::undo: m.undo(); break;
        case Kind::redo: m.redo(); break;
        case Kind::duplicate: m.duplicateSelection(); break;
        case Kind::arrange: m.arrange(action.arrange); break;
    }
}

bool EditorCanvasKeyboard::keyPress(QKeyEvent& event) {
    const std::optional<EditorKeyAction> action = keyPressAction(event);
    if (!action) {
        event.ignore();
        return false;
    }
    perform(*action);
    event.accept();
    return true;
}

bool EditorCanvasKeyboard::keyRelease(QKeyEvent& event) {
    if (event.key() != Qt::Key_Space || canvas_.textEditing()) {
        event.ignore();
        return false;
    }
    // X11 repeats a held key as release and press pairs; only the real release ends panning.
    if (!event.isAutoRepeat() && canvas_.spaceDown()) canvas_.setSpaceDown(false);
    event.accept();
    return true;
}

bool EditorCanvasKeyboard::shortcutOverride(QKeyEvent& event) const {
    if (!keyPressAction(event)) return false;
    event.accept();
    return true;
}

void EditorCanvasKeyboard::run(EditorEditAction action) {
    EditorModel& m = *model_;
    switch (action) {
        case EditorEditAction::undo:
            if (canvas_.textEditing()) {
                if (canvas_.textCanUndo()) canvas_.textUndo();
            } else {
                m.undo();
            }
            break;
        case EditorEditAction::redo:
            if (canvas_.textEditing()) {
                if (canvas_.textCanRedo()) canvas_.textRedo();
            } else {
                m.redo();
            }
            break;
        case EditorEditAction::cut:
            if (!m.selection().empty()) {
                m.copySelection();
                m.deleteSelection();
            }
            break;
        case EditorEditAction::copy: m.copySelection(); break;
        case EditorEditAction::paste: m.paste(); break;
        case EditorEditAction::deleteSelection: m.deleteSelection(); break;
        case EditorEditAction::selectAll: m.selectAll(); break;
    }
}

bool EditorCanvasKeyboard::enabled(EditorEditAction action) const {
    switch (action) {
        case EditorEditAction::undo: return canvas_.textEditing() ? canvas_.textCanUndo() : model_->canUndo();
        case EditorEditAction::redo: return canvas_.textEditing() ? canvas_.textCanRedo() : model_->canRedo();
        default: return true;
    }
}

void EditorCanvasKeyboard::selectForContextMenu(const QPointF& viewPosition) {
    if (model_->tool() == EditorTool::crop) return;
    const double zoom = canvas_.zoomValue() > 0 ? canvas_.zoomValue() : 1;
    const Annotation* hit = model_->doc().hit(canvas_.documentPoint(viewPosition), 4 / zoom);
    if (!hit || model_->selection().contains(hit->id)) return;
    model_->setSelection({hit->id});
    canvas_.redraw();
}

}  // namespace capture::app
