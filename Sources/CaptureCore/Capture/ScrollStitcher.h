#pragma once
// Joins the successive frames of a scrolling capture into one tall image. Each offered frame is
// compared with the one taken last on 96 grey values a row, whatever the width: rows that did not
// move at the top (a sticky header) and at the bottom (a sticky footer) are left out of the
// search, the shift of the moving band is found, and the frame is taken only when that shift is
// both good and clearly better than every other, and the rows it claims the frames share hold
// the same content at full width. What is taken goes into bands that hold their
// own pixels, so no earlier frame stays alive; only the last frame and its map are kept besides.
//
// A plain value with no locks: its owner calls it from one task at a time and may hand copies to
// other threads. A refused frame leaves it exactly as it was.
//
//   ScrollStitcher stitcher(first);
//   if (stitcher.append(next) == ScrollStitcher::Update::accepted) preview(stitcher.sections().back());
//   Image tall = stitcher.render();

#include <cstdint>
#include <vector>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture {

class ScrollStitcher {
public:
    // The answer to an offered frame.
    enum class Update { accepted, unchanged, insufficientOverlap, limit };

    static constexpr int kMapWidth = 96;
    static constexpr int kMinFrameHeight = 21;
    static constexpr int kMinChangedRows = 12;
    static constexpr int64_t kMaxHeight = 30000;
    static constexpr int64_t kMaxPixels = 100'000'000;

    // Each frame row reduced to 96 grey values (each the mean of its share of the row's columns).
    struct RowMap {
        int height = 0;
        std::vector<uint8_t> pixels;  // height × 96, top row first

        RowMap() = default;
        explicit RowMap(const Image& frame);
        const uint8_t* row(int r) const { return pixels.data() + static_cast<size_t>(r) * kMapWidth; }
        // Mean absolute difference of row `r` here and row `otherRow` of `other` (0 … 255).
        double rowError(int r, const RowMap& other, int otherRow) const;
        // Mean row error of row r + offset here against row r of `other` over sampled rows of
        // [from, to): every row under 80 rows, else every (count / 80)th. 255 for an empty range.
        double error(const RowMap& other, int offset, int from, int to) const;
    };

    // The choice among the errors of shifts 1, 2, … (errors[0] is shift 1).
    struct ShiftChoice {
        int best = 0;  // 0 when there were no errors
        double bestError = 255;
        double rivalError = 255;  // the smallest error of a shift 4 or more rows from the best
    };
    static ShiftChoice choose(const std::vector<double>& errors);
    // Whether a result of this size may be made (at most 30000 rows and 100,000,000 pixels).
    static bool withinLimits(int64_t height, int64_t width);
    // Mean difference per colour channel (0 … 255) up to which two full rows count as the same.
    static constexpr int kConfirmTolerance = 2;
    // Whether rows [from, to) of `newer` show at full width what rows shifted by `shift` show in
    // `older`: of the rows that are not one colour across (sampled: at most 160 of them), nine in
    // ten within the tolerance. An overlap of plain rows only confirms nothing.
    static bool overlapConfirmed(const Image& older, const Image& newer, int shift, int from, int to);

    // Starts with the first frame (non-null).
    explicit ScrollStitcher(const Image& first);

    int frames() const { return frames_; }
    int height() const { return height_; }
    int width() const { return width_; }
    // The first row of the last frame that no band holds yet.
    int tailStart() const { return tailStart_; }
    // The finished bands from the top down, each with its own pixels.
    const std::vector<Image>& sections() const { return sections_; }
    const Image& last() const { return last_; }

    Update append(const Image& frame);
    // Everything taken so far: the first frame itself before any band, else the bands and the
    // last frame from its seam down, as one sRGB image. Throws CaptureFileError::encodingFailed.
    Image render() const;

private:
    int frames_ = 1;
    std::vector<Image> sections_;
    Image last_;
    RowMap lastMap_;
    int tailStart_ = 0;
    int height_ = 0;
    int width_ = 0;
};

}  // namespace capture
