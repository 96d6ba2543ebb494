// Combining image files: the layout and the limits from the headers alone, the pixels each file
// leaves in the result, the editable result's sidecar as the editor reads it back, and what a
// failure leaves behind (nothing).
#include <gtest/gtest.h>

#include <zlib.h>

#include <QApplication>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "BriskletCapture/Editor/Rendering/EditorRenderer.h"
#include "BriskletCapture/Tools/ImageCombiner.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/Storage/EditorSidecars.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Files/ImageFacts.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/LargestAllocation.h"
#include "Support/TempDir.h"

using namespace capture;
namespace IC = capture::app::ImageCombiner;
namespace fs = std::filesystem;

namespace {

PixelBGRA colour(size_t i) {
    static const PixelBGRA colours[] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255},
                                        {0, 255, 255, 255}, {255, 0, 255, 255}};
    return colours[i % 5];
}

Image filled(int w, int h, PixelBGRA p) {
    ImageBuffer b(w, h);
    b.fill(p);
    return Image(std::move(b));
}

Url png(const test::TempDir& dir, const std::string& name, int w, int h, PixelBGRA p, double dpi = 72) {
    const std::string path = dir.file(name);
    PngCodec::Options o;
    o.dpi = dpi;
    EXPECT_FALSE(writeFileAtomically(path, PngCodec::encode(filled(w, h, p), o)));
    return Url::fileURL(path);
}

void appendChunk(std::vector<uint8_t>& bytes, const char* type, const std::vector<uint8_t>& data) {
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(data.size() >> s));
    std::vector<uint8_t> chunk(type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    const uLong crc = crc32(0, chunk.data(), uInt(chunk.size()));
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(crc >> s));
}

// A PNG that claims a size and holds no pixel: its header, an empty image-data chunk and its end.
Url headerOnly(const test::TempDir& dir, const std::string& name, uint32_t w, uint32_t h) {
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) header.push_back(uint8_t(v >> s));
    for (uint8_t v : {8, 6, 0, 0, 0}) header.push_back(v);
    appendChunk(bytes, "IHDR", header);
    appendChunk(bytes, "IDAT", {});
    appendChunk(bytes, "IEND", {});
    const std::string path = dir.file(name);
    EXPECT_FALSE(writeFileAtomically(path, bytes));
    return Url::fileURL(path);
}

// The same PNG without its resolution chunk.
std::vector<uint8_t> withoutResolution(const std::vector<uint8_t>& png) {
    std::vector<uint8_t> out(png.begin(), png.begin() + 8);
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
        const size_t end = at + 12 + length;
        if (std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8) != "pHYs")
            out.insert(out.end(), png.begin() + long(at), png.begin() + long(end));
        at = end;
    }
    return out;
}

CaptureFileError::Code refusal(const std::function<void()>& job) {
    try {
        job();
    } catch (const CaptureFileError& e) {
        return e.code();
    }
    ADD_FAILURE() << "not refused";
    return CaptureFileError::saveFailed;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Image decoded(const Url& file) { return ImageDecoder::decodeFile(file.path())->image; }

// Two small files, a cache of the test's own and a sidecar root in the test's folder.
struct TwoFiles {
    test::TempDir dir;
    std::vector<Url> files = {png(dir, "a.png", 8, 8, colour(0)), png(dir, "b.png", 8, 8, colour(1))};
    EditorAssets assets;
    IC::Environment environment{dir.file("sidecars"), &assets, 0};
};

}  // namespace

TEST(ImageCombiner, TheLayoutComesFromTheHeadersAsTheWorkedExampleAndItsVariantsSay) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<Size> sizes;
        CombineOptions options;
        std::vector<Rect> rects;
        Rect crop;
    };
    CombineOptions grid;
    grid.arrangement = CombineArrangement::grid;
    grid.gap = 0;
    CombineOptions matchedColumn;
    matchedColumn.matchSize = true;
    matchedColumn.gap = 0;
    CombineOptions matchedRow = matchedColumn;
    matchedRow.arrangement = CombineArrangement::horizontal;
    matchedRow.alignment = CombineAlignment::end;
    const Case cases[] = {
        {"worked example",
         {{100, 50}, {80, 40}, {120, 60}},
         CombineOptions{},
         {{0, 0, 100, 50}, {10, -56, 80, 40}, {-10, -132, 120, 60}},
         {-10, -132, 120, 182}},
        // Five files in an automatic grid: three columns, then a row of two, centred.
        {"grid of five",
         {{10, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}},
         grid,
         {{0, 0, 10, 10}, {10, 0, 10, 10}, {20, 0, 10, 10}, {5, -10, 10, 10}, {15, -10, 10, 10}},
         {0, -10, 30, 20}},
        {"column takes the first width",
         {{100, 50}, {50, 50}},
         matchedColumn,
         {{0, 0, 100, 50}, {0, -100, 100, 100}},
         {0, -100, 100, 150}},
        {"row takes the first height",
         {{100, 50}, {50, 100}},
         matchedRow,
         {{0, 0, 100, 50}, {100, 0, 25, 50}},
         {0, 0, 125, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Url> files;
        for (size_t i = 0; i < c.sizes.size(); ++i)
            files.push_back(headerOnly(dir, std::string(c.name) + std::to_string(i) + ".png",
                                       uint32_t(c.sizes[i].width), uint32_t(c.sizes[i].height)));
        const IC::Plan p = IC::plan(files, c.options);
        EXPECT_EQ(p.rects, c.rects);
        ASSERT_TRUE(p.doc.crop);
        EXPECT_EQ(*p.doc.crop, c.crop);
        EXPECT_EQ(p.doc.imageSize, c.sizes[0]) << "the base is the first file";
        EXPECT_EQ(p.canvas.width, int64_t(c.crop.width()));
        EXPECT_EQ(p.canvas.height, int64_t(c.crop.height()));
    }
}

TEST(ImageCombiner, TwoToTwentyFilesCombineAndEveryFileLeavesItsPixelsInItsPlace) {
    test::TempDir dir;
    std::vector<Url> files;
    for (size_t i = 0; i < 21; ++i)
        files.push_back(png(dir, "f" + std::to_string(i) + ".png", 6 + int(i % 3), 4 + int(i % 2), colour(i)));
    CombineOptions options;
    options.arrangement = CombineArrangement::grid;
    options.gap = 3;
    for (size_t count : {size_t(0), size_t(1), size_t(21)}) {
        SCOPED_TRACE(count);
        const std::vector<Url> chosen(files.begin(), files.begin() + long(count));
        EXPECT_EQ(refusal([&] { IC::combine(chosen, options, Url::fileURL(dir.file("out")), Date(0)); }),
                  CaptureFileError::unreadable);
    }
    EXPECT_TRUE(filesIn(dir.file("out")).empty());

    for (size_t count : {size_t(2), size_t(20)}) {
        SCOPED_TRACE(count);
        const std::vector<Url> chosen(files.begin(), files.begin() + long(count));
        const Url out = IC::combine(chosen, options, Url::fileURL(dir.file("out")), Date(double(count)));
        const Image result = decoded(out);
        IC::Plan p = IC::plan(chosen, options);
        ASSERT_EQ(result.width(), p.canvas.width);
        ASSERT_EQ(result.height(), p.canvas.height);
        for (size_t i = 0; i < count; ++i) {
            const IC::PixelRect at = IC::pixelRect(p.doc, p.rects[i]);
            EXPECT_EQ(result.pixel(int(at.x), int(at.y)), colour(i)) << i;
            EXPECT_EQ(result.pixel(int(at.x + at.width - 1), int(at.y + at.height - 1)), colour(i)) << i;
        }
        // The gap after the first image is left transparent.
        const IC::PixelRect first = IC::pixelRect(p.doc, p.rects[0]);
        EXPECT_EQ(result.pixel(int(first.x + first.width + 1), int(first.y)).a, 0);
    }
}

TEST(ImageCombiner, TheFirstFilesResolutionGivesTheScaleOfEveryFileAndOfTheResult) {
    test::TempDir dir;
    struct Case {
        double firstDpi;  // 0: no resolution chunk
        double scale;
    } cases[] = {{144, 2}, {72, 1}, {0, 1}, {300, 1}, {216, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstDpi);
        const std::string tag = std::to_string(int(c.firstDpi));
        Url first;
        if (c.firstDpi > 0) {
            first = png(dir, tag + "a.png", 240, 120, colour(0), c.firstDpi);
        } else {
            const std::string path = dir.file(tag + "a.png");
            ASSERT_FALSE(writeFileAtomically(path, withoutResolution(PngCodec::encode(filled(240, 120, colour(0))))));
            first = Url::fileURL(path);
            ASSERT_FALSE(ImageFacts::resolutionOfFile(path).dpiX);
            ASSERT_EQ(decoded(first).pixelSize(), (Size{240, 120}));
        }
        // A later file with another resolution is still divided by the first one's scale.
        const Url second = png(dir, tag + "b.png", 60, 60, colour(1), 72);
        const IC::Plan p = IC::plan({first, second}, CombineOptions{});
        EXPECT_EQ(p.scale, c.scale);
        EXPECT_EQ(p.doc.scale, c.scale);
        EXPECT_EQ(p.doc.imageSize, (Size{240 / c.scale, 120 / c.scale}));
        EXPECT_EQ(p.rects[1].size, (Size{60 / c.scale, 60 / c.scale}));

        for (bool editable : {true, false}) {
            SCOPED_TRACE(editable);
            test::TempDir out;
            IC::Environment environment;
            environment.sidecarRoot = out.file("sidecars");
            const Url written = editable ? IC::combineEditable({first, second}, CombineOptions{},
                                                               Url::fileURL(out.file("o")), Date(0), environment)
                                         : IC::combine({first, second}, CombineOptions{}, Url::fileURL(out.file("o")),
                                                       Date(0), environment);
            const ImageFacts::Resolution r = ImageFacts::resolutionOfFile(written.path());
            ASSERT_TRUE(r.dpiX);
            EXPECT_NEAR(*r.dpiX, 72 * c.scale, 0.05) << "the document's scale, editable or not";
            EXPECT_EQ(decoded(written).pixelSize(), (Size{double(p.canvas.width), double(p.canvas.height)}));
        }
    }
}

TEST(ImageCombiner, FilesAndCanvasesBeyondTheLimitsAreRefusedFromTheirHeadersWithoutAllocatingPixels) {
    test::TempDir dir;
    const Url small = png(dir, "small.png", 10, 10, colour(0));
    CombineOptions row;
    row.arrangement = CombineArrangement::horizontal;
    row.gap = 0;
    CombineOptions column = row;
    column.arrangement = CombineArrangement::vertical;
    struct Case {
        const char* name;
        std::vector<Url> files;
        CombineOptions options;
        std::optional<CaptureFileError::Code> refused;
    } cases[] = {
        {"a file beyond the readers' side", {headerOnly(dir, "huge.png", 40000, 40000), small}, row,
         CaptureFileError::tooLarge},
        {"a later file beyond it", {small, headerOnly(dir, "huge2.png", 40000, 40000)}, row,
         CaptureFileError::tooLarge},
        {"a column over 30000 px", {headerOnly(dir, "t1.png", 16000, 15000), headerOnly(dir, "t2.png", 16000, 15001)},
         column, CaptureFileError::encodingFailed},
        {"30001 px wide", {headerOnly(dir, "w1.png", 15000, 100), headerOnly(dir, "w2.png", 15001, 100)}, row,
         CaptureFileError::encodingFailed},
        {"108,000,000 px", {headerOnly(dir, "p1.png", 6000, 9000), headerOnly(dir, "p2.png", 6000, 9000)}, row,
         CaptureFileError::encodingFailed},
        {"30000 × 3000 passes", {headerOnly(dir, "ok1.png", 15000, 3000), headerOnly(dir, "ok2.png", 15000, 3000)}, row,
         std::nullopt},
        {"no image", {small, Url::fileURL(dir.write("text.png", "not a picture"))}, row, CaptureFileError::unreadable},
        {"a folder", {small, Url::fileURL(dir.path())}, row, CaptureFileError::unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.refused) {
            const IC::Plan p = IC::plan(c.files, c.options);
            EXPECT_EQ(p.canvas.width, 30000);
            EXPECT_EQ(p.canvas.height, 3000);
            continue;
        }
        test::TempDir out;
        EditorAssets assets;
        IC::Environment environment;
        environment.assets = &assets;
        environment.sidecarRoot = out.file("sidecars");
        CaptureFileError::Code code{};
        const size_t largest = test::largestAllocationDuring([&] {
            code = refusal(
                [&] { IC::combineEditable(c.files, c.options, Url::fileURL(out.file("o")), Date(0), environment); });
        });
        EXPECT_EQ(code, *c.refused);
        EXPECT_LT(largest, size_t(64) << 20) << "refused before a picture was allocated";
        EXPECT_TRUE(filesIn(out.path()).empty());
        EXPECT_TRUE(assets.images().empty());
    }
}

TEST(ImageCombiner, TheEditableResultReopensAsItsDocumentWithEveryImageItemAndDrawsAsWritten) {
    test::TempDir dir;
    const std::vector<Url> files = {png(dir, "a.png", 40, 30, colour(0)), png(dir, "b.png", 20, 10, colour(1)),
                                    png(dir, "c.png", 30, 20, colour(2))};
    EditorAssets assets;
    IC::Environment environment;
    environment.assets = &assets;
    environment.sidecarRoot = dir.file("sidecars");
    CombineOptions options;
    options.alignment = CombineAlignment::start;
    options.gap = 4;
    const Url written = IC::combineEditable(files, options, Url::fileURL(dir.file("out")), Date(0), environment);
    EXPECT_EQ(written.lastPathComponent(), CaptureFiles::filename("브리스클릿 합치기", Date(0), "png"));
    EXPECT_EQ(assets.images().size(), 2u) << "the two item pictures, for the editor";

    // The editor's own reading, into a cache of its own: the sidecar alone carries the items.
    EditorAssets reopened;
    EditorSidecars::Options so;
    so.root = *environment.sidecarRoot;
    so.assets = &reopened;
    so.mainThread = std::make_shared<ManualExecutor>();
    EditorSidecars sidecars(so);
    const Image file = decoded(written);
    const auto restored = sidecars.read(written, file.pixelSize());
    ASSERT_TRUE(restored) << "the sidecar belongs to the file";
    EXPECT_EQ(restored->base.pixelSize(), (Size{40, 30}));
    const AnnotationDocument& doc = restored->doc;
    ASSERT_EQ(doc.annotations.size(), 2u);
    const std::vector<Size> itemSizes = {{20, 10}, {30, 20}};
    for (size_t i = 0; i < 2; ++i) {
        const Annotation& item = doc.annotations[i];
        EXPECT_EQ(item.kind, AnnotationKind::image);
        ASSERT_TRUE(item.asset);
        EXPECT_EQ(item.rect.size, itemSizes[i]);
        const Image picture = reopened.image(*item.asset);
        ASSERT_FALSE(picture.isNull()) << "stored in the sidecar";
        EXPECT_EQ(picture.pixelSize(), itemSizes[i]);
        EXPECT_EQ(picture.pixel(0, 0), colour(i + 1));
    }
    EXPECT_EQ(doc.annotations[0].rect, (Rect{0, -14, 20, 10}));

    // The document drawn by the editor's renderer is the file that was written.
    EditorAssets::shared().setImage(*doc.annotations[0].asset, reopened.image(*doc.annotations[0].asset));
    EditorAssets::shared().setImage(*doc.annotations[1].asset, reopened.image(*doc.annotations[1].asset));
    const Image drawn = EditorRenderer::exportImage(doc, restored->base, std::nullopt, true);
    ASSERT_EQ(drawn.pixelSize(), file.pixelSize());
    for (int y = 0; y < file.height(); ++y)
        for (int x = 0; x < file.width(); ++x) ASSERT_EQ(drawn.pixel(x, y), file.pixel(x, y)) << x << "," << y;
    EditorAssets::shared().removeImage(*doc.annotations[0].asset);
    EditorAssets::shared().removeImage(*doc.annotations[1].asset);
}

TEST(ImageCombiner, TheFlatResultHasNoSidecarAndEntersNoPictureInTheCache) {
    TwoFiles t;
    auto& [dir, files, assets, environment] = t;
    const Url written = IC::combine(files, CombineOptions{}, Url::fileURL(dir.file("out")), Date(0), environment);
    EXPECT_TRUE(fs::exists(written.path()));
    EXPECT_TRUE(assets.images().empty());
    EXPECT_FALSE(SidecarStore(*environment.sidecarRoot).read(written.path()));
    EXPECT_TRUE(filesIn(*environment.sidecarRoot).empty());
}

TEST(ImageCombiner, TwoRunsInOneSecondGetTwoNamesAndAFailedRunLeavesNothingBehind) {
    TwoFiles t;
    auto& [dir, files, assets, environment] = t;
    const Url folder = Url::fileURL(dir.file("out"));
    const Date now(1000.4);
    const Url one = IC::combineEditable(files, CombineOptions{}, folder, now, environment);
    const Url two = IC::combineEditable(files, CombineOptions{}, folder, Date(1000.9), environment);
    const std::string stem = CaptureFiles::filename("브리스클릿 합치기", now, "png");
    EXPECT_EQ(one.lastPathComponent(), stem);
    EXPECT_EQ(two.lastPathComponent(), stem.substr(0, stem.size() - 4) + "_2.png");
    EXPECT_TRUE(SidecarStore(*environment.sidecarRoot).read(one.path()));
    EXPECT_TRUE(SidecarStore(*environment.sidecarRoot).read(two.path()));
    const size_t cached = assets.images().size();
    EXPECT_EQ(cached, 2u);

    // The sidecar cannot be written (its root is a file): the PNG goes again, and the pictures.
    IC::Environment blocked = environment;
    blocked.sidecarRoot = dir.write("blocked", "a file, not a folder");
    EXPECT_ANY_THROW(IC::combineEditable(files, CombineOptions{}, folder, now, blocked));
    EXPECT_EQ(filesIn(folder.path()), (std::vector<std::string>{one.lastPathComponent(), two.lastPathComponent()}));
    EXPECT_EQ(assets.images().size(), cached);

    // A file whose header is sound but whose pixels are missing fails only when it is decoded,
    // after the other files' pictures went into the cache: they are taken out again.
    const std::vector<Url> broken = {files[0], files[1], png(dir, "c.png", 8, 8, colour(2)),
                                     headerOnly(dir, "d.png", 8, 8)};
    EXPECT_EQ(refusal([&] { IC::combineEditable(broken, CombineOptions{}, folder, now, environment); }),
              CaptureFileError::unreadable);
    EXPECT_EQ(filesIn(folder.path()).size(), 2u);
    EXPECT_EQ(assets.images().size(), cached);
}
