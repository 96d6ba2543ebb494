#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BriskletCapture/Library/History/HistoryThumbnailer.h"
#include "BriskletCapture/Library/ThumbnailMemory.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/Codecs/JpegCodec.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Files/ImageFacts.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Platform/FFmpeg/FFmpegMovieReader.h"
#include "Support/FakeMovieReader.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
using capture::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Left half red, right half blue; alpha as given.
Image halves(int width, int height, uint8_t alpha = 255) {
    ImageBuffer buffer(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            buffer.setStraightRGBA(x, y, x < width / 2 ? 255 : 0, 0, x < width / 2 ? 0 : 255, alpha);
    return Image(std::move(buffer));
}

std::string save(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// A JPEG with an APP1 EXIF block right after SOI saying orientation 6 (turn a quarter clockwise).
std::vector<uint8_t> withOrientation6(std::vector<uint8_t> jpeg) {
    const std::vector<uint8_t> tiff = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    const size_t length = app1.size() - 2;
    app1[2] = uint8_t(length >> 8);
    app1[3] = uint8_t(length);
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

MediaItem itemFor(const std::string& path, MediaItem::Kind kind = MediaItem::Kind::image) {
    MediaItem item;
    item.id = Uuid::random();
    item.url = Url::fileURL(path);
    item.kind = kind;
    return item;
}

struct HistoryThumbnailerTest : ::testing::Test {
    TempDir dir;
    Url thumbs = HistoryThumbnailer::folder(Url::fileURL(dir.path()));
    test::FakeMovieReader movies;
};

TEST_F(HistoryThumbnailerTest, OpaqueScreenshotGivesA400PixelJpegAndItsFullSize) {
    const std::string path = save(dir, "Shot.png", PngCodec::encode(halves(3000, 2000)));
    const MediaItem item = itemFor(path);
    ASSERT_FALSE(fs::exists(thumbs.path()));  // the first write makes the folder
    const auto facts = HistoryThumbnailer::make(item, thumbs, HistoryThumbnailer::maxPixel, movies);
    ASSERT_TRUE(facts.thumbnail);
    EXPECT_EQ(facts.thumbnail->lastPathComponent(), item.id.string() + ".jpg");
    EXPECT_EQ(facts.byteSize, int64_t(fs::file_size(path)));
    EXPECT_EQ(facts.pixelSize, (Size{3000, 2000}));
    EXPECT_FALSE(facts.duration);
    auto decoded = ImageDecoder::decodeFile(facts.thumbnail->path());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.width(), 400);
    EXPECT_EQ(decoded->image.height(), 267);
    // Nothing temporary is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(thumbs.path()), fs::directory_iterator()), 1);
}

TEST_F(HistoryThumbnailerTest, TransparencyGivesAPng) {
    const std::string path = save(dir, "Window.png", PngCodec::encode(halves(800, 600, 128)));
    const auto facts = HistoryThumbnailer::make(itemFor(path), thumbs, 400, movies);
    ASSERT_TRUE(facts.thumbnail);
    EXPECT_EQ(facts.thumbnail->pathExtension(), "png");
    auto decoded = ImageDecoder::decodeFile(facts.thumbnail->path());
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->image.isOpaque());
}

TEST_F(HistoryThumbnailerTest, ExifOrientationSixSwapsTheSizeAndTurnsTheThumbnailUpright) {
    const std::string path =
        save(dir, "Photo.jpg", withOrientation6(JpegCodec::encode(halves(600, 300), JpegCodec::Options{0.95, 72})));
    const auto facts = HistoryThumbnailer::make(itemFor(path), thumbs, 400, movies);
    EXPECT_EQ(facts.pixelSize, (Size{300, 600}));
    ASSERT_TRUE(facts.thumbnail);
    auto decoded = ImageDecoder::decodeFile(facts.thumbnail->path());
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->image.width(), 200);
    ASSERT_EQ(decoded->image.height(), 400);
    // Turned clockwise, the stored left (red) half is on top.
    EXPECT_GT(decoded->image.pixel(100, 50).r, 200);
    EXPECT_LT(decoded->image.pixel(100, 50).b, 60);
    EXPECT_GT(decoded->image.pixel(100, 350).b, 200);
}

TEST_F(HistoryThumbnailerTest, PortraitMovieReportsItsShownSizeAndLength) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "the ffmpeg tool makes the movie";
    const std::string plain = dir.file("plain.mp4"), movie = dir.file("Rec.mp4");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=640x360:r=10 -frames:v 20 -c:v libx264 "
                           "-pix_fmt yuv420p '" + plain + "' && ffmpeg -v error -y -i '" + plain +
                           "' -c copy -metadata:s:v:0 rotate=90 '" + movie + "'")
                              .c_str()),
              0);
    platform::FFmpegMovieReader reader;
    const auto facts = HistoryThumbnailer::make(itemFor(movie, MediaItem::Kind::video), thumbs, 400, reader);
    EXPECT_EQ(facts.pixelSize, (Size{360, 640}));
    ASSERT_TRUE(facts.duration);
    EXPECT_NEAR(*facts.duration, 2.0, 0.15);
    ASSERT_TRUE(facts.thumbnail);
    auto decoded = ImageDecoder::decodeFile(facts.thumbnail->path());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.width(), 225);
    EXPECT_EQ(decoded->image.height(), 400);
}

TEST_F(HistoryThumbnailerTest, GifReportsItsFirstFrameAndNoDuration) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "the ffmpeg tool makes the GIF";
    const std::string gif = dir.file("Loop.gif");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=320x180:r=5 -frames:v 5 '" + gif + "'").c_str()), 0);
    const auto facts = HistoryThumbnailer::make(itemFor(gif, MediaItem::Kind::gif), thumbs, 400, movies);
    EXPECT_EQ(facts.pixelSize, (Size{320, 180}));
    EXPECT_FALSE(facts.duration);
    EXPECT_TRUE(facts.thumbnail);
    EXPECT_TRUE(movies.asked().empty());  // a GIF is read as a picture
}

TEST_F(HistoryThumbnailerTest, UnreadableAndMissingFilesLeaveOnlyWhatCanBeKnown) {
    const std::string text = dir.write("Note.txt", "hello");
    auto facts = HistoryThumbnailer::make(itemFor(text, MediaItem::Kind::text), thumbs, 400, movies);
    EXPECT_EQ(facts, (HistoryThumbnailer::Facts{std::nullopt, 5, std::nullopt, std::nullopt}));

    MediaItem gone = itemFor(dir.file("Gone.png"));
    EXPECT_EQ(HistoryThumbnailer::make(gone, thumbs, 400, movies), HistoryThumbnailer::Facts{});
    // A stored thumbnail still answers for a file that is gone.
    const Url stored = HistoryThumbnailer::write(halves(40, 40), gone.id, thumbs);
    EXPECT_EQ(HistoryThumbnailer::make(gone, thumbs, 400, movies), (HistoryThumbnailer::Facts{stored, {}, {}, {}}));
}

TEST_F(HistoryThumbnailerTest, AnExistingPngIsPreferredAndReusedWithoutAWrite) {
    const std::string path = save(dir, "Shot.png", PngCodec::encode(halves(500, 500)));
    const MediaItem item = itemFor(path);
    const Url jpg = HistoryThumbnailer::write(halves(40, 40), item.id, thumbs);
    const Url png = HistoryThumbnailer::write(halves(40, 40, 100), item.id, thumbs);
    EXPECT_EQ(jpg.pathExtension(), "jpg");
    EXPECT_EQ(HistoryThumbnailer::existing(item.id, thumbs), png);
    struct stat before {};
    ASSERT_EQ(::stat(png.path().c_str(), &before), 0);
    const auto facts = HistoryThumbnailer::make(item, thumbs, 400, movies);
    EXPECT_EQ(facts.thumbnail, png);
    EXPECT_EQ(facts.pixelSize, (Size{500, 500}));  // facts are read all the same
    struct stat after {};
    ASSERT_EQ(::stat(png.path().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(fs::file_size(png.path()), size_t(before.st_size));
}

TEST_F(HistoryThumbnailerTest, ARewriteRenamesOverTheOldFile) {
    const Uuid id = Uuid::random();
    const Url first = HistoryThumbnailer::write(halves(40, 40), id, thumbs);
    struct stat before {};
    ASSERT_EQ(::stat(first.path().c_str(), &before), 0);
    const Url second = HistoryThumbnailer::write(halves(80, 80), id, thumbs);
    EXPECT_EQ(first, second);
    struct stat after {};
    ASSERT_EQ(::stat(second.path().c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file took the name in one step
    EXPECT_EQ(ImageDecoder::decodeFile(second.path())->image.width(), 80);
}

TEST_F(HistoryThumbnailerTest, AFolderThatCannotBeMadeIsTheFileSystemsError) {
    dir.write("Thumbnails", "a file in the way");
    EXPECT_THROW(HistoryThumbnailer::write(halves(10, 10), Uuid::random(), thumbs), std::system_error);
    const std::string path = save(dir, "Shot.png", PngCodec::encode(halves(50, 50)));
    const auto facts = HistoryThumbnailer::make(itemFor(path), thumbs, 400, movies);
    EXPECT_FALSE(facts.thumbnail);
    EXPECT_EQ(facts.pixelSize, (Size{50, 50}));
}

TEST(ImageFacts, HeaderSizesAndBadHeaders) {
    const auto png = PngCodec::encode(halves(31, 17));
    EXPECT_EQ(ImageFacts::pixelSize(png.data(), png.size()), (Size{31, 17}));
    auto broken = png;
    broken.resize(20);
    EXPECT_FALSE(ImageFacts::pixelSize(broken.data(), broken.size()));
    const auto jpeg = JpegCodec::encode(halves(33, 21));
    EXPECT_EQ(ImageFacts::pixelSize(jpeg.data(), jpeg.size()), (Size{33, 21}));
    auto truncated = jpeg;
    truncated.resize(30);
    EXPECT_FALSE(ImageFacts::pixelSize(truncated.data(), truncated.size()));
    // A header that claims a picture larger than any decoder accepts is no picture.
    auto huge = png;
    huge[16] = 0x7F;
    EXPECT_FALSE(ImageFacts::pixelSize(huge.data(), huge.size()));
    const std::string text = "not an image";
    EXPECT_FALSE(ImageFacts::pixelSize(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(ThumbnailMemoryCache, ForgetRemovesEveryKeyOfAnId) {
    ThumbnailMemory memory;
    const Uuid a = Uuid::random(), b = Uuid::random();
    memory.store(halves(10, 10), a, "/old/Shot.png");
    memory.store(halves(10, 10), a, "/new/Shot.png");
    memory.store(halves(10, 10), b, "/b.png");
    EXPECT_EQ(ThumbnailMemory::key(a, "/x.png"), a.string() + "|/x.png");
    memory.forget({a, Uuid::random()});
    EXPECT_FALSE(memory.image(ThumbnailMemory::key(a, "/old/Shot.png")));
    EXPECT_FALSE(memory.image(ThumbnailMemory::key(a, "/new/Shot.png")));
    EXPECT_TRUE(memory.image(ThumbnailMemory::key(b, "/b.png")));
    memory.clear();
    EXPECT_EQ(memory.count(), 0u);
    EXPECT_EQ(memory.bytes(), 0u);
}

TEST(ThumbnailMemoryCache, CountAndByteLimitsEvictTheLeastRecentlyUsed) {
    ThumbnailMemory byCount(3, 1 << 30);
    std::vector<Uuid> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(Uuid::random());
        byCount.store(halves(4, 4), ids.back(), "/f");
        if (i == 2) {
            ASSERT_TRUE(byCount.image(ThumbnailMemory::key(ids[0], "/f")));  // used: kept
        }
    }
    EXPECT_EQ(byCount.count(), 3u);
    EXPECT_TRUE(byCount.image(ThumbnailMemory::key(ids[0], "/f")));
    EXPECT_FALSE(byCount.image(ThumbnailMemory::key(ids[1], "/f")));

    ThumbnailMemory byBytes(300, 3 * 100 * 100 * 4);
    for (int i = 0; i < 5; ++i) byBytes.store(halves(100, 100), Uuid::random(), "/g");
    EXPECT_EQ(byBytes.count(), 3u);
    EXPECT_LE(byBytes.bytes(), size_t(3 * 100 * 100 * 4));
    byBytes.store(halves(1000, 1000), Uuid::random(), "/too-big");  // larger than the whole limit
    EXPECT_EQ(byBytes.count(), 3u);
}

}  // namespace
