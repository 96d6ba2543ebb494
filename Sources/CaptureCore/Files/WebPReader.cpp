#include "CaptureCore/Files/WebPReader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include "CaptureCore/Files/ColorProfiles.h"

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
