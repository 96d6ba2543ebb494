#pragma once
// An invisible window that takes the pointer for one of our windows where that window shows
// nothing. Without a compositing manager a see-through panel is shaped to the pixels it draws, and
// a press beside them would reach the desktop and take the keyboard; an input-only window just
// below the panel takes it instead and hands it over. Without X11 it does nothing.
//
// Usage: X11PointerCatcher catcher(panel, [](Kind kind, QPoint at, int button) { … });
//        catcher.setRegion(rects);   // in the panel's own device pixels
//
// Thread: main.

#include <QAbstractNativeEventFilter>
#include <QRect>
#include <vector>

#include "Platform/PointerCatcher.h"

class QWidget;

namespace capture::platform {

class X11PointerCatcher final : public QAbstractNativeEventFilter, public PointerCatcher {
public:
    // Lies over the shown top-level `over`, just below it, taking nothing until setRegion().
    X11PointerCatcher(QWidget* over, Handler handler);
    ~X11PointerCatcher() override;
    X11PointerCatcher(const X11PointerCatcher&) = delete;
    X11PointerCatcher& operator=(const X11PointerCatcher&) = delete;

    // Where the pointer is taken, in `over`'s device pixels; empty: nowhere.
    void setRegion(const std::vector<QRect>& rects) override;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    QWidget* over_;
    Handler handler_;
    unsigned long window_ = 0;
};

}  // namespace capture::platform
