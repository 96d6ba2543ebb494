#include "CaptureCore/Shared/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

#include "CaptureCore/Shared/ParallelSplit.h"

namespace capture {

bool imageDimensionsAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

namespace {

constexpr size_t kMappedBytes = size_t(8) << 20;
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPage = 4096;

}  // namespace

PixelStorage::PixelStorage(size_t bytes) : size_(bytes) {
    if (bytes == 0) return;
    if (bytes < kMappedBytes) {
        data_ = static_cast<uint8_t*>(std::calloc(bytes, 1));
        if (!data_) throw std::bad_alloc();
        return;
    }
    // Room to start on a huge-page boundary, which is what lets the kernel use huge pages.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded > SIZE_MAX - kHugePage) throw std::bad_alloc();
    const size_t length = rounded + kHugePage;
    void* map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    mapping_ = map;
    mappingLength_ = length;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(map) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    data_ = reinterpret_cast<uint8_t*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(data_, rounded, MADV_HUGEPAGE);  // advice only: ordinary pages when refused
#endif
    // Fault the pages in on several threads; the writer that follows then runs without faults.
    const int64_t pages = int64_t((bytes + kPage - 1) / kPage);
    volatile uint8_t* const touch = data_;
    parallelSplit(int(std::min<int64_t>(pages, INT32_MAX)), int64_t(bytes), [touch, bytes](int p0, int p1) {
        for (size_t at = size_t(p0) * kPage; at < std::min(bytes, size_t(p1) * kPage); at += kPage) touch[at] = 0;
    }, int64_t(32) << 20);
}

PixelStorage::PixelStorage(const PixelStorage& other) : PixelStorage(other.size_) {
    if (size_) std::memcpy(data_, other.data_, size_);
}

PixelStorage& PixelStorage::operator=(const PixelStorage& other) {
    if (this != &other) *this = PixelStorage(other);
    return *this;
}

PixelStorage::PixelStorage(PixelStorage&& other) noexcept
    : data_(other.data_), size_(other.size_), mapping_(other.mapping_), mappingLength_(other.mappingLength_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapping_ = nullptr;
    other.mappingLength_ = 0;
}

PixelStorage& PixelStorage::operator=(PixelStorage&& other) noexcept {
    if (this != &other) {
        release();
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(mapping_, other.mapping_);
        std::swap(mappingLength_, other.mappingLength_);
    }
    return *this;
}

PixelStorage::~PixelStorage() { release(); }

void PixelStorage::release() noexcept {
    if (mapping_)
        ::munmap(mapping_, mappingLength_);
    else
        std::free(data_);
    data_ = nullptr;
    size_ = 0;
    mapping_ = nullptr;
    mappingLength_ = 0;
}

ImageBuffer::ImageBuffer(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("ImageBuffer: empty size");
    pixels_ = PixelStorage(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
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
