// The encoder's files decoded by libwebp: pixels exact for every fixture and option set, the
// container's chunks and flags, the colour profile, the limits and the declared stream structure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "CaptureCore/Files/Codecs/IccProfile.h"
#include "CaptureCore/Files/WebP/WebPEncoder.h"
#include "WebPTestSupport.h"

namespace capture {
namespace {

using test::Fixture;
using WebPEncoder::EncodeError;
using WebPEncoder::Options;

struct NamedOptions {
    std::string name;
    Options options;
};
void PrintTo(const NamedOptions& o, std::ostream* os) { *os << o.name; }

std::vector<NamedOptions> optionSets() {
    std::vector<NamedOptions> sets{{"defaults", Options()}, {"plain", Options::plain}};
    auto only = [](auto change) {
        Options o = Options::plain;
        change(o);
        return o;
    };
    sets.push_back({"palette_only", only([](Options& o) { o.palette = true; })});
    sets.push_back({"subtract_green_only", only([](Options& o) { o.subtractGreen = true; })});
    sets.push_back({"predictor_only", only([](Options& o) { o.predictor = true; })});
    sets.push_back({"backward_references_only", only([](Options& o) { o.backwardReferences = true; })});
    sets.push_back({"color_cache_only", only([](Options& o) { o.colorCacheBits = 10; })});
    sets.push_back({"color_cache_chosen_for_literals", only([](Options& o) { o.colorCacheBits.reset(); })});
    sets.push_back({"predictor_tiles_4", only([](Options& o) {
                        o.predictor = true;
                        o.predictorBits = 0;  // clamped to 2
                    })});
    sets.push_back({"predictor_tiles_512", only([](Options& o) {
                        o.predictor = true;
                        o.predictorBits = 12;  // clamped to 9
                    })});
    Options cache11 = Options();
    cache11.colorCacheBits = 11;
    sets.push_back({"defaults_cache_11", cache11});
    Options cache1 = Options();
    cache1.colorCacheBits = 1;
    sets.push_back({"defaults_cache_1", cache1});
    for (int mode = 0; mode <= 13; ++mode)
        sets.push_back({"forced_mode_" + std::to_string(mode), only([mode](Options& o) {
                            o.predictor = true;
                            o.forcedPredictor = mode;
                        })});
    return sets;
}

class WebPRoundTrip : public testing::TestWithParam<NamedOptions> {
protected:
    static void SetUpTestSuite() { fixtures_ = new std::vector<Fixture>(test::roundTripFixtures()); }
    static void TearDownTestSuite() {
        delete fixtures_;
        fixtures_ = nullptr;
    }
    static std::vector<Fixture>* fixtures_;
};
std::vector<Fixture>* WebPRoundTrip::fixtures_ = nullptr;

TEST_P(WebPRoundTrip, LibwebpDecodesExactlyTheStraightPixelsThatWereEncoded) {
    for (const Fixture& f : *fixtures_) {
        SCOPED_TRACE(f.name);
        const std::vector<uint32_t> expected = WebPEncoder::argbPixels(f.image).pixels;
        const std::vector<uint8_t> file = WebPEncoder::encode(f.image, GetParam().options);
        const auto decoded = test::decodeWithLibwebp(file);
        ASSERT_TRUE(decoded.has_value()) << "libwebp refused the file";
        EXPECT_EQ(decoded->width, f.image.width());
        EXPECT_EQ(decoded->height, f.image.height());
        bool anyAlpha = false;
        for (uint32_t p : expected) anyAlpha |= (p >> 24) != 0xFF;
        EXPECT_EQ(decoded->hasAlpha, anyAlpha);
        ASSERT_EQ(decoded->argb.size(), expected.size());
        size_t firstDiff = expected.size();
        for (size_t i = 0; i < expected.size() && firstDiff == expected.size(); ++i)
            if (decoded->argb[i] != expected[i]) firstDiff = i;
        EXPECT_EQ(firstDiff, expected.size()) << "first wrong pixel at index " << firstDiff;
    }
}

INSTANTIATE_TEST_SUITE_P(OptionSets, WebPRoundTrip, testing::ValuesIn(optionSets()),
                         [](const testing::TestParamInfo<NamedOptions>& info) { return info.param.name; });

TEST(WebPEncoderOptions, DefaultsUseEveryToolAndPlainNone) {
    const Options d;
    EXPECT_TRUE(d.palette && d.subtractGreen && d.predictor && d.backwardReferences);
    EXPECT_EQ(d.predictorBits, 4);
    EXPECT_FALSE(d.forcedPredictor.has_value());
    EXPECT_FALSE(d.colorCacheBits.has_value());
    const Options& p = Options::plain;
    EXPECT_FALSE(p.palette || p.subtractGreen || p.predictor || p.backwardReferences);
    EXPECT_EQ(p.predictorBits, 4);
    EXPECT_EQ(p.colorCacheBits, std::optional<int>(0));
}

TEST(WebPEncoderPixels, PremultipliedPixelsBecomeStraightArgb) {
    struct Case {
        PixelBGRA stored;
        uint32_t argb;
    };
    const Case cases[] = {
        {{0x40, 0x80, 0xC0, 0xFF}, 0xFFC08040u},
        {{10, 20, 30, 0}, 0x00000000u},  // a transparent pixel keeps no colour
        {{0x20, 0x40, 0x80, 0x80}, 0x80FF8040u},
        {{1, 1, 1, 1}, 0x01FFFFFFu},
        {{0, 0, 200, 100}, 0x64FF0000u},  // channel above alpha: clamped, not wrapped
    };
    ImageBuffer buffer(static_cast<int>(std::size(cases)), 1);
    for (size_t i = 0; i < std::size(cases); ++i) buffer.setPixel(static_cast<int>(i), 0, cases[i].stored);
    const auto out = WebPEncoder::argbPixels(Image(std::move(buffer)));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(out.pixels[i], cases[i].argb) << "case " << i;
    EXPECT_FALSE(out.icc.has_value());
}

TEST(WebPEncoderPixels, CropViewsAreReadWithTheirOwnOriginAndStride) {
    std::vector<uint32_t> px(6 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
    const Image full = test::imageFromStraight(6, 4, px);
    const Image crop = full.cropped(Rect(2, 1, 3, 2));
    const auto out = WebPEncoder::argbPixels(crop);
    const std::vector<uint32_t> expected{px[8], px[9], px[10], px[14], px[15], px[16]};
    EXPECT_EQ(out.pixels, expected);
    const auto decoded = test::decodeWithLibwebp(WebPEncoder::encode(crop));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->argb, expected);
}

std::vector<std::string> chunkCodes(const std::vector<uint8_t>& file) {
    const auto chunks = test::riffChunks(file);
    if (!chunks) return {"<broken RIFF framing>"};
    std::vector<std::string> codes;
    for (const auto& c : *chunks) codes.push_back(c.code);
    return codes;
}

TEST(WebPContainer, ProfileDecidesBetweenSimpleAndExtendedForm) {
    const std::vector<uint8_t> greyProfile = [] {
        std::vector<uint8_t> p = IccProfile::displayP3();
        std::memcpy(p.data() + 16, "GRAY", 4);
        return p;
    }();
    struct Case {
        std::string name;
        ColorSpace space;
        std::optional<std::vector<uint8_t>> embedded;
    };
    const Case cases[] = {
        {"srgb", ColorSpace::sRGB(), std::nullopt},
        {"grey", ColorSpace::gray(), std::nullopt},
        {"display_p3", ColorSpace::displayP3(), IccProfile::displayP3()},
        {"own_rgb_profile", ColorSpace::fromICC(IccProfile::displayP3()), IccProfile::displayP3()},
        {"own_grey_profile", ColorSpace::fromICC(greyProfile), std::nullopt},
        {"empty_profile", ColorSpace::fromICC({}), std::nullopt},
    };
    for (bool alpha : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (alpha ? " with alpha" : " opaque"));
            std::vector<uint32_t> px(5 * 3, 0xFF8040C0u);
            if (alpha) px[7] = 0x7F8040C0u;
            const Image image = test::imageFromStraight(5, 3, px, c.space);
            const std::vector<uint8_t> file = WebPEncoder::encode(image);
            const auto chunks = test::riffChunks(file);
            ASSERT_TRUE(chunks);
            if (!c.embedded) {
                EXPECT_EQ(chunkCodes(file), (std::vector<std::string>{"VP8L"}));
            } else {
                ASSERT_EQ(chunkCodes(file), (std::vector<std::string>{"VP8X", "ICCP", "VP8L"}));
                const std::vector<uint8_t>& vp8x = (*chunks)[0].payload;
                const std::vector<uint8_t> expectedX{static_cast<uint8_t>(alpha ? 0x30 : 0x20), 0, 0, 0, 4, 0, 0, 2, 0,
                                                     0};
                EXPECT_EQ(vp8x, expectedX);
                EXPECT_EQ((*chunks)[1].payload, *c.embedded);
            }
            // The pixels are written as they are: no conversion into another space.
            const auto decoded = test::decodeWithLibwebp(file);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->argb, WebPEncoder::argbPixels(image).pixels);
            EXPECT_EQ(decoded->hasAlpha, alpha);
        }
    }
}

TEST(WebPContainer, OddPayloadsArePaddedAndCountedInTheRiffSize) {
    const std::vector<uint8_t> payload{1, 2, 3};
    const std::vector<uint8_t> file = WebPEncoder::container(payload, 1, 1, false, std::nullopt);
    const std::vector<uint8_t> expected{'R', 'I', 'F', 'F', 16, 0, 0, 0, 'W', 'E', 'B', 'P',
                                        'V', 'P', '8', 'L', 3, 0, 0, 0, 1, 2, 3, 0};
    EXPECT_EQ(file, expected);

    const std::vector<uint8_t> profile{'R', 'G', 'B'};
    const std::vector<uint8_t> extended = WebPEncoder::container(payload, 300, 70000, true, profile);
    ASSERT_EQ(chunkCodes(extended), (std::vector<std::string>{"VP8X", "ICCP", "VP8L"}));
    // VP8X: flags, three reserved bytes, then canvas width − 1 and height − 1 in 24 bits each.
    const std::vector<uint8_t> vp8x(extended.begin() + 20, extended.begin() + 30);
    EXPECT_EQ(vp8x, (std::vector<uint8_t>{0x30, 0, 0, 0, 0x2B, 0x01, 0, 0x6F, 0x11, 0x01}));
    EXPECT_EQ(extended.size(), 12u + 18 + 12 + 12);
}

TEST(WebPBitstream, HeaderCarriesSizeAndAlphaHint) {
    struct Case {
        int width, height;
        uint32_t pixel;
        bool alpha;
    };
    for (const Case& c : {Case{1, 1, 0xFF000000u, false}, Case{3, 2, 0xFE102030u, true}, Case{16384, 1, 0xFFFFFFFFu, false},
                          Case{1, 16384, 0x00000000u, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<uint32_t> px(static_cast<size_t>(c.width) * c.height, 0xFF000000u);
        px.back() = c.pixel;
        const std::vector<uint8_t> file = WebPEncoder::encode(px, c.width, c.height, std::nullopt);
        const auto chunks = test::riffChunks(file);
        ASSERT_TRUE(chunks);
        const auto info = test::inspectVP8L(chunks->back().payload);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.alphaHint, c.alpha);
        EXPECT_EQ(info.version, 0);
        const auto decoded = test::decodeWithLibwebp(file);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->argb, px);
    }
}

TEST(WebPBitstream, TransformsFollowTheColourCount) {
    const auto fixtures = test::roundTripFixtures();
    auto find = [&](const std::string& name) -> const Image& {
        for (const auto& f : fixtures)
            if (f.name == name) return f.image;
        throw std::logic_error(name);
    };
    struct Case {
        std::string fixture;
        Options options;
        std::vector<int> transforms;
        int mainWidth;
    };
    Options noPalette;
    noPalette.palette = false;
    const Case cases[] = {
        {"colors_256", Options(), {3}, 17},
        {"colors_257", Options(), {2, 0}, 19},
        {"colors_2_width_9", Options(), {3}, 2},
        {"colors_3_width_11", Options(), {3}, 3},
        {"colors_12_width_13", Options(), {3}, 7},
        {"colors_17", Options(), {3}, 5},
        {"colors_2_width_9", noPalette, {2, 0}, 9},
        {"photo_like", Options::plain, {}, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto chunks = test::riffChunks(WebPEncoder::encode(find(c.fixture), c.options));
        ASSERT_TRUE(chunks);
        const auto info = test::inspectVP8L(chunks->back().payload);
        EXPECT_EQ(info.transforms, c.transforms);
        // Subtract green has no data; the palette and the predictor each bring one sub-image.
        const size_t subImages = static_cast<size_t>(std::count_if(c.transforms.begin(), c.transforms.end(),
                                                                   [](int t) { return t != 2; }));
        ASSERT_EQ(info.streams.size(), subImages + 1);
        EXPECT_EQ(info.streams.back().width, c.mainWidth);
    }
}

TEST(WebPBitstream, PlainWritesEveryPixelAsALiteralWithoutCache) {
    const Image image = test::roundTripFixtures().back().image;  // one_row: 300 pixels
    const auto chunks = test::riffChunks(WebPEncoder::encode(image, Options::plain));
    ASSERT_TRUE(chunks);
    const auto info = test::inspectVP8L(chunks->back().payload);
    ASSERT_EQ(info.streams.size(), 1u);
    EXPECT_TRUE(info.transforms.empty());
    EXPECT_EQ(info.streams[0].cacheBits, 0);
    EXPECT_EQ(info.streams[0].literals, 300u);
    EXPECT_EQ(info.streams[0].copies + info.streams[0].cacheHits, 0u);
}

TEST(WebPBitstream, RepetitiveImagesAreCodedWithCopiesAndTheCache) {
    const auto fixtures = test::roundTripFixtures();
    for (const auto& f : fixtures) {
        if (f.name != "uniform" && f.name != "ui_like_large") continue;
        SCOPED_TRACE(f.name);
        const auto chunks = test::riffChunks(WebPEncoder::encode(f.image));
        ASSERT_TRUE(chunks);
        const auto main = test::inspectVP8L(chunks->back().payload).streams.back();
        const size_t n = static_cast<size_t>(f.image.width()) * f.image.height();
        EXPECT_GT(main.copies, 0u);
        EXPECT_LT(main.literals + main.cacheHits + main.copies, n / 4);
    }
}

TEST(WebPEncoderLimits, SidesOutsideTheFormatAndWrongPixelCountsAreRefused) {
    struct Case {
        int width, height;
        size_t pixels;
        std::optional<EncodeError::Kind> error;
    };
    const Case cases[] = {
        {16384, 1, 16384, std::nullopt},
        {16385, 1, 16385, EncodeError::tooLarge},
        {1, 16385, 16385, EncodeError::tooLarge},
        {0, 5, 0, EncodeError::tooLarge},
        {5, -1, 0, EncodeError::tooLarge},
        {16385, 1, 3, EncodeError::tooLarge},  // the size is refused before the pixels are looked at
        {4, 3, 11, EncodeError::unreadable},
        {4, 3, 13, EncodeError::unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " with " + std::to_string(c.pixels));
        std::vector<uint32_t> px(c.pixels, 0xFF336699u);
        if (!c.error) {
            EXPECT_TRUE(test::decodeWithLibwebp(WebPEncoder::encode(px, c.width, c.height, std::nullopt)));
            continue;
        }
        try {
            WebPEncoder::encode(px, c.width, c.height, std::nullopt);
            ADD_FAILURE() << "no error";
        } catch (const EncodeError& e) {
            EXPECT_EQ(e.kind(), *c.error);
        }
    }
}

TEST(WebPEncoderLimits, ImagesAreMeasuredBeforeTheirPixelsAreRead) {
    ImageBuffer wide(16385, 1);
    try {
        WebPEncoder::encode(Image(std::move(wide), ColorSpace::displayP3()));
        ADD_FAILURE() << "no error";
    } catch (const EncodeError& e) {
        EXPECT_EQ(e.kind(), EncodeError::tooLarge);
    }
    try {
        WebPEncoder::encode(Image());
        ADD_FAILURE() << "no error";
    } catch (const EncodeError& e) {
        EXPECT_EQ(e.kind(), EncodeError::tooLarge);
    }
    EXPECT_THROW(WebPEncoder::argbPixels(Image()), EncodeError);
}

}  // namespace
}  // namespace capture
