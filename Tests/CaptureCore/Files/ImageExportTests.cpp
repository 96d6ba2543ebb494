#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <atomic>
#include <fstream>
#include <thread>
#include <limits>
#include <sstream>

#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Files/Codecs/ColorProfiles.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/Codecs/PixelConversion.h"
#include "CaptureCore/Files/ImageExport.h"
#include "Fixtures.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::test;

namespace {

const uint8_t kRed[3] = {220, 30, 30};
const uint8_t kBlue[3] = {30, 60, 210};

DecodedImage decode(const std::vector<uint8_t>& bytes) {
    auto d = ImageDecoder::decode(bytes.data(), bytes.size());
    if (!d) throw std::runtime_error("undecodable");
    return *d;
}

bool isPng(const std::vector<uint8_t>& b) { return b.size() > 8 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N'; }

struct PngPhys {
    png_uint_32 x = 0, y = 0;
    int unit = -1;
};

// Read back with libpng itself, not with our decoder.
PngPhys physOf(const std::vector<uint8_t>& bytes) {
    struct Src {
        const std::vector<uint8_t>* b;
        size_t pos;
    } src{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngPhys out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return out;
    }
    png_set_read_fn(png, &src, [](png_structp p, png_bytep d, size_t n) {
        auto* s = static_cast<Src*>(png_get_io_ptr(p));
        std::memcpy(d, s->b->data() + s->pos, n);
        s->pos += n;
    });
    png_read_info(png, info);
    png_get_pHYs(png, info, &out.x, &out.y, &out.unit);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

// Replaces the list of writable formats for one test.
struct OnlyWritable {
    explicit OnlyWritable(std::vector<std::string> ids) {
        setWritableImageTypeIdentifiersForTesting([ids] { return ids; });
    }
    ~OnlyWritable() { setWritableImageTypeIdentifiersForTesting(nullptr); }
};

struct Attempt {
    int width, height;
    double quality, scale;
};

// An encoder for fit() that records each attempt and reports the sizes a test wants.
struct FakeEncoder {
    std::function<size_t(const Attempt&)> sizeFor;
    std::vector<Attempt> attempts;
    ImageExport::Encoder encoder() {
        return [this](const Image& img, CaptureImageFormat f, double q, double s) {
            attempts.push_back({img.width(), img.height(), q, s});
            return ImageExport::Encoded{std::vector<uint8_t>(sizeFor(attempts.back()), 0), f};
        };
    }
};

Image halvesWithTransparentLeft(int w, int h) {
    Rgba r = Rgba::filled(w, h, 0, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) r.set(x, y, kRed[0], kRed[1], kRed[2]);
    return toImage(r);
}

}  // namespace

TEST(ImageExport, ResolutionFollowsTheScale) {
    struct Case {
        double scale, dpi;
        png_uint_32 ppm;
    } cases[] = {{1, 72, 2835},
                 {2, 144, 5669},
                 {3, 216, 8504},
                 {0.5, 72, 2835},
                 {std::numeric_limits<double>::infinity(), 72, 2835},
                 {std::nan(""), 72, 2835}};
    Image img = toImage(Rgba::filled(5, 4, 1, 2, 3));
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ImageExport::dpi(c.scale), c.dpi) << c.scale;
        PngPhys phys = physOf(ImageExport::data(img, CaptureImageFormat::png, 0.9, c.scale));
        EXPECT_EQ(phys.unit, PNG_RESOLUTION_METER);
        EXPECT_EQ(phys.x, c.ppm) << c.scale;
        EXPECT_EQ(phys.y, c.ppm) << c.scale;
    }
}

TEST(ImageExport, EveryFormatCarriesTheResolutionAndReadsBack) {
    Image img = toImage(Rgba::halves(48, 32, kRed, kBlue));
    for (CaptureImageFormat f : {CaptureImageFormat::png, CaptureImageFormat::jpeg, CaptureImageFormat::tiff, CaptureImageFormat::heic,
                   CaptureImageFormat::avif}) {
        auto e = ImageExport::encode(img, f, 0.9, 2);
        ASSERT_EQ(e.format, f);
        DecodedImage d = decode(e.data);
        ASSERT_EQ(d.image.width(), 48) << f.rawValue();
        ASSERT_TRUE(d.dpiX && d.dpiY) << f.rawValue();
        EXPECT_NEAR(*d.dpiX, 144, 0.05) << f.rawValue();
        EXPECT_NEAR(*d.dpiY, 144, 0.05) << f.rawValue();
        int tolerance = f.isLossy() ? 24 : 0;
        EXPECT_TRUE(near(d.image.pixel(6, 16), kRed[0], kRed[1], kRed[2], tolerance)) << f.rawValue();
        EXPECT_TRUE(near(d.image.pixel(42, 16), kBlue[0], kBlue[1], kBlue[2], tolerance)) << f.rawValue();
    }
}

TEST(ImageExport, FormatsWithAlphaKeepTransparency) {
    Image img = halvesWithTransparentLeft(48, 32);
    for (CaptureImageFormat f : {CaptureImageFormat::png, CaptureImageFormat::tiff, CaptureImageFormat::heic,
                                 CaptureImageFormat::avif}) {
        DecodedImage d = decode(ImageExport::data(img, f, 0.9, 1));
        EXPECT_LE(d.image.pixel(6, 16).a, 8) << f.rawValue();
        EXPECT_GE(d.image.pixel(42, 16).a, 247) << f.rawValue();
        EXPECT_TRUE(near(d.image.pixel(42, 16), kRed[0], kRed[1], kRed[2], f.isLossy() ? 24 : 0)) << f.rawValue();
    }
}

TEST(ImageExport, LosslessFormatsKeepPremultipliedPixelsAndColourSpaces) {
    Rgba r = Rgba::filled(16, 8, 0, 0, 0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) r.set(x, y, uint8_t(x * 16), uint8_t(y * 30), 200, uint8_t(x * 17));
    Image img = toImage(r);
    for (CaptureImageFormat f : {CaptureImageFormat::png, CaptureImageFormat::tiff}) {
        for (const ColorSpace& space : {ColorSpace::sRGB(), ColorSpace::displayP3(),
                                        ColorSpace::fromICC(iccProfile(std::array<double, 9>{0.6097, 0.3111, 0.0195, 0.2053, 0.6257, 0.0609, 0.1492, 0.0632, 0.7446}.data(), 2.2))}) {
            DecodedImage d = decode(ImageExport::data(img.withColorSpace(space), f, 0.9, 1));
            EXPECT_EQ(d.image.colorSpace(), space) << f.rawValue();
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x) ASSERT_EQ(d.image.pixel(x, y), img.pixel(x, y)) << f.rawValue() << " " << x;
        }
    }
    // A profile that no reader would accept is left out rather than failing the save.
    Image odd = img.withColorSpace(ColorSpace::fromICC(std::vector<uint8_t>(300, 7)));
    for (CaptureImageFormat f : {CaptureImageFormat::png, CaptureImageFormat::jpeg, CaptureImageFormat::tiff}) {
        DecodedImage d = decode(ImageExport::data(odd, f, 0.9, 1));
        EXPECT_EQ(d.image.width(), 16) << f.rawValue();
    }

    // A grey image goes out as grey samples and comes back grey.
    Image gray = toImage(Rgba::filled(4, 4, 77, 77, 77)).withColorSpace(ColorSpace::gray());
    DecodedImage g = decode(ImageExport::data(gray, CaptureImageFormat::png, 0.9, 1));
    EXPECT_EQ(g.image.colorSpace(), ColorSpace::gray());
    EXPECT_EQ(g.image.pixel(1, 1), (PixelBGRA{77, 77, 77, 255}));
}

TEST(ImageExport, JpegIsFlattenedOnWhite) {
    Image img = halvesWithTransparentLeft(32, 16);
    DecodedImage d = decode(ImageExport::data(img, CaptureImageFormat::jpeg, 0.95, 1));
    EXPECT_TRUE(d.image.isOpaque());
    EXPECT_TRUE(near(d.image.pixel(4, 8), 255, 255, 255, 3));
    EXPECT_TRUE(near(d.image.pixel(28, 8), kRed[0], kRed[1], kRed[2], 12));
    // Half-transparent black over white is mid grey.
    Image half = toImage(Rgba::filled(8, 8, 0, 0, 0, 128));
    EXPECT_TRUE(near(decode(ImageExport::data(half, CaptureImageFormat::jpeg, 0.95, 1)).image.pixel(4, 4), 127, 127, 127, 3));
}

TEST(ImageExport, QualityIsClampedAndChangesTheSize) {
    Image img = toImage(Rgba::halves(64, 64, kRed, kBlue));
    auto low = ImageExport::data(img, CaptureImageFormat::jpeg, 0.1, 1);
    auto high = ImageExport::data(img, CaptureImageFormat::jpeg, 1.0, 1);
    EXPECT_LT(low.size(), high.size());
    EXPECT_EQ(ImageExport::data(img, CaptureImageFormat::jpeg, 7.0, 1), high);
    EXPECT_EQ(ImageExport::data(img, CaptureImageFormat::jpeg, -1, 1), ImageExport::data(img, CaptureImageFormat::jpeg, std::nan(""), 1));
}

TEST(ImageExport, AnUnavailableEncoderFallsBackToPngWithOneWarning) {
    OnlyWritable only({"public.png", "public.jpeg", "public.tiff"});
    Image img = toImage(Rgba::filled(6, 6, 9, 9, 9));
    const std::string line = "[warning] [files] heic encoder unavailable, saving png";
    int before = logLinesContaining(line);
    auto e = ImageExport::encode(img, CaptureImageFormat::heic, 0.9, 1);
    EXPECT_EQ(e.format, CaptureImageFormat::png);
    EXPECT_TRUE(isPng(e.data));
    EXPECT_EQ(logLinesContaining(line), before + 1);

    // The save takes the extension of what was written.
    TempDir dir;
    Url saved = CaptureFiles::saveImage(img, Url::fileURL(dir.path()), CaptureImageFormat::heic, Date::systemNow(), 1,
                                        "캡처", std::string("Shot"), 0.9);
    EXPECT_EQ(saved.path(), dir.file("Shot.png"));
}

TEST(ImageExport, ARefusedWebPEncodingFallsBackToPngNamingTheSize) {
    Image wide = toImage(Rgba::filled(16385, 1, 9, 9, 9));
    const std::string line = "[warning] [files] webp encode failed (16385x1), saving png";
    int before = logLinesContaining(line);
    auto e = ImageExport::encode(wide, CaptureImageFormat::webp, 0.9, 1);
    EXPECT_EQ(e.format, CaptureImageFormat::png);
    EXPECT_TRUE(isPng(e.data));
    EXPECT_EQ(logLinesContaining(line), before + 1);
}

TEST(ImageExport, EncodersRunOnManyThreadsAtOnce) {
    Image img = toImage(Rgba::halves(40, 24, kRed, kBlue));
    const CaptureImageFormat formats[] = {CaptureImageFormat::png, CaptureImageFormat::jpeg, CaptureImageFormat::tiff,
                                          CaptureImageFormat::heic, CaptureImageFormat::avif};
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 10; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                auto e = ImageExport::encode(img, formats[(t + round) % 5], 0.8, 1);
                auto d = ImageDecoder::decode(e.data.data(), e.data.size());
                if (d && d->image.width() == 40 && e.format == formats[(t + round) % 5]) ++good;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(good.load(), 30);
}

TEST(ImageExportFit, ABudgetBelowOneByteFailsWithoutEncoding) {
    FakeEncoder fake{[](const Attempt&) { return size_t(1); }, {}};
    for (int64_t budget : {int64_t(0), int64_t(-5)}) {
        try {
            ImageExport::fit(toImage(Rgba::filled(4, 4, 1, 1, 1)), budget, CaptureImageFormat::png, 1, fake.encoder());
            ADD_FAILURE() << budget;
        } catch (const CaptureFileError& e) {
            EXPECT_EQ(e.code(), CaptureFileError::cannotFit);
        }
    }
    EXPECT_TRUE(fake.attempts.empty());
}

TEST(ImageExportFit, PngFourTimesOverBudgetShrinksByTheSquareRootRule) {
    const size_t budget = 1000;
    Image img = toImage(Rgba::filled(200, 100, 1, 2, 3));
    FakeEncoder fake{[&](const Attempt& a) { return a.width == 200 ? budget * 4 : budget; }, {}};
    auto r = ImageExport::fit(img, budget, CaptureImageFormat::png, 2, fake.encoder());
    ASSERT_EQ(fake.attempts.size(), 2u);
    EXPECT_EQ(fake.attempts[0].width, 200);
    EXPECT_DOUBLE_EQ(fake.attempts[0].quality, 0.9);
    EXPECT_DOUBLE_EQ(fake.attempts[0].scale, 2);
    // min(0.9, max(0.25, √(1/4) × 0.95)) = 0.475: 95 × 48 pixels (47.5 rounds away from zero).
    EXPECT_EQ(fake.attempts[1].width, 95);
    EXPECT_EQ(fake.attempts[1].height, 48);
    EXPECT_DOUBLE_EQ(fake.attempts[1].quality, 0.9);
    EXPECT_DOUBLE_EQ(fake.attempts[1].scale, 2 * 0.475);
    EXPECT_DOUBLE_EQ(r.resizeFactor, 0.475);
    EXPECT_EQ(r.pixelWidth, 95);
    EXPECT_EQ(r.pixelHeight, 48);
    EXPECT_FALSE(r.quality);
    EXPECT_EQ(r.format, CaptureImageFormat::png);
}

TEST(ImageExportFit, JpegWalksItsQualitiesBeforeResizing) {
    Image img = toImage(Rgba::filled(100, 100, 1, 2, 3));
    FakeEncoder fake{[](const Attempt& a) { return a.width == 100 ? size_t(5000) : size_t(900); }, {}};
    auto r = ImageExport::fit(img, 1000, CaptureImageFormat::jpeg, 1, fake.encoder());
    std::vector<double> qualities;
    for (const auto& a : fake.attempts) qualities.push_back(a.quality);
    EXPECT_EQ(qualities, (std::vector<double>{0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.4}));
    EXPECT_EQ(fake.attempts.back().width, 42);  // 100 × √(1000/5000) × 0.95 = 42.48…
    ASSERT_TRUE(r.quality);
    EXPECT_DOUBLE_EQ(*r.quality, 0.4);

    // A budget met at some quality step costs no resizing.
    FakeEncoder second{[](const Attempt& a) { return a.quality < 0.75 ? size_t(800) : size_t(5000); }, {}};
    auto s = ImageExport::fit(img, 1000, CaptureImageFormat::jpeg, 1, second.encoder());
    EXPECT_EQ(second.attempts.size(), 3u);
    EXPECT_DOUBLE_EQ(*s.quality, 0.7);
    EXPECT_DOUBLE_EQ(s.resizeFactor, 1);
}

TEST(ImageExportFit, AnUnreachableBudgetStopsAndFails) {
    Image img = toImage(Rgba::filled(64, 64, 1, 2, 3));
    FakeEncoder fake{[](const Attempt&) { return size_t(1) << 20; }, {}};
    EXPECT_THROW(ImageExport::fit(img, 10, CaptureImageFormat::jpeg, 1, fake.encoder()), CaptureFileError);
    EXPECT_LE(fake.attempts.size(), 30u);
    EXPECT_EQ(fake.attempts.back().width, 1);  // shrinking went all the way down
}

TEST(ImageExportFit, RealEncodingsFitTheBudget) {
    Rgba r = Rgba::filled(300, 200, 0, 0, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) r.set(x, y, uint8_t(x * 7 ^ y * 13), uint8_t(x * y), uint8_t(x + y));
    Image img = toImage(r);
    for (CaptureImageFormat f : {CaptureImageFormat::png, CaptureImageFormat::jpeg}) {
        size_t full = ImageExport::data(img, f, 0.9, 1).size();
        auto fit = ImageExport::fit(img, int64_t(full / 3), f, 1);
        EXPECT_LE(fit.data.size(), full / 3) << f.rawValue();
        DecodedImage d = decode(fit.data);
        EXPECT_EQ(d.image.width(), fit.pixelWidth);
        EXPECT_EQ(d.image.height(), fit.pixelHeight);
    }
}

TEST(ImageExport, PdfPageIsThePixelSizeDividedByTheScale) {
    TempDir dir;
    Image img = halvesWithTransparentLeft(301, 200);
    struct Case {
        double scale, width, height;
    } cases[] = {{2, 150.5, 100}, {1, 301, 200}, {0.5, 301, 200}, {std::nan(""), 301, 200}};
    for (const auto& c : cases) {
        writeFile(dir.file("page.pdf"), ImageExport::pdfData(img, c.scale));
        ASSERT_EQ(run("pdfinfo -box '" + dir.file("page.pdf") + "' > '" + dir.file("info.txt") + "' 2>&1"), 0)
            << "pdfinfo (poppler-utils) is needed for this test";
        std::ifstream in(dir.file("info.txt"));
        std::string info((std::istreambuf_iterator<char>(in)), {});
        // The words after a label of pdfinfo's report (read without <regex>, which made GCC 12
        // warn falsely, -Wmaybe-uninitialized, in the sanitizer build).
        auto after = [&info](const std::string& label) {
            std::vector<std::string> words;
            const size_t at = info.find(label);
            if (at == std::string::npos) return words;
            std::istringstream line(info.substr(at + label.size(), info.find('\n', at) - at - label.size()));
            for (std::string word; line >> word;) words.push_back(word);
            return words;
        };
        const auto pages = after("Pages:");
        ASSERT_EQ(pages.size(), 1u) << info;
        EXPECT_EQ(pages[0], "1");
        const auto box = after("MediaBox:");
        ASSERT_EQ(box.size(), 4u) << info;
        EXPECT_DOUBLE_EQ(std::stod(box[0]), 0);
        EXPECT_DOUBLE_EQ(std::stod(box[1]), 0);
        EXPECT_DOUBLE_EQ(std::stod(box[2]), c.width) << c.scale;
        EXPECT_DOUBLE_EQ(std::stod(box[3]), c.height) << c.scale;
    }
    // Rendered at the image's own resolution, the transparent half shows the white page and the
    // other half the image.
    writeFile(dir.file("page.pdf"), ImageExport::pdfData(img, 2));
    ASSERT_EQ(run("pdftoppm -r 144 -png -singlefile '" + dir.file("page.pdf") + "' '" + dir.file("render") + "'"), 0);
    Image page = CaptureFiles::readImage(Url::fileURL(dir.file("render.png")));
    EXPECT_NEAR(page.width(), 301, 1);
    EXPECT_TRUE(near(page.pixel(40, 100), 255, 255, 255, 2));
    EXPECT_TRUE(near(page.pixel(260, 100), kRed[0], kRed[1], kRed[2], 2));
}

TEST(ImageExport, ResizingKeepsFlatAreasAndPremultipliedEdges) {
    EXPECT_FALSE(ImageExport::resized(toImage(Rgba::filled(4, 4, 1, 1, 1)), 0, 4));
    EXPECT_FALSE(ImageExport::resized(toImage(Rgba::filled(4, 4, 1, 1, 1)), 4, -1));

    Image flat = toImage(Rgba::filled(97, 61, 12, 200, 99));
    for (auto [w, h] : {std::pair{40, 25}, std::pair{97, 61}, std::pair{300, 7}}) {
        auto r = ImageExport::resized(flat, w, h);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->width(), w);
        ASSERT_EQ(r->height(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(r->pixel(x, y), flat.pixel(0, 0)) << w << "x" << h;
    }

    // White next to transparent: wherever the result is visible it is white, never a grey fringe,
    // and no channel ever exceeds its alpha.
    Rgba edge = Rgba::filled(64, 8, 0, 0, 0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) edge.set(x, y, 255, 255, 255);
    for (int w : {20, 50, 150}) {
        auto r = ImageExport::resized(toImage(edge), w, 8);
        ASSERT_TRUE(r);
        for (int x = 0; x < w; ++x) {
            PixelBGRA p = r->pixel(x, 4);
            ASSERT_LE(p.r, p.a);
            if (p.a > 16) {
                EXPECT_GE(PixelConversion::unpremultiplied(p.r, p.a), 245) << w << " " << x;
            }
        }
    }

    // A 2 × 2 checker shrunk to one pixel is its average.
    Rgba checker = Rgba::filled(2, 2, 0, 0, 0);
    checker.set(0, 0, 200, 200, 200), checker.set(1, 1, 200, 200, 200);
    auto one = ImageExport::resized(toImage(checker), 1, 1);
    ASSERT_TRUE(one);
    EXPECT_TRUE(near(one->pixel(0, 0), 100, 100, 100, 1));
}
