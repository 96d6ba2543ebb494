#include "CaptureCore/Files/Codecs/WebPReader.h"

#include <algorithm>
#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "CaptureCore/Files/Codecs/ColorProfiles.h"

namespace capture::WebPReader {

namespace {
struct Demux {
    WebPDemuxer* d;
    ~Demux() {
        if (d) WebPDemuxDelete(d);
    }
};
struct Iterator {
    WebPIterator it{};
    bool valid = false;
    ~Iterator() {
        if (valid) WebPDemuxReleaseIterator(&it);
    }
};

uint32_t littleEndian(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = v << 8 | p[k];
    return v;
}

// Whether a lossy frame's first partition can hold the macroblocks its header declares. Every
// macroblock of a key frame (and WebP has no other) codes there, with probabilities the format
// fixes, whether its luma is predicted in 4x4 blocks (145/256) and its chroma mode (142/256): at
// least 1.67 bits however the rest is coded, and a flat picture at the encoder's lowest quality
// takes 3.4. A partition shorter than one bit per macroblock cannot be a real picture, and
// libwebp would only find that after we made the canvas and it had decoded into it. `frame` is
// the frame's data as the demuxer gives it: its chunks (an optional ALPH before the VP8 one).
bool lossyFrameCanHoldItsMacroblocks(const uint8_t* frame, size_t size) {
    const uint8_t* p = frame;
    const uint8_t* end = frame + size;
    while (end - p >= 8 && std::memcmp(p, "VP8 ", 4) != 0) {
        if (std::memcmp(p, "VP8L", 4) == 0) return true;  // lossless: no such bound
        const uint64_t chunk = 8 + uint64_t(littleEndian(p + 4, 4)) + (littleEndian(p + 4, 4) & 1);
        if (chunk > uint64_t(end - p)) return true;  // not ours to judge: libwebp refuses it
        p += chunk;
    }
    if (end - p < 8 || std::memcmp(p, "VP8 ", 4) != 0) return true;
    const uint8_t* data = p + 8;
    const size_t length = std::min<uint64_t>(littleEndian(p + 4, 4), uint64_t(end - data));
    constexpr size_t kFrameHeader = 10;  // frame tag, start code, width and height
    if (length < kFrameHeader || data[3] != 0x9d || data[4] != 0x01 || data[5] != 0x2a) return true;
    const uint32_t firstPartition = littleEndian(data, 3) >> 5;
    const uint64_t available = std::min<uint64_t>(firstPartition, length - kFrameHeader);
    const uint64_t width = littleEndian(data + 6, 2) & 0x3fff;
    const uint64_t height = littleEndian(data + 8, 2) & 0x3fff;
    const uint64_t macroblocks = ((width + 15) / 16) * ((height + 15) / 16);
    // A few bytes of slack for the bool decoder's look-ahead at the end of the partition.
    return available * 8 + 64 >= macroblocks;
}
}  // namespace

std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels) {
    WebPData whole{data, size};
    Demux demux{WebPDemux(&whole)};
    if (!demux.d) return std::nullopt;
    const uint32_t cw = WebPDemuxGetI(demux.d, WEBP_FF_CANVAS_WIDTH);
    const uint32_t ch = WebPDemuxGetI(demux.d, WEBP_FF_CANVAS_HEIGHT);
    if (!imageDimensionsAllowed(cw, ch, maxPixels)) return std::nullopt;

    Iterator frame;
    frame.valid = WebPDemuxGetFrame(demux.d, 1, &frame.it);
    if (!frame.valid) return std::nullopt;
    const WebPIterator& it = frame.it;
    if (it.width <= 0 || it.height <= 0 || it.x_offset < 0 || it.y_offset < 0 ||
        uint64_t(it.x_offset) + it.width > cw || uint64_t(it.y_offset) + it.height > ch ||
        int64_t(cw) * ch - int64_t(it.width) * it.height > kMaxBlankCanvasPixels)
        return std::nullopt;

    if (!lossyFrameCanHoldItsMacroblocks(it.fragment.bytes, it.fragment.size)) return std::nullopt;

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return std::nullopt;
    if (WebPGetFeatures(it.fragment.bytes, it.fragment.size, &config.input) != VP8_STATUS_OK ||
        config.input.width != it.width || config.input.height != it.height)
        return std::nullopt;

    ImageBuffer canvas(static_cast<int>(cw), static_cast<int>(ch));
    config.output.colorspace = MODE_bgrA;  // premultiplied BGRA, our own layout
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = canvas.row(it.y_offset) + size_t(it.x_offset) * 4;
    config.output.u.RGBA.stride = static_cast<int>(canvas.bytesPerRow());
    config.output.u.RGBA.size = canvas.bytesPerRow() * size_t(it.height - 1) + size_t(it.width) * 4;
    VP8StatusCode status = WebPDecode(it.fragment.bytes, it.fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return std::nullopt;

    ColorSpace space = ColorSpace::sRGB();
    if (WebPDemuxGetI(demux.d, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) {
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux.d, "ICCP", 1, &chunk)) {
            space = ColorProfiles::recognize(chunk.chunk.bytes, chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
    }
    return DecodedImage{Image(std::move(canvas), space), std::nullopt, std::nullopt};
}

}  // namespace capture::WebPReader
