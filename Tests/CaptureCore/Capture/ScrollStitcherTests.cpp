#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "CaptureCore/Capture/ScrollStitcher.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "Support/ScrollPages.h"

using namespace capture;
using Update = ScrollStitcher::Update;

namespace {

// A tall page whose every row is its own: a colour of the row's number, with a few blocks across it.
Image page(int width, int rows, uint32_t seed = 1) {
    ImageBuffer b(width, rows);
    for (int y = 0; y < rows; ++y) {
        const uint32_t h = capture::test::pageHash(uint32_t(y) * 2654435761U + seed);
        for (int x = 0; x < width; ++x) {
            const uint32_t block = capture::test::pageHash(h + uint32_t(x * 8 / width));
            b.setPixel(x, y, PixelBGRA{uint8_t(block), uint8_t(block >> 8), uint8_t(h >> 16), 255});
        }
    }
    return Image(std::move(b));
}

// A band of the same colour in every frame: a sticky header or footer.
Image bar(int width, int rows, PixelBGRA colour) {
    ImageBuffer b(width, rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            b.setPixel(x, y,
                       PixelBGRA{uint8_t(colour.b + (x & 7)), colour.g, uint8_t(colour.r + y % 5), 255});
    return Image(std::move(b));
}

// What the screen shows with the page scrolled to `offset`: the header, `visible` page rows from
// the offset, the footer.
Image frame(const Image& content, int offset, int visible, const Image& header = {},
            const Image& footer = {}) {
    const int w = content.width();
    const int h = header.height() + visible + footer.height();
    ImageBuffer b(w, h);
    int y = 0;
    auto copy = [&](const Image& from, int first, int count) {
        for (int r = 0; r < count; ++r, ++y)
            for (int x = 0; x < w; ++x) b.setPixel(x, y, from.pixel(x, first + r));
    };
    if (!header.isNull()) copy(header, 0, header.height());
    copy(content, offset, visible);
    if (!footer.isNull()) copy(footer, 0, footer.height());
    return Image(std::move(b));
}

// The same as frame(), row by row: for frames a thousand pixels wide and more.
Image fastFrame(const Image& content, int offset, int visible, const Image& header, const Image& footer) {
    ImageBuffer b(content.width(), header.height() + visible + footer.height());
    int y = 0;
    auto copy = [&](const Image& from, int first, int count) {
        for (int r = 0; r < count; ++r, ++y) std::memcpy(b.row(y), from.row(first + r), b.bytesPerRow());
    };
    copy(header, 0, header.height());
    copy(content, offset, visible);
    copy(footer, 0, footer.height());
    return Image(std::move(b));
}

// The first row of `image` (from `from`) that differs from `expected` (from `expectedFrom`); -1 when all
// match.
int firstDifferentRow(const Image& image, int from, const Image& expected, int expectedFrom, int rows) {
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, from + r) != expected.pixel(x, expectedFrom + r)) return r;
    return -1;
}

}  // namespace

// Frames cut from one tall page under a fixed header and footer, at uneven steps: the result is
// the header once, the page from its top to the last frame's bottom, and the footer once.
TEST(ScrollStitcher, OverlappingFramesStitchBackIntoThePageWithHeaderAndFooterOnce) {
    const int width = 240, visible = 500;
    const Image content = page(width, 2400);
    const Image header = bar(width, 50, PixelBGRA{40, 40, 200, 255});
    const Image footer = bar(width, 30, PixelBGRA{200, 40, 40, 255});
    ScrollStitcher stitcher(frame(content, 0, visible, header, footer));
    EXPECT_EQ(stitcher.render().height(), 580);  // the first frame itself

    int offset = 0;
    for (int step : {100, 37, 260, 120, 301, 5, 150}) {
        offset += step;
        ASSERT_EQ(stitcher.append(frame(content, offset, visible, header, footer)), Update::accepted)
            << offset;
        EXPECT_EQ(stitcher.height(), 580 + offset);
    }
    EXPECT_EQ(stitcher.frames(), 8);
    const Image result = stitcher.render();
    ASSERT_EQ(result.width(), width);
    ASSERT_EQ(result.height(), 50 + offset + visible + 30);
    EXPECT_EQ(firstDifferentRow(result, 0, header, 0, 50), -1);
    EXPECT_EQ(firstDifferentRow(result, 50, content, 0, offset + visible), -1);
    EXPECT_EQ(firstDifferentRow(result, 50 + offset + visible, footer, 0, 30), -1);
    // Bands hold their own pixels: none views a frame.
    for (const Image& section : stitcher.sections()) EXPECT_FALSE(section.sharesStorageWith(stitcher.last()));
}

// The case the shift search is judged by: 600-row frames, a 50-row header, a 100-row scroll.
TEST(ScrollStitcher, HeaderStaysOutOfTheMiddleAndTheSeamLiesBelowIt) {
    const int width = 120;
    const Image content = page(width, 1200, 7);
    const Image header = bar(width, 50, PixelBGRA{10, 180, 90, 255});
    ScrollStitcher stitcher(frame(content, 0, 550, header));
    ASSERT_EQ(stitcher.append(frame(content, 100, 550, header)), Update::accepted);
    EXPECT_EQ(stitcher.height(), 700);
    // seam = top + (changed − best) / 2 = 50 + (550 − 100) / 2
    EXPECT_EQ(stitcher.tailStart(), 275);
    ASSERT_EQ(stitcher.sections().size(), 1u);
    EXPECT_EQ(stitcher.sections()[0].height(), 375);
    const Image result = stitcher.render();
    EXPECT_EQ(firstDifferentRow(result, 0, header, 0, 50), -1);
    EXPECT_EQ(firstDifferentRow(result, 50, content, 0, 650), -1);
}

// A page of text under a 60-row header and above a 50-row footer, scrolled in one step of every
// size from 10 rows to past the 790 rows between the bars: a step that leaves the two frames no
// shared text is refused (the bars alone match, and on the maps one paragraph passes for
// another), and every step taken gives the page back exactly.
TEST(ScrollStitcher, StickyBarsNeverStandInForSharedContent) {
    const int width = 1280, band = 790;
    const Image content = capture::test::textPage(width, 2400, 6);
    const Image header = bar(width, 60, PixelBGRA{200, 120, 40, 255});
    const Image footer = bar(width, 50, PixelBGRA{60, 60, 60, 255});
    const Image first = fastFrame(content, 0, band, header, footer);
    int accepted = 0;
    for (int step = 10; step <= 1450; step += step < 700 ? 10 : 40) {
        SCOPED_TRACE(step);
        ScrollStitcher stitcher(first);
        const Update answer = stitcher.append(fastFrame(content, step, band, header, footer));
        if (step >= band) {
            EXPECT_EQ(answer, Update::insufficientOverlap);
            continue;
        }
        if (answer != Update::accepted) {
            // A refusal is allowed only where the overlap is too short for the search to reach.
            EXPECT_GT(step, 600);
            EXPECT_EQ(answer, Update::insufficientOverlap);
            continue;
        }
        ++accepted;
        const Image result = stitcher.render();
        if (result.height() != 60 + step + band + 50) {
            ADD_FAILURE() << "taken as a shift of " << result.height() - 60 - band - 50;
            continue;
        }
        EXPECT_EQ(firstDifferentRow(result, 0, header, 0, 60), -1);
        EXPECT_EQ(firstDifferentRow(result, 60, content, 0, step + band), -1);
        EXPECT_EQ(firstDifferentRow(result, 60 + step + band, footer, 0, 50), -1);
    }
    EXPECT_GE(accepted, 60);  // every step up to 600 rows
}

// The full-width check on its own: the same rows shifted confirm, other text does not, and
// rows of one colour confirm nothing.
TEST(ScrollStitcher, OverlapIsConfirmedOnlyByTheSameContentAtFullWidth) {
    const Image content = capture::test::textPage(300, 800, 9);
    const Image older = content.cropped(Rect(0, 0, 300, 400));
    const Image newer = content.cropped(Rect(0, 100, 300, 400));
    EXPECT_TRUE(ScrollStitcher::overlapConfirmed(older, newer, 100, 0, 300));
    EXPECT_FALSE(ScrollStitcher::overlapConfirmed(older, newer, 82, 0, 300));
    const Image other = capture::test::textPage(300, 400, 10);
    EXPECT_FALSE(ScrollStitcher::overlapConfirmed(older, other, 100, 0, 300));
    ImageBuffer blank(300, 400);
    blank.fill(PixelBGRA{250, 250, 250, 255});
    const Image plain(std::move(blank));
    EXPECT_FALSE(ScrollStitcher::overlapConfirmed(plain, plain, 100, 0, 300));
}

// Nine rows in ten must agree, wherever the others lie: rows one level off in every channel still
// agree, and a row that differs only in its last twenty pixels does not. 300 rows of content are
// compared, so 30 differing rows are the most that confirm.
TEST(ScrollStitcher, OverlapConfirmationCountsEveryRowWhereverTheMismatchesLie) {
    const Image content = page(300, 500, 4);
    const Image older = content.cropped(Rect(0, 0, 300, 400));
    enum class Where { first, last, spread };
    struct Case {
        int broken;
        Where where;
        bool confirmed;
    } cases[] = {
        {0, Where::first, true},   {30, Where::first, true},  {31, Where::first, false},
        {30, Where::last, true},   {31, Where::last, false},  {30, Where::spread, true},
        {31, Where::spread, false}, {300, Where::first, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.broken << " rows broken, where " << int(c.where));
        ImageBuffer b = content.cropped(Rect(0, 100, 300, 400)).copyPixels();
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 300; ++x) {
                PixelBGRA p = b.pixel(x, y);
                p.b = uint8_t(p.b < 255 ? p.b + 1 : p.b - 1);  // off by one level: not the same bytes
                b.setPixel(x, y, p);
            }
        for (int i = 0; i < c.broken; ++i) {
            const int row = c.where == Where::first ? i : c.where == Where::last ? 299 - i : (i * 9) % 300;
            for (int x = 280; x < 300; ++x) {
                PixelBGRA p = b.pixel(x, row);
                p.r = uint8_t(p.r ^ 0xC0), p.g = uint8_t(p.g ^ 0xC0);
                b.setPixel(x, row, p);
            }
        }
        EXPECT_EQ(ScrollStitcher::overlapConfirmed(older, Image(std::move(b)), 100, 0, 300), c.confirmed);
    }
}

// Every refusal leaves the stitcher as it was, and the next good frame is still taken.
TEST(ScrollStitcher, RefusedFramesChangeNothing) {
    const int width = 100;
    const Image content = page(width, 1000, 3);
    const Image first = frame(content, 100, 300);
    // A page of one line repeated every 4 rows: every shift of a multiple of 4 fits equally.
    ImageBuffer stripes(width, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < width; ++x)
            stripes.setPixel(x, y, (y % 4) < 2 ? PixelBGRA{250, 250, 250, 255} : PixelBGRA{20, 20, 20, 255});
    const Image striped(std::move(stripes));
    // Eleven rows changed between a fixed top and bottom, then twelve.
    auto changedRows = [&](int count) {
        ImageBuffer b = first.copyPixels();
        for (int y = 140; y < 140 + count; ++y)
            for (int x = 0; x < width; ++x) b.setPixel(x, y, PixelBGRA{0, 0, 0, 255});
        return Image(std::move(b));
    };
    struct Case {
        const char* name;
        Image start;
        Image offered;
        Update expected;
    };
    const std::vector<Case> cases = {
        {"the same frame", first, first, Update::unchanged},
        {"another width", first, frame(page(101, 1000, 3), 150, 300), Update::insufficientOverlap},
        {"another height", first, frame(content, 150, 301), Update::insufficientOverlap},
        {"frames of 20 rows", frame(content, 0, 20), frame(content, 5, 20), Update::insufficientOverlap},
        {"content moved down", first, frame(content, 60, 300), Update::insufficientOverlap},
        {"no overlap left", first, frame(content, 500, 300), Update::insufficientOverlap},
        {"repeated lines", Image(striped.cropped(Rect(0, 0, width, 300))),
         Image(striped.cropped(Rect(0, 2, width, 300))), Update::insufficientOverlap},
        {"11 rows changed", first, changedRows(11), Update::insufficientOverlap},
    };
    for (const Case& c : cases) {
        ScrollStitcher stitcher(c.start);
        EXPECT_EQ(stitcher.append(c.offered), c.expected) << c.name;
        EXPECT_EQ(stitcher.frames(), 1) << c.name;
        EXPECT_EQ(stitcher.height(), c.start.height()) << c.name;
        EXPECT_TRUE(stitcher.sections().empty()) << c.name;
        EXPECT_TRUE(stitcher.last().sharesStorageWith(c.start)) << c.name;
    }
    ScrollStitcher stitcher(first);
    ASSERT_NE(stitcher.append(frame(content, 60, 300)), Update::accepted);
    EXPECT_EQ(stitcher.append(frame(content, 180, 300)), Update::accepted);
    EXPECT_EQ(stitcher.height(), 380);
}

// Twelve changed rows between a fixed top and bottom are enough to be judged at all.
TEST(ScrollStitcher, TwelveChangedRowsReachTheShiftSearch) {
    const int width = 100;
    // Rows 100…111 of the frame show 12 rows of a page that moves by 2; the rest stays.
    const Image still = bar(width, 300, PixelBGRA{90, 90, 90, 255});
    const Image content = page(width, 100, 11);
    auto withWindow = [&](int offset) {
        ImageBuffer b = still.copyPixels();
        for (int r = 0; r < 12; ++r)
            for (int x = 0; x < width; ++x) b.setPixel(x, 100 + r, content.pixel(x, offset + r));
        return Image(std::move(b));
    };
    ScrollStitcher stitcher(withWindow(0));
    // margin 8 leaves shifts 1…4: the search runs, and shift 2 is found.
    EXPECT_EQ(stitcher.append(withWindow(2)), Update::accepted);
    EXPECT_EQ(stitcher.height(), 302);
}

TEST(ScrollStitcher, ThirtyThousandRowsAreTheLimit) {
    const int width = 16;
    const Image content = page(width, 30100, 5);
    ScrollStitcher stitcher(frame(content, 0, 10000));
    for (int offset : {5000, 10000, 15000, 20000})
        ASSERT_EQ(stitcher.append(frame(content, offset, 10000)), Update::accepted) << offset;
    EXPECT_EQ(stitcher.height(), 30000);
    EXPECT_EQ(stitcher.append(frame(content, 20001, 10000)), Update::limit);
    EXPECT_EQ(stitcher.height(), 30000);
    EXPECT_EQ(stitcher.frames(), 5);
    const Image result = stitcher.render();
    EXPECT_EQ(result.height(), 30000);
    EXPECT_EQ(firstDifferentRow(result, 0, content, 0, 30000), -1);
}

TEST(ScrollStitcher, PixelLimitIsOneHundredMillion) {
    struct Case {
        int64_t height, width;
        bool allowed;
    };
    for (const Case& c : std::vector<Case>{{30000, 3333, true},
                                           {30001, 10, false},
                                           {25000, 4000, true},
                                           {25001, 4000, false},
                                           {20000, 5001, false}})
        EXPECT_EQ(ScrollStitcher::withinLimits(c.height, c.width), c.allowed) << c.height << "×" << c.width;
}

TEST(ScrollStitcher, ShiftChoiceKeepsTheSmallerOfEqualErrorsAndNamesTheRival) {
    struct Case {
        std::vector<double> errors;  // shift 1 first
        int best;
        double bestError, rival;
    };
    const std::vector<Case> cases = {
        {{9, 9, 2, 9, 9, 9, 2, 9}, 3, 2, 2},        // equal at 3 and 7: 3
        {{5, 1, 1.5, 0.95, 4, 6, 0.9}, 7, 0.9, 1},  // 0.95 at 4 is too near to count as the rival
        {{4, 3}, 2, 3, 255},                        // no shift 4 rows away
        {{}, 0, 255, 255},
    };
    for (const Case& c : cases) {
        const ScrollStitcher::ShiftChoice choice = ScrollStitcher::choose(c.errors);
        EXPECT_EQ(choice.best, c.best);
        EXPECT_DOUBLE_EQ(choice.bestError, c.bestError);
        EXPECT_DOUBLE_EQ(choice.rivalError, c.rival);
    }
}

TEST(ScrollStitcher, RowMapAveragesEachShareOfTheRowAndSamplesLongRanges) {
    // 192 columns: each map column is the mean of two.
    ImageBuffer b(192, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 192; ++x)
            b.setPixel(x, y, x % 2 ? PixelBGRA{200, 200, 200, 255} : PixelBGRA{100, 100, 100, 255});
    const ScrollStitcher::RowMap map{Image(std::move(b))};
    ASSERT_EQ(map.height, 200);
    for (int i = 0; i < ScrollStitcher::kMapWidth; ++i) EXPECT_NEAR(map.row(7)[i], 150, 1);
    // An empty range is the largest error; equal maps have none.
    EXPECT_EQ(map.error(map, 0, 10, 10), 255);
    EXPECT_EQ(map.error(map, 0, 0, 200), 0);

    // One bad row out of 160: sampled every second row, only an even row is seen.
    ScrollStitcher::RowMap other = map;
    for (int i = 0; i < ScrollStitcher::kMapWidth; ++i) other.pixels[size_t(41) * 96 + i] = 0;
    EXPECT_EQ(map.error(other, 0, 0, 160), 0);
    for (int i = 0; i < ScrollStitcher::kMapWidth; ++i) other.pixels[size_t(40) * 96 + i] = 0;
    EXPECT_NEAR(map.error(other, 0, 0, 160), 150.0 / 80, 0.05);
    // Under 80 rows every row counts.
    EXPECT_NEAR(map.error(other, 0, 0, 79), 300.0 / 79, 0.05);
    EXPECT_NEAR(map.rowError(41, other, 41), 150, 1);
}

TEST(ScrollStitcher, RenderIsOneOpaqueSrgbImageAtTheFramesScale) {
    const Image content = page(64, 900, 9);
    ImageBuffer first = frame(content, 0, 300).copyPixels();
    ScrollStitcher stitcher(Image(std::move(first), ColorSpace::sRGB(), 2.0));
    ImageBuffer second = frame(content, 90, 300).copyPixels();
    ASSERT_EQ(stitcher.append(Image(std::move(second), ColorSpace::sRGB(), 2.0)), Update::accepted);
    const Image result = stitcher.render();
    EXPECT_EQ(result.height(), stitcher.height());
    EXPECT_EQ(result.width(), stitcher.width());
    EXPECT_EQ(result.scale(), 2.0);
    EXPECT_TRUE(result.isOpaque());
}
