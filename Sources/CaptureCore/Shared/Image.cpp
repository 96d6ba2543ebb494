#include "CaptureCore/Shared/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace capture {

bool imageDimensionsAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

ImageBuffer::ImageBuffer(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("ImageBuffer: empty size");
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

void ImageBuffer::setPixel(int x, int y, PixelBGRA p) {
    uint8_t* px = row(y) + static_cast<size_t>(x) * 4;
    px[0] = p.b;
    px[1] = p.g;
    px[2] = p.r;
    px[3] = p.a;
}

PixelBGRA ImageBuffer::pixel(int x, int y) const {
    const uint8_t* px = row(y) + static_cast<size_t>(x) * 4;
    return PixelBGRA{px[0], px[1], px[2], px[3]};
}

void ImageBuffer::setStraightRGBA(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    setPixel(x, y, PixelBGRA{premultiply(b, a), premultiply(g, a), premultiply(r, a), a});
}

void ImageBuffer::fill(PixelBGRA p) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) setPixel(x, y, p);
}

Image::Image(ImageBuffer&& buffer, ColorSpace colorSpace, double scale)
    : x0_(0), y0_(0), width_(buffer.width()), height_(buffer.height()),
      colorSpace_(std::move(colorSpace)), scale_(scale > 0 && std::isfinite(scale) ? scale : 1.0) {
    if (width_ > 0 && height_ > 0) storage_ = std::make_shared<const ImageBuffer>(std::move(buffer));
}

Size Image::pointSize() const { return Size{width_ / scale_, height_ / scale_}; }

size_t Image::bytesPerRow() const { return storage_ ? storage_->bytesPerRow() : 0; }

const uint8_t* Image::row(int y) const {
    return storage_->row(y0_ + y) + static_cast<size_t>(x0_) * 4;
}

PixelBGRA Image::pixel(int x, int y) const {
    const uint8_t* px = row(y) + static_cast<size_t>(x) * 4;
    return PixelBGRA{px[0], px[1], px[2], px[3]};
}

Image Image::cropped(const Rect& pixelRect) const {
    if (isNull() || pixelRect.isNull()) return Image();
    Rect r = pixelRect.integral().intersection(Rect(0, 0, width_, height_));
    if (r.isEmpty()) return Image();
    Image out = *this;
    out.x0_ = x0_ + static_cast<int>(r.minX());
    out.y0_ = y0_ + static_cast<int>(r.minY());
    out.width_ = static_cast<int>(r.width());
    out.height_ = static_cast<int>(r.height());
    return out;
}

Image Image::withScale(double scale) const {
    Image out = *this;
    out.scale_ = scale > 0 && std::isfinite(scale) ? scale : 1.0;
    return out;
}

Image Image::withColorSpace(ColorSpace colorSpace) const {
    Image out = *this;
    out.colorSpace_ = std::move(colorSpace);
    return out;
}

ImageBuffer Image::copyPixels() const {
    if (isNull()) return ImageBuffer();
    ImageBuffer out(width_, height_);
    for (int y = 0; y < height_; ++y) std::memcpy(out.row(y), row(y), out.bytesPerRow());
    return out;
}

bool Image::isOpaque() const {
    for (int y = 0; y < height_; ++y) {
        const uint8_t* p = row(y);
        for (int x = 0; x < width_; ++x)
            if (p[x * 4 + 3] != 255) return false;
    }
    return true;
}

}  // namespace capture
