#include <gtest/gtest.h>

#include <algorithm>
#include <malloc.h>
#include <sys/stat.h>
#include <lcms2.h>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"
#include "CaptureCore/Files/Codecs/ColorProfiles.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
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
    // A named pipe is refused at once instead of waiting for a writer that never comes.
    ASSERT_EQ(::mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
    EXPECT_EQ(readError(dir.file("pipe.png")), CaptureFileError::unreadable);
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
        EXPECT_EQ(code, CaptureFileError::tooLarge) << c.w << "x" << c.h << ": the user may do something about a size";
        EXPECT_LT(largest, size_t(1) << 20) << c.w << "x" << c.h;
    }
}

// A reader with a smaller pixel limit of its own (the editor's) has every decoder apply it to the
// header: exactly at the limit the picture reads, one pixel under it nothing does.
TEST(ReadImage, EveryDecoderTakesTheCallersPixelLimit) {
    TempDir dir;
    const int w = 24, h = 10;
    const Rgba halves = Rgba::halves(w, h, kRed, kBlue);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"png", pngBytes(halves)},
        {"jpeg", jpegBytes(halves)},
        {"tiff", tiffBytes({halves})},
        {"webp", webpLosslessBytes(halves)},
        {"gif", gifBytes(w, h, kRed, kBlue)},
    };
    writeFile(dir.file("source.png"), pngBytes(halves));
    if (run("heif-enc -q 90 -o '" + dir.file("shot.heic") + "' '" + dir.file("source.png") + "' >/dev/null 2>&1") == 0)
        files.push_back({"heic", readFile(dir.file("shot.heic"))});
    else
        ADD_FAILURE() << "heif-enc (libheif-examples) is needed for this test";
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const auto atLimit = ImageDecoder::decode(bytes.data(), bytes.size(), w * h);
        ASSERT_TRUE(atLimit);
        EXPECT_EQ(atLimit->image.width(), w);
        EXPECT_FALSE(ImageDecoder::decode(bytes.data(), bytes.size(), w * h - 1));
        // A limit above the decoders' own raises nothing.
        EXPECT_TRUE(ImageDecoder::decode(bytes.data(), bytes.size(), int64_t(1) << 40));
        const std::string path = dir.file("limit." + name);
        writeFile(path, bytes);
        EXPECT_NO_THROW(CaptureFiles::readImage(Url::fileURL(path), w * h));
        EXPECT_THROW(CaptureFiles::readImage(Url::fileURL(path), w * h - 1), CaptureFileError);
    }
}

// 16000 × 12000 is within every decoder's limits (16384 a side, 256 MP) but beyond the editor's
// 160 MP: a stamp file of that size must be refused from its header, not decoded into 768 MB and
// then dropped.
TEST(ReadImage, TheEditorsPicturesAreRefusedBeyondItsLimitBeforeDecoding) {
    TempDir dir;
    const std::vector<uint8_t> big = blackBilevelPng(16000, 12000);
    ASSERT_LT(big.size(), size_t(64) << 10);
    writeFile(dir.file("Stamps/big.png"), big);
    writeFile(dir.file("Stamps/small.png"), blackBilevelPng(300, 200));
    EditorAssets assets;  // the production reader
    assets.setStampsFolder(Url::fileURL(dir.file("Stamps")));
    Image stamp;
    const size_t largest = largestAllocationDuring([&] { stamp = assets.stampImage("big"); });
    EXPECT_TRUE(stamp.isNull());
    EXPECT_LT(largest, size_t(1) << 20);
    const Image small = assets.stampImage("small");
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(small.pixel(299, 199), (PixelBGRA{0, 0, 0, 255}));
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
    // so the upright picture is 20 × 40 with red on top. The EXIF block is as large as a camera's
    // (20 KB), and freed memory is overwritten while the test runs: a reader that looks at the
    // block after libjpeg has freed it finds no orientation.
    TempDir dir;
    struct PerturbFreedMemory {
        PerturbFreedMemory() { mallopt(M_PERTURB, 0xAA); }
        ~PerturbFreedMemory() { mallopt(M_PERTURB, 0); }
    } perturb;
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
        {2, 40, 20, 35, 10, 5, 10},  // mirrored
        {4, 40, 20, 5, 10, 35, 10},  // flipped top to bottom: left and right stay
        {5, 20, 40, 10, 5, 10, 35},
        {7, 20, 40, 10, 35, 10, 5},
    };
    for (const auto& c : cases) {
        // JPEG by its EXIF block; TIFF by its own tag, turned in bands of rows.
        Image jpeg = readBytes(dir, "o.jpg", jpegBytes(stored, c.orientation, c.orientation > 0 ? 20000 : 0));
        Image tiff = readBytes(dir, "o.tif", tiffBytes({stored}, std::max(1, c.orientation)));
        for (const Image* img : {&jpeg, &tiff}) {
            ASSERT_EQ(img->width(), c.w) << c.orientation;
            ASSERT_EQ(img->height(), c.h) << c.orientation;
            EXPECT_TRUE(near(img->pixel(c.redX, c.redY), kRed[0], kRed[1], kRed[2], 12)) << c.orientation;
            EXPECT_TRUE(near(img->pixel(c.blueX, c.blueY), kBlue[0], kBlue[1], kBlue[2], 12)) << c.orientation;
        }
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

namespace {

std::vector<uint8_t> cmykProfile() {
    // Ghostscript's default CMYK output profile (libgs-common), a press profile with A2B/B2A tables.
    return readFile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
}

// What the profile itself says the ink looks like in sRGB.
PixelBGRA throughProfile(const std::vector<uint8_t>& icc, const uint8_t ink[4]) {
    cmsHPROFILE cmyk = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION);
    uint8_t out[4] = {0, 0, 0, 255};
    cmsDoTransform(t, ink, out, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(cmyk);
    return PixelBGRA{out[0], out[1], out[2], 255};
}

}  // namespace

TEST(ReadImage, CmykJpegComesOutAsSRGBThroughItsProfile) {
    // A CMYK file's profile describes inks, not the RGB pixels made from them: kept on them, every
    // later writer would embed a CMYK profile in an RGB file. The inks go through the profile into
    // sRGB instead, for both ways of storing them.
    std::vector<uint8_t> icc = cmykProfile();
    ASSERT_FALSE(icc.empty()) << "libgs-common's default_cmyk.icc is needed for this test";
    const uint8_t cyan[4] = {255, 0, 0, 0}, rich[4] = {40, 160, 20, 30};
    for (bool adobe : {false, true}) {
        for (const uint8_t* ink : {cyan, rich}) {
            auto bytes = cmykJpegBytes(8, 8, ink, icc, adobe);
            auto decoded = ImageDecoder::decode(bytes.data(), bytes.size());
            ASSERT_TRUE(decoded) << adobe;
            EXPECT_EQ(decoded->image.colorSpace(), ColorSpace::sRGB()) << adobe;
            EXPECT_TRUE(ColorProfiles::profileBytes(decoded->image.colorSpace()).empty());
            PixelBGRA want = throughProfile(icc, ink), got = decoded->image.pixel(4, 4);
            EXPECT_TRUE(near(got, want.r, want.g, want.b, 4))
                << "adobe " << adobe << ": got " << int(got.r) << "," << int(got.g) << "," << int(got.b) << " want "
                << int(want.r) << "," << int(want.g) << "," << int(want.b);
        }
    }
    // Printing cyan is not the screen's pure cyan the inks alone would give.
    auto bytes = cmykJpegBytes(8, 8, cyan, icc, false);
    auto plain = ImageDecoder::decode(bytes.data(), bytes.size());
    ASSERT_TRUE(plain);
    PixelBGRA p = plain->image.pixel(4, 4);
    EXPECT_FALSE(near(p, 0, 255, 255, 10)) << int(p.r) << "," << int(p.g) << "," << int(p.b);
}

TEST(ReadImage, CmykJpegWithoutProfileMixesItsInks) {
    const uint8_t cyan[4] = {255, 0, 0, 0};
    for (bool adobe : {false, true}) {
        auto bytes = cmykJpegBytes(8, 8, cyan, {}, adobe);
        auto decoded = ImageDecoder::decode(bytes.data(), bytes.size());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image.colorSpace(), ColorSpace::sRGB());
        EXPECT_TRUE(near(decoded->image.pixel(4, 4), 0, 255, 255, 3)) << adobe;
    }
}

TEST(ColorProfiles, ProfilesOfOtherColourSpacesCountAsSRGB) {
    // Any reader hands back RGB pixels, so a CMYK or Lab profile found in a PNG, TIFF or WebP
    // cannot travel with them.
    std::vector<uint8_t> icc = cmykProfile();
    ASSERT_FALSE(icc.empty());
    EXPECT_EQ(ColorProfiles::recognize(icc), ColorSpace::sRGB());
    EXPECT_EQ(ColorProfiles::recognize(iccProfile(kAdobe, 2.2, "Lab ")), ColorSpace::sRGB());
    EXPECT_EQ(ColorProfiles::recognize(iccProfile(kAdobe, 2.2)).kind, ColorSpace::Kind::icc);
}

TEST(ReadImage, AHeaderItsDataCannotBackIsRefusedBeforeItsCanvasIsMade) {
    // Sizes within the limits, from files far too small to hold them: each is refused without
    // taking memory for the declared canvas.
    auto patched = [](std::vector<uint8_t> bytes, const std::vector<uint8_t>& entry, size_t at, uint32_t value) {
        auto it = std::search(bytes.begin(), bytes.end(), entry.begin(), entry.end());
        EXPECT_NE(it, bytes.end());
        if (it == bytes.end()) return bytes;
        size_t pos = size_t(it - bytes.begin()) + at;
        for (int k = 0; k < 4; ++k) bytes[pos + size_t(k)] = uint8_t(value >> (8 * k));
        return bytes;
    };
    const std::string data = std::string(BRISKLET_TEST_DATA) + "/FuzzRegressions/";
    // 16000 × 16000 uncompressed TIFF whose one strip claims 768 MB.
    const auto tiff = readFile(data + "ReadImageTiff/img_tiff-1-16000px-orientation6.tif");
    const std::vector<uint8_t> byteCounts = {0x17, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00};
    const std::vector<uint8_t> compression = {0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00};
    const auto shortStrip = patched(tiff, byteCounts, 8, 60);                 // inside the file, too short
    const auto deflated = patched(shortStrip, compression, 8, 8);             // 60 bytes of Deflate
    // 8 × 8 frame on a huge screen, and a 16000 × 16000 frame in 46 bytes.
    const auto gif = readFile(data + "ReadImageGif/img_gif-1.bin");
    auto hugeFrame = gif;
    hugeFrame[0x0e] = hugeFrame[0x0f] = hugeFrame[0x10] = hugeFrame[0x11] = 0;  // left, top
    hugeFrame[0x12] = 0x80, hugeFrame[0x13] = 0x3e, hugeFrame[0x14] = 0x80, hugeFrame[0x15] = 0x3e;
    // An animated WebP canvas of 16000 × 16000 whose first frame is 8 × 8 (only animations may
    // have a canvas larger than their frame).
    auto animatedWebP = [](int canvas) {
        auto le = [](std::vector<uint8_t>& v, uint32_t x, int n) {
            for (int k = 0; k < n; ++k) v.push_back(uint8_t(x >> (8 * k)));
        };
        const auto still = webpLosslessBytes(Rgba::filled(8, 8, 1, 2, 3));
        std::vector<uint8_t> frame(still.begin() + 12, still.end());  // the VP8L chunk
        std::vector<uint8_t> v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0,
                                  0x12, 0, 0, 0};  // animation and alpha
        le(v, uint32_t(canvas - 1), 3);
        le(v, uint32_t(canvas - 1), 3);
        v.insert(v.end(), {'A', 'N', 'I', 'M', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        v.insert(v.end(), {'A', 'N', 'M', 'F'});
        le(v, uint32_t(16 + frame.size()), 4);
        le(v, 0, 3), le(v, 0, 3), le(v, 7, 3), le(v, 7, 3), le(v, 100, 3), le(v, 0, 1);
        v.insert(v.end(), frame.begin(), frame.end());
        const uint32_t riff = uint32_t(v.size() - 8);
        for (int k = 0; k < 4; ++k) v[4 + size_t(k)] = uint8_t(riff >> (8 * k));
        return v;
    };
    const auto webp = animatedWebP(16000);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"PNG header without image data", pngWithHeaderOnly(16000, 16000)},
        {"WebP canvas around a tiny frame", webp},
        {"TIFF strip outside the file", tiff},
        {"uncompressed TIFF strip too short", shortStrip},
        {"Deflate TIFF strip too short for any ratio", deflated},
        {"GIF screen around a tiny frame", gif},
        {"GIF frame larger than its bytes can encode", hugeFrame},
    };
    for (const auto& c : cases) {
        std::optional<DecodedImage> decoded;
        size_t largest = largestAllocationDuring([&] { decoded = ImageDecoder::decode(c.bytes.data(), c.bytes.size()); });
        EXPECT_FALSE(decoded) << c.name;
        EXPECT_LT(largest, size_t(16) << 20) << c.name;
    }
    // The same animation on a 64 × 64 canvas reads, its frame in the corner.
    const auto smallCanvas = animatedWebP(64);
    auto fits = ImageDecoder::decode(smallCanvas.data(), smallCanvas.size());
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->image.width(), 64);
    // A real PNG, TIFF and GIF of the same kinds still read.
    const Rgba small = Rgba::halves(40, 20, kRed, kBlue);
    for (const auto& bytes : {pngBytes(small), tiffBytes({small}), gifBytes(40, 20, kRed, kBlue)})
        EXPECT_TRUE(ImageDecoder::decode(bytes.data(), bytes.size()));
}

TEST(ReadImage, LossyWebPTooShortForItsMacroblocksIsRefusedBeforeTheCanvas) {
    // The sparest lossy pictures there are: flat, at the lowest quality, opaque and with an alpha
    // channel (its chunk comes before the picture's). They must all still read.
    Rgba flat = Rgba::filled(2048, 1536, 255, 255, 255);
    Rgba seeThrough = Rgba::filled(1024, 1024, 0, 0, 0, 0);
    const auto opaque = webpLossyBytes(flat, 0);
    const auto withAlpha = webpLossyBytes(seeThrough, 0);
    for (const auto* bytes : {&opaque, &withAlpha}) {
        auto decoded = ImageDecoder::decode(bytes->data(), bytes->size());
        ASSERT_TRUE(decoded);
        EXPECT_GT(decoded->image.width(), 1000);
    }
    // The same files claiming a larger picture than their first partition can describe: the frame
    // header's 14-bit width and height after the 3-byte tag and the start code, and the canvas of
    // the extended header where there is one.
    auto claiming = [](std::vector<uint8_t> bytes, uint32_t width, uint32_t height) {
        const uint8_t startCode[] = {0x9d, 0x01, 0x2a};
        auto it = std::search(bytes.begin(), bytes.end(), std::begin(startCode), std::end(startCode));
        EXPECT_NE(it, bytes.end());
        if (it == bytes.end()) return bytes;
        const size_t at = size_t(it - bytes.begin()) + 3;
        bytes[at] = uint8_t(width), bytes[at + 1] = uint8_t(width >> 8);
        bytes[at + 2] = uint8_t(height), bytes[at + 3] = uint8_t(height >> 8);
        if (std::equal(bytes.begin() + 12, bytes.begin() + 16, "VP8X"))
            for (int k = 0; k < 3; ++k) {
                bytes[24 + size_t(k)] = uint8_t((width - 1) >> (8 * k));
                bytes[27 + size_t(k)] = uint8_t((height - 1) >> (8 * k));
            }
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"opaque, 15000 x 15000", claiming(opaque, 15000, 15000)},
        {"opaque, 8192 x 6144 (16 times its blocks)", claiming(opaque, 8192, 6144)},
        {"with alpha, 15000 x 15000", claiming(withAlpha, 15000, 15000)},
    };
    for (const auto& c : cases) {
        std::optional<DecodedImage> decoded;
        size_t largest = largestAllocationDuring([&] { decoded = ImageDecoder::decode(c.bytes.data(), c.bytes.size()); });
        EXPECT_FALSE(decoded) << c.name;
        EXPECT_LT(largest, size_t(16) << 20) << c.name;
    }
}

TEST(ReadImage, TurningAPictureTakesOneBuffer) {
    // A 24-megapixel camera picture stored sideways: read upright into its one 96 MB buffer, where
    // turning it afterwards needed a second one.
    const int w = 6000, h = 4000;
    std::vector<uint8_t> file;
    {
        Rgba stored = Rgba::halves(w, h, kRed, kBlue);
        file = jpegBytes(stored, 6, 20000);
    }
    const long imageMB = long(w) * h * 4 / (1024 * 1024);
    long grown = peakGrowthMegabytesOf([&] {
        auto decoded = ImageDecoder::decode(file.data(), file.size());
        if (!decoded || decoded->image.width() != h || decoded->image.height() != w) _exit(2);
        if (!near(decoded->image.pixel(h / 2, 10), kRed[0], kRed[1], kRed[2], 12)) _exit(3);
        if (!near(decoded->image.pixel(h / 2, w - 10), kBlue[0], kBlue[1], kBlue[2], 12)) _exit(3);
    });
    ASSERT_GT(grown, 0) << "the picture did not come out upright";
    EXPECT_LT(grown, imageMB * 13 / 10) << "MB for a " << imageMB << " MB picture";
}

TEST(ReadImage, TurnedRowsLandWhereTheyBelongAcrossBands) {
    // Taller than one band of rows, every pixel different: each stored (x, y) must come out at its
    // upright place, exactly (uncompressed TIFF), for every orientation.
    const int w = 40, h = 150;
    Rgba stored = Rgba::filled(w, h, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) stored.set(x, y, uint8_t(x * 6), uint8_t(y), uint8_t(x + y));
    TempDir dir;
    for (int o = 1; o <= 8; ++o) {
        Image img = readBytes(dir, "t.tif", tiffBytes({stored}, o));
        const bool swap = o >= 5;
        ASSERT_EQ(img.width(), swap ? h : w) << o;
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int dx = x, dy = y;
                switch (o) {
                    case 2: dx = w - 1 - x; break;
                    case 3: dx = w - 1 - x, dy = h - 1 - y; break;
                    case 4: dy = h - 1 - y; break;
                    case 5: dx = y, dy = x; break;
                    case 6: dx = h - 1 - y, dy = x; break;
                    case 7: dx = h - 1 - y, dy = w - 1 - x; break;
                    case 8: dx = y, dy = w - 1 - x; break;
                    default: break;
                }
                if (img.pixel(dx, dy) != (PixelBGRA{uint8_t(x + y), uint8_t(y), uint8_t(x * 6), 255})) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "orientation " << o;
    }
}
