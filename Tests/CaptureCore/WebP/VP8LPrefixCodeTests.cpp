// Prefix codes: length-limited Huffman lengths, canonical codes, the run-length coding of code
// lengths, the code descriptions as a decoder reads them, and the prefix coding of values.

#include <gtest/gtest.h>

#include <numeric>
#include <queue>

#include "CaptureCore/Files/WebP/VP8LHistograms.h"
#include "CaptureCore/Files/WebP/VP8LImageData.h"
#include "CaptureCore/Files/WebP/VP8LPrefixCode.h"
#include "CaptureCore/Files/WebP/WebPEncoder.h"
#include "WebPTestSupport.h"

namespace capture {
namespace {

using VP8L::CodeLengthSymbol;

uint64_t kraftSum(const std::vector<uint8_t>& lengths, int limit) {
    uint64_t sum = 0;
    for (uint8_t l : lengths)
        if (l) sum += uint64_t{1} << (limit - l);
    return sum;
}

// Cost of an optimal (unlimited) Huffman code, by the textbook priority-queue construction.
uint64_t optimalCost(const std::vector<uint32_t>& counts) {
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> q;
    for (uint32_t c : counts)
        if (c) q.push(c);
    uint64_t cost = 0;
    while (q.size() > 1) {
        const uint64_t a = q.top();
        q.pop();
        const uint64_t b = q.top();
        q.pop();
        cost += a + b;
        q.push(a + b);
    }
    return cost;
}

TEST(VP8LPrefixCodeLengths, SmallCasesFollowTheRules) {
    struct Case {
        std::vector<uint32_t> counts;
        std::vector<uint8_t> lengths;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 9, 0}, {0, 1, 0}},
        {{5, 0, 1}, {1, 0, 1}},
        {{1, 1, 1, 1}, {2, 2, 2, 2}},
        {{1, 1, 2, 4}, {3, 3, 2, 1}},
        // Equal weights: the leaf goes before a merged node of the same weight (else 3, 3, 3, 3, 1).
        {{1, 1, 1, 1, 2}, {3, 3, 2, 2, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(VP8LPrefixCode::lengths(c.counts, 15), c.lengths);
}

TEST(VP8LPrefixCodeLengths, UnconstrainedCodesAreOptimalAndComplete) {
    test::Rng rng(21);
    for (int round = 0; round < 20; ++round) {
        std::vector<uint32_t> counts(static_cast<size_t>(2 + rng.below(300)));
        // Counts within a factor of 10 keep the optimal tree well inside 15 levels.
        for (auto& c : counts) c = rng.below(3) == 0 ? 0 : 100 + rng.below(900);
        counts[0] = 100;
        counts[1] = 100;
        const auto lengths = VP8LPrefixCode::lengths(counts, 15);
        uint64_t cost = 0;
        for (size_t s = 0; s < counts.size(); ++s) {
            EXPECT_EQ(lengths[s] == 0, counts[s] == 0);
            cost += static_cast<uint64_t>(counts[s]) * lengths[s];
        }
        EXPECT_EQ(cost, optimalCost(counts)) << "round " << round;
        EXPECT_EQ(kraftSum(lengths, 15), uint64_t{1} << 15);
    }
}

TEST(VP8LPrefixCodeLengths, SkewedCountsAreFlattenedToTheLimit) {
    // Fibonacci counts give the deepest possible trees: 39 levels for 40 symbols unlimited.
    for (int limit : {15, 7}) {
        for (size_t symbols : {size_t{19}, size_t{40}, size_t{280}}) {
            if (limit == 7 && symbols > 19) continue;
            SCOPED_TRACE("limit " + std::to_string(limit) + ", " + std::to_string(symbols) + " symbols");
            std::vector<uint32_t> counts(symbols, 1);
            uint64_t a = 1, b = 1;
            for (size_t s = 0; s < symbols && s < 45; ++s) {
                counts[s] = static_cast<uint32_t>(a);
                const uint64_t next = a + b;
                a = b;
                b = next;
            }
            const auto lengths = VP8LPrefixCode::lengths(counts, limit);
            EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), limit);
            EXPECT_EQ(std::count(lengths.begin(), lengths.end(), 0), 0);
            EXPECT_EQ(kraftSum(lengths, limit), uint64_t{1} << limit);
        }
    }
}

TEST(VP8LPrefixCodeLengths, SkewedImageCodesStillDecode) {
    // Channel value k occurs fib(k) times: an unlimited code would be 24 levels deep.
    std::vector<uint32_t> px;
    uint32_t a = 1, b = 1;
    for (uint32_t k = 0; k < 25; ++k) {
        const uint32_t v = k * 9;
        px.insert(px.end(), a, 0xFF000000u | (v << 16) | (v << 8) | (255 - v));
        const uint32_t next = a + b;
        a = b;
        b = next;
    }
    test::Rng rng(3);
    for (size_t i = px.size(); i-- > 1;) std::swap(px[i], px[static_cast<size_t>(rng.below(static_cast<int>(i + 1)))]);
    const int width = 512;
    px.resize((px.size() / width) * width);
    const int height = static_cast<int>(px.size() / width);
    const auto decoded =
        test::decodeWithLibwebp(WebPEncoder::encode(px, width, height, std::nullopt, WebPEncoder::Options::plain));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->argb, px);
}

TEST(VP8LPrefixCode, CanonicalCodesAreBitReversedForWriting) {
    const VP8LPrefixCode code(std::vector<uint8_t>{2, 1, 3, 3, 0});
    // Codes 10, 0, 110, 111 written first bit first.
    EXPECT_EQ(code.codes, (std::vector<uint16_t>{0b01, 0b0, 0b011, 0b111, 0}));
    EXPECT_EQ(code.bitCounts, (std::vector<uint8_t>{2, 1, 3, 3, 0}));

    const VP8LPrefixCode single(std::vector<uint8_t>{0, 0, 1});
    EXPECT_EQ(single.bitCounts, (std::vector<uint8_t>{0, 0, 0}));
}

TEST(VP8LCodeLengthSymbols, RunsAreCodedWithRepeatsAndZeroRuns) {
    struct Case {
        std::string name;
        std::vector<uint8_t> lengths;
        std::vector<CodeLengthSymbol> symbols;
    };
    auto run = [](uint8_t v, size_t n) { return std::vector<uint8_t>(n, v); };
    auto concat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"three equal", run(5, 3), {{5, 0}, {5, 0}, {5, 0}}},
        {"four equal", run(5, 4), {{5, 0}, {16, 0}}},
        {"seven equal", run(5, 7), {{5, 0}, {16, 3}}},
        {"nine equal", run(5, 9), {{5, 0}, {16, 3}, {5, 0}, {5, 0}}},
        {"thirteen equal", run(4, 13), {{4, 0}, {16, 3}, {16, 3}}},
        {"two zeros", run(0, 2), {{0, 0}, {0, 0}}},
        {"three zeros", run(0, 3), {{17, 0}}},
        {"ten zeros", run(0, 10), {{17, 7}}},
        {"eleven zeros", run(0, 11), {{18, 0}}},
        {"139 zeros", run(0, 139), {{18, 127}, {0, 0}}},
        {"145 zeros", run(0, 145), {{18, 127}, {17, 4}}},
        {"150 zeros", run(0, 150), {{18, 127}, {18, 1}}},
        {"mixed", concat(concat(run(3, 2), run(0, 4)), run(7, 5)), {{3, 0}, {3, 0}, {17, 1}, {7, 0}, {16, 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(VP8L::codeLengthSymbols(c.lengths), c.symbols) << c.name;
}

TEST(VP8LWriteCode, SimpleFormsAreUsedForUpToTwoSmallSymbols) {
    struct Case {
        std::string name;
        size_t alphabet;
        std::vector<std::pair<size_t, uint32_t>> counts;
        std::vector<std::pair<uint32_t, int>> bits;  // value, bit count
    };
    const Case cases[] = {
        {"nothing used", 40, {}, {{1, 1}, {0, 1}, {0, 1}, {0, 1}}},
        {"symbol 1", 256, {{1, 9}}, {{1, 1}, {0, 1}, {0, 1}, {1, 1}}},
        {"symbol 255", 256, {{255, 9}}, {{1, 1}, {0, 1}, {1, 1}, {255, 8}}},
        {"symbols 0 and 200", 256, {{0, 3}, {200, 1}}, {{1, 1}, {1, 1}, {0, 1}, {0, 1}, {200, 8}}},
        {"symbols 7 and 9", 280, {{7, 3}, {9, 1}}, {{1, 1}, {1, 1}, {1, 1}, {7, 8}, {9, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> counts(c.alphabet, 0);
        for (auto [s, n] : c.counts) counts[s] = n;
        VP8LBitWriter writer;
        const VP8LPrefixCode code = VP8L::writeCode(counts, writer);
        VP8LBitWriter expected;
        for (auto [v, n] : c.bits) expected.putBits(v, n);
        EXPECT_EQ(writer.bitCount(), expected.bitCount());
        writer.finish();
        expected.finish();
        EXPECT_EQ(writer.bytes(), expected.bytes());
        // With one symbol nothing is written per symbol; with two, one bit each.
        for (auto [s, n] : c.counts) EXPECT_EQ(code.bitCounts[s], c.counts.size() == 1 ? 0 : 1);
    }
}

TEST(VP8LWriteCode, NormalFormReadsBackAsTheSameLengths) {
    test::Rng rng(5);
    struct Case {
        std::string name;
        std::vector<uint32_t> counts;
    };
    std::vector<Case> cases;
    {
        std::vector<uint32_t> c(312, 0);
        c[3] = 1;
        c[300] = 1;
        cases.push_back({"symbols 3 and 300", c});
    }
    {
        std::vector<uint32_t> c(280, 0);
        for (int s = 0; s < 256; ++s) c[static_cast<size_t>(s)] = 1;  // 8 bits each: runs of repeats
        cases.push_back({"flat", c});
    }
    {
        std::vector<uint32_t> c(2328, 0);
        for (auto& x : c) x = rng.below(4) ? 0 : rng.below(5000);
        cases.push_back({"sparse large alphabet", c});
    }
    {
        std::vector<uint32_t> c(40, 0);
        uint32_t v = 1;
        for (auto& x : c) x = (v = v * 3 / 2 + 1);
        cases.push_back({"skewed distances", c});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VP8LBitWriter writer;
        writer.putBits(0x5, 3);  // an unaligned start, as inside a real stream
        const VP8LPrefixCode code = VP8L::writeCode(c.counts, writer);
        writer.putBits(0x2A, 7);
        writer.finish();
        test::BitReader reader(writer.bytes());
        EXPECT_EQ(reader.bits(3), 0x5u);
        EXPECT_EQ(reader.bits(1), 0u) << "normal form expected";
        test::BitReader again(writer.bytes());
        again.bits(3);
        const auto lengths = test::readCodeLengths(again, static_cast<int>(c.counts.size()));
        EXPECT_EQ(lengths, std::vector<int>(code.codeLengths.begin(), code.codeLengths.end()));
        EXPECT_EQ(again.bits(7), 0x2Au) << "the description ends where the writer left off";
    }
}

TEST(VP8LPrefixValues, EveryValueDecodesBackAsTheFormatDefines) {
    std::vector<uint32_t> values(5000);
    std::iota(values.begin(), values.end(), 0u);
    for (uint32_t v : {65535u, 65536u, 1048455u, 1048575u}) values.push_back(v);
    for (uint32_t v : values) {
        const VP8L::PrefixCoded p = VP8L::prefixCoded(v);
        uint32_t back;
        if (p.symbol < 4) {
            EXPECT_EQ(p.extraBits, 0);
            back = p.symbol;
        } else {
            const int extra = static_cast<int>(p.symbol - 2) >> 1;
            ASSERT_EQ(p.extraBits, extra) << v;
            ASSERT_LT(p.extraValue, 1u << extra) << v;
            back = ((2 + (p.symbol & 1)) << extra) + p.extraValue;
        }
        ASSERT_EQ(back, v);
        if (v < 4096) {
            EXPECT_LT(p.symbol, 24u);
        }
        EXPECT_LT(p.symbol, 40u);
    }
}

TEST(VP8LDistanceCodes, NeighbourCodesComeBeforePlainDistances) {
    struct Case {
        uint32_t distance;
        int width;
        uint32_t code;
    };
    const Case cases[] = {
        {10, 10, 1}, {1, 10, 2}, {11, 10, 3}, {9, 10, 4}, {7, 10, 127}, {20, 10, 140},
        {1, 1, 1},  // one pixel wide: the pixel above, since the width is tested first
        {2, 1, 3},   {1, 2, 2}, {3, 2, 3}, {2, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VP8L::distanceCode(c.distance, c.width), c.code) << c.distance << " in width " << c.width;
}

}  // namespace
}  // namespace capture
