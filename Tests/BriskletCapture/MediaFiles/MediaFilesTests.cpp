#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "BriskletCapture/Library/MediaFiles.h"
#include "CaptureCore/Capture/CaptureFiles.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/CaptureImageFormat.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/ImageExport.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Platform/FFmpeg/FFmpegMovieReader.h"
#include "Support/FakeMovieReader.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
using MediaFiles::ExportKind;
namespace fs = std::filesystem;

namespace {

// A picture with detail everywhere, so lossy sizes are realistic.
Image picture(int w, int h) {
    ImageBuffer b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, PixelBGRA{uint8_t((x * 7 + y * 3) & 255), uint8_t((x ^ y) & 255),
                                       uint8_t(x < w / 2 ? 220 : 30), 255});
    return Image(std::move(b));
}

// Written with the image export service at `dpi` (72 × scale); the code under test only reads it.
std::string writeImage(const test::TempDir& dir, const std::string& name, const Image& image,
                       CaptureImageFormat format, double scale) {
    auto encoded = ImageExport::encode(image, format, 0.9, scale);
    const std::string path = dir.file(name);
    writeFileAtomically(path, encoded.data);
    return path;
}

std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

std::vector<uint8_t> bytesOf(const std::string& path) { return readFileBytes(path).value_or(std::vector<uint8_t>{}); }

class MediaFilesTest : public ::testing::Test {
protected:
    void TearDown() override { setWritableImageTypeIdentifiersForTesting(nullptr); }
    test::TempDir dir;
};

TEST_F(MediaFilesTest, SmallerCopyIsHeicBesideTheFileAndNumberedTheSecondTime) {
    if (!CaptureImageFormat(CaptureImageFormat::heic).isAvailable()) GTEST_SKIP() << "no HEIC encoder";
    const std::string shot = writeImage(dir, "Shot.png", picture(600, 400), CaptureImageFormat::png, 2);
    const auto original = bytesOf(shot);

    const Url first = MediaFiles::smallerCopy(Url::fileURL(shot));
    EXPECT_EQ(first.lastPathComponent(), "Shot 작게.heic");
    const Url second = MediaFiles::smallerCopy(Url::fileURL(shot));
    EXPECT_EQ(second.lastPathComponent(), "Shot 작게_2.heic");
    EXPECT_EQ(second.deletingLastPathComponent().path(), dir.path());

    auto decoded = ImageDecoder::decodeFile(first.path());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.width(), 600);
    ASSERT_TRUE(decoded->dpiX);
    EXPECT_NEAR(*decoded->dpiX, 144, 0.01);  // the capture's scale 2 travels with the copy
    EXPECT_EQ(bytesOf(shot), original);
}

TEST_F(MediaFilesTest, SmallerCopyIsJpegWithoutAHeicEncoder) {
    setWritableImageTypeIdentifiersForTesting([] { return std::vector<std::string>{"public.png", "public.jpeg"}; });
    const std::string shot = writeImage(dir, "Shot.png", picture(300, 200), CaptureImageFormat::png, 1);
    EXPECT_EQ(MediaFiles::smallerCopy(Url::fileURL(shot)).lastPathComponent(), "Shot 작게.jpg");
}

TEST_F(MediaFilesTest, ExportKindsNameTheirFilesAndNeverReplaceOne) {
    const std::string shot = writeImage(dir, "Shot.png", picture(400, 300), CaptureImageFormat::png, 2);
    const auto original = bytesOf(shot);
    const std::string out = dir.file("out");
    fs::create_directories(out);
    const std::string taken = out + "/Shot.jpg";
    writeFileAtomically(taken, std::vector<uint8_t>{'o', 'l', 'd'});

    struct Case {
        ExportKind kind;
        const char* name;
    };
    const Case cases[] = {
        {ExportKind::jpeg(), "Shot_2.jpg"},
        {ExportKind::webp(), "Shot.webp"},
        {ExportKind::pdf(), "Shot.pdf"},
        {ExportKind::backdrop(), "Shot 배경.png"},
        {ExportKind::fit(1000000), "Shot 작게.jpg"},
    };
    for (const auto& c : cases) {
        const Url written = MediaFiles::exportCopy(Url::fileURL(shot), c.kind, Url::fileURL(out), WindowBackdrop{});
        EXPECT_EQ(written.lastPathComponent(), c.name);
    }
    EXPECT_EQ(bytesOf(taken), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(bytesOf(shot), original);

    const auto pdf = bytesOf(out + "/Shot.pdf");
    ASSERT_GE(pdf.size(), 5u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");
    // The transparent style was replaced by the gradient: the copy is larger than the capture.
    auto backdrop = ImageDecoder::decodeFile(out + "/Shot 배경.png");
    ASSERT_TRUE(backdrop);
    EXPECT_GT(backdrop->image.width(), 400);
    EXPECT_TRUE(backdrop->image.pixel(2, 2).a > 0);
    auto webp = ImageDecoder::decodeFile(out + "/Shot.webp");
    ASSERT_TRUE(webp);
    EXPECT_EQ(webp->image.width(), 400);
}

TEST_F(MediaFilesTest, TheBackdropCopyOnTheDesktopPictureTakesThePicture) {
    const std::string shot = writeImage(dir, "Shot.png", picture(400, 300), CaptureImageFormat::png, 1);
    // The desktop's picture, one colour no gradient has, not yet loaded by any editor.
    const PixelBGRA wallpaper{30, 180, 60, 255};
    EditorAssets& assets = EditorAssets::shared();
    assets.setWallpaperLocator([] { return std::optional<Url>(Url::fileURL("/desktop/picture.png")); });
    assets.setImageReader([wallpaper](const Url&) {
        ImageBuffer buffer(32, 32);
        buffer.fill(wallpaper);
        return Image(std::move(buffer));
    });
    WindowBackdrop settings;
    settings.style = WindowBackdrop::Style::wallpaper;
    settings.padding = 20;
    const Url written =
        MediaFiles::exportCopy(Url::fileURL(shot), ExportKind::backdrop(), Url::fileURL(dir.file("out")), settings);
    assets.setWallpaperLocator(nullptr);
    assets.setImageReader([](const Url& url) { return CaptureFiles::readImage(url); });
    auto copy = ImageDecoder::decodeFile(written.path());
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->image.width(), 440);
    const PixelBGRA corner = copy->image.pixel(2, 2);
    EXPECT_EQ(corner.r, wallpaper.r);
    EXPECT_EQ(corner.g, wallpaper.g);
    EXPECT_EQ(corner.b, wallpaper.b) << "the desktop picture, not the first gradient";
}

TEST_F(MediaFilesTest, FitStaysWithinTheBudgetOrFailsWithCannotFit) {
    const std::string shot = writeImage(dir, "Shot.png", picture(2400, 1600), CaptureImageFormat::png, 1);
    const Url out = Url::fileURL(dir.file("fit"));
    const Url written = MediaFiles::exportCopy(Url::fileURL(shot), ExportKind::fit(1000000), out, WindowBackdrop{});
    EXPECT_EQ(written.lastPathComponent(), "Shot 작게.jpg");
    EXPECT_LE(fileSize(written.path()).value_or(UINT64_MAX), 1000000u);

    try {
        MediaFiles::exportCopy(Url::fileURL(shot), ExportKind::fit(200), out, WindowBackdrop{});
        FAIL() << "a 200-byte budget cannot be met";
    } catch (const CaptureFileError& e) {
        EXPECT_EQ(e.code(), CaptureFileError::cannotFit);
    }
    EXPECT_EQ(filesIn(out.path()), (std::set<std::string>{"Shot 작게.jpg"}));
}

TEST_F(MediaFilesTest, ExportCreatesMissingFoldersAndReportsAnUnreadableSource) {
    const std::string shot = writeImage(dir, "Shot.png", picture(64, 64), CaptureImageFormat::png, 1);
    const Url nested = Url::fileURL(dir.file("a/b/c"));
    EXPECT_TRUE(fileExists(MediaFiles::exportCopy(Url::fileURL(shot), ExportKind::jpeg(), nested, {}).path()));

    const std::string text = dir.write("Fake.png", "no picture here");
    try {
        MediaFiles::exportCopy(Url::fileURL(text), ExportKind::jpeg(), nested, {});
        FAIL();
    } catch (const CaptureFileError& e) {
        EXPECT_EQ(e.code(), CaptureFileError::unreadable);
    }
    EXPECT_THROW(MediaFiles::smallerCopy(Url::fileURL(dir.file("gone.png"))), CaptureFileError);
}

TEST_F(MediaFilesTest, ExportsRacingForOneNameEachGetTheirOwn) {
    const std::string shot = writeImage(dir, "Shot.png", picture(200, 150), CaptureImageFormat::png, 1);
    const Url out = Url::fileURL(dir.file("race"));
    constexpr int kWriters = 8;
    std::atomic<int> ready{0}, failures{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([&] {
            ++ready;
            while (ready < kWriters) std::this_thread::yield();  // all start together
            try {
                MediaFiles::exportCopy(Url::fileURL(shot), ExportKind::jpeg(), out, {});
            } catch (...) {
                ++failures;
            }
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(failures, 0);
    std::set<std::string> expected{"Shot.jpg"};
    for (int n = 2; n <= kWriters; ++n) expected.insert("Shot_" + std::to_string(n) + ".jpg");
    EXPECT_EQ(filesIn(out.path()), expected);
}

TEST_F(MediaFilesTest, ScaleComesFromTheHorizontalResolution) {
    const Image image = picture(16, 16);
    EXPECT_DOUBLE_EQ(MediaFiles::scale(Url::fileURL(writeImage(dir, "a.png", image, CaptureImageFormat::png, 2))), 2);
    EXPECT_DOUBLE_EQ(MediaFiles::scale(Url::fileURL(writeImage(dir, "b.png", image, CaptureImageFormat::png, 3))), 3);
    EXPECT_DOUBLE_EQ(MediaFiles::scale(Url::fileURL(writeImage(dir, "c.png", image, CaptureImageFormat::png, 1))), 1);
    // WebP carries no resolution.
    EXPECT_DOUBLE_EQ(MediaFiles::scale(Url::fileURL(writeImage(dir, "d.webp", image, CaptureImageFormat::webp, 2))), 1);
    EXPECT_DOUBLE_EQ(MediaFiles::scale(Url::fileURL(dir.file("missing.png"))), 1);
    // A pin decodes its picture once: the scale comes from the headers, so a JPEG whose pixels
    // are cut short still says it.
    std::vector<uint8_t> bytes = ImageExport::encode(picture(64, 64), CaptureImageFormat::jpeg, 0.9, 2).data;
    bytes.resize(bytes.size() * 3 / 4);
    ASSERT_FALSE(writeFileAtomically(dir.file("cut.jpg"), bytes));
    EXPECT_DOUBLE_EQ(MediaFiles::scale(Url::fileURL(dir.file("cut.jpg"))), 2);
    EXPECT_DOUBLE_EQ(MediaFiles::scale(Url::fileURL(writeImage(dir, "e.tiff", image, CaptureImageFormat::tiff, 3))), 3);
    EXPECT_DOUBLE_EQ(MediaFiles::scaleForDpi(144), 2);
    EXPECT_DOUBLE_EQ(MediaFiles::scaleForDpi(216), 3);
    EXPECT_DOUBLE_EQ(MediaFiles::scaleForDpi(50), 1);
    EXPECT_DOUBLE_EQ(MediaFiles::scaleForDpi(108), 1.5);
    EXPECT_DOUBLE_EQ(MediaFiles::scaleForDpi(143.99), 2);  // 144 dpi after a PNG's pixels per metre
    EXPECT_DOUBLE_EQ(MediaFiles::scaleForDpi(-144), 1);
    EXPECT_DOUBLE_EQ(MediaFiles::scaleForDpi(std::nullopt), 1);
}

// --- thumbnails ----------------------------------------------------------------------------

MediaItem itemFor(const std::string& path, MediaItem::Kind kind) {
    MediaItem item;
    item.url = Url::fileURL(path);
    item.kind = kind;
    return item;
}

// The asynchronous path end to end: detached work, then the main actor.
std::optional<Image> awaitThumbnail(const MediaItem& item, std::shared_ptr<const platform::MovieReader> movies) {
    auto main = std::make_shared<ManualExecutor>();
    MainActor::setExecutor(main);
    bool delivered = false;
    std::optional<Image> result;
    MediaFiles::thumbnail(item, 480, std::move(movies), [&](std::optional<Image> image) {
        delivered = true;
        result = std::move(image);
    });
    for (int i = 0; i < 2000 && !delivered; ++i) {
        if (main->drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    MainActor::setExecutor(nullptr);
    EXPECT_TRUE(delivered);
    return result;
}

TEST_F(MediaFilesTest, ThumbnailsOfImagesHaveA480PixelLongerSide) {
    const auto movies = std::make_shared<test::FakeMovieReader>();
    struct Case {
        std::string name;
        CaptureImageFormat format;
        int w, h;
    };
    std::vector<Case> cases = {{"wide.png", CaptureImageFormat::png, 4000, 1000},
                               {"photo.jpg", CaptureImageFormat::jpeg, 3000, 4000}};
    if (CaptureImageFormat(CaptureImageFormat::heic).isAvailable())
        cases.push_back({"phone.heic", CaptureImageFormat::heic, 1600, 1200});
    for (const auto& c : cases) {
        const std::string path = writeImage(dir, c.name, picture(c.w, c.h), c.format, 1);
        auto thumb = awaitThumbnail(itemFor(path, MediaItem::Kind::image), movies);
        ASSERT_TRUE(thumb) << c.name;
        EXPECT_EQ(std::max(thumb->width(), thumb->height()), 480) << c.name;
        EXPECT_EQ(thumb->width() > thumb->height(), c.w > c.h) << c.name;
    }
    EXPECT_TRUE(movies->asked().empty());  // images never go to the movie reader
    EXPECT_FALSE(awaitThumbnail(itemFor(dir.file("missing.png"), MediaItem::Kind::image), movies));
}

TEST_F(MediaFilesTest, VideoThumbnailsComeFromTheMovieReader) {
    auto movies = std::make_shared<test::FakeMovieReader>();
    movies->answerFrame = picture(48, 27);
    auto thumb = awaitThumbnail(itemFor("/videos/Rec.mp4", MediaItem::Kind::video), movies);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 48);
    ASSERT_EQ(movies->asked().size(), 1u);
    EXPECT_EQ(movies->asked()[0].path, "/videos/Rec.mp4");
    EXPECT_EQ(movies->asked()[0].maxPixels, 480);
    movies->answerFrame.reset();
    EXPECT_FALSE(awaitThumbnail(itemFor("/videos/Rec.mp4", MediaItem::Kind::video), movies));
}

TEST_F(MediaFilesTest, PortraitMovieThumbnailIsUprightWithFFmpeg) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "the ffmpeg tool makes the movie";
    const std::string plain = dir.file("plain.mp4"), movie = dir.file("Rec.mp4");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=640x360:r=10 -frames:v 5 -c:v libx264 "
                           "-pix_fmt yuv420p '" + plain + "' && ffmpeg -v error -y -i '" + plain +
                           "' -c copy -metadata:s:v:0 rotate=90 '" + movie + "'")
                              .c_str()),
              0);
    auto reader = std::make_shared<platform::FFmpegMovieReader>();
    auto thumb = awaitThumbnail(itemFor(movie, MediaItem::Kind::video), reader);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 270);
    EXPECT_EQ(thumb->height(), 480);
    // A video item whose file is no movie has no thumbnail, even when the file is a picture.
    const std::string still = writeImage(dir, "still.png", picture(64, 64), CaptureImageFormat::png, 1);
    EXPECT_FALSE(awaitThumbnail(itemFor(still, MediaItem::Kind::video), reader));
}

}  // namespace
