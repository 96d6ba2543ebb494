#pragma once
// What a window of the real application shows on the screen, judged control by control: each text
// stands out from the background right around it by at least 4.5 : 1 (the contrast ratio of the
// web's accessibility guidelines), and no control is a block of one colour. Where each control
// and text stands is read from the same window laid out in this process at the real one's size.
// Header-only; Qt before Xlib.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

#include "BriskletCapture/Widgets/StyledButtons.h"
#include "Support/AppearanceProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace capture::test::Legibility {

constexpr double kMinimumContrast = 4.5;

// The screen's pixels over `area` (root coordinates), as they show, composited or not.
inline QImage grabScreen(::Display* d, const QRect& area) {
    XImage* x = XGetImage(d, DefaultRootWindow(d), area.x(), area.y(), unsigned(area.width()),
                          unsigned(area.height()), AllPlanes, ZPixmap);
    QImage out(area.size(), QImage::Format_RGB32);
    out.fill(Qt::magenta);
    if (!x) return out;
    for (int y = 0; y < area.height(); ++y)
        for (int xx = 0; xx < area.width(); ++xx) out.setPixel(xx, y, QRgb(XGetPixel(x, xx, y)) | 0xff000000u);
    XDestroyImage(x);
    return out;
}

// The share of the commonest colour among the pixels of `area`.
inline double commonestShare(const QImage& frame, const QRect& area) {
    std::map<QRgb, int> counts;
    int most = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            most = std::max(most, ++counts[frame.pixel(x, y)]);
            ++all;
        }
    return all ? double(most) / all : 0;
}

// Where `w` shows whole in `window` coordinates, or nothing when part of it is scrolled or cut away.
inline QRect shownWhole(QWidget* w, QWidget* window) {
    const QRegion visible = w->visibleRegion();
    if (visible.isEmpty() || visible.boundingRect() != w->rect() || visible.rectCount() != 1) return {};
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    return r.intersected(window->rect()) == r ? r : QRect();
}

// A control with something to show: a button with a text or an icon, a menu, a slider, a field
// with a text or a hint. An empty field or a bare check box is rightly one colour inside.
inline bool showsSomething(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return !b->text().isEmpty() || !b->icon().isNull();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return !e->text().isEmpty() || !e->placeholderText().isEmpty();
    return qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w);
}

// One line per fault of `window` (the layout) as `frame` (the real window's pixels, the same size)
// shows it; `exempt` leaves out controls whose look is their own (a colour swatch is one colour).
inline std::string faults(QWidget* window, const QImage& frame, const std::function<bool(QWidget*)>& exempt = {}) {
    std::string out;
    auto report = [&](const std::string& what, const AppearanceProbe::Measure& m) {
        out += what + ": " + m.text.name().toStdString() + " on " + m.background.name().toStdString() + " (" +
               std::to_string(m.ratio).substr(0, 4) + ")\n";
    };
    // A painted button's label is measured inside its padding, on its own fill rather than on
    // the window around its rounded corners.
    auto painted = [](QWidget* w) { return dynamic_cast<app::StyledButton*>(w) != nullptr; };
    for (const AppearanceProbe::Measure& m :
         AppearanceProbe::texts(window, frame, [&](QWidget* w) { return painted(w) || (exempt && exempt(w)); }))
        if (m.ratio < kMinimumContrast) report(m.what, m);
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        auto* b = dynamic_cast<app::StyledButton*>(button);
        if (!b || b->window() != window || !b->isVisibleTo(window) || !b->isEnabled() || b->text().trimmed().isEmpty() ||
            (exempt && exempt(b)))
            continue;
        const QRect whole = shownWhole(b, window);
        if (whole.isEmpty()) continue;
        const AppearanceProbe::Measure m = AppearanceProbe::measure(frame, whole.marginsRemoved(b->padding()));
        if (m.ratio < kMinimumContrast) report(AppearanceProbe::describe(b, b->text()), m);
    }
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window) || !showsSomething(w) || (exempt && exempt(w))) continue;
        const QRect whole = shownWhole(w, window);
        if (whole.width() < 12 || whole.height() < 12) continue;
        // Inside its frame, a control with anything on it is never one colour.
        const QRect inside = whole.adjusted(3, 3, -3, -3);
        const double share = commonestShare(frame, inside);
        if (share > 0.985)
            out += AppearanceProbe::describe(w, w->accessibleName()) + " at " + std::to_string(whole.x()) + "," +
                   std::to_string(whole.y()) + " is one colour (" + QColor(frame.pixel(inside.center())).name().toStdString() +
                   ")\n";
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && w->isEnabled() && !combo->currentText().isEmpty()) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, combo);
            AppearanceProbe::Measure m =
                AppearanceProbe::measure(frame, QRect(whole.topLeft() + field.topLeft(), field.size()));
            if (m.ratio < kMinimumContrast) report(AppearanceProbe::describe(w, combo->currentText()), m);
        }
    }
    return out;
}

}  // namespace capture::test::Legibility
