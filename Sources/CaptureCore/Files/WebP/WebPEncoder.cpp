#include "CaptureCore/Files/WebP/WebPEncoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "CaptureCore/Files/Codecs/IccProfile.h"
#include "CaptureCore/Files/WebP/VP8LBitWriter.h"
#include "CaptureCore/Files/WebP/VP8LImageData.h"
#include "CaptureCore/Files/WebP/VP8LTransforms.h"

namespace capture {

static_assert(std::endian::native == std::endian::little,
              "premultiplied BGRA pixels are read as 32-bit ARGB words");

namespace WebPEncoder {

namespace {

constexpr uint32_t kSignature = 0x2F;
constexpr int kPaletteLimit = 256;

enum TransformType : uint32_t { predictorTransform = 0, subtractGreenTransform = 2, colorIndexingTransform = 3 };

bool sideAllowed(int side) { return side >= 1 && side <= maxDimension; }

// Little-endian fields written into a buffer sized up front.
class FileWriter {
public:
    explicit FileWriter(size_t size) : bytes_(size, 0) {}
    void fourCC(const char* code) { put(reinterpret_cast<const uint8_t*>(code), 4); }
    void u32(uint32_t v) { uint(v, 4); }
    void u24(uint32_t v) { uint(v, 3); }
    void u8(uint8_t v) { bytes_[at_++] = v; }
    void skip(size_t n) { at_ += n; }
    void put(const uint8_t* data, size_t n) {
        if (n) std::memcpy(bytes_.data() + at_, data, n);
        at_ += n;
    }
    // A chunk: code, payload size, payload and a zero pad byte after an odd payload.
    void chunk(const char* code, std::span<const uint8_t> payload) {
        fourCC(code);
        u32(static_cast<uint32_t>(payload.size()));
        put(payload.data(), payload.size());
        skip(payload.size() % 2);
    }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    void uint(uint32_t v, int n) {
        for (int k = 0; k < n; ++k) bytes_[at_++] = static_cast<uint8_t>(v >> (8 * k));
    }
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

size_t chunkSize(size_t payload) { return 8 + payload + payload % 2; }

// Only an RGB profile describes our pixels; any other kind would mislabel them.
bool describesRGB(const std::vector<uint8_t>& icc) {
    return icc.size() >= 128 && std::memcmp(icc.data() + 16, "RGB ", 4) == 0;
}

}  // namespace

const char* EncodeError::what() const noexcept {
    return kind_ == tooLarge ? "webp encoder: image too large" : "webp encoder: pixels unreadable";
}

ArgbPixels argbPixels(const Image& image) {
    if (image.isNull()) throw EncodeError(EncodeError::unreadable);
    const size_t w = static_cast<size_t>(image.width()), h = static_cast<size_t>(image.height());
    ArgbPixels out;
    // Appending row by row touches every page once; sizing the array first would zero it all before
    // it is overwritten.
    out.pixels.reserve(w * h);
    std::vector<uint32_t> row(w);
    for (size_t y = 0; y < h; ++y) {
        std::memcpy(row.data(), image.row(static_cast<int>(y)), w * 4);
        for (size_t x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            if (a == 255) continue;
            if (a == 0) {
                // Nothing of a fully transparent pixel's colour survives premultiplication.
                row[x] = 0;
                continue;
            }
            const auto c = [&](int shift) {
                return static_cast<uint32_t>(unpremultiply(static_cast<uint8_t>(p >> shift), static_cast<uint8_t>(a)));
            };
            row[x] = (a << 24) | (c(16) << 16) | (c(8) << 8) | c(0);
        }
        out.pixels.insert(out.pixels.end(), row.begin(), row.end());
    }

    const ColorSpace& space = image.colorSpace();
    switch (space.kind) {
        case ColorSpace::Kind::sRGB:
        case ColorSpace::Kind::gray:
            break;
        case ColorSpace::Kind::displayP3:
            out.icc = IccProfile::displayP3();
            break;
        case ColorSpace::Kind::icc:
            if (describesRGB(space.iccProfile)) out.icc = space.iccProfile;
            break;
    }
    return out;
}

std::vector<uint8_t> encode(const Image& image, const Options& options) {
    if (!sideAllowed(image.width()) || !sideAllowed(image.height())) throw EncodeError(EncodeError::tooLarge);
    ArgbPixels argb = argbPixels(image);
    return encode(std::move(argb.pixels), image.width(), image.height(), argb.icc, options);
}

std::vector<uint8_t> encode(std::vector<uint32_t> argb, int width, int height,
                            const std::optional<std::vector<uint8_t>>& iccProfile, const Options& options) {
    if (!sideAllowed(width) || !sideAllowed(height)) throw EncodeError(EncodeError::tooLarge);
    if (argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw EncodeError(EncodeError::unreadable);
    uint32_t all = 0xFFFFFFFFu;
    for (uint32_t p : argb) all &= p;
    const bool hasAlpha = (all >> 24) != 0xFF;
    const std::vector<uint8_t> vp8l = VP8L::encode(std::move(argb), width, height, hasAlpha, options);
    return container(vp8l, width, height, hasAlpha, iccProfile);
}

std::vector<uint8_t> container(std::span<const uint8_t> vp8l, int width, int height, bool hasAlpha,
                               const std::optional<std::vector<uint8_t>>& icc) {
    const bool withProfile = icc && !icc->empty();
    const size_t total =
        12 + (withProfile ? chunkSize(10) + chunkSize(icc->size()) : 0) + chunkSize(vp8l.size());
    FileWriter out(total);
    out.fourCC("RIFF");
    out.u32(static_cast<uint32_t>(total - 8));
    out.fourCC("WEBP");
    if (withProfile) {
        out.fourCC("VP8X");
        out.u32(10);
        out.u8(hasAlpha ? 0x30 : 0x20);
        out.skip(3);
        out.u24(static_cast<uint32_t>(width - 1));
        out.u24(static_cast<uint32_t>(height - 1));
        out.chunk("ICCP", *icc);
    }
    out.chunk("VP8L", vp8l);
    return out.take();
}

}  // namespace WebPEncoder

namespace VP8L {

std::vector<uint8_t> encode(std::vector<uint32_t> pixels, int width, int height, bool hasAlpha,
                            const WebPEncoder::Options& options) {
    using namespace WebPEncoder;
    VP8LBitWriter writer(pixels.size() + 1024);
    writer.putBits(kSignature, 8);
    writer.putBits(static_cast<uint32_t>(width - 1), 14);
    writer.putBits(static_cast<uint32_t>(height - 1), 14);
    writer.putBits(hasAlpha ? 1 : 0, 1);
    writer.putBits(0, 3);

    int currentWidth = width;
    std::optional<std::vector<uint32_t>> colors;
    if (options.palette) colors = palette(pixels, kPaletteLimit);
    if (colors) {
        writer.putBits(1, 1);
        writer.putBits(colorIndexingTransform, 2);
        writer.putBits(static_cast<uint32_t>(colors->size() - 1), 8);
        // The palette travels delta-coded: each entry as its channel-wise difference from the one before.
        std::vector<uint32_t> deltas(colors->size());
        deltas[0] = (*colors)[0];
        for (size_t k = 1; k < colors->size(); ++k) {
            const uint32_t a = (*colors)[k], b = (*colors)[k - 1];
            const uint32_t ag = 0x00FF00FFu + (a & 0xFF00FF00u) - (b & 0xFF00FF00u);
            const uint32_t rb = 0xFF00FF00u + (a & 0x00FF00FFu) - (b & 0x00FF00FFu);
            deltas[k] = (ag & 0xFF00FF00u) | (rb & 0x00FF00FFu);
        }
        writeImageData(deltas, static_cast<int>(deltas.size()), 1, false, options, writer);
        Bundled packed = bundle(std::move(pixels), width, height, *colors);
        pixels = std::move(packed.pixels);
        currentWidth = packed.width;
    } else {
        if (options.subtractGreen) {
            writer.putBits(1, 1);
            writer.putBits(subtractGreenTransform, 2);
            subtractGreen(pixels);
        }
        if (options.predictor) {
            const int bits = std::clamp(options.predictorBits, 2, 9);
            writer.putBits(1, 1);
            writer.putBits(predictorTransform, 2);
            writer.putBits(static_cast<uint32_t>(bits - 2), 3);
            Prediction p = predict(std::move(pixels), width, height, bits, options.forcedPredictor);
            writeImageData(p.modes, p.tilesX, p.tilesY, false, options, writer);
            pixels = std::move(p.residuals);
        }
    }
    writer.putBits(0, 1);

    writeImageData(pixels, currentWidth, height, true, options, writer);
    std::vector<uint32_t>().swap(pixels);
    writer.finish();
    return writer.take();
}

}  // namespace VP8L

}  // namespace capture
