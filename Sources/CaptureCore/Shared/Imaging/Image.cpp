#include "CaptureCore/Shared/Imaging/Image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

#include "CaptureCore/Shared/ParallelSplit.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace capture {

void copyRowOpaque(uint8_t* to, const uint8_t* from, int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    for (; x + 4 <= count; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + size_t(x) * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size_t(x) * 4), _mm_or_si128(v, alpha));
    }
#endif
    for (; x < count; ++x) {
        std::memcpy(to + size_t(x) * 4, from + size_t(x) * 4, 3);
        to[size_t(x) * 4 + 3] = 255;
    }
}

namespace {
thread_local bool refusedAsTooLarge = false;
}

bool imageDimensionsAllowed(int64_t width, int64_t height, int64_t maxPixels) {
    const bool allowed = width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
                         width * height <= std::min(maxPixels, kMaxImagePixels);
    if (!allowed && width > 0 && height > 0) refusedAsTooLarge = true;
    return allowed;
}

bool imageRefusedAsTooLarge() {
    return refusedAsTooLarge;
}
void clearImageTooLarge() {
    refusedAsTooLarge = false;
}

namespace {

constexpr size_t kLargeBytes = size_t(8) << 20;
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kBand = size_t(256) << 10;

}  // namespace

PixelStorage::PixelStorage(size_t bytes, Unset) : size_(bytes) {
    if (bytes == 0) return;
    if (bytes < kLargeBytes) {
        block_ = ::operator new(bytes);
        data_ = static_cast<uint8_t*>(block_);
        return;
    }
    // Room to start on a huge-page boundary, which is what lets the kernel back it with huge pages.
    if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
    block_ = ::operator new(bytes + kHugePage);
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block_) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    data_ = reinterpret_cast<uint8_t*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(data_, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);  // advice only: small pages when refused
#endif
}

namespace {

// write(from, to) over [0, bytes): a large block in bands on several threads, which also takes the
// page faults of fresh memory in parallel, so the writer that follows runs without them.
template <class Write>
void inBands(size_t bytes, const Write& write) {
    if (bytes == 0) return;
    if (bytes < kLargeBytes) return write(size_t(0), bytes);
    const int bands = int((bytes + kBand - 1) / kBand);
    parallelSplit(bands, int64_t(bytes), [&](int b0, int b1) {
        write(size_t(b0) * kBand, std::min(bytes, size_t(b1) * kBand));
    }, int64_t(kLargeBytes));
}

}  // namespace

PixelStorage::PixelStorage(size_t bytes) : PixelStorage(bytes, Unset{}) {
    uint8_t* const base = data_;
    inBands(bytes, [base](size_t from, size_t to) { std::memset(base + from, 0, to - from); });
}

PixelStorage PixelStorage::uninitialised(size_t bytes) { return PixelStorage(bytes, Unset{}); }

PixelStorage PixelStorage::lent(uint8_t* data, size_t bytes, std::function<void()> giveBack) {
    PixelStorage out;
    out.data_ = data;
    out.size_ = bytes;
    out.giveBack_ = std::move(giveBack);
    return out;
}

PixelStorage::PixelStorage(const PixelStorage& other) : PixelStorage(other.size_, Unset{}) {
    uint8_t* const base = data_;
    const uint8_t* const source = other.data_;
    inBands(size_, [base, source](size_t from, size_t to) { std::memcpy(base + from, source + from, to - from); });
}

PixelStorage& PixelStorage::operator=(const PixelStorage& other) {
    if (this != &other) *this = PixelStorage(other);
    return *this;
}

PixelStorage::PixelStorage(PixelStorage&& other) noexcept
    : data_(other.data_), size_(other.size_), block_(other.block_), giveBack_(std::move(other.giveBack_)) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.block_ = nullptr;
    other.giveBack_ = nullptr;
}

PixelStorage& PixelStorage::operator=(PixelStorage&& other) noexcept {
    if (this != &other) {
        release();
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(block_, other.block_);
        std::swap(giveBack_, other.giveBack_);
    }
    return *this;
}

PixelStorage::~PixelStorage() { release(); }

void PixelStorage::release() noexcept {
    if (giveBack_) {
        std::function<void()> giveBack = std::move(giveBack_);
        giveBack_ = nullptr;
        giveBack();
    }
    ::operator delete(block_);
    data_ = nullptr;
    size_ = 0;
    block_ = nullptr;
}

ImageBuffer::ImageBuffer(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("ImageBuffer: empty size");
    pixels_ = PixelStorage(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
}

ImageBuffer ImageBuffer::uninitialised(int width, int height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("ImageBuffer: empty size");
    ImageBuffer buffer;
    buffer.width_ = width;
    buffer.height_ = height;
    buffer.pixels_ = PixelStorage::uninitialised(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return buffer;
}

ImageBuffer ImageBuffer::lent(int width, int height, uint8_t* data, std::function<void()> giveBack) {
    if (width <= 0 || height <= 0 || !data) throw std::invalid_argument("ImageBuffer: empty size");
    ImageBuffer buffer;
    buffer.width_ = width;
    buffer.height_ = height;
    buffer.pixels_ = PixelStorage::lent(data, static_cast<size_t>(width) * static_cast<size_t>(height) * 4,
                                        std::move(giveBack));
    return buffer;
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
    if (width_ > 0 && height_ > 0) storage_ = std::make_shared<ImageBuffer>(std::move(buffer));
}

ImageBuffer ImageBufferPool::take(int width, int height) {
    {
        std::lock_guard lock(mutex_);
        for (auto it = idle_.begin(); it != idle_.end(); ++it)
            if (it->width() == width && it->height() == height) {
                ImageBuffer out = std::move(*it);
                idle_.erase(it);
                return out;
            }
    }
    return ImageBuffer::uninitialised(width, height);
}

Image ImageBufferPool::image(ImageBuffer&& buffer) {
    Image out;
    out.width_ = buffer.width();
    out.height_ = buffer.height();
    out.colorSpace_ = ColorSpace::sRGB();
    if (out.width_ <= 0 || out.height_ <= 0) return Image();
    std::weak_ptr<ImageBufferPool> pool = weak_from_this();
    out.storage_ = std::shared_ptr<const ImageBuffer>(new ImageBuffer(std::move(buffer)), [pool](const ImageBuffer* b) {
        // The pool made this buffer and nobody else holds it now.
        std::unique_ptr<ImageBuffer> owned(const_cast<ImageBuffer*>(b));
        if (auto p = pool.lock()) p->give(std::move(*owned));
    });
    return out;
}

void ImageBufferPool::give(ImageBuffer&& buffer) {
    std::lock_guard lock(mutex_);
    if (capacity_ == 0) return;
    if (idle_.size() >= capacity_) idle_.erase(idle_.begin());
    idle_.push_back(std::move(buffer));
}

size_t ImageBufferPool::idle() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

ImageBuffer* Image::uniqueBuffer() {
    if (isNull() || storage_.use_count() != 1 || x0_ != 0 || y0_ != 0 || width_ != storage_->width() ||
        height_ != storage_->height())
        return nullptr;
    // Every buffer behind an image was made non-const (see the constructors and the pool); only
    // the holders' view of it is const.
    return const_cast<ImageBuffer*>(storage_.get());
}

Size Image::pointSize() const { return Size{width_ / scale_, height_ / scale_}; }

size_t Image::bytesPerRow() const { return storage_ ? storage_->bytesPerRow() : 0; }

const uint8_t* Image::row(int y) const {
    return storage_->row(y0_ + y) + static_cast<size_t>(x0_) * 4;
}

PixelBGRA Image::pixel(int x, int y) const {
    const uint8_t* px = row(y) + static_cast<size_t>(x) * 4;
    return PixelBGRA{px[0], px[1], px[2], alphaIsPadding_ ? uint8_t(255) : px[3]};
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

Image Image::withPaddingAlpha() const {
    Image out = *this;
    out.alphaIsPadding_ = !isNull();
    return out;
}

ImageBuffer Image::copyPixels() const {
    if (isNull()) return ImageBuffer();
    // Every byte is copied over: the buffer is not cleared first. Rows of a large copy on a few
    // threads, as a cleared buffer's would be, which spreads the page faults of fresh memory.
    ImageBuffer out;
    out.width_ = width_;
    out.height_ = height_;
    out.pixels_ = PixelStorage::uninitialised(out.bytesPerRow() * size_t(height_));
    parallelSplit(height_, int64_t(out.bytesPerRow()) * height_, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            if (alphaIsPadding_)
                copyRowOpaque(out.row(y), row(y), width_);
            else
                std::memcpy(out.row(y), row(y), out.bytesPerRow());
        }
    }, int64_t(kLargeBytes));
    return out;
}

bool Image::isOpaque() const {
    if (isNull() || alphaIsPadding_) return true;
    // Alpha bytes ANDed two pixels at a time, a row between checks; a large image in bands on a
    // few threads (every PNG save asks this of the whole capture first).
    std::atomic<bool> translucent{false};
    parallelSplit(height_, int64_t(width_) * height_ * 4, [&](int y0, int y1) {
        for (int y = y0; y < y1 && !translucent.load(std::memory_order_relaxed); ++y) {
            const uint8_t* p = row(y);
            uint64_t all = ~uint64_t(0);
            int x = 0;
            for (; x + 2 <= width_; x += 2) {
                uint64_t v;
                std::memcpy(&v, p + size_t(x) * 4, 8);
                all &= v;
            }
            const bool pairsOpaque = (all & 0xFF000000FF000000ull) == 0xFF000000FF000000ull;
            if (!pairsOpaque || (x < width_ && p[size_t(x) * 4 + 3] != 255)) translucent = true;
        }
    }, int64_t(4) << 20);
    return !translucent;
}

}  // namespace capture
