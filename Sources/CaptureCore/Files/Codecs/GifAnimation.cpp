#include "CaptureCore/Files/Codecs/GifAnimation.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "CaptureCore/Files/Codecs/ImageDecoder.h"

namespace capture {

namespace {

// A regular file below the limit, opened without following a link or blocking on a FIFO.
int openChecked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > GifAnimation::maximumFileSize) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool screenFits(const GifFileType* gif) {
    return gif->SWidth > 0 && gif->SHeight > 0 && gif->SWidth <= kMaxImageSide && gif->SHeight <= kMaxImageSide &&
           int64_t(gif->SWidth) * gif->SHeight <= GifAnimation::maximumScreenPixels;
}

// The loop count of a NETSCAPE2.0 (or ANIMEXTS1.0) application extension, read from its blocks.
std::optional<int> loopOf(GifFileType* gif, GifByteType* first) {
    std::optional<int> loop;
    const bool netscape = first && first[0] == 11 &&
                          (std::memcmp(first + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(first + 1, "ANIMEXTS1.0", 11) == 0);
    GifByteType* block = nullptr;
    while (DGifGetExtensionNext(gif, &block) == GIF_OK && block) {
        if (netscape && block[0] >= 3 && block[1] == 1) loop = block[2] | (block[3] << 8);
    }
    return loop;
}

}  // namespace

struct GifAnimation::State {
    GifFileType* gif = nullptr;
    // What is shown: straight RGBA, or with a shared table one index a pixel (kSeeThrough for none).
    std::vector<uint8_t> screen;
    std::vector<std::array<uint8_t, 3>> table;  // the shared table when indexed
    bool indexed = false;
    size_t bytes = 4;  // a pixel's size in `screen`
    static constexpr uint8_t kSeeThrough = 255;
    std::vector<uint8_t> saved;   // for "restore previous": the last frame's rectangle as it was before it
    GraphicsControlBlock control{};
    bool haveControl = false;
    int lastDisposal = DISPOSAL_UNSPECIFIED;
    int lastLeft = 0, lastTop = 0, lastWidth = 0, lastHeight = 0;
    ~State() {
        if (gif) {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    }
};

std::optional<GifAnimation::Info> GifAnimation::scan(const std::string& path, std::vector<std::array<uint8_t, 3>>* palette,
                                                     std::vector<std::array<uint8_t, 3>>* shared) {
    const int fd = openChecked(path);
    if (fd < 0) return std::nullopt;
    int error = 0;
    GifFileType* gif = DGifOpenFileHandle(fd, &error);
    if (!gif) {
        ::close(fd);
        return std::nullopt;
    }
    Info info;
    bool ok = screenFits(gif);
    std::vector<GifColorType> table;  // the first frame's colours
    bool oneTable = true;
    std::vector<bool> seeThrough(256, false);
    info.width = gif->SWidth;
    info.height = gif->SHeight;
    GifRecordType type;
    while (ok && DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) {
                ok = false;
                break;
            }
            if ((palette || shared) && oneTable) {
                const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
                if (!map) {
                    oneTable = false;
                } else if (info.frames == 0) {
                    table.assign(map->Colors, map->Colors + map->ColorCount);
                } else {
                    oneTable = size_t(map->ColorCount) == table.size() &&
                               std::equal(table.begin(), table.end(), map->Colors, [](const GifColorType& a, const GifColorType& b) {
                                   return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
                               });
                }
            }
            int size = 0;
            GifByteType* code = nullptr;
            if (DGifGetCode(gif, &size, &code) != GIF_OK) {
                ok = false;
                break;
            }
            while (code && DGifGetCodeNext(gif, &code) == GIF_OK) {
            }
            ++info.frames;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int function = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &function, &block) != GIF_OK) {
                ok = false;
                break;
            }
            if (function == APPLICATION_EXT_FUNC_CODE) {
                if (auto loop = loopOf(gif, block)) info.loopCount = loop;
            } else {
                GraphicsControlBlock control{};
                if (function == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 &&
                    DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK && control.TransparentColor >= 0)
                    seeThrough[size_t(control.TransparentColor & 0xff)] = true;
                while (block && DGifGetExtensionNext(gif, &block) == GIF_OK) {
                }
            }
        }
    }
    DGifCloseFile(gif, &error);
    if (!ok || info.frames == 0) return std::nullopt;
    if (shared) {
        shared->clear();
        if (oneTable && table.size() <= 255)
            for (const GifColorType& c : table) shared->push_back({c.Red, c.Green, c.Blue});
    }
    if (palette) {
        palette->clear();
        for (size_t i = 0; oneTable && i < table.size(); ++i) {
            if (seeThrough[i]) continue;
            const std::array<uint8_t, 3> c{table[i].Red, table[i].Green, table[i].Blue};
            if (std::find(palette->begin(), palette->end(), c) == palette->end()) palette->push_back(c);
        }
        if (palette->size() > 255) palette->clear();
    }
    return info;
}

std::unique_ptr<GifAnimation> GifAnimation::open(const std::string& path) {
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<std::array<uint8_t, 3>> table;
    auto header = scan(path, &palette, &table);
    if (!header) return nullptr;
    const int fd = openChecked(path);
    if (fd < 0) return nullptr;
    int error = 0;
    GifFileType* gif = DGifOpenFileHandle(fd, &error);
    if (!gif) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<GifAnimation> a(new GifAnimation);
    a->s_ = std::make_unique<State>();
    a->s_->gif = gif;
    a->info_ = *header;
    a->palette_ = std::move(palette);
    a->s_->indexed = !table.empty();
    a->s_->bytes = a->s_->indexed ? 1 : 4;
    a->s_->table = std::move(table);
    a->s_->screen.assign(size_t(header->width) * header->height * a->s_->bytes,
                         a->s_->indexed ? State::kSeeThrough : 0);
    return a;
}

GifAnimation::~GifAnimation() = default;

bool GifAnimation::next(Image& frame, double& delaySeconds) {
    Area changed;
    if (!advance(delaySeconds, changed)) return false;
    frame = screen(Area{0, 0, info_.width, info_.height});
    return true;
}

Image GifAnimation::screen(const Area& area) const {
    const State& s = *s_;
    const int W = info_.width, H = info_.height;
    const int left = std::clamp(area.left, 0, W), top = std::clamp(area.top, 0, H);
    const int right = std::clamp(area.left + std::max(area.width, 0), left, W);
    const int bottom = std::clamp(area.top + std::max(area.height, 0), top, H);
    if (right <= left || bottom <= top) return Image();
    ImageBuffer out = ImageBuffer::uninitialised(right - left, bottom - top);
    for (int y = top; y < bottom; ++y) {
        uint8_t* row = out.row(y - top);
        if (s.indexed) {
            const uint8_t* in = &s.screen[size_t(y) * W + left];
            for (int x = left; x < right; ++x, ++in, row += 4) {
                if (*in == State::kSeeThrough) {
                    std::memset(row, 0, 4);
                    continue;
                }
                const auto& c = s.table[*in];
                row[0] = c[2], row[1] = c[1], row[2] = c[0], row[3] = 255;
            }
            continue;
        }
        const uint8_t* in = &s.screen[(size_t(y) * W + left) * 4];
        for (int x = left; x < right; ++x, in += 4, row += 4) {
            // Alpha is all or nothing, so premultiplying is clearing.
            row[0] = in[3] ? in[2] : 0;
            row[1] = in[3] ? in[1] : 0;
            row[2] = in[3] ? in[0] : 0;
            row[3] = in[3];
        }
    }
    return Image(std::move(out));
}

bool GifAnimation::advance(double& delaySeconds, Area& changed) {
    State& s = *s_;
    const int W = info_.width, H = info_.height;
    GifRecordType type;
    while (DGifGetRecordType(s.gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == EXTENSION_RECORD_TYPE) {
            int function = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(s.gif, &function, &block) != GIF_OK) return false;
            if (function == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                DGifExtensionToGCB(block[0], block + 1, &s.control);
                s.haveControl = true;
            }
            while (block && DGifGetExtensionNext(s.gif, &block) == GIF_OK) {
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(s.gif) != GIF_OK) return false;
        const GifImageDesc& d = s.gif->Image;
        const int fw = d.Width, fh = d.Height;
        if (fw <= 0 || fh <= 0 || int64_t(fw) * fh > kMaxImagePixels) return false;
        // What the frame before asked to leave behind, in its own rectangle.
        int x0 = W, y0 = H, x1 = 0, y1 = 0;
        auto include = [&](int left, int top, int width, int height) {
            if (width <= 0 || height <= 0) return;
            x0 = std::min(x0, left), y0 = std::min(y0, top);
            x1 = std::max(x1, left + width), y1 = std::max(y1, top + height);
        };
        const size_t B = s.bytes, lastRow = size_t(s.lastWidth) * B;
        // A frame wholly off the screen left nothing to clear or put back.
        const bool lastShown = s.lastWidth > 0 && s.lastHeight > 0;
        if (s.lastDisposal == DISPOSE_BACKGROUND && lastShown) {
            for (int y = s.lastTop; y < s.lastTop + s.lastHeight; ++y)
                std::memset(&s.screen[(size_t(y) * W + s.lastLeft) * B], s.indexed ? State::kSeeThrough : 0, lastRow);
            include(s.lastLeft, s.lastTop, s.lastWidth, s.lastHeight);
        } else if (s.lastDisposal == DISPOSE_PREVIOUS && lastShown && !s.saved.empty()) {
            for (int y = 0; y < s.lastHeight; ++y)
                std::memcpy(&s.screen[(size_t(s.lastTop + y) * W + s.lastLeft) * B], &s.saved[size_t(y) * lastRow], lastRow);
            include(s.lastLeft, s.lastTop, s.lastWidth, s.lastHeight);
        }
        // Frames reaching past the screen are clipped to it.
        const int left = std::min<int>(std::max(d.Left, 0), W), top = std::min<int>(std::max(d.Top, 0), H);
        const int shownWidth = std::min(fw, W - left), shownHeight = std::min(fh, H - top);
        const int disposal = s.haveControl ? s.control.DisposalMode : DISPOSAL_UNSPECIFIED;
        s.saved.clear();
        if (disposal == DISPOSE_PREVIOUS && shownWidth > 0 && shownHeight > 0) {
            const size_t row = size_t(shownWidth) * B;
            s.saved.resize(row * size_t(std::max(shownHeight, 0)));
            for (int y = 0; y < shownHeight; ++y)
                std::memcpy(&s.saved[size_t(y) * row], &s.screen[(size_t(top + y) * W + left) * B], row);
        }
        std::vector<GifPixelType> indices(size_t(fw) * fh);
        if (d.Interlace) {
            static constexpr int offsets[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = offsets[pass]; y < fh; y += steps[pass])
                    if (DGifGetLine(s.gif, indices.data() + size_t(y) * fw, fw) != GIF_OK) return false;
        } else {
            for (int y = 0; y < fh; ++y)
                if (DGifGetLine(s.gif, indices.data() + size_t(y) * fw, fw) != GIF_OK) return false;
        }
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : s.gif->SColorMap;
        const int transparent = s.haveControl ? s.control.TransparentColor : NO_TRANSPARENT_COLOR;
        for (int y = 0; y < fh && top + y < H; ++y)
            for (int x = 0; x < fw && left + x < W; ++x) {
                const int index = indices[size_t(y) * fw + x];
                if (index == transparent || !map || index >= map->ColorCount) continue;
                if (s.indexed) {
                    s.screen[size_t(top + y) * W + left + x] = uint8_t(index);  // the shared table's
                    continue;
                }
                uint8_t* p = &s.screen[(size_t(top + y) * W + left + x) * 4];
                p[0] = map->Colors[index].Red;
                p[1] = map->Colors[index].Green;
                p[2] = map->Colors[index].Blue;
                p[3] = 255;
            }
        include(left, top, shownWidth, shownHeight);
        s.lastDisposal = disposal;
        s.lastLeft = left;
        s.lastTop = top;
        s.lastWidth = std::max(shownWidth, 0);
        s.lastHeight = std::max(shownHeight, 0);
        delaySeconds = s.haveControl ? s.control.DelayTime / 100.0 : 0;
        s.haveControl = false;
        changed = x1 > x0 && y1 > y0 ? Area{x0, y0, x1 - x0, y1 - y0} : Area{left, top, 0, 0};
        return true;
    }
    return false;
}

}  // namespace capture
