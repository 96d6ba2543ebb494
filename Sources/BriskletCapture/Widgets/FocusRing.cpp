#include "BriskletCapture/Widgets/FocusRing.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

#include "BriskletCapture/Widgets/Theme.h"

namespace capture::app::FocusRing {

bool shown(const QWidget* widget) {
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paint(QPainter& painter, const QPainterPath& outline) { paint(painter, outline, Theme::accent()); }

void paint(QPainter& painter, const QPainterPath& outline, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

namespace {

// The style draws the focus of a raised tool button, of a flat push button, of the default push
// button (which looks focused all the time) and of a text box as nothing at all: the control
// paints as usual, then the ring goes over it (a text box's inside the part that scrolls, which
// covers its frame).
class ToolButtonRings : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A text box repaints only its frame when it takes or leaves the focus: its inside, which
        // shows the ring, too.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            if (qobject_cast<QPlainTextEdit*>(watched) || qobject_cast<QTextEdit*>(watched))
                static_cast<QAbstractScrollArea*>(watched)->viewport()->update();
            return false;
        }
        if (event->type() != QEvent::Paint || painting_) return false;
        auto* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
        if (!widget || !widget->parentWidget()) return false;
        QWidget* control = nullptr;
        if (auto* push = qobject_cast<QPushButton*>(watched); push && (push->isFlat() || push->isDefault()))
            control = push;
        else if (qobject_cast<QToolButton*>(watched))
            control = widget;
        else if (auto* text = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
                 text && text->viewport() == widget &&
                 (qobject_cast<QPlainTextEdit*>(text) || qobject_cast<QTextEdit*>(text)))
            control = text;
        if (!control || !shown(control)) return false;
        painting_ = true;
        // Through every filter, as the event would have gone: a scroll view paints its inside in one.
        QCoreApplication::sendEvent(watched, event);
        painting_ = false;
        QPainter p(widget);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(widget->rect()).adjusted(1, 1, -1, -1), 5, 5);
        paint(p, outline);
        return true;
    }

private:
    bool painting_ = false;
};

}  // namespace

void tabToChosen(QButtonGroup* group) {
    auto follow = [group] {
        for (QAbstractButton* b : group->buttons())
            b->setFocusPolicy(b->isChecked() ? Qt::FocusPolicy(b->focusPolicy() | Qt::TabFocus)
                                             : Qt::FocusPolicy(b->focusPolicy() & ~Qt::TabFocus));
    };
    // The buttons' own signal: a group's may be blocked while the choice is set from the model.
    for (QAbstractButton* b : group->buttons())
        QObject::connect(b, &QAbstractButton::toggled, group, [follow](bool on) {
            if (on) follow();
        });
    if (group->checkedButton()) follow();
}

void install(QCoreApplication& app) { app.installEventFilter(new ToolButtonRings(&app)); }

}  // namespace capture::app::FocusRing
