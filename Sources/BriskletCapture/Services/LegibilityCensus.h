#pragma once
// Where a window shows its texts and its controls, so that a check of the pixels on the screen
// knows what to measure: the area around each text (measured against its background there) and
// the inside of each control that has something to show (never one colour). Rectangles are in
// the window's own coordinates.
//
// Thread: main. The hook exists in builds made with the tests only.
//
//   for (const auto& entry : LegibilityCensus::take(window)) measure(frame, entry.area);
#include <QRect>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace capture::app::LegibilityCensus {

struct Entry {
    enum class Kind { text, block };
    Kind kind = Kind::text;
    std::string what;  // the control's class and what it says
    QRect area;        // text: where its letters and their background are; block: the control's inside
    QRect whole;       // the whole control
};

// A colour swatch or colour well: one colour by design.
bool colourSwatch(QWidget* w);

// Whether `w` is a control of `window` the keyboard must reach: a button, a menu, a slider, a
// field. Parts of another control (a spin box's field, a tab bar's scroll arrows), scroll bars
// (the wheel works them), the unchosen segments of a choice (the arrows choose them) and widgets
// marked `pointerOnly` are none.
bool keyboardControl(QWidget* w, QWidget* window);

// `w` as a failure message names it: its class and what it says.
std::string describe(QWidget* w);

// Every shown text of `window` and every control with something on it, left out what `exempt`
// answers for (colour swatches always).
std::vector<Entry> take(QWidget* window, const std::function<bool(QWidget*)>& exempt = {});

#ifdef BRISKLET_TEST_HOOKS
// With BRISKLET_TEST_CENSUS=PATH, each time the file PATH.want appears the census of every shown
// window of ours is written to PATH as JSON and PATH.want removed: its texts and controls, what
// the keyboard reaches in it (its controls, whether each is a Tab stop, the focused widget), and
// where the focus stands (an id, its place, whether it shows whole, how far each view scrolled).
void installHook(QObject* parent);
#endif

}  // namespace capture::app::LegibilityCensus
