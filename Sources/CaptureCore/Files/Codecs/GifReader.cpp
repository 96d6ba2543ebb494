#include "CaptureCore/Files/Codecs/GifReader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace capture::GifReader {

namespace {

struct Source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int readBytes(GifFileType* gif, GifByteType* out, int n) {
    auto* s = static_cast<Source*>(gif->UserData);
    size_t count = std::min(static_cast<size_t>(std::max(n, 0)), s->size - s->pos);
    std::memcpy(out, s->data + s->pos, count);
    s->pos += count;
    return static_cast<int>(count);
}

struct GifGuard {
    GifFileType* gif;
    ~GifGuard() {
        int error;
        if (gif) DGifCloseFile(gif, &error);
    }
};

}  // namespace

std::optional<DecodedImage> decode(const uint8_t* data, size_t size, int64_t maxPixels) {
    Source src{data, size, 0};
    int error = 0;
    GifGuard g{DGifOpen(&src, readBytes, &error)};
    if (!g.gif) return std::nullopt;
    GifFileType* gif = g.gif;
    int transparent = NO_TRANSPARENT_COLOR;

    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return std::nullopt;
        if (type == TERMINATE_RECORD_TYPE) return std::nullopt;
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return std::nullopt;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return std::nullopt;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return std::nullopt;

        const GifImageDesc& d = gif->Image;
        if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0) return std::nullopt;
        const int64_t cw = std::max<int64_t>(gif->SWidth, int64_t(d.Left) + d.Width);
        const int64_t ch = std::max<int64_t>(gif->SHeight, int64_t(d.Top) + d.Height);
        if (!imageDimensionsAllowed(cw, ch, maxPixels)) return std::nullopt;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map) return std::nullopt;
        // Nothing is allocated for sizes the file cannot back. LZW codes are at most 12 bits
        // long and stand for at most 4096 pixels, so each byte left gives at most 2731 pixels.
        const int64_t framePixels = int64_t(d.Width) * d.Height;
        if (framePixels > int64_t(src.size - src.pos) * 2731 + 4096) return std::nullopt;
        if (cw * ch - framePixels > kMaxBlankCanvasPixels) return std::nullopt;

        std::vector<GifPixelType> indices(size_t(d.Width) * d.Height);
        if (d.Interlace) {
            static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < d.Height; y += kStep[pass])
                    if (DGifGetLine(gif, indices.data() + size_t(y) * d.Width, d.Width) == GIF_ERROR)
                        return std::nullopt;
        } else {
            for (int y = 0; y < d.Height; ++y)
                if (DGifGetLine(gif, indices.data() + size_t(y) * d.Width, d.Width) == GIF_ERROR)
                    return std::nullopt;
        }

        ImageBuffer canvas(static_cast<int>(cw), static_cast<int>(ch));
        for (int y = 0; y < d.Height; ++y) {
            uint8_t* row = canvas.row(d.Top + y) + size_t(d.Left) * 4;
            for (int x = 0; x < d.Width; ++x) {
                int index = indices[size_t(y) * d.Width + x];
                if (index == transparent || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                row[x * 4 + 0] = c.Blue;
                row[x * 4 + 1] = c.Green;
                row[x * 4 + 2] = c.Red;
                row[x * 4 + 3] = 255;
            }
        }
        return DecodedImage{Image(std::move(canvas)), std::nullopt, std::nullopt};
    }
}

}  // namespace capture::GifReader
