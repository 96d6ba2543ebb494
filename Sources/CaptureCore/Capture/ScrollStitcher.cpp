#include "CaptureCore/Capture/ScrollStitcher.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Shared/ParallelSplit.h"

namespace capture {

namespace {

// Sum of the 96 absolute differences of two map rows; the compiler vectorises it.
inline int rowDifference(const uint8_t* a, const uint8_t* b) {
    int sum = 0;
    for (int i = 0; i < ScrollStitcher::kMapWidth; ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum;
}

int sampleStep(int count) {
    return count < 80 ? 1 : count / 80;
}

// The copy of rows [from, to) of `frame`, with pixels of its own.
Image band(const Image& frame, int from, int to) {
    Image view = frame.cropped(Rect(0, from, frame.width(), to - from));
    if (view.isNull() || view.height() != to - from) return Image();
    return Image(view.copyPixels(), ColorSpace::sRGB(), frame.scale());
}

// Whether one row of pixels is one colour across (the fourth byte may be padding: not compared).
// Blocks of 64 pixels are compared without a branch, which the compiler vectorises; a row of text
// stops at the block of its first letter.
bool plainRow(const uint8_t* row, int width) {
    uint32_t first;
    std::memcpy(&first, row, 4);
    first &= 0x00FFFFFFU;
    for (int x = 0; x < width;) {
        uint32_t differs = 0;
        for (const int stop = std::min(width, x + 64); x < stop; ++x) {
            uint32_t px;
            std::memcpy(&px, row + size_t(x) * 4, 4);
            differs |= (px & 0x00FFFFFFU) ^ first;
        }
        if (differs) return false;
    }
    return true;
}

// Whether two rows of pixels differ by no more than `tolerance` a channel on average, summed in
// blocks that stop once the sum is past the limit.
bool rowsAlike(const uint8_t* a, const uint8_t* b, int width, int tolerance) {
    const int64_t limit = int64_t(tolerance) * 3 * width;
    int64_t difference = 0;
    for (int x = 0; x < width;) {
        int block = 0;
        for (const int stop = std::min(width, x + 256); x < stop; ++x) {
            const uint8_t* p = a + size_t(x) * 4;
            const uint8_t* q = b + size_t(x) * 4;
            block += std::abs(int(p[0]) - int(q[0])) + std::abs(int(p[1]) - int(q[1])) + std::abs(int(p[2]) - int(q[2]));
        }
        difference += block;
        if (difference > limit) return false;
    }
    return true;
}

}  // namespace

bool ScrollStitcher::overlapConfirmed(const Image& older, const Image& newer, int shift, int from, int to) {
    const int w = std::min(older.width(), newer.width());
    int content = 0, matched = 0;
    // Rows sampled as the maps are (at most 160 of them): enough to tell shared text from other
    // text, at a cost that does not grow with the frame's height.
    const int step = std::max(1, (to - from) / 160);
    for (int r = from; r < to; r += step) {
        const uint8_t* a = older.row(r + shift);
        const uint8_t* b = newer.row(r);
        // Most shared rows of a scrolled page are the same bytes, which one memcmp tells; of two
        // such rows one says whether both are plain.
        const bool same = std::memcmp(a, b, size_t(w) * 4) == 0;
        if (plainRow(a, w) && (same || plainRow(b, w))) continue;  // a plain row confirms nothing
        ++content;
        matched += same || rowsAlike(a, b, w, kConfirmTolerance);
        // Decided once even every row left, matching, could not bring the share back to 90 %.
        const int left = (to - 1 - r) / step;
        if (9 * content - 10 * matched > left) return false;
    }
    return content > 0 && int64_t(matched) * 10 >= int64_t(content) * 9;
}

ScrollStitcher::RowMap::RowMap(const Image& frame) : height(frame.height()) {
    pixels.assign(static_cast<size_t>(std::max(height, 0)) * kMapWidth, 0);
    const int w = frame.width();
    if (frame.isNull() || w <= 0) return;
    // Each of the 96 columns is the mean of its share of the row; a frame narrower than 96 has its
    // columns repeated.
    int start[kMapWidth], end[kMapWidth];
    for (int i = 0; i < kMapWidth; ++i) {
        start[i] = static_cast<int>(int64_t(i) * w / kMapWidth);
        end[i] = std::max(start[i] + 1, static_cast<int>(int64_t(i + 1) * w / kMapWidth));
    }
    // A 5K frame is some 60 MB to read: its rows are shared among a few threads.
    parallelSplit(height, int64_t(height) * w * 4, [&](int firstRow, int endRow) {
        for (int y = firstRow; y < endRow; ++y) {
            const uint8_t* p = frame.row(y);
            uint8_t* out = pixels.data() + static_cast<size_t>(y) * kMapWidth;
            for (int i = 0; i < kMapWidth; ++i) {
                // Blue with red and green with alpha are summed two to a word (16 bits each suffice
                // for 257 pixels), and the channels are weighted once a column: the mean of the grey
                // values with a few plain operations a pixel, which the compiler vectorises.
                uint64_t blueRed = 0, greenAlpha = 0;
                for (int x = start[i]; x < end[i];) {
                    uint32_t lanesBR = 0, lanesGA = 0;
                    for (const int stop = std::min(end[i], x + 257); x < stop; ++x) {
                        uint32_t px;
                        std::memcpy(&px, p + size_t(x) * 4, 4);
                        lanesBR += px & 0x00FF00FFU;
                        lanesGA += (px >> 8) & 0x00FF00FFU;
                    }
                    blueRed += (lanesBR & 0xFFFFU) | (uint64_t(lanesBR >> 16) << 32);
                    greenAlpha += lanesGA & 0xFFFFU;
                }
                const uint64_t b = blueRed & 0xFFFFFFFFU, r = blueRed >> 32, g = greenAlpha;
                const uint64_t n = static_cast<uint64_t>(end[i] - start[i]) * 256;
                out[i] = static_cast<uint8_t>((29 * b + 150 * g + 77 * r + n / 2) / n);
            }
        }
    });
}

double ScrollStitcher::RowMap::rowError(int r, const RowMap& other, int otherRow) const {
    return rowDifference(row(r), other.row(otherRow)) / double(kMapWidth);
}

double ScrollStitcher::RowMap::error(const RowMap& other, int offset, int from, int to) const {
    if (to <= from) return 255;
    const int step = sampleStep(to - from);
    int64_t sum = 0;
    int samples = 0;
    for (int r = from; r < to; r += step, ++samples) sum += rowDifference(row(r + offset), other.row(r));
    return double(sum) / (double(kMapWidth) * samples);
}

ScrollStitcher::ShiftChoice ScrollStitcher::choose(const std::vector<double>& errors) {
    ShiftChoice choice;
    for (size_t i = 0; i < errors.size(); ++i) {
        // Of equal errors the smaller shift stays.
        if (choice.best == 0 || errors[i] < choice.bestError) {
            choice.best = static_cast<int>(i) + 1;
            choice.bestError = errors[i];
        }
    }
    for (size_t i = 0; i < errors.size(); ++i)
        if (std::abs(static_cast<int>(i) + 1 - choice.best) >= 4)
            choice.rivalError = std::min(choice.rivalError, errors[i]);
    return choice;
}

bool ScrollStitcher::withinLimits(int64_t height, int64_t width) {
    return height <= kMaxHeight && height * width <= kMaxPixels;
}

ScrollStitcher::ScrollStitcher(const Image& first)
    : last_(first), lastMap_(first), height_(first.height()), width_(first.width()) {}

ScrollStitcher::Update ScrollStitcher::append(const Image& frame) {
    const int h = frame.height();
    if (frame.width() != width_ || h != last_.height()) return Update::insufficientOverlap;
    RowMap map(frame);
    if (map.height != lastMap_.height) return Update::insufficientOverlap;
    if (h < kMinFrameHeight) return Update::insufficientOverlap;

    const double still = lastMap_.error(map, 0, 0, h);
    if (still < 0.6) return Update::unchanged;

    // Rows that stayed where they were at the top and at the bottom are header and footer.
    int top = h;
    for (int r = 0; r < h; ++r)
        if (lastMap_.rowError(r, map, r) >= 1.0) {
            top = r;
            break;
        }
    int bottom = top;
    for (int r = h - 1; r >= top; --r)
        if (lastMap_.rowError(r, map, r) >= 1.0) {
            bottom = r + 1;
            break;
        }
    const int changed = bottom - top;
    if (changed < kMinChangedRows) return Update::insufficientOverlap;

    const int margin = std::max(8, changed / 8);
    const int largest = std::min(changed - margin, (3 * h) / 4);
    if (largest <= 0) return Update::insufficientOverlap;

    std::vector<double> errors(static_cast<size_t>(largest));
    for (int s = 1; s <= largest; ++s) errors[s - 1] = lastMap_.error(map, s, top, bottom - s);
    const ShiftChoice choice = choose(errors);
    const int best = choice.best;
    if (!(choice.bestError <= 8.5 && choice.bestError < 0.76 * still)) return Update::insufficientOverlap;
    if (!(choice.rivalError > choice.bestError + 0.08 && choice.bestError < 0.85 * choice.rivalError))
        return Update::insufficientOverlap;

    // The maps blur a line of text into a grey stripe: two different paragraphs with the same
    // line spacing can pass for each other there, and when a sticky header and footer stay equal
    // in both frames a jump past everything shown would glue unrelated text together. The rows
    // the shift claims to share must hold the same page at full width.
    if (!overlapConfirmed(last_, frame, best, top, bottom - best)) return Update::insufficientOverlap;

    const int64_t newHeight = int64_t(height_) + best;
    if (!withinLimits(newHeight, width_)) return Update::limit;

    const int seam = top + (changed - best) / 2;
    const int cut = std::max(seam, tailStart_ - best);
    const int end = best + cut;
    if (end > bottom) return Update::insufficientOverlap;

    if (end > tailStart_) {
        Image piece;
        try {
            piece = band(last_, tailStart_, end);
        } catch (const std::bad_alloc&) {
            return Update::limit;
        }
        if (piece.isNull()) return Update::insufficientOverlap;
        sections_.push_back(std::move(piece));
    }
    tailStart_ = cut;
    last_ = frame;
    lastMap_ = std::move(map);
    height_ = static_cast<int>(newHeight);
    ++frames_;
    return Update::accepted;
}

Image ScrollStitcher::render() const {
    if (sections_.empty()) return last_;
    if (last_.isNull() || width_ <= 0 || height_ <= 0)
        throw CaptureFileError(CaptureFileError::encodingFailed);
    ImageBuffer out;
    try {
        out = ImageBuffer(width_, height_);
    } catch (const std::bad_alloc&) {
        throw CaptureFileError(CaptureFileError::encodingFailed);
    }
    const size_t rowBytes = out.bytesPerRow();
    int y = 0;
    auto copyRows = [&](const Image& from, int first, int count) {
        for (int r = 0; r < count; ++r, ++y) std::memcpy(out.row(y), from.row(first + r), rowBytes);
    };
    for (const Image& section : sections_) {
        if (section.width() != width_ || y + section.height() > height_)
            throw CaptureFileError(CaptureFileError::encodingFailed);
        copyRows(section, 0, section.height());
    }
    const int tail = last_.height() - tailStart_;
    if (y + tail != height_) throw CaptureFileError(CaptureFileError::encodingFailed);
    copyRows(last_, tailStart_, tail);
    return Image(std::move(out), ColorSpace::sRGB(), last_.scale());
}

}  // namespace capture
