#pragma once
// An animated GIF read frame by frame as a viewer shows it: each frame composited on the logical
// screen (offsets, transparency, the disposal of the frame before), with its delay, and the file's
// loop count kept apart from "no loop count" (which plays once). Only the screen and one frame
// are held, so a long animation costs no more memory than its size; a GIF whose frames share one
// table of at most 255 colours keeps its screen as one index a pixel, a quarter of that.
//
// A GIF the user opens is outside input: only a regular file below the size limit is read, and a
// screen above 16384 px a side or 32 MP is refused before anything is decoded (every frame is a
// whole screen, so a tiny file with a huge screen and many one-pixel frames would otherwise cost a
// gigabyte a frame).
//
// Thread: one at a time (the owner's).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture {

class GifAnimation {
public:
    static constexpr uint64_t maximumFileSize = 512ull << 20;
    static constexpr int64_t maximumScreenPixels = 32LL * 1000 * 1000;

    struct Info {
        int width = 0;
        int height = 0;
        int frames = 0;
        std::optional<int> loopCount;  // none: the file has no loop extension
        friend bool operator==(const Info&, const Info&) = default;
    };

    // Nothing for a file that is no readable GIF. Reads every record but decodes no pixels.
    static std::optional<Info> info(const std::string& path) { return scan(path, nullptr); }

    // Opens the file for reading its frames; nothing when it is no readable GIF.
    static std::unique_ptr<GifAnimation> open(const std::string& path);
    ~GifAnimation();

    const Info& header() const { return info_; }
    // The one colour table every frame is drawn from, less the colours of indices a frame shows
    // as see-through; empty when frames use different tables or more than 255 colours remain.
    const std::vector<std::array<uint8_t, 3>>& palette() const { return palette_; }
    // The next frame as shown (premultiplied BGRA, the screen's size) and its delay in seconds;
    // false after the last frame or on a damaged one.
    bool next(Image& frame, double& delaySeconds);

    // A rectangle of the screen in pixels, top-left origin.
    struct Area {
        int left = 0, top = 0, width = 0, height = 0;
        friend bool operator==(const Area&, const Area&) = default;
    };
    // The next frame drawn onto the screen without a picture of it: `changed` is where the screen
    // may now differ from the frame before (the frame's own rectangle and what the one before
    // cleared). A reader that redraws only that part costs the frame's size, not the screen's.
    bool advance(double& delaySeconds, Area& changed);
    // The screen as shown now inside `area` (clipped to it), premultiplied BGRA; null when empty.
    Image screen(const Area& area) const;

private:
    GifAnimation() = default;
    // `table`: every frame's one colour table, when they share one of at most 255 colours.
    static std::optional<Info> scan(const std::string& path, std::vector<std::array<uint8_t, 3>>* palette,
                                    std::vector<std::array<uint8_t, 3>>* table = nullptr);
    struct State;
    std::unique_ptr<State> s_;
    Info info_;
    std::vector<std::array<uint8_t, 3>> palette_;
};

}  // namespace capture
