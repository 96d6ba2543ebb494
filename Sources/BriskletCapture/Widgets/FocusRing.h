#pragma once
// The ring a control reached by the keyboard shows: 2 points in the accent colour along its
// outline, only once the keyboard has moved the focus in its window (as the style draws its own
// focus frames), so a click leaves no ring.
//
//   if (FocusRing::shown(this)) FocusRing::paint(p, outlinePath);
//   FocusRing::install(app);  // Qt's own tool and flat buttons, which the style draws without one
//
// Thread: main.

#include <QColor>

class QButtonGroup;
class QCoreApplication;
class QPainter;
class QPainterPath;
class QWidget;

namespace capture::app::FocusRing {

bool shown(const QWidget* widget);
void paint(QPainter& painter, const QPainterPath& outline);
void paint(QPainter& painter, const QPainterPath& outline, const QColor& color);

// Tab enters the exclusive `group` at its chosen button, whichever that is now (Qt's own enters
// at the button focused last, or before any was, at the first); the arrows choose another.
// Call once its buttons are in it.
void tabToChosen(QButtonGroup* group);

// Draws the ring over every QToolButton, flat or default QPushButton and text box of the
// application that holds the keyboard's focus.
void install(QCoreApplication& app);

}  // namespace capture::app::FocusRing
