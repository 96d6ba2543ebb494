#include <gtest/gtest.h>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Files/ColorProfiles.h"
#include "CaptureCore/Files/ImageDecoder.h"
#include "Fixtures.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::test;

namespace {

const uint8_t kRed[3] = {230, 20, 20};
const uint8_t kBlue[3] = {20, 40, 220};

Image readBytes(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    writeFile(dir.file(name), bytes);
    return CaptureFiles::readImage(Url::fileURL(dir.file(name)));
}

CaptureFileError::Code readError(const std::string& path) {
    try {
        CaptureFiles::readImage(Url::fileURL(path));
    } catch (const CaptureFileError& e) {
        return e.code();
    }
    return CaptureFileError::Code(-1);
}

// Published colorants (D50) of sRGB, Display P3 and Adobe RGB (1998).
const double kSRGB[9] = {0.4361, 0.2225, 0.0139, 0.3851, 0.7169, 0.0971, 0.1431, 0.0606, 0.7141};
const double kP3[9] = {0.515121, 0.241196, -0.001053, 0.291977, 0.692245, 0.041885, 0.157104, 0.066574, 0.784073};
const double kAdobe[9] = {0.6097, 0.3111, 0.0195, 0.2053, 0.6257, 0.0609, 0.1492, 0.0632, 0.7446};

}  // namespace

TEST(ReadImage, WhatIsNotAReadableImageIsUnreadable) {
    TempDir dir;
    auto png = pngBytes(Rgba::filled(8, 8, 1, 2, 3));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'}},
        {"empty.png", {}},
        {"cut.png", std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
        {"fake.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0}},
        {"fake.heic", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1'}},
    };
    for (const auto& c : cases) {
        writeFile(dir.file(c.name), c.bytes);
        EXPECT_EQ(readError(dir.file(c.name)), CaptureFileError::unreadable) << c.name;
    }
    EXPECT_EQ(readError(dir.file("missing.png")), CaptureFileError::unreadable);
    EXPECT_EQ(readError(dir.path()), CaptureFileError::unreadable);
    EXPECT_STREQ(CaptureFileError(CaptureFileError::unreadable).what(), "이미지 파일을 열 수 없어요.");
}

TEST(ReadImage, HugeHeadersAreRefusedBeforeAnyPixelIsAllocated) {
    TempDir dir;
    struct Case {
        uint32_t w, h;
    } cases[] = {{20000, 20000}, {16385, 1}, {1, 16385}, {16384, 16384}, {16000, 16001}};
    for (const auto& c : cases) {
        std::string path = dir.file("bomb.png");
        writeFile(path, pngWithHeaderOnly(c.w, c.h));
        CaptureFileError::Code code{};
        size_t largest = largestAllocationDuring([&] { code = readError(path); });
        EXPECT_EQ(code, CaptureFileError::unreadable) << c.w << "x" << c.h;
        EXPECT_LT(largest, size_t(1) << 20) << c.w << "x" << c.h;
    }
}

TEST(ReadImage, TiffGivesItsFirstPage) {
    TempDir dir;
    Image img = readBytes(dir, "two.tiff", tiffBytes({Rgba::filled(8, 6, 200, 10, 10), Rgba::filled(16, 16, 10, 200, 10)}));
    EXPECT_EQ(img.width(), 8);
    EXPECT_EQ(img.height(), 6);
    EXPECT_EQ(img.pixel(3, 3), (PixelBGRA{10, 10, 200, 255}));
}

TEST(ReadImage, ExifOrientationIsApplied) {
    // Stored 40 × 20, red left and blue right; orientation 6 means "turn 90° clockwise to view",
    // so the upright picture is 20 × 40 with red on top.
    TempDir dir;
    Rgba stored = Rgba::halves(40, 20, kRed, kBlue);
    struct Case {
        int orientation;
        int w, h;
        int redX, redY, blueX, blueY;
    } cases[] = {
        {0, 40, 20, 5, 10, 35, 10},  // no EXIF
        {1, 40, 20, 5, 10, 35, 10},
        {3, 40, 20, 35, 10, 5, 10},  // upside down: red ends on the right
        {6, 20, 40, 10, 5, 10, 35},
        {8, 20, 40, 10, 35, 10, 5},
    };
    for (const auto& c : cases) {
        Image img = readBytes(dir, "o.jpg", jpegBytes(stored, c.orientation));
        ASSERT_EQ(img.width(), c.w) << c.orientation;
        ASSERT_EQ(img.height(), c.h) << c.orientation;
        EXPECT_TRUE(near(img.pixel(c.redX, c.redY), kRed[0], kRed[1], kRed[2], 12)) << c.orientation;
        EXPECT_TRUE(near(img.pixel(c.blueX, c.blueY), kBlue[0], kBlue[1], kBlue[2], 12)) << c.orientation;
    }
}

TEST(ReadImage, HeicAndAvifWrittenByLibheifsOwnToolDecode) {
    TempDir dir;
    writeFile(dir.file("source.png"), pngBytes(Rgba::halves(64, 48, kRed, kBlue)));
    for (const char* ext : {"heic", "avif"}) {
        std::string out = dir.file(std::string("shot.") + ext);
        ASSERT_EQ(run("heif-enc -q 90 -o '" + out + "' '" + dir.file("source.png") + "' >/dev/null 2>&1"), 0)
            << "heif-enc (libheif-examples) is needed for this test";
        Image img = CaptureFiles::readImage(Url::fileURL(out));
        ASSERT_EQ(img.width(), 64) << ext;
        ASSERT_EQ(img.height(), 48) << ext;
        EXPECT_TRUE(near(img.pixel(8, 24), kRed[0], kRed[1], kRed[2], 20)) << ext;
        EXPECT_TRUE(near(img.pixel(56, 24), kBlue[0], kBlue[1], kBlue[2], 20)) << ext;
        EXPECT_TRUE(img.isOpaque()) << ext;
    }
}

TEST(ReadImage, PremultipliesStraightAlphaOfEveryFormat) {
    TempDir dir;
    Rgba half = Rgba::filled(4, 4, 200, 100, 50, 128);
    Image png = readBytes(dir, "a.png", pngBytes(half));
    Image webp = readBytes(dir, "a.webp", webpLosslessBytes(half));
    for (const Image* img : {&png, &webp}) {
        PixelBGRA p = img->pixel(1, 1);
        EXPECT_EQ(p.a, 128);
        EXPECT_EQ(p.r, premultiply(200, 128));
        EXPECT_EQ(p.g, premultiply(100, 128));
        EXPECT_EQ(p.b, premultiply(50, 128));
    }
}

TEST(ReadImage, GifGivesItsFirstFrameWithTransparency) {
    TempDir dir;
    Image img = readBytes(dir, "anim.gif", gifBytes(10, 10, kRed, kBlue));
    ASSERT_EQ(img.width(), 10);
    EXPECT_EQ(img.pixel(5, 2).a, 0);  // the transparent top half of frame one
    EXPECT_EQ(img.pixel(5, 8), (PixelBGRA{kRed[2], kRed[1], kRed[0], 255}));
}

TEST(ReadImage, ResolutionAndColourSpaceComeFromTheFile) {
    auto png = pngBytes(Rgba::filled(4, 4, 9, 9, 9), iccProfile(kP3, 0), 5669);
    auto decoded = ImageDecoder::decode(png.data(), png.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.colorSpace(), ColorSpace::displayP3());
    ASSERT_TRUE(decoded->dpiX);
    EXPECT_NEAR(*decoded->dpiX, 144, 0.01);

    auto gray = pngBytes(Rgba::filled(4, 4, 90, 90, 90), {}, 0, true);
    auto g = ImageDecoder::decode(gray.data(), gray.size());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->image.colorSpace(), ColorSpace::gray());
    EXPECT_EQ(g->image.pixel(0, 0), (PixelBGRA{90, 90, 90, 255}));
    EXPECT_FALSE(g->dpiX);
}

TEST(ColorProfiles, KnownProfilesAreNamedAndOthersKept) {
    struct Case {
        const char* what;
        std::vector<uint8_t> icc;
        ColorSpace::Kind kind;
    } cases[] = {
        {"sRGB", iccProfile(kSRGB, 0), ColorSpace::Kind::sRGB},
        {"Display P3", iccProfile(kP3, 0), ColorSpace::Kind::displayP3},
        {"P3 primaries with gamma 2.2", iccProfile(kP3, 2.2), ColorSpace::Kind::icc},
        {"Adobe RGB", iccProfile(kAdobe, 2.2), ColorSpace::Kind::icc},
        {"grey", iccProfile(kSRGB, 2.2, "GRAY"), ColorSpace::Kind::gray},
        {"our own P3", ColorProfiles::displayP3Profile(), ColorSpace::Kind::displayP3},
        {"garbage", std::vector<uint8_t>(300, 7), ColorSpace::Kind::sRGB},
    };
    for (const auto& c : cases) {
        ColorSpace s = ColorProfiles::recognize(c.icc);
        EXPECT_EQ(s.kind, c.kind) << c.what;
        if (c.kind == ColorSpace::Kind::icc) {
            EXPECT_EQ(s.iccProfile, c.icc) << c.what;
        }
    }
}
