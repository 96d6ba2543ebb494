#pragma once
// What the window manager must know about our floating panels (notices, cards, bars): they stay
// above other windows, on every desktop, out of the taskbar and the pager, and never take the
// keyboard focus. Also whether a compositing manager runs, which decides whether a panel can be
// translucent or must be painted opaque.

#include <cstdint>
#include <optional>
#include <utility>

class QPainterPath;
class QWidget;

namespace capture::platform {

enum class PanelFocus {
    never,    // notices, cards, bars: a click never moves the keyboard
    onClick,  // pins: shown without activating, but a click may give them the keyboard
};

// Call on a top-level widget before it is first shown. Sets the Qt flags (frameless tool window
// that stays on top and, with PanelFocus::never, does not accept focus; shown without activating;
// tooltips shown although the window is not active)
// and, on X11, the EWMH state above + sticky + skip-taskbar + skip-pager and "all desktops" on the
// unmapped window. Without X11 only the Qt flags are set.
void markAsFloatingPanel(QWidget* window, PanelFocus focus = PanelFocus::never);

// Makes a shown top-level window let every pointer event through to what lies below it (an empty
// X Shape input region on the window and on the window manager's frame around it), or take them
// again. False when the server has no Shape extension or the platform is not X11.
bool setInputTransparent(QWidget* window, bool transparent);

// Gives the top-level `window` the outline `shape` (in the widget's own coordinates) as its
// window shape, built at the device pixels of the window's screen: QWidget::setMask takes a
// region in logical pixels and scales it, so at scale 2 a rounded corner would step in 2-pixel
// stairs. Call again after the window changes size or screen. Without X11 or the Shape extension,
// QWidget::setMask.
void setWindowShape(QWidget* window, const QPainterPath& shape);

// The colour (0xRRGGBB) the server fills a part of the top-level `window` with until the
// program's own paint reaches it: a part just added to the window's shape, which is black on most
// servers otherwise. For a window of the screen's own visual (not an ARGB one). False without X11
// or when the screen's colormap has no such colour.
bool setUndrawnColour(QWidget* window, uint32_t rgb);

// Asks the window manager to keep `width` : `height` (both > 0) while the user resizes the shown
// top-level `window` (the aspect of WM_NORMAL_HINTS; Qt's own hints are kept). Call right before
// handing a resize to the manager: Qt writes those hints anew, without an aspect, whenever the
// program itself moves or resizes the window, so the program's own sizes stay free. False without
// X11 or for an empty ratio.
bool keepAspectWhileResizing(QWidget* window, double width, double height);

// The window the window manager calls active (_NET_ACTIVE_WINDOW); none when unset or not X11.
std::optional<uint64_t> activeWindow();
// Asks the window manager to activate `window` again, as a pager would (_NET_ACTIVE_WINDOW with
// source 2), so the keyboard returns to a program the user came from. False without X11.
bool activateWindow(uint64_t window);

// An unmanaged (override-redirect) window is never given the keyboard by a window manager, and a
// focus request stamped with an old event time is ignored by the server: these take it and tell
// who has it. holdsKeyboard: the X focus is on the shown top-level `window`. takeKeyboard: the
// focus goes to it now (stamped "now", so no earlier change outranks it); false when it is not
// viewable or the platform is not X11.
bool holdsKeyboard(QWidget* window);
// The ids of the windows this application's X connection makes: its resource base and mask.
// None when the platform is not X11.
std::optional<std::pair<uint32_t, uint32_t>> ownWindowIds();
bool takeKeyboard(QWidget* window);

// A panel that is shown without taking the keyboard but may take it when the user clicks into
// it (a search field, a card). `floating`: above other windows and on every desktop, as
// markAsFloatingPanel; otherwise an ordinary window level on the current desktop. Both stay out
// of the taskbar and the pager. Call while the window is hidden: the window manager reads the
// state when the window is mapped.
void markAsKeyablePanel(QWidget* window, bool floating);

// The native window that stands for the top-level `window` now, created when it has none yet.
// Use it in place of QWidget::winId(), which may name a window that new flags have destroyed.
uint64_t liveWindow(QWidget* window);

// True when an X11 compositing manager owns _NET_WM_CM_S<screen>; false on any other platform.
bool compositingManagerRunning();

}  // namespace capture::platform
