// Predictors, the per-tile mode choice, the palette and the bundling of indices.

#include <gtest/gtest.h>

#include "CaptureCore/Files/WebP/VP8LTransforms.h"
#include "WebPTestSupport.h"

namespace capture {
namespace {

TEST(VP8LPrediction, EveryModeFollowsTheFormat) {
    struct Case {
        int mode;
        uint32_t L, T, TL, TR, expected;
    };
    const uint32_t L = 0xC810F040u, T = 0x64E02050u, TL = 0x32F01090u, TR = 0x0A05FA7Fu;
    const Case cases[] = {
        {0, L, T, TL, TR, 0xFF000000u},
        {1, L, T, TL, TR, L},
        {2, L, T, TL, TR, T},
        {3, L, T, TL, TR, TR},
        {4, L, T, TL, TR, TL},
        {5, L, T, TL, TR, 0x66758A57u},
        {6, L, T, TL, TR, 0x7D808068u},
        {7, L, T, TL, TR, 0x96788848u},
        {8, L, T, TL, TR, 0x4BE81870u},
        {9, L, T, TL, TR, 0x37728D67u},
        {10, L, T, TL, TR, 0x5A798667u},
        {11, L, T, TL, TR, L},
        {12, L, T, TL, TR, 0xFA00FF00u},  // clamped at both ends
        {13, L, T, TL, TR, 0xC83CC424u},
        {20, L, T, TL, TR, 0xC83CC424u},  // modes above 13 behave as 13
        // Select on a tie gives the top pixel.
        {11, 0xFF300000u, 0xFF003000u, 0xFF000000u, 0, 0xFF003000u},
        {11, 0xFF808080u, 0xFF101010u, 0xFF808080u, 0, 0xFF101010u},
        // Half of a negative difference truncates toward zero: 10 + (10 − 13) / 2 = 9.
        {13, 0xFF0A0A0Au, 0xFF0A0A0Au, 0xFF0D0D0Du, 0, 0xFF090909u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VP8L::prediction(c.mode, c.L, c.T, c.TL, c.TR), c.expected) << "mode " << c.mode;
}

std::vector<uint32_t> image(int w, int h, uint32_t (*f)(int x, int y)) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = f(x, y);
    return px;
}

std::vector<int> modesOf(const VP8L::Prediction& p) {
    std::vector<int> out;
    for (uint32_t m : p.modes) {
        EXPECT_EQ(m & 0xFFFF00FFu, 0xFF000000u);
        out.push_back(static_cast<int>((m >> 8) & 0xFF));
    }
    return out;
}

TEST(VP8LPredict, ModeChoiceFollowsTheCheapestCandidate) {
    struct Case {
        std::string name;
        int width, height, bits;
        uint32_t (*pixel)(int, int);
        std::optional<int> forced;
        std::vector<int> modes;
    };
    const Case cases[] = {
        {"uniform", 32, 32, 4, [](int, int) { return 0xFF204060u; }, std::nullopt, {1, 1, 1, 1}},
        {"rows all equal", 32, 32, 4, [](int x, int) { return 0xFF000000u | static_cast<uint32_t>(x * 7919); },
         std::nullopt, {2, 2, 2, 2}},
        {"columns all equal", 32, 32, 4, [](int, int y) { return 0xFF000000u | static_cast<uint32_t>(y * 7919); },
         std::nullopt, {1, 1, 1, 1}},
        {"checkerboard: L and T tie, L wins", 32, 16, 4,
         [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; }, std::nullopt, {1, 1}},
        {"one pixel high: nothing to sample", 40, 1, 4, [](int x, int) { return 0xFF000000u | static_cast<uint32_t>(x * 31); },
         std::nullopt, {1, 1, 1}},
        {"one pixel wide: nothing to sample", 1, 40, 4, [](int, int y) { return 0xFF000000u | static_cast<uint32_t>(y * 31); },
         std::nullopt, {1, 1, 1}},
        {"forced above the range", 9, 5, 2, [](int x, int y) { return static_cast<uint32_t>(x * 977 + y * 131); }, 20,
         std::vector<int>(3 * 2, 13)},
        {"forced below the range", 9, 5, 2, [](int x, int y) { return static_cast<uint32_t>(x * 977 + y * 131); }, -1,
         std::vector<int>(3 * 2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = VP8L::predict(image(c.width, c.height, c.pixel), c.width, c.height, c.bits, c.forced);
        EXPECT_EQ(p.tilesX, (c.width + (1 << c.bits) - 1) >> c.bits);
        EXPECT_EQ(p.tilesY, (c.height + (1 << c.bits) - 1) >> c.bits);
        EXPECT_EQ(modesOf(p), c.modes);
    }
}

TEST(VP8LPredict, ResidualsUseTheBorderRulesAndTheTileModes) {
    // The decoder's view: add each residual back onto the prediction from decoded neighbours.
    const int w = 37, h = 23, bits = 3;
    test::Rng rng(4);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (auto& p : px) p = rng.next() | (rng.below(3) ? 0xFF000000u : 0);
    const auto p = VP8L::predict(px, w, h, bits, std::nullopt);
    auto add = [](uint32_t a, uint32_t b) {
        uint32_t out = 0;
        for (int s = 0; s < 32; s += 8) out |= (((a >> s) + (b >> s)) & 0xFF) << s;
        return out;
    };
    std::vector<uint32_t> out(px.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            uint32_t pred;
            if (x == 0 && y == 0) pred = 0xFF000000u;
            else if (y == 0) pred = out[i - 1];
            else if (x == 0) pred = out[i - w];
            else {
                const int mode = static_cast<int>((p.modes[static_cast<size_t>((y >> bits) * p.tilesX + (x >> bits))] >> 8) & 0xFF);
                pred = VP8L::prediction(mode, out[i - 1], out[i - w], out[i - w - 1], out[i - w + 1]);
            }
            out[i] = add(p.residuals[i], pred);
        }
    EXPECT_EQ(out, px);
    // A uniform image leaves nothing outside the first row and column.
    const auto flat = VP8L::predict(std::vector<uint32_t>(20 * 20, 0xFF336699u), 20, 20, 2, std::nullopt);
    for (int y = 1; y < 20; ++y)
        for (int x = 1; x < 20; ++x) ASSERT_EQ(flat.residuals[static_cast<size_t>(y) * 20 + x], 0u);
    EXPECT_EQ(flat.residuals[0], 0x00336699u);
}

TEST(VP8LPalette, DistinctColoursUpToTheLimitInAscendingOrder) {
    std::vector<uint32_t> many;
    for (uint32_t i = 0; i < 257; ++i) many.push_back(0xFF000000u | (i * 0x9E3779u & 0xFFFFFF));
    const std::vector<uint32_t> exactly(many.begin(), many.end() - 1);

    const auto p256 = VP8L::palette(exactly, 256);
    ASSERT_TRUE(p256);
    EXPECT_EQ(p256->size(), 256u);
    EXPECT_TRUE(std::is_sorted(p256->begin(), p256->end()));
    EXPECT_FALSE(VP8L::palette(many, 256));

    const std::vector<uint32_t> greenBlue{0xFF00FF00u, 0xFF00FF00u, 0xFF0000FFu, 0xFF00FF00u};
    EXPECT_EQ(VP8L::palette(greenBlue, 256), (std::vector<uint32_t>{0xFF0000FFu, 0xFF00FF00u}));
    EXPECT_EQ(VP8L::palette(greenBlue, 1), std::nullopt);
    EXPECT_EQ(VP8L::palette(std::vector<uint32_t>{}, 256), std::vector<uint32_t>{});
}

TEST(VP8LBundle, IndicesArePackedByPaletteSize) {
    struct Case {
        std::string name;
        size_t paletteSize;
        int width;
        std::vector<int> indices;  // one row
        std::vector<uint32_t> packed;
    };
    const Case cases[] = {
        {"2 colours: 8 per pixel", 2, 9, {1, 0, 1, 1, 0, 0, 0, 1, 1}, {0xFF008D00u, 0xFF000100u}},
        {"4 colours: 4 per pixel", 4, 5, {3, 1, 2, 0, 3}, {0xFF002700u, 0xFF000300u}},
        {"16 colours: 2 per pixel", 16, 3, {15, 9, 4}, {0xFF009F00u, 0xFF000400u}},
        {"17 colours: one per pixel", 17, 3, {16, 0, 5}, {0xFF001000u, 0xFF000000u, 0xFF000500u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> palette;
        for (size_t k = 0; k < c.paletteSize; ++k) palette.push_back(0xFF000000u + static_cast<uint32_t>(k) * 0x010305u);
        std::vector<uint32_t> row;
        for (int i : c.indices) row.push_back(palette[static_cast<size_t>(i)]);
        // Two rows, so that every row starts a packed pixel of its own.
        std::vector<uint32_t> px = row;
        px.insert(px.end(), row.begin(), row.end());
        const auto b = VP8L::bundle(px, c.width, 2, palette);
        EXPECT_EQ(b.width, static_cast<int>(c.packed.size()));
        std::vector<uint32_t> expected = c.packed;
        expected.insert(expected.end(), c.packed.begin(), c.packed.end());
        EXPECT_EQ(b.pixels, expected);
    }
}

}  // namespace
}  // namespace capture
