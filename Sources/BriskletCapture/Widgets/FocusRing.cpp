#include "BriskletCapture/Widgets/FocusRing.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPushButton>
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

// The style draws the focus of a raised tool button and of a flat push button as nothing at
// all: the button paints as usual, then the ring goes over it.
class ToolButtonRings : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || painting_) return false;
        auto* flat = qobject_cast<QPushButton*>(watched);
        auto* button = flat && flat->isFlat() ? static_cast<QAbstractButton*>(flat) : qobject_cast<QToolButton*>(watched);
        if (!button || !shown(button)) return false;
        painting_ = true;
        static_cast<QObject*>(button)->event(event);
        painting_ = false;
        QPainter p(button);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(button->rect()).adjusted(1, 1, -1, -1), 5, 5);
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
