#include "CaptureCore/Files/GifWriter.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace capture {

namespace {
constexpr int kTransparent = 255;  // the reserved index of see-through pixels
}

struct GifWriter::State {
    struct Pending {
        std::vector<uint8_t> rgba;  // the whole frame, straight RGBA
        int left = 0, top = 0, right = 0, bottom = 0;
        double delay = 0;
    };

    GifFileType* gif = nullptr;
    int width = 0, height = 0;
    int frames = 0;
    bool finished = false;
    double elapsed = 0;             // seconds of delays asked so far
    int64_t writtenCs = 0;          // hundredths written so far
    std::vector<uint8_t> screen;    // straight RGBA of what the viewer shows after the last written frame
    std::optional<Pending> pending; // held back until the next frame says how it must be disposed of
    liq_attr* attr = liq_attr_create();

    ~State() {
        if (gif) {
            int error = 0;
            EGifCloseFile(gif, &error);
        }
        if (attr) liq_attr_destroy(attr);
    }

    void check(int rc, const char* what) const {
        if (rc != GIF_OK) throw GifWriteError(std::string(what) + ": " + GifErrorString(gif ? gif->Error : 0));
    }

    // The rectangle where `rgba` differs from what is on screen; one pixel when nothing does.
    void changed(const std::vector<uint8_t>& rgba, Pending& p) const {
        const int W = width, H = height;
        p.left = W, p.top = H, p.right = 0, p.bottom = 0;
        for (int y = 0; y < H; ++y) {
            const uint32_t* a = reinterpret_cast<const uint32_t*>(rgba.data() + size_t(y) * W * 4);
            const uint32_t* b = reinterpret_cast<const uint32_t*>(screen.data() + size_t(y) * W * 4);
            int x0 = 0;
            while (x0 < W && a[x0] == b[x0]) ++x0;
            if (x0 == W) continue;
            int x1 = W - 1;
            while (x1 > x0 && a[x1] == b[x1]) --x1;
            p.left = std::min(p.left, x0);
            p.right = std::max(p.right, x1 + 1);
            p.top = std::min(p.top, y);
            p.bottom = y + 1;
        }
        if (p.right <= p.left) p.left = 0, p.top = 0, p.right = 1, p.bottom = 1;
    }

    // Writes the held frame. `clear`: its picture is removed again before the next frame (which
    // needs see-through pixels where this one is opaque), so it is written whole.
    void write(Pending& p, bool clear) {
        const int W = width;
        if (clear) p.left = 0, p.top = 0, p.right = width, p.bottom = height;
        // Hundredths, with the rounding of earlier frames carried on; players treat tiny delays
        // as slow ones, so every frame shows at least 2 cs.
        elapsed += std::max(p.delay, 0.0);
        const int64_t target = std::llround(elapsed * 100);
        const int delay = int(std::clamp<int64_t>(target - writtenCs, 2, 65535));
        writtenCs += delay;

        const int w = p.right - p.left, h = p.bottom - p.top;
        std::vector<uint8_t> crop(size_t(w) * h * 4);
        // Pixels that already show what they should become see-through: long runs of one index
        // compress far better, and the palette is spent on what changed. Not when the frame will
        // be cleared away, since then nothing of the earlier picture stays beneath.
        std::vector<uint8_t> keep(clear ? 0 : size_t(w) * h, 0);
        bool transparent = false;
        for (int y = 0; y < h; ++y) {
            uint8_t* row = crop.data() + size_t(y) * w * 4;
            std::memcpy(row, p.rgba.data() + (size_t(p.top + y) * W + p.left) * 4, size_t(w) * 4);
            const uint8_t* shown = screen.data() + (size_t(p.top + y) * W + p.left) * 4;
            for (int x = 0; x < w; ++x) {
                uint8_t* px = row + x * 4;
                if (px[3] == 0) {
                    transparent = true;
                } else if (!clear && frames > 0 && std::memcmp(px, shown + x * 4, 4) == 0) {
                    keep[size_t(y) * w + x] = 1;
                    transparent = true;
                }
            }
        }
        std::vector<uint8_t> quantized;
        const uint8_t* toQuantize = crop.data();
        if (!keep.empty() && transparent) {
            quantized = crop;
            for (size_t i = 0; i < keep.size(); ++i)
                if (keep[i]) quantized[i * 4 + 3] = 0;
            toQuantize = quantized.data();
        }
        liq_image* image = liq_image_create_rgba(attr, toQuantize, w, h, 0);
        liq_result* result = nullptr;
        if (!image || liq_image_quantize(image, attr, &result) != LIQ_OK) {
            if (image) liq_image_destroy(image);
            throw GifWriteError("quantize");
        }
        liq_set_dithering_level(result, 1.0f);
        std::vector<uint8_t> indices(size_t(w) * h);
        liq_write_remapped_image(result, image, indices.data(), indices.size());
        const liq_palette* palette = liq_get_palette(result);
        GifColorType colours[256] = {};
        for (unsigned i = 0; i < palette->count && i < 256; ++i)
            colours[i] = {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
        if (transparent)
            for (size_t i = 0; i < indices.size(); ++i)
                if (crop[i * 4 + 3] == 0 || (!keep.empty() && keep[i])) indices[i] = kTransparent;
        liq_result_destroy(result);
        liq_image_destroy(image);

        GraphicsControlBlock control{};
        control.DisposalMode = clear ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        control.DelayTime = delay;
        control.TransparentColor = transparent ? kTransparent : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension), "frame control");
        ColorMapObject* map = GifMakeMapObject(256, colours);
        if (!map) throw GifWriteError("palette");
        const int rc = EGifPutImageDesc(gif, p.left, p.top, w, h, false, map);
        GifFreeMapObject(map);
        check(rc, "frame");
        for (int y = 0; y < h; ++y) check(EGifPutLine(gif, indices.data() + size_t(y) * w, w), "pixels");
        if (clear) {
            std::fill(screen.begin(), screen.end(), 0);
        } else {
            // See-through pixels leave what was beneath.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* in = crop.data() + (size_t(y) * w + x) * 4;
                    if (in[3]) std::memcpy(screen.data() + (size_t(p.top + y) * W + p.left + x) * 4, in, 4);
                }
        }
        ++frames;
    }
};

GifWriter::GifWriter(const std::string& path, int width, int height, std::optional<int> loopCount)
    : s_(std::make_unique<State>()) {
    if (width < 1 || height < 1 || width > 65535 || height > 65535) throw GifWriteError("size out of range");
    s_->width = width;
    s_->height = height;
    int error = 0;
    s_->gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!s_->gif) throw GifWriteError(std::string("create: ") + GifErrorString(error));
    EGifSetGifVersion(s_->gif, true);
    s_->check(EGifPutScreenDesc(s_->gif, width, height, 8, 0, nullptr), "screen");
    if (loopCount) {
        const unsigned char netscape[] = "NETSCAPE2.0";
        const int loops = std::clamp(*loopCount, 0, 65535);
        const unsigned char count[] = {1, uint8_t(loops & 0xff), uint8_t(loops >> 8)};
        s_->check(EGifPutExtensionLeader(s_->gif, APPLICATION_EXT_FUNC_CODE), "loop");
        s_->check(EGifPutExtensionBlock(s_->gif, 11, netscape), "loop");
        s_->check(EGifPutExtensionBlock(s_->gif, 3, count), "loop");
        s_->check(EGifPutExtensionTrailer(s_->gif), "loop");
    }
    liq_set_max_colors(s_->attr, 255);
    liq_set_speed(s_->attr, 8);
    s_->screen.assign(size_t(width) * height * 4, 0);
}

GifWriter::~GifWriter() = default;

int GifWriter::frameCount() const { return s_->frames + (s_->pending ? 1 : 0); }

void GifWriter::addFrame(const Image& frame, double delaySeconds) {
    State& s = *s_;
    if (s.finished) throw GifWriteError("already finished");
    if (frame.width() != s.width || frame.height() != s.height) throw GifWriteError("frame of another size");
    const int W = s.width, H = s.height;
    // Straight RGBA, with see-through pixels cleared so they compare equal however they were made.
    std::vector<uint8_t> rgba(size_t(W) * H * 4);
    for (int y = 0; y < H; ++y) {
        const uint8_t* in = frame.row(y);
        uint8_t* out = rgba.data() + size_t(y) * W * 4;
        for (int x = 0; x < W; ++x, in += 4, out += 4) {
            const int a = in[3];
            if (a < 128) {
                std::memset(out, 0, 4);
                continue;
            }
            out[0] = uint8_t(std::min(255, in[2] * 255 / a));
            out[1] = uint8_t(std::min(255, in[1] * 255 / a));
            out[2] = uint8_t(std::min(255, in[0] * 255 / a));
            out[3] = 255;
        }
    }
    if (s.pending) {
        // The held frame must be cleared away when this one is see-through anywhere the viewer
        // would otherwise still show something opaque.
        State::Pending& p = *s.pending;
        bool clear = false;
        for (size_t i = 0; i < rgba.size() && !clear; i += 4) {
            if (rgba[i + 3]) continue;
            const int x = int((i / 4) % size_t(W)), y = int((i / 4) / size_t(W));
            const bool inside = x >= p.left && x < p.right && y >= p.top && y < p.bottom;
            clear = (inside ? p.rgba[i + 3] : s.screen[i + 3]) != 0;
        }
        s.write(p, clear);
        s.pending.reset();
    }
    State::Pending next;
    next.delay = delaySeconds;
    if (s.frames == 0)
        next.left = 0, next.top = 0, next.right = W, next.bottom = H;
    else
        s.changed(rgba, next);
    next.rgba = std::move(rgba);
    s.pending = std::move(next);
}

void GifWriter::finish() {
    State& s = *s_;
    if (s.finished) return;
    if (s.pending) {
        s.write(*s.pending, false);
        s.pending.reset();
    }
    s.finished = true;
    int error = 0;
    const int rc = EGifCloseFile(s.gif, &error);
    s.gif = nullptr;
    if (rc != GIF_OK) throw GifWriteError(std::string("close: ") + GifErrorString(error));
}

}  // namespace capture
