#include "BriskletCapture/Capture/Markup/InlineMarkupView.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"

namespace capture::app {

InlineMarkupView::InlineMarkupView(std::shared_ptr<InlineMarkup> markup, QWidget* parent)
    : QWidget(parent), markup_(std::move(markup)) {
    setAccessibleName(QString::fromUtf8(kAccessibleName));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

Point InlineMarkupView::point(QPointF position) const {
    const double w = width() >= 1 ? width() : 1, h = height() >= 1 ? height() : 1;
    const double fx = std::clamp(position.x() / w, 0.0, 1.0);
    // The view's rows run down, the document's y up.
    const double fy = std::clamp((h - position.y()) / h, 0.0, 1.0);
    const Size size = markup_->document.imageSize;
    return {fx * size.width, fy * size.height};
}

void InlineMarkupView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const Size size = markup_->document.imageSize;
    if (size.width <= 0 || size.height <= 0) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(0, height());
    painter.scale(width() / size.width, -height() / size.height);
    const AnnotationDocument* doc = &markup_->document;
    AnnotationDocument withDraft;
    if (!draft_.empty()) {
        // A measurement drafts two items; the renderer's draft slot holds one.
        withDraft = markup_->document;
        withDraft.annotations.insert(withDraft.annotations.end(), draft_.begin(), draft_.end());
        doc = &withDraft;
    }
    EditorRenderer::drawContent(painter, *doc, markup_->base, doc->imageRect(),
                                EditorRenderer::Mode::exporting());
}

void InlineMarkupView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    commitText();
    setFocus(Qt::MouseFocusReason);
    if (markup_->tool == InlineMarkup::Tool::text) {
        openField(event->position());
        return;
    }
    start_ = point(event->position());
}

void InlineMarkupView::mouseMoveEvent(QMouseEvent* event) {
    if (!start_) return;
    draft_ = markup_->marks(*start_, point(event->position()));
    update();
}

void InlineMarkupView::mouseReleaseEvent(QMouseEvent* event) {
    if (!start_ || event->button() != Qt::LeftButton) return;
    const Point from = *start_;
    start_.reset();
    const Point to = point(event->position());
    if (markup_->tool == InlineMarkup::Tool::lens)
        markup_->magnify(to);
    else
        markup_->commit(markup_->marks(from, to));
    draft_.clear();
    update();
    changed();
}

void InlineMarkupView::openField(QPointF at) {
    const int fieldWidth = std::min(kFieldWidth, width());
    // Lowered into the view first, then raised to its edge: a view narrower than the field keeps
    // the field's left end visible.
    const int x = std::max(0, std::min(int(at.x()), width() - fieldWidth));
    const int y = std::max(0, std::min(int(at.y()), height() - kFieldHeight));
    textOrigin_ = point(at);
    auto* field = new QLineEdit(this);
    field->setPlaceholderText(QString::fromUtf8(kPlaceholder));
    field->setGeometry(x, y, fieldWidth, kFieldHeight);
    connect(field, &QLineEdit::returnPressed, this, [this] {
        commitText();
        setFocus(Qt::OtherFocusReason);
    });
    input_ = field;
    field->show();
    field->setFocus(Qt::MouseFocusReason);
}

void InlineMarkupView::closeField() {
    QLineEdit* field = input_;
    input_ = nullptr;
    if (!field) return;
    field->hide();
    field->deleteLater();
}

void InlineMarkupView::commitText() {
    if (!input_) return;
    const std::string text = input_->text().toStdString();
    closeField();
    if (std::optional<Annotation> item = markup_->textMark(text, textOrigin_)) markup_->commit({*item});
    update();
    changed();
}

void InlineMarkupView::dropText() {
    closeField();
    update();
}

}  // namespace capture::app
