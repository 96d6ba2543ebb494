#include <gtest/gtest.h>

#include "CaptureCore/Capture/BackdropSampler.h"
#include "CaptureCore/Capture/SelectionFilm.h"

using namespace capture;

namespace {
Image solid(int w, int h, PixelBGRA p) {
    ImageBuffer b(w, h);
    b.fill(p);
    return Image(std::move(b));
}
}  // namespace

TEST(SelectionFilmState, SwitchesOnlyOutsideTheDeadBand) {
    struct Case {
        SelectionFilm from;
        double luminance;
        SelectionFilm to;
    } cases[] = {
        {SelectionFilm::dark, 0.399, SelectionFilm::light},  {SelectionFilm::dark, 0.4, SelectionFilm::dark},
        {SelectionFilm::light, 0.4, SelectionFilm::light},   {SelectionFilm::light, 0.6, SelectionFilm::light},
        {SelectionFilm::dark, 0.6, SelectionFilm::dark},     {SelectionFilm::light, 0.601, SelectionFilm::dark},
        {SelectionFilm::light, 0.5, SelectionFilm::light},   {SelectionFilm::dark, 0.5, SelectionFilm::dark},
    };
    for (const Case& k : cases) {
        SelectionFilmState state{k.from};
        EXPECT_EQ(state.update(k.luminance), k.to) << k.luminance;
        EXPECT_EQ(state.film, k.to);
    }
}

TEST(SelectionFilm, RawValuesAndLook) {
    EXPECT_EQ(selectionFilmFromRawValue("light"), SelectionFilm::light);
    EXPECT_EQ(selectionFilmFromRawValue("dark"), SelectionFilm::dark);
    EXPECT_EQ(selectionFilmFromRawValue("Dark"), std::nullopt);
    EXPECT_EQ(rawValue(SelectionFilm::dark), "dark");
    EXPECT_EQ(white(SelectionFilm::light), 1);
    EXPECT_EQ(opacity(SelectionFilm::light), 0.15);
    EXPECT_EQ(white(SelectionFilm::dark), 0);
    EXPECT_EQ(opacity(SelectionFilm::dark), 0.12);
}

TEST(BackdropSampler, CopySizeFollowsTheLongerSide) {
    auto big = BackdropSampler::make(solid(3024, 1964, PixelBGRA{0, 0, 0, 255}));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width(), 512);
    EXPECT_EQ(big->height(), 333);
    EXPECT_EQ(big->pixels().size(), size_t(512 * 333 * 4));
    EXPECT_EQ(big->sourceSize(), (Size{3024, 1964}));

    auto small = BackdropSampler::make(solid(300, 200, PixelBGRA{0, 0, 0, 255}));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 300);
    EXPECT_EQ(small->height(), 200);

    EXPECT_FALSE(BackdropSampler::make(Image()));
    EXPECT_FALSE(BackdropSampler::make(solid(4, 4, PixelBGRA{}), 0));
}

TEST(BackdropSampler, MeanLuminanceOverTheOverlap) {
    auto white = BackdropSampler::make(solid(1000, 600, PixelBGRA{255, 255, 255, 255}));
    auto black = BackdropSampler::make(solid(1000, 600, PixelBGRA{0, 0, 0, 255}));
    auto red = BackdropSampler::make(solid(1000, 600, PixelBGRA{0, 0, 255, 255}));
    ASSERT_TRUE(white && black && red);
    EXPECT_DOUBLE_EQ(*white->averageLuminance(Rect(10, 10, 100, 100)), 1.0);
    EXPECT_DOUBLE_EQ(*black->averageLuminance(Rect(10, 10, 100, 100)), 0.0);
    EXPECT_NEAR(*red->averageLuminance(Rect(0, 0, 1000, 600)), 0.299, 1e-9);
    EXPECT_EQ(white->averageLuminance(Rect(1000, 0, 50, 50)), std::nullopt);

    // White left of x = 400, black from there: a rectangle sticking out on the right is measured
    // over its overlap only, which lies in the black part.
    ImageBuffer halves(1000, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1000; ++x)
            halves.setPixel(x, y, x < 400 ? PixelBGRA{255, 255, 255, 255} : PixelBGRA{0, 0, 0, 255});
    auto split = BackdropSampler::make(Image(std::move(halves)));
    ASSERT_TRUE(split);
    EXPECT_DOUBLE_EQ(*split->averageLuminance(Rect(600, 100, 2000, 100)), 0.0);
    // Over the whole image the grid's columns sit at x = 100, 300, 500, 700, 900: two white, three
    // black.
    EXPECT_NEAR(*split->averageLuminance(Rect(0, 0, 1000, 600)), 0.4, 1e-9);
}
