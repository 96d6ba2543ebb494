// The inline text editor and the canvas's side of it: opening, styling at the zoom, laying out over
// the item's box, following the option bar, and committing on every close.
#include "BriskletCapture/Editor/Canvas/InlineTextEditor.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "BriskletCapture/Editor/Canvas/EditorCanvasView.h"
#include "BriskletCapture/Editor/Rendering/EditorAnnotationDrawing.h"
#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app {

namespace {

// The Z key by its character, or by its place on the keyboard under another input source (the X
// keycode of the US layout's Z).
bool isZ(const QKeyEvent& e) {
    return e.key() == Qt::Key_Z || e.text().compare(QStringLiteral("z"), Qt::CaseInsensitive) == 0 ||
           e.nativeScanCode() == 52;
}

bool commandOnly(const QKeyEvent& e) {
    const Qt::KeyboardModifiers m = e.modifiers();
    return (m & Qt::ControlModifier) && !(m & Qt::AltModifier) && !(m & Qt::MetaModifier);
}

bool isReturn(const QKeyEvent& e) { return e.key() == Qt::Key_Return; }

}  // namespace

InlineTextView::InlineTextView(QWidget* parent) : QTextEdit(parent), border(Theme::accent()) {
    setAccessibleName(QString::fromUtf8(kAccessibleName));
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    // The padding around the text area shows the box's fill and takes the text's pointer.
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    // Set once, before any text: the document's margin is a format of its content, and changing
    // it later would be an undo step.
    document()->setDocumentMargin(0);
}

void InlineTextView::setPadding(double across, double upDown) {
    // At least a point all round, where the border is drawn outside the text area.
    const int x = std::max(1, int(std::lround(across)));
    const int y = std::max(1, int(std::lround(upDown)));
    if (viewportMargins() != QMargins(x, y, x, y)) setViewportMargins(x, y, x, y);
}

bool InlineTextView::ownsKey(const QKeyEvent& e) {
    if (e.key() == Qt::Key_Escape) return true;
    if (commandOnly(e) && (isZ(e) || isReturn(e))) return true;
    return false;
}

bool InlineTextView::event(QEvent* event) {
    // The window's own shortcuts (its Ctrl+Z undoes the document) must not see these keys while
    // the editor has the focus.
    if (event->type() == QEvent::ShortcutOverride && ownsKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (forwardPaddingMouse(static_cast<QMouseEvent*>(event))) return true;
            break;
        case QEvent::Paint: {
            const bool handled = QTextEdit::event(event);
            paintBorder();
            return handled;
        }
        default:
            break;
    }
    return QTextEdit::event(event);
}

bool InlineTextView::forwardPaddingMouse(QMouseEvent* e) {
    // A press in the padding is a press in the field: the scroll area would pass it on to the
    // canvas, which closes the editor. The text area takes it as its own, at its nearest text.
    const QPointF offset = viewport()->pos();
    QMouseEvent mapped(e->type(), e->position() - offset, e->scenePosition(), e->globalPosition(), e->button(),
                       e->buttons(), e->modifiers(), e->pointingDevice());
    switch (e->type()) {
        case QEvent::MouseButtonPress:
            mousePressEvent(&mapped);
            break;
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(&mapped);
            break;
        case QEvent::MouseButtonDblClick:
            mouseDoubleClickEvent(&mapped);
            break;
        case QEvent::MouseMove:
            mouseMoveEvent(&mapped);
            break;
        default:
            return false;
    }
    e->accept();
    return true;
}

void InlineTextView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Escape keeps what was typed: the editor closes through the same commit as every close.
        commit();
        return;
    }
    if (commandOnly(*e) && isReturn(*e)) {
        commit();
        return;
    }
    if (commandOnly(*e) && isZ(*e)) {
        QTextDocument* d = document();
        if (e->modifiers() & Qt::ShiftModifier) {
            if (d->isRedoAvailable()) d->redo();
        } else if (d->isUndoAvailable()) {
            d->undo();
        }
        return;
    }
    QTextEdit::keyPressEvent(e);
}

void InlineTextView::paintEvent(QPaintEvent* e) { QTextEdit::paintEvent(e); }

void InlineTextView::paintBorder() {
    // Around the whole box, in the padding the text area leaves free.
    QPainter p(this);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// MARK: the canvas's side

QTextEdit* EditorCanvasView::textView() const { return textView_.data(); }

void EditorCanvasView::beginTextEditing(const Annotation* existing, Point at) {
    // The annotation may live in the document that the commit below replaces.
    const std::optional<Annotation> item = existing ? std::optional<Annotation>(*existing) : std::nullopt;
    finishTextEditing();
    const AnnotationStyle style = item ? item->style : model_->style(AnnotationKind::text);
    const Point topLeft = item ? Point{item->rect.minX(), item->rect.maxY()} : at;
    editing_ = Editing{item ? std::optional<Uuid>(item->id) : std::nullopt, topLeft, style};
    model_->setSelection(item ? std::unordered_set<Uuid>{item->id} : std::unordered_set<Uuid>{});

    auto* view = new InlineTextView(this);
    QPointer<EditorCanvasView> canvas(this);
    view->commit = [canvas] {
        if (canvas) canvas->finishTextEditing();
    };
    applyTextStyle(style, view);
    view->setPlainText(item ? QString::fromStdString(item->text) : QString());
    textView_ = view;
    connect(view, &QTextEdit::textChanged, this, [this] { layoutTextView(); });
    layoutTextView();
    view->show();
    view->setFocus(Qt::OtherFocusReason);
    view->selectAll();
    redraw();
}

void EditorCanvasView::finishTextEditing() {
    if (!textView_ || !editing_) {
        editing_.reset();
        return;
    }
    InlineTextView* view = textView_;
    const std::string text = view->toPlainText().toStdString();
    const Editing edited = *editing_;
    // Closed before the commit, so that a close asked for while the commit runs finds nothing open.
    textView_ = nullptr;
    editing_.reset();
    disconnect(view, nullptr, this, nullptr);
    view->hide();
    view->deleteLater();
    model_->commitText(edited.id, text, edited.topLeft, edited.style);
    setFocus(Qt::OtherFocusReason);
    redraw();
}

void EditorCanvasView::refreshTextEditor() {
    if (!textView_ || !editing_) return;
    AnnotationStyle wanted = model_->style(AnnotationKind::text);
    if (editing_->id)
        if (const Annotation* a = model_->doc().annotation(*editing_->id)) wanted = a->style;
    if (wanted == editing_->style) return;
    editing_->style = wanted;
    applyTextStyle(wanted, textView_);
    layoutTextView();
}

void EditorCanvasView::applyTextStyle(const AnnotationStyle& style, InlineTextView* view) const {
    const double z = zoomValue_;
    const double size = z * style.fontSize;
    // The drawing's fonts are sized for 72 dots an inch, where a point is a pixel; the field's
    // font is in screen points.
    QFont font = EditorAnnotationDrawing::font(style, size);
    const double dpi = view->logicalDpiY() > 0 ? view->logicalDpiY() : 72;
    font.setPointSizeF(std::max(std::clamp(size, 1.0, 2000.0) * 72 / dpi, 0.5));
    view->setFont(font);
    view->document()->setDefaultFont(font);

    const QColor text = EditorRenderer::qColor(style.color);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Text, text);
    const bool boxed = style.textStyle != TextBoxStyle::plain;
    const QColor background = boxed ? (style.fill ? EditorRenderer::qColor(*style.fill) : QColor(Qt::white))
                                    : QColor(Qt::transparent);
    palette.setColor(QPalette::Base, background);
    view->setPalette(palette);
    view->viewport()->setAutoFillBackground(boxed);
    view->setAutoFillBackground(boxed);

    // The document's default alignment, which every line without one of its own takes: a block
    // format would be an edit of the text, undone by the field's Ctrl+Z before the typing.
    QTextOption option = view->document()->defaultTextOption();
    switch (style.align) {
        case TextAlign::center:
            option.setAlignment(Qt::AlignHCenter);
            break;
        case TextAlign::right:
            option.setAlignment(Qt::AlignRight);
            break;
        default:
            option.setAlignment(Qt::AlignLeft);
            break;
    }
    view->document()->setDefaultTextOption(option);

    const double across = boxed ? 0.45 * style.fontSize * z : 2 * z;
    const double upDown = boxed ? 0.25 * style.fontSize * z : 1 * z;
    view->setPadding(across, upDown);
}

void EditorCanvasView::layoutTextView() {
    if (!textView_ || !editing_) return;
    const double z = zoomValue_;
    const Size box = EditorAnnotationDrawing::measure(textView_->toPlainText().toStdString(), editing_->style);
    const double h = box.height * z;
    const double w = std::max(40.0, box.width * z);
    const double x = (editing_->topLeft.x - center_.x) * z + width() / 2.0;
    const double y = (editing_->topLeft.y - center_.y) * z + height() / 2.0 - h;
    textView_->setGeometry(widgetRect(Rect(x, y, w, h)).toAlignedRect());
}

}  // namespace capture::app
