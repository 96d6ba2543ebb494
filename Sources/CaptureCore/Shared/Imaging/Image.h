#pragma once
// CaptureCore/Shared/Imaging: the one image type and what resizes, samples and blurs it.
// The one in-memory image of the system: 8-bit premultiplied BGRA (the byte order of
// QImage::Format_ARGB32_Premultiplied on little-endian machines, so the application wraps the
// pixels without copying), with a colour space and a point scale. Pixel storage is shared and
// immutable; crops are views into it, so undo snapshots and crops of a 5K image cost nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "CaptureCore/Shared/Geometry.h"

namespace capture {

struct ColorSpace {
    enum class Kind { sRGB, displayP3, gray, icc };
    Kind kind = Kind::sRGB;
    // The embedded profile, only for Kind::icc.
    std::vector<uint8_t> iccProfile;

    static ColorSpace sRGB() { return {Kind::sRGB, {}}; }
    static ColorSpace displayP3() { return {Kind::displayP3, {}}; }
    static ColorSpace gray() { return {Kind::gray, {}}; }
    static ColorSpace fromICC(std::vector<uint8_t> bytes) { return {Kind::icc, std::move(bytes)}; }

    friend bool operator==(const ColorSpace&, const ColorSpace&) = default;
};

// One pixel as stored: premultiplied, blue first.
struct PixelBGRA {
    uint8_t b = 0, g = 0, r = 0, a = 0;
    friend bool operator==(const PixelBGRA&, const PixelBGRA&) = default;
};

// Largest image any decoder accepts: beyond this a file is treated as unreadable.
inline constexpr int kMaxImageSide = 16384;
inline constexpr int64_t kMaxImagePixels = 256LL * 1000 * 1000;
// `maxPixels` lowers the pixel limit for a reader with a smaller one of its own (the editor's);
// it never raises it.
bool imageDimensionsAllowed(int64_t width, int64_t height, int64_t maxPixels = kMaxImagePixels);
// Whether imageDimensionsAllowed() refused a real size as too large on this thread since the last
// clearImageTooLarge(): a decoder that gives nothing then failed for the size, not the bytes.
bool imageRefusedAsTooLarge();
void clearImageTooLarge();
// Most pixels a GIF or WebP canvas may leave blank around its first frame: no byte of the file
// holds them, so a few bytes claiming a huge screen around a tiny frame are refused (64 MB).
inline constexpr int64_t kMaxBlankCanvasPixels = int64_t(4096) * 4096;

// Zeroed pixel memory (a copy is the other's bytes, written once). A large block starts on a
// huge-page boundary and asks for huge pages (a 5K picture is some 15,000 ordinary page faults
// otherwise) and is cleared or copied by a few threads at once, which also spreads the page faults
// of fresh memory over them.
class PixelStorage {
public:
    PixelStorage() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit PixelStorage(size_t bytes);
    // The same memory left as it comes, for a writer that sets every byte itself (a copy): clearing
    // it first would be a pass over the whole block for nothing.
    static PixelStorage uninitialised(size_t bytes);
    // Memory owned elsewhere (a shared-memory segment a server writes into), borrowed until this
    // storage goes: then `giveBack` runs, once, instead of a free. A copy is ordinary memory.
    static PixelStorage lent(uint8_t* data, size_t bytes, std::function<void()> giveBack);
    PixelStorage(const PixelStorage& other);
    PixelStorage& operator=(const PixelStorage& other);
    PixelStorage(PixelStorage&& other) noexcept;
    PixelStorage& operator=(PixelStorage&& other) noexcept;
    ~PixelStorage();

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    struct Unset {};
    PixelStorage(size_t bytes, Unset);
    void release() noexcept;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    void* block_ = nullptr;  // as allocated; data_ is aligned within it
    std::function<void()> giveBack_;  // set for lent memory only
};

// Mutable pixels being produced (decoding, drawing); frozen into an Image when done.
class ImageBuffer {
public:
    ImageBuffer() = default;
    // Transparent black pixels; width and height must be positive.
    ImageBuffer(int width, int height);
    // Pixels left as the memory comes, for a producer that writes every byte itself (a screen
    // grab, a converter): clearing them first would be a pass over the whole frame for nothing.
    static ImageBuffer uninitialised(int width, int height);
    // Tightly packed pixels in memory lent by their producer; see PixelStorage::lent.
    static ImageBuffer lent(int width, int height, uint8_t* data, std::function<void()> giveBack);

    int width() const { return width_; }
    int height() const { return height_; }
    size_t bytesPerRow() const { return static_cast<size_t>(width_) * 4; }
    uint8_t* data() { return pixels_.data(); }
    const uint8_t* data() const { return pixels_.data(); }
    uint8_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * bytesPerRow(); }
    const uint8_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * bytesPerRow(); }
    void setPixel(int x, int y, PixelBGRA p);
    PixelBGRA pixel(int x, int y) const;
    // Straight (non-premultiplied) RGBA in, stored premultiplied.
    void setStraightRGBA(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void fill(PixelBGRA p);

private:
    friend class Image;
    int width_ = 0;
    int height_ = 0;
    PixelStorage pixels_;
};

class Image {
public:
    // An empty image (no pixels); isNull() is true.
    Image() = default;
    Image(ImageBuffer&& buffer, ColorSpace colorSpace = ColorSpace::sRGB(), double scale = 1.0);

    bool isNull() const { return !storage_ || width_ == 0 || height_ == 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    double scale() const { return scale_; }
    const ColorSpace& colorSpace() const { return colorSpace_; }
    // Size in points: pixels divided by the scale.
    Size pointSize() const;
    Size pixelSize() const { return Size{double(width_), double(height_)}; }

    // Rows of a view are strided into the shared storage.
    size_t bytesPerRow() const;
    const uint8_t* row(int y) const;
    PixelBGRA pixel(int x, int y) const;

    // A view of the pixels in `pixelRect` (top-left origin), clipped to the image; no copy.
    // An empty intersection gives a null image.
    Image cropped(const Rect& pixelRect) const;
    Image withScale(double scale) const;
    Image withColorSpace(ColorSpace colorSpace) const;
    // The same pixels, whose fourth byte is padding rather than alpha: a depth-24 screen's pixels as
    // the server stored them, where that byte is whatever it left there. Such an image is opaque.
    // Setting the byte to 255 would be a pass over every pixel of every frame of a stream for a
    // byte no encoder reads, so the image says so instead: pixel(), isOpaque(), copyPixels() and
    // the application's QImage of it read the byte as 255, and a reader of the raw rows that needs
    // alpha asks alphaIsPadding() first (or copies).
    Image withPaddingAlpha() const;
    bool alphaIsPadding() const { return alphaIsPadding_; }

    // A tightly packed copy of the visible pixels; alpha that was padding is 255 in the copy.
    ImageBuffer copyPixels() const;
    // True when every pixel has alpha 255 (always, when alpha is padding).
    bool isOpaque() const;
    // Whether two images view the same storage (tests use it to prove crops do not copy).
    bool sharesStorageWith(const Image& other) const { return storage_ && storage_ == other.storage_; }
    // The pixels to draw on in place, when this image is their only holder (no copy, crop or view
    // of it is left anywhere) and shows all of them; null otherwise, and the caller copies. Nobody
    // else can see what is drawn: a new holder could only be made from this one. When alpha is
    // padding it stays padding: what is drawn needs the right colours, not alpha.
    ImageBuffer* uniqueBuffer();
private:
    friend class ImageBufferPool;
    std::shared_ptr<const ImageBuffer> storage_;
    int x0_ = 0, y0_ = 0, width_ = 0, height_ = 0;
    ColorSpace colorSpace_;
    double scale_ = 1.0;
    bool alphaIsPadding_ = false;
};

// Frames of one size made many times a second (a screen stream) reuse their memory: an image made
// by the pool hands its pixels back when its last copy goes, and take() returns them instead of
// fresh memory, which the system would fault in and clear for every frame. At most `capacity`
// idle buffers are kept, the oldest dropped first. Thread: any.
class ImageBufferPool : public std::enable_shared_from_this<ImageBufferPool> {
public:
    explicit ImageBufferPool(size_t capacity = 4) : capacity_(capacity) {}
    // Pixels as their last user left them (uninitialised when fresh): the caller writes every byte.
    ImageBuffer take(int width, int height);
    // An sRGB image of scale 1 whose pixels come back here. The pool must be held by a shared_ptr.
    Image image(ImageBuffer&& buffer);
    size_t idle() const;

private:
    void give(ImageBuffer&& buffer);
    mutable std::mutex mutex_;
    std::vector<ImageBuffer> idle_;
    size_t capacity_;
};

// `count` pixels copied with their fourth byte set to 255: padding made alpha in the same pass as
// the copy, so an opaque copy costs no more than a plain one.
void copyRowOpaque(uint8_t* to, const uint8_t* from, int count);

// Premultiplication helpers shared by codecs and filters.
inline uint8_t premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }
inline uint8_t unpremultiply(uint8_t c, uint8_t a) {
    if (a == 0) return 0;
    unsigned v = (c * 255u + a / 2) / a;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

}  // namespace capture
