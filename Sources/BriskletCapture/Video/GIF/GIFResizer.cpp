#include "BriskletCapture/Video/GIF/GIFResizer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "CaptureCore/Files/Codecs/GifWriter.h"
#include "CaptureCore/Recording/GIFResize.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture::app::GIFResizer {

const char* Failure::what() const noexcept {
    return code_ == unreadable ? "GIF 파일을 읽을 수 없어요." : "GIF 파일을 만들지 못했어요.";
}

Info info(const Url& file) {
    const auto header = GifAnimation::info(file.path());
    if (!header) throw Failure(Failure::unreadable);
    return {Size{double(header->width), double(header->height)}, header->frames, header->loopCount};
}

namespace {

// One output pixel's share of the source on one axis: the source pixels from `first` on, each
// weighed by how much of it the output pixel covers (a box filter over exact areas).
struct Span {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Span> spans(int source, int target) {
    std::vector<Span> out(static_cast<size_t>(target));
    const double k = double(source) / target;
    for (int t = 0; t < target; ++t) {
        const double a = t * k, b = std::min(double(source), (t + 1) * k);
        Span& span = out[size_t(t)];
        span.first = std::clamp(int(std::floor(a)), 0, source - 1);
        const int end = std::clamp(int(std::ceil(b)), span.first + 1, source);
        for (int s = span.first; s < end; ++s)
            span.weights.push_back(float((std::min(b, s + 1.0) - std::max(a, double(s))) / (b - a)));
    }
    return out;
}

// Rows of the output redrawn at a time: bounds the source read for them on a large screen.
constexpr int kStripRows = 64;

// Redraws the output rectangle [x0, x1) × [y0, y1) from the animation's screen as it stands.
// Each output pixel depends only on the source beneath it, so a rectangle redrawn alone equals
// the same rectangle of the whole picture redrawn.
ImageBuffer redraw(const GifAnimation& animation, const std::vector<Span>& columns, const std::vector<Span>& rows,
                   int x0, int y0, int x1, int y1, const std::atomic<bool>* cancelled) {
    ImageBuffer out = ImageBuffer::uninitialised(x1 - x0, y1 - y0);
    const int sx0 = columns[size_t(x0)].first;
    const int sx1 = columns[size_t(x1 - 1)].first + int(columns[size_t(x1 - 1)].weights.size());
    std::vector<float> line(size_t(sx1 - sx0) * 4);
    for (int strip = y0; strip < y1; strip += kStripRows) {
        if (cancelled && cancelled->load()) throw CancellationError();
        const int end = std::min(y1, strip + kStripRows);
        const int sy0 = rows[size_t(strip)].first;
        const int sy1 = rows[size_t(end - 1)].first + int(rows[size_t(end - 1)].weights.size());
        const Image source = animation.screen(GifAnimation::Area{sx0, sy0, sx1 - sx0, sy1 - sy0});
        if (source.isNull() || source.width() != sx1 - sx0 || source.height() != sy1 - sy0)
            throw Failure(Failure::unreadable);
        for (int y = strip; y < end; ++y) {
            const Span& row = rows[size_t(y)];
            std::fill(line.begin(), line.end(), 0.0f);
            for (size_t i = 0; i < row.weights.size(); ++i) {
                const uint8_t* in = source.row(row.first + int(i) - sy0);
                const float w = row.weights[i];
                for (size_t c = 0; c < line.size(); ++c) line[c] += w * in[c];
            }
            uint8_t* o = out.row(y - y0);
            for (int x = x0; x < x1; ++x, o += 4) {
                const Span& column = columns[size_t(x)];
                float v[4] = {0, 0, 0, 0};
                for (size_t i = 0; i < column.weights.size(); ++i) {
                    const float* p = &line[size_t(column.first + int(i) - sx0) * 4];
                    for (int c = 0; c < 4; ++c) v[c] += column.weights[i] * p[c];
                }
                for (int c = 0; c < 4; ++c) o[c] = uint8_t(std::clamp(std::lround(v[c]), 0L, 255L));
                for (int c = 0; c < 3; ++c) o[c] = std::min(o[c], o[3]);  // premultiplied stays valid
            }
        }
    }
    return out;
}

}  // namespace

void resize(const Url& source, Size target, const Url& output, const std::atomic<bool>* cancelled) {
    auto animation = GifAnimation::open(source.path());
    if (!animation) throw Failure(Failure::unreadable);
    const int w = int(std::trunc(target.width)), h = int(std::trunc(target.height));
    if (w < 1 || h < 1 || w > 65535 || h > 65535) throw Failure(Failure::writeFailed);
    const int W = animation->header().width, H = animation->header().height;
    try {
        // A source drawn from one colour table keeps it: the redrawn pixels are mapped onto the
        // colours the picture was made of, and the unchanged parts of each frame stay the same
        // indices, which costs far less than a fresh palette and dithering for every frame.
        GifWriter gif(output.path(), w, h, animation->header().loopCount, animation->palette());
        const std::vector<Span> columns = spans(W, w), rows = spans(H, h);
        // Only the output pixels over what each frame changed are redrawn and handed on: a
        // thousand one-pixel frames on a large screen cost a thousand pixels, not a thousand
        // screens.
        GifAnimation::Area changed;
        double delay = 0;
        int frames = 0;
        while (animation->advance(delay, changed)) {
            if (cancelled && cancelled->load()) throw CancellationError();
            int x0 = 0, y0 = 0, x1 = w, y1 = h;
            if (frames > 0) {
                if (changed.width <= 0 || changed.height <= 0) changed = {0, 0, 1, 1};
                x0 = std::clamp(int(std::floor(double(changed.left) * w / W)), 0, w - 1);
                y0 = std::clamp(int(std::floor(double(changed.top) * h / H)), 0, h - 1);
                x1 = std::clamp(int(std::ceil(double(changed.left + changed.width) * w / W)), x0 + 1, w);
                y1 = std::clamp(int(std::ceil(double(changed.top + changed.height) * h / H)), y0 + 1, h);
            }
            gif.addFrame(Image(redraw(*animation, columns, rows, x0, y0, x1, y1, cancelled)), delay, x0, y0);
            ++frames;
        }
        if (frames == 0) throw Failure(Failure::unreadable);
        gif.finish();
    } catch (const GifWriteError&) {
        throw Failure(Failure::writeFailed);
    }
}

Image firstFrame(const Url& file, Size box) {
    auto animation = GifAnimation::open(file.path());
    if (!animation) throw Failure(Failure::unreadable);
    const int W = animation->header().width, H = animation->header().height;
    const double k = std::min({1.0, box.width / W, box.height / H});
    const int w = std::max(1, int(std::lround(W * k))), h = std::max(1, int(std::lround(H * k)));
    GifAnimation::Area changed;
    double delay = 0;
    if (!animation->advance(delay, changed)) throw Failure(Failure::unreadable);
    return Image(redraw(*animation, spans(W, w), spans(H, h), 0, 0, w, h, nullptr));
}

std::optional<Url> saveResizedCopy(const Url& source, Size target, const Url& fallbackFolder,
                                   const std::atomic<bool>* cancelled) {
    const Info original = info(source);
    if (GIFResize::isUnchanged(original.size, target)) return std::nullopt;
    const Url working = VideoFiles::workingFile("gif");
    struct Cleanup {
        std::string path;
        ~Cleanup() { ::unlink(path.c_str()); }  // after a move there is nothing left to remove
    } cleanup{working.path()};
    resize(source, target, working, cancelled);
    Url folder = source.deletingLastPathComponent();
    if (::access(folder.path().c_str(), W_OK) != 0) {
        folder = fallbackFolder;
        if (auto error = createDirectories(folder.path())) throw std::system_error(error, "fallback folder");
    }
    const Url inFolder = folder.appending(source.lastPathComponent());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const Url target = GIFResize::copyURL(inFolder, [](const Url& u) {
            struct stat st{};
            return ::lstat(u.path().c_str(), &st) == 0;  // a dangling link holds its name too
        });
        const std::error_code error = moveItemNoReplace(working.path(), target.path());
        if (!error) return target;
        if (error != std::errc::file_exists) throw std::system_error(error, "save copy");
    }
    throw Failure(Failure::writeFailed);
}

}  // namespace capture::app::GIFResizer
