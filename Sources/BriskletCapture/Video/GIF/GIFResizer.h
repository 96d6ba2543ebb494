#pragma once
// BriskletCapture/Video/GIF: the GIF tool: GIFs made from movies, resized copies and the resize window.
// Writes a smaller copy of an animated GIF: every frame redrawn at the new size, each frame's delay
// and the file's loop count (or its absence) kept, so the copy plays exactly as the original. The
// copy goes next to the original, or into a fallback folder when the original's folder cannot be
// written; the original is never touched.
//
// Only the part of the picture each frame changes is redrawn (the output pixels over the frame's
// rectangle and what the frame before cleared), so the cost follows the frames, not the screen:
// memory is the source screen, the output picture and a strip of rows being redrawn.
//
// Thread: any; resize and saveResizedCopy decode and redraw every frame, so never the UI thread.
// `cancelled`, when given and set, ends the work between frames with CancellationError; what was
// written by then is removed (saveResizedCopy) or left for the caller to remove (resize).

#include <atomic>
#include <exception>
#include <optional>
#include <string_view>

#include "CaptureCore/Files/Codecs/GifAnimation.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Url.h"

namespace capture::app::GIFResizer {

struct Info {
    Size size;
    int frames = 0;
    std::optional<int> loopCount;
    friend bool operator==(const Info&, const Info&) = default;
};

class Failure : public std::exception {
public:
    enum Code { unreadable, writeFailed };
    Failure(Code code) : code_(code) {}
    Code code() const { return code_; }
    const char* what() const noexcept override;

private:
    Code code_;
};

// Reads the header and counts the frames without decoding them; Failure::unreadable.
Info info(const Url& file);
void resize(const Url& source, Size target, const Url& output, const std::atomic<bool>* cancelled = nullptr);
// The first frame fitted inside `box` (never enlarged): the preview of a GIF too large to animate
// whole, made at the preview's size from a strip of the picture at a time. Failure::unreadable.
Image firstFrame(const Url& file, Size box);
// The new file, or none when the target is the original's size (nothing is written).
std::optional<Url> saveResizedCopy(const Url& source, Size target, const Url& fallbackFolder,
                                   const std::atomic<bool>* cancelled = nullptr);

}  // namespace capture::app::GIFResizer
