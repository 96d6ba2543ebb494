#pragma once
// Platform/Qt: the core's images, timers and main-thread work in Qt, the clipboard, key presses.
// The core's images in Qt without copying: the core's BGRA premultiplied bytes are exactly
// QImage::Format_ARGB32_Premultiplied on little-endian machines.

#include <QImage>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::platform {

// A read-only QImage over the image's pixels that keeps them alive; Qt copies on first write.
// The device-pixel ratio is the image's point scale. An image whose alpha is padding is copied,
// opaque, instead.
QImage toQImage(const Image& image);
// A copy of any QImage as a core image (sRGB unless its colour space says Display P3).
Image fromQImage(const QImage& image);

}  // namespace capture::platform
