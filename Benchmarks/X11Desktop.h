#pragma once
// The desktop picture of a benchmark's private X server: `picture` becomes the root window's
// background, so that grabs of the screen read a screenshot-like desktop.

#include <X11/Xlib.h>

#include <cstring>
#include <vector>

#include "CaptureCore/Shared/Imaging/Image.h"
#include "Support/X11TestServer.h"

namespace capture::bench {

inline void publishPicture(capture::test::X11TestServer& server, const Image& picture) {
    ::Display* d = server.display();
    const int screen = DefaultScreen(d);
    const int width = picture.width(), height = picture.height();
    Pixmap pixmap = XCreatePixmap(d, server.root(), unsigned(width), unsigned(height), unsigned(DefaultDepth(d, screen)));
    std::vector<char> bytes(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) std::memcpy(bytes.data() + size_t(y) * width * 4, picture.row(y), size_t(width) * 4);
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
                                 bytes.data(), unsigned(width), unsigned(height), 32, width * 4);
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XFreeGC(d, gc);
    image->data = nullptr;  // owned by `bytes`
    XDestroyImage(image);
    XSetWindowBackgroundPixmap(d, server.root(), pixmap);
    XClearWindow(d, server.root());
    XSync(d, False);
}

}  // namespace capture::bench
