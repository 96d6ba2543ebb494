// Token search and colour-cache choice.

#include <gtest/gtest.h>

#include "CaptureCore/Files/WebP/VP8LBackwardReferences.h"
#include "WebPTestSupport.h"

namespace capture {
namespace {

using VP8L::Token;

std::vector<uint32_t> replay(const std::vector<Token>& tokens) {
    std::vector<uint32_t> out;
    for (const Token& t : tokens) {
        if (!t.isCopy) {
            out.push_back(t.value);
            continue;
        }
        if (t.value == 0 || t.value > out.size()) throw std::runtime_error("copy from before the start");
        for (size_t k = 0; k < t.length; ++k) out.push_back(out[out.size() - t.value]);
    }
    return out;
}

TEST(VP8LBackwardReferences, TokensReproduceEveryFixture) {
    for (const auto& f : test::roundTripFixtures()) {
        SCOPED_TRACE(f.name);
        std::vector<uint32_t> px(static_cast<size_t>(f.image.width()) * f.image.height());
        for (int y = 0; y < f.image.height(); ++y)
            for (int x = 0; x < f.image.width(); ++x) {
                const PixelBGRA p = f.image.pixel(x, y);
                px[static_cast<size_t>(y) * f.image.width() + x] = (uint32_t(p.a) << 24) | (uint32_t(p.r) << 16) |
                                                                   (uint32_t(p.g) << 8) | p.b;
            }
        const auto tokens = VP8L::backwardReferences(px, f.image.width());
        for (const Token& t : tokens) {
            if (t.isCopy) {
                EXPECT_GE(t.length, 3);
                EXPECT_LE(t.length, 4096);
            } else {
                EXPECT_EQ(t.length, 1);
            }
        }
        EXPECT_EQ(replay(tokens), px);
    }
}

TEST(VP8LBackwardReferences, RunsRowsAndRepeatsGiveTheExpectedTokens) {
    struct Case {
        std::string name;
        std::vector<uint32_t> pixels;
        int width;
        std::vector<Token> tokens;
    };
    const uint32_t a = 0xFF000001, b = 0xFF000002, c = 0xFF000003, d = 0xFF000004, e = 0xFF000005,
                   f = 0xFF000006, g = 0xFF000007, h = 0xFF000008;
    const std::vector<uint32_t> row{a, b, c, d, e, f, g, h, b, d};
    std::vector<uint32_t> twoRows = row;
    twoRows.insert(twoRows.end(), row.begin(), row.end());
    const Case cases[] = {
        {"one colour, 100 x 100",
         std::vector<uint32_t>(10000, a),
         100,
         {Token::literal(a), Token::copy(4096, 1), Token::copy(4096, 1), Token::copy(1807, 1)}},
        {"fewer than 3 left after the last full copy",
         std::vector<uint32_t>(4099, a),
         4099,
         {Token::literal(a), Token::copy(4096, 1), Token::literal(a), Token::literal(a)}},
        {"second of two equal rows", twoRows, 10, [&] {
             std::vector<Token> t;
             for (uint32_t p : row) t.push_back(Token::literal(p));
             t.push_back(Token::copy(10, 10));
             return t;
         }()},
        {"a run of two is two literals",
         {a, b, b, c, d, e},
         6,
         {Token::literal(a), Token::literal(b), Token::literal(b), Token::literal(c), Token::literal(d),
          Token::literal(e)}},
        {"a pattern repeated at distance 7 is found by hashing",
         {a, b, c, d, e, f, g, a, b, c, d, e, h},
         13,
         {Token::literal(a), Token::literal(b), Token::literal(c), Token::literal(d), Token::literal(e),
          Token::literal(f), Token::literal(g), Token::copy(5, 7), Token::literal(h)}},
        {"a run of 64 is taken as it is",
         [&] {
             std::vector<uint32_t> p{b};
             p.insert(p.end(), 65, a);
             p.push_back(c);
             return p;
         }(),
         67,
         {Token::literal(b), Token::literal(a), Token::copy(64, 1), Token::literal(c)}},
        {"the row above beats a shorter run",
         {a, b, c, a, a, b, c, a},
         4,
         {Token::literal(a), Token::literal(b), Token::literal(c), Token::literal(a), Token::copy(4, 4)}},
        {"empty", {}, 1, {}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(VP8L::backwardReferences(cs.pixels, cs.width), cs.tokens);
    }
}

// Colours whose 10-bit cache slots differ but whose 7-bit (and 4-bit) slots collide in pairs:
// only a 10-bit cache can hold them all.
std::vector<uint32_t> pairwiseColliding(int count) {
    const uint32_t k = 0x1E35A7BDu;
    uint32_t inverse = k;
    for (int i = 0; i < 5; ++i) inverse *= 2 - k * inverse;
    std::vector<uint32_t> colors;
    for (int i = 0; i < count; ++i) {
        const uint32_t slot10 = static_cast<uint32_t>(8 * (i / 2) + (i % 2));
        colors.push_back(((slot10 << 22) | 0x1234u) * inverse);
    }
    return colors;
}

TEST(VP8LColorCacheBits, CandidatesDependOnTheNumberOfLiterals) {
    struct Case {
        std::string name;
        std::vector<Token> tokens;
        int bits;
    };
    auto cycle = [](const std::vector<uint32_t>& colors, size_t literals) {
        std::vector<Token> t;
        for (size_t i = 0; i < literals; ++i) {
            t.push_back(Token::literal(colors[i % colors.size()]));
            if (i % 10 == 0) t.push_back(Token::copy(100, 1));  // copies do not count as literals
        }
        return t;
    };
    const std::vector<uint32_t> two{0xFF102030u, 0xFF405060u};
    const std::vector<uint32_t> colliding = pairwiseColliding(64);
    const Case cases[] = {
        {"64 literals: no cache however repetitive", cycle(two, 64), 0},
        {"65 literals of two colours", cycle(two, 65), 4},
        {"100 literals: the 10-bit cache is not tried", cycle(colliding, 100), 0},
        {"640 literals: the 10-bit cache wins", cycle(colliding, 640), 10},
        {"distinct colours gain nothing from a cache", [] {
             std::vector<Token> t;
             for (uint32_t i = 0; i < 5000; ++i) t.push_back(Token::literal(0xFF000000u | (i * 2654435761u >> 8)));
             return t;
         }(),
         0},
        {"no tokens", {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VP8L::chooseCacheBits(c.tokens), c.bits) << c.name;

    std::vector<uint32_t> alternating(1000);
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = two[i % 2];
    EXPECT_EQ(VP8L::chooseCacheBitsForLiterals(std::span(alternating).first(64)), 0);
    EXPECT_EQ(VP8L::chooseCacheBitsForLiterals(alternating), 4);
    // One colour costs nothing without a cache (single-symbol codes), so none is chosen.
    EXPECT_EQ(VP8L::chooseCacheBitsForLiterals(std::vector<uint32_t>(1000, 7)), 0);
}

}  // namespace
}  // namespace capture
