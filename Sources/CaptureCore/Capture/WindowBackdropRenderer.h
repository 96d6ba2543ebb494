#pragma once
// Lays a captured window on a backdrop: a margin of a solid colour, a gradient or the desktop
// wallpaper, the window's corners rounded and a soft shadow under it. Stateless and safe on any
// thread; it never fails: where it cannot draw it hands back the input image itself.

#include "CaptureCore/Capture/WindowBackdrop.h"
#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::WindowBackdropRenderer {

// `window`: the captured pixels; `scale`: pixels per point of the display the window was on (every
// length of `settings` is in points). `wallpaper`: the desktop picture the editor's asset store
// keeps, taken by the caller under the store's lock; a null image when the store holds none, which
// draws the first gradient instead. The result is (w + 2p) by (h + 2p) pixels in sRGB at `scale`,
// where p is the padding in pixels, or the input image when the style is transparent or the canvas
// would be empty or larger than an image may be.
Image apply(const Image& window, double scale, const WindowBackdrop& settings,
            const Image& wallpaper = Image());

// `apply` with the desktop picture of the editor's asset store, which is looked up first when the
// store holds none yet (a window captured before any editor worked with backdrops): every window
// capture and export copy takes this, so a wallpaper backdrop never falls back to the gradient
// while the desktop has a picture. It may read the picture's file for that first look-up.
Image applyWithDesktopPicture(const Image& window, double scale, const WindowBackdrop& settings);

}  // namespace capture::WindowBackdropRenderer
