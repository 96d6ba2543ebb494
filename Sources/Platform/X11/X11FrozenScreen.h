#pragma once
// An area of an X11 root window copied into a pixmap on the server: shown as the background of a
// child window it makes in a window of ours (the server paints it there at once, nothing comes to
// us), read back an area at a time, drawn over with our own pixels. The pixmap and the window go
// with the object. Main thread (the connection's).

#include <cstdint>
#include <memory>

#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Imaging/Image.h"
#include "Platform/ScreenService.h"

namespace capture::platform {

class X11Display;

class X11FrozenScreen final : public FrozenScreen {
public:
    // A copy of `pixels` of the root (clipped to it) as the screen shows it now, the pointer left
    // out. Null when the area is off the root, when the root's pixels are not stored as 32-bit
    // BGRX, or when the server refuses.
    static std::unique_ptr<X11FrozenScreen> make(X11Display& display, const Rect& pixels);
    ~X11FrozenScreen() override;
    X11FrozenScreen(const X11FrozenScreen&) = delete;
    X11FrozenScreen& operator=(const X11FrozenScreen&) = delete;

    Size size() const override { return Size{double(width_), double(height_)}; }
    Image read(const Rect& pixels) override;
    void prepare(uint64_t parent) override;
    bool show(uint64_t parent) override;
    void draw(const Image& image, int x, int y) override;

    // The window showing the copy; 0 before show().
    unsigned long window() const { return window_; }

private:
    X11FrozenScreen(X11Display& display, unsigned long pixmap, int width, int height);
    void destroyWindow();

    X11Display& display_;
    unsigned long pixmap_ = 0;
    unsigned long window_ = 0;
    void* gc_ = nullptr;  // for drawing into the window
    int width_ = 0, height_ = 0;
};

}  // namespace capture::platform
