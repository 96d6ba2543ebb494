#pragma once
// What the keyboard reaches in a window of the real application: every control it shows is a Tab
// stop, Tab walks through them one after another, each once, and the one reached shows a ring.
// Which controls there are and where they stand comes from the same window laid out in this
// process at the real one's size; what the keyboard does comes from the real window's pixels.
// Header-only; Qt before Xlib.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AppCensus.h"
#include "Legibility.h"
#include "Support/EventLoopWait.h"
#include "Support/X11User.h"

#include <X11/keysym.h>

namespace capture::test::KeyboardReach {

// A widget a user works with the pointer: a button, a menu, a slider, a field (as the running
// application's census counts them).
inline bool isControl(QWidget* w, QWidget* window) {
    return app::LegibilityCensus::keyboardControl(w, window);
}

inline std::string describe(QWidget* w) {
    return app::LegibilityCensus::describe(w);
}

// The controls `window` shows whole and lets the user work now.
inline std::vector<QWidget*> controls(QWidget* window) {
    std::vector<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (isControl(w, window) && w->isEnabled() && w->isVisibleTo(window) &&
            !Legibility::shownWhole(w, window).isNull())
            out.push_back(w);
    return out;
}

// The widgets Tab stops at in `window`, in the order it visits them.
inline std::vector<QWidget*> tabStops(QWidget* window) {
    std::vector<QWidget*> out;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window) && window->isAncestorOf(w) &&
            std::find(out.begin(), out.end(), w) == out.end())
            out.push_back(w);
    return out;
}

// One line per control of `window` that Tab never reaches.
inline std::string unreached(QWidget* window) {
    const std::vector<QWidget*> stops = tabStops(window);
    std::string out;
    for (QWidget* c : controls(window)) {
        const QWidget* reached = c->focusProxy() ? c->focusProxy() : c;
        if (std::find(stops.begin(), stops.end(), reached) == stops.end()) out += describe(c) + " is no Tab stop\n";
    }
    return out;
}

// The pixels of `area` in `now` that differ from `before`.
inline int changed(const QImage& before, const QImage& now, const QRect& area) {
    int n = 0;
    const QRect r = area.intersected(before.rect()).intersected(now.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += before.pixel(x, y) != now.pixel(x, y);
    return n;
}

// A ring changes more than a blinking text cursor does.
constexpr int kRingPixels = 24;

// Whether a scroll view of `window` holds more than it shows: Tab then scrolls it, and the layout
// here no longer tells where each control shows.
inline bool scrolls(QWidget* window) {
    for (QScrollArea* area : window->findChildren<QScrollArea*>())
        if (area->isVisibleTo(window) && area->widget() &&
            (area->widget()->sizeHint().height() > area->viewport()->height() ||
             area->widget()->sizeHint().width() > area->viewport()->width()))
            return true;
    return false;
}

// The look each control has in most of `frames`: the one it has while it does not hold the focus.
inline std::vector<QImage> usualLooks(const std::vector<QImage>& frames, const std::vector<QRect>& areas) {
    std::vector<QImage> out;
    for (const QRect& area : areas) {
        std::vector<QImage> crops;
        for (const QImage& f : frames) crops.push_back(f.copy(area));
        size_t best = 0;
        long most = -1;
        for (size_t i = 0; i < crops.size(); ++i) {
            const long same = std::count(crops.begin(), crops.end(), crops[i]);
            if (same > most) most = same, best = i;
        }
        out.push_back(crops.empty() ? QImage() : crops[best]);
    }
    return out;
}

// What one round of Tab showed: the controls of the layout, which of them each Tab reached (-1 for
// a stop that is no control, such as a canvas) and the window after each Tab.
struct Walk {
    std::string faults;
    std::vector<QWidget*> shown;
    std::vector<QRect> areas;
    std::vector<int> visits;
    std::vector<QImage> frames;
};

// Presses Tab on the real window at `onScreen` (root coordinates, the same size as `local`), which
// holds the keyboard, until it comes back round; after each press the control of `local` that
// looks most unlike its usual self is the one reached. The faults, one a line: a control Tab never
// reaches (or reaches without a ring) or reaches twice in one round, a Tab that never comes back
// round.
inline Walk walk(X11User& user, QWidget* local, const QRect& onScreen, int settle = 150) {
    Walk w;
    const std::vector<QWidget*> stops = tabStops(local);
    w.shown = controls(local);
    // A frameless field's ring is drawn by the row around it, a little outside the field.
    for (QWidget* c : w.shown) {
        const int around = qobject_cast<QLineEdit*>(c) && !static_cast<QLineEdit*>(c)->hasFrame() ? 8 : 0;
        w.areas.push_back(
            Legibility::shownWhole(c, local).adjusted(-around, -around, around, around).intersected(local->rect()));
    }
    ::Display* d = user.display();
    // Round the chain until the window looks as after the first Tab again: the real window may
    // hold stops the layout here lacks.
    const size_t most = 2 * stops.size() + 8;
    bool round = false;
    for (size_t i = 0; i <= most && !round; ++i) {
        user.press(XK_Tab);
        settleEvents(settle);
        QImage now = Legibility::grabScreen(d, onScreen);
        // Only the controls count: a canvas may be animating (the crop's marching frame).
        round = !w.frames.empty() && changed(w.frames.front(), now, now.rect()) < kRingPixels;
        w.frames.push_back(std::move(now));
    }
    if (!round) w.faults += "Tab does not come back round in " + std::to_string(most) + " presses\n";
    // A Tab that changes nothing on the screen stopped where no one sees it (a scroll view, a
    // container) or on a control with no ring.
    for (size_t i = 1; i < w.frames.size(); ++i)
        if (changed(w.frames[i - 1], w.frames[i], w.frames[i].rect()) < kRingPixels)
            w.faults += "Tab " + std::to_string(i + 1) + " shows nothing reached\n";
    const std::vector<QImage> usual = usualLooks(w.frames, w.areas);
    for (const QImage& f : w.frames) {
        int best = -1, most = kRingPixels - 1;
        for (size_t i = 0; i < w.areas.size(); ++i)
            if (const int n = changed(usual[i], f.copy(w.areas[i]), usual[i].rect()); n > most) most = n, best = int(i);
        w.visits.push_back(best);
    }
    // With BRISKLET_KEYBOARD_DIR set, each Tab's window is kept there, named by what it reached.
    if (const char* folder = std::getenv("BRISKLET_KEYBOARD_DIR"))
        for (size_t i = 0; i < w.frames.size(); ++i)
            w.frames[i].save(QString::fromStdString(std::string(folder) + "/tab-" + std::to_string(i) + "-" +
                                                    (w.visits[i] < 0 ? "none" : describe(w.shown[size_t(w.visits[i])])) +
                                                    ".png"));
    for (size_t i = 0; i < w.shown.size(); ++i) {
        const QWidget* stop = w.shown[i]->focusProxy() ? w.shown[i]->focusProxy() : w.shown[i];
        if (std::find(stops.begin(), stops.end(), stop) == stops.end()) continue;  // told by unreached()
        const long times = std::count(w.visits.begin(), w.visits.end() - 1, int(i));
        if (times == 0) w.faults += describe(w.shown[i]) + " shows no ring when Tab reaches it\n";
        if (times > 1) w.faults += describe(w.shown[i]) + " is reached " + std::to_string(times) + " times\n";
    }
    return w;
}

// After `walk`, which ended where it began, Tabs on to `target` (a control it reached): as many
// Tabs as it took then. False when the walk never reached it.
inline bool tabOnTo(X11User& user, const Walk& w, QWidget* target) {
    const auto at = std::find(w.shown.begin(), w.shown.end(), target);
    if (at == w.shown.end()) return false;
    const auto reached = std::find(w.visits.begin(), w.visits.end() - 1, int(at - w.shown.begin()));
    if (reached == w.visits.end() - 1) return false;
    for (auto i = w.visits.begin(); i != reached; ++i) {
        user.press(XK_Tab);
        settleEvents(150);
    }
    return true;
}

// After `walk`, Tab on to `target` and press `key` there: the control's look changes (a switch
// turns), and a second press turns it back. Returns the fault, or empty.
inline std::string keyTurns(X11User& user, const Walk& w, const QRect& onScreen, QWidget* target,
                            KeySym key = XK_space, int settle = 400) {
    if (!tabOnTo(user, w, target)) return describe(target) + " is never reached by Tab\n";
    settleEvents(settle);
    ::Display* d = user.display();
    const QRect area = w.areas[size_t(std::find(w.shown.begin(), w.shown.end(), target) - w.shown.begin())];
    const QImage ringed = Legibility::grabScreen(d, onScreen).copy(area);
    user.press(key);
    settleEvents(settle);
    std::string out;
    if (changed(ringed, Legibility::grabScreen(d, onScreen).copy(area), ringed.rect()) < kRingPixels)
        out += "the key did not work " + describe(target) + "\n";
    user.press(key);
    settleEvents(settle);
    if (changed(ringed, Legibility::grabScreen(d, onScreen).copy(area), ringed.rect()) >= kRingPixels)
        out += "the key again did not turn " + describe(target) + " back\n";
    return out;
}

}  // namespace capture::test::KeyboardReach

namespace capture::test::KeyboardReach {

// What one round of Tab reached in a window of the running application, as its own census tells:
// the focus after each Tab, and the faults, one a line.
struct CensusWalk {
    std::string faults;
    std::vector<ShownWindow::Control> visits;
};

// The same control: of one class at one place (a play button's name follows what it does).
inline bool same(const ShownWindow::Control& a, const ShownWindow::Control& b) {
    return a.what.substr(0, a.what.find(' ')) == b.what.substr(0, b.what.find(' ')) && a.whole == b.whole;
}

// Presses Tab in the window `look` finds now (it must hold the keyboard) until the focus comes
// back to where the first Tab put it. Faults: a Tab that leaves the window or changes nothing on
// the screen where it arrives (no ring), a control that is no Tab stop, one reached twice or never
// in the round, a round that never closes.
inline CensusWalk walk(X11User& user, const std::function<std::optional<ShownWindow>()>& look,
                       int settle = 100) {
    CensusWalk out;
    std::optional<ShownWindow> w = look();
    if (!w) return {"the window is not there\n", {}};
    const std::vector<ShownWindow::Control> controls = w->controls;
    for (const auto& c : controls)
        if (!c.stop) out.faults += c.what + " is no Tab stop\n";
    QImage before = Legibility::grabScreen(user.display(), w->frame);
    std::optional<ShownWindow::Control> was = w->focus;
    const size_t most = 2 * controls.size() + 8;
    bool round = false;
    for (size_t i = 0; i <= most && !round; ++i) {
        user.press(XK_Tab);
        settleEvents(settle);
        w = look();
        if (!w || !w->focus) {
            out.faults += "Tab " + std::to_string(i + 1) + " leaves the window\n";
            return out;
        }
        const QImage now = Legibility::grabScreen(user.display(), w->frame);
        const ShownWindow::Control& at = *w->focus;
        // A field's ring is drawn by the row around it, a little outside the field.
        const int around = at.what.starts_with("QLineEdit ") ? 8 : 0;
        const QRect area = at.whole.adjusted(-around, -around, around, around).intersected(now.rect());
        if (!(was && same(*was, at)) && before.size() == now.size() &&
            changed(before.copy(area), now.copy(area), QRect(QPoint(), area.size())) < kRingPixels)
            out.faults += at.what + " shows no ring when Tab reaches it\n";
        round = !out.visits.empty() && same(out.visits.front(), at);
        out.visits.push_back(at);
        before = now;
        was = at;
    }
    if (!round) out.faults += "Tab does not come back round in " + std::to_string(most) + " presses\n";
    for (const auto& c : controls) {
        if (!c.stop) continue;
        const long times = std::count_if(out.visits.begin(), out.visits.end() - (round ? 1 : 0),
                                         [&](const ShownWindow::Control& v) { return same(v, c); });
        if (times == 0) out.faults += c.what + " is never reached by Tab\n";
        if (times > 1) out.faults += c.what + " is reached " + std::to_string(times) + " times\n";
    }
    return out;
}

// Tabs on until the focus in the window `look` finds is on the widget described as `what` (or
// ending in it); false when a round of Tab never gets there.
inline bool tabTo(X11User& user, const std::function<std::optional<ShownWindow>()>& look,
                  const std::string& what, int most = 60) {
    for (int i = 0; i < most; ++i) {
        if (std::optional<ShownWindow> w = look(); w && w->focus && w->focus->what.ends_with(what))
            return true;
        user.press(XK_Tab);
        settleEvents(120);
    }
    return false;
}

}  // namespace capture::test::KeyboardReach
