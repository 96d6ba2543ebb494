#pragma once
// An animated GIF written frame by frame as the frames are made, so memory stays that of a few
// frames whatever the length. Each frame gets its own palette and dithering from libimagequant,
// on worker threads, and frames reach the file in the order they were added; only the part that
// changed visibly since the previous frame is stored. A frame is written when the
// next one arrives, which tells whether it must be cleared away again (the next one is
// see-through where it is opaque), so one extra frame is held. Delays are kept in exact
// hundredths overall: rounding of one frame is carried into the next, so thirty frames of 1/15 s
// last exactly two seconds.
//
// Thread: one at a time (the owner's); the writer's own workers quantise.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture {

struct GifWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class GifWriter {
public:
    using Colour = std::array<uint8_t, 3>;  // red, green, blue

    // `loopCount`: 0 loops for ever, none writes no loop extension (plays once). Throws
    // GifWriteError when the file cannot be created.
    //
    // `palette` (at most 255 colours; empty for none): every frame is drawn in these colours,
    // each pixel the nearest one without dithering, and they are stored once for the whole file.
    // For pictures that already came in one set of colours (a GIF being resized), this keeps what
    // did not change the same index from frame to frame and spares every frame its own table.
    GifWriter(const std::string& path, int width, int height, std::optional<int> loopCount = 0,
              const std::vector<Colour>& palette = {});
    ~GifWriter();  // an unfinished file is closed as it is; the caller deletes it
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // A frame of the writer's size; pixels with alpha below one half are transparent.
    void addFrame(const Image& frame, double delaySeconds);
    // A frame that is the one before with `part` laid over it at (left, top): only that part is
    // compared and stored, so a long animation of small changes on a large picture costs the
    // changes, not the picture. The first frame must be whole. GifWriteError for a part outside.
    void addFrame(const Image& part, double delaySeconds, int left, int top);
    int frameCount() const;
    void finish();

    // Where two frames of one size differ: the smallest rectangle holding every pixel whose bytes
    // are not the same, in pixels from the top-left; none when they are equal. What a maker of
    // whole frames hands on as the part (the rest is the frame before, exactly).
    struct Area {
        int left = 0, top = 0, width = 0, height = 0;
        friend bool operator==(const Area&, const Area&) = default;
    };
    static std::optional<Area> changedArea(const Image& before, const Image& after);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace capture
