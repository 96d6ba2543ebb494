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

// The style draws the focus of a raised tool button, of a flat push button and of a text box as
// nothing at all: the control paints as usual, then the ring goes over it (along a text box's
// frame, around the part that scrolls).
class ToolButtonRings : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || painting_) return false;
        auto* flat = qobject_cast<QPushButton*>(watched);
        const bool ringless = (flat && flat->isFlat()) || qobject_cast<QToolButton*>(watched) ||
                              qobject_cast<QPlainTextEdit*>(watched) || qobject_cast<QTextEdit*>(watched);
        auto* control = static_cast<QWidget*>(watched);
        if (!ringless || !shown(control)) return false;
        painting_ = true;
        static_cast<QObject*>(control)->event(event);
        painting_ = false;
        QPainter p(control);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(control->rect()).adjusted(1, 1, -1, -1), 5, 5);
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
