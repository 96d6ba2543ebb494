#pragma once
// The all-in-one toolbar as another X client sees it: its shown panel in root coordinates, and
// where its buttons are, found by laying out the same view here (both processes use the same
// fonts, style and buttons of a fresh installation, without upload). Header-only; link the app.
#include <QLayout>
#include <QRect>
#include <optional>
#include <string>
#include <vector>

// Before Xlib, whose macros clash with their names.
#include "BriskletCapture/Capture/Selection/QtSelectionToolbar.h"
#include "BriskletCapture/Capture/Selection/ScreenSelection.h"
#include "BriskletCapture/Capture/Selection/SelectionToolbarView.h"
#include "CaptureCore/Capture/CapturePreferences.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace capture::test {

inline std::string netWmName(::Display* d, ::Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    std::string out;
    if (XGetWindowProperty(d, w, name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return out;
}

// The shown top-level window of that name, in root coordinates.
inline std::optional<QRect> shownWindow(::Display* d, const std::string& title) {
    ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::optional<QRect> found;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        if (netWmName(d, children[i]) == title) found = QRect(a.x, a.y, a.width, a.height);
    }
    if (children) XFree(children);
    return found;
}

// The shown toolbar panel of the application, in root coordinates.
inline std::optional<QRect> toolbarPanel(::Display* d) {
    return shownWindow(d, capture::app::QtSelectionToolbar::kTitle);
}

// Where the bar the application shows has its buttons: 0 the screenshot, 1 copy, 2 save, 3 pin, …
inline std::vector<QPoint> toolbarButtonCentres(QSize& size) {
    const CapturePreferences defaults;
    app::SelectionToolbarView::Fields fields;
    // As the application offers them: a fresh installation has no storage connected.
    using Action = ToolbarButtonSetting::Action;
    for (const ToolbarButtonSetting& b : defaults.toolbarButtons)
        if (b.visible && b.action != Action::upload) fields.buttons.push_back(b);
    fields.ratio = defaults.lastRatio;
    fields.fixed = defaults.lastFixedSize;
    fields.customSizes = defaults.customSizes;
    fields.presets.assign(app::ScreenSelection::fixedSizePresets.begin(),
                          app::ScreenSelection::fixedSizePresets.end());
    app::SelectionToolbarView view(fields);
    view.resize(view.sizeHint().expandedTo(view.minimumSizeHint()));
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    view.layout()->activate();
    size = view.size();
    std::vector<QPoint> centres;
    for (QWidget* button : view.actionButtons()) centres.push_back(button->geometry().center());
    return centres;
}

}  // namespace capture::test
