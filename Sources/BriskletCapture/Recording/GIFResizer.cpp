#include "BriskletCapture/Recording/GIFResizer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <system_error>
#include <thread>

#include "CaptureCore/Files/GifWriter.h"
#include "CaptureCore/Recording/GIFResize.h"
#include "CaptureCore/Recording/VideoFiles.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Shared/ImageResampler.h"

namespace capture::app::GIFResizer {

const char* Failure::what() const noexcept {
    return code_ == unreadable ? "GIF 파일을 읽을 수 없어요." : "GIF 파일을 만들지 못했어요.";
}

Info info(const Url& file) {
    const auto header = GifAnimation::info(file.path());
    if (!header) throw Failure(Failure::unreadable);
    return {Size{double(header->width), double(header->height)}, header->frames, header->loopCount};
}

void resize(const Url& source, Size target, const Url& output) {
    auto animation = GifAnimation::open(source.path());
    if (!animation) throw Failure(Failure::unreadable);
    const int w = int(std::trunc(target.width)), h = int(std::trunc(target.height));
    if (w < 1 || h < 1) throw Failure(Failure::writeFailed);
    try {
        // A source drawn from one colour table keeps it: the redrawn pixels are mapped onto the
        // colours the picture was made of, and the unchanged parts of each frame stay the same
        // indices, which costs far less than a fresh palette and dithering for every frame.
        GifWriter gif(output.path(), w, h, animation->header().loopCount, animation->palette());
        // Frames are redrawn at the new size a few at a time on their own threads while the next
        // ones are decoded; they reach the writer in their order.
        struct Redrawn {
            std::future<ImageBuffer> pixels;
            double delay;
        };
        std::deque<Redrawn> window;
        const size_t width = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
        auto writeFront = [&] {
            Redrawn front = std::move(window.front());
            window.pop_front();
            gif.addFrame(Image(front.pixels.get()), front.delay);
        };
        Image frame;
        double delay = 0;
        int frames = 0;
        while (animation->next(frame, delay)) {
            window.push_back({std::async(std::launch::async,
                                         [frame, w, h] { return ImageResampler::resized(frame, w, h, ImageResampler::Filter::box); }),
                              delay});
            ++frames;
            if (window.size() >= width) writeFront();
        }
        while (!window.empty()) writeFront();
        if (frames == 0) throw Failure(Failure::unreadable);
        gif.finish();
    } catch (const GifWriteError&) {
        throw Failure(Failure::writeFailed);
    }
}

std::optional<Url> saveResizedCopy(const Url& source, Size target, const Url& fallbackFolder) {
    const Info original = info(source);
    if (GIFResize::isUnchanged(original.size, target)) return std::nullopt;
    const Url working = VideoFiles::workingFile("gif");
    struct Cleanup {
        std::string path;
        ~Cleanup() { ::unlink(path.c_str()); }  // after a move there is nothing left to remove
    } cleanup{working.path()};
    resize(source, target, working);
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
