// A GIF the user opens to make it smaller: outside input, read frame by frame. Whatever the bytes,
// the header agrees with the frames read and every frame is the screen's size.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "CaptureCore/Files/Codecs/GifAnimation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || std::string(reinterpret_cast<const char*>(data), 3) != "GIF") return -1;
    static const std::string path = "/tmp/brisklet-fuzz-gif-" + std::to_string(::getpid()) + ".gif";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const bool written = ::write(fd, data, size) == ssize_t(size);
    ::close(fd);
    if (!written) return 0;
    const auto info = capture::GifAnimation::info(path);
    auto animation = capture::GifAnimation::open(path);
    if (bool(info) != bool(animation)) __builtin_trap();
    if (!animation) return 0;
    capture::Image frame;
    double delay = 0;
    int frames = 0;
    while (animation->next(frame, delay)) {
        if (frame.width() != info->width || frame.height() != info->height || delay < 0) __builtin_trap();
        ++frames;
    }
    if (frames > info->frames) __builtin_trap();
    return 0;
}
