#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "CaptureCore/Editor/Storage/EditorExport.h"
#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/Codecs/ExifMetadata.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/Codecs/JpegCodec.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Files/Codecs/TiffCodec.h"
#include "CaptureCore/Files/ImageExport.h"
#include "CaptureCore/Files/ImageFacts.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/TempDir.h"

using namespace capture;
namespace fs = std::filesystem;

namespace {

Image picture(int w = 8, int h = 6) {
    ImageBuffer b(w, h);
    b.fill(PixelBGRA{10, 20, 30, 255});
    return Image(std::move(b));
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_FALSE(writeFileAtomically(path, bytes));
}

// Sets the modification time of a path itself (a link is not followed).
void age(const std::string& path, double seconds) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= time_t(seconds);
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace

TEST(EditorFiles, ScaleIsTheResolutionOverSeventyTwoWithinOneToFour) {
    test::TempDir dir;
    struct Case {
        double dpi;
        double scale;
    };
    for (const Case c : {Case{72, 1}, Case{144, 2}, Case{288, 4}, Case{300, 1}, Case{216, 3}, Case{36, 1}}) {
        const std::string png = dir.file(std::string("p").append(std::to_string(int(c.dpi))) + ".png");
        PngCodec::Options options;
        options.dpi = c.dpi;
        writeBytes(png, PngCodec::encode(picture(), options));
        EXPECT_DOUBLE_EQ(EditorFiles::scaleOf(Url::fileURL(png)), c.scale) << "png " << c.dpi;
        const std::string tif = dir.file(std::string("t").append(std::to_string(int(c.dpi))) + ".tiff");
        writeBytes(tif, TiffCodec::encode(picture(), {c.dpi}));
        EXPECT_DOUBLE_EQ(EditorFiles::scaleOf(Url::fileURL(tif)), c.scale) << "tiff " << c.dpi;
    }
    EXPECT_EQ(EditorFiles::scaleOf(Url::fileURL(dir.write("junk.png", "not an image"))), 1);
    EXPECT_EQ(EditorFiles::scaleOf(Url::fileURL(dir.file("missing.png"))), 1);
}

TEST(EditorFiles, APngsResolutionIsReadFromItsHeaderWithoutItsPixels) {
    // A capture opens without decoding it a second time: the header alone gives the scale, so a
    // file whose pixel data is cut short still reads 2 at 144 dpi.
    test::TempDir dir;
    PngCodec::Options options;
    options.dpi = 144;
    std::vector<uint8_t> bytes = PngCodec::encode(picture(), options);
    const std::string idat = "IDAT";
    const auto at = std::search(bytes.begin(), bytes.end(), idat.begin(), idat.end());
    ASSERT_NE(at, bytes.end());
    bytes.erase(at + 8, bytes.end());
    const std::string cut = dir.file("cut.png");
    writeBytes(cut, bytes);
    EXPECT_DOUBLE_EQ(EditorFiles::scaleOf(Url::fileURL(cut)), 2);
    // No pHYs before the pixels: 1, as the decoder would say.
    options.dpi = 72;
    const std::string plain = dir.file("plain.png");
    writeBytes(plain, PngCodec::encode(picture(), options));
    EXPECT_DOUBLE_EQ(EditorFiles::scaleOf(Url::fileURL(plain)), 1);
}

namespace {

// A JPEG's APP0 (JFIF) segment, right after the start of image.
size_t jfifAt(const std::vector<uint8_t>& jpeg) {
    const std::string jfif("JFIF\0", 5);
    return size_t(std::search(jpeg.begin(), jpeg.end(), jfif.begin(), jfif.end()) - jpeg.begin());
}

// The bytes with an APP1 EXIF block (holding `dpi`) inserted after the start of image.
std::vector<uint8_t> withExifResolution(std::vector<uint8_t> jpeg, double dpi) {
    std::vector<uint8_t> exif = ExifMetadata::resolutionBlock(dpi);
    std::vector<uint8_t> segment{0xFF, 0xE1, uint8_t((exif.size() + 2) >> 8), uint8_t((exif.size() + 2) & 0xFF)};
    segment.insert(segment.end(), exif.begin(), exif.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

}  // namespace

// Opening a picture learns its scale from its headers, whatever its format, and says what the
// decoder would: a photo is not decoded a second time for it.
TEST(EditorFiles, EveryFormatsResolutionComesFromItsHeadersAsTheDecoderSaysIt) {
    test::TempDir dir;
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    PngCodec::Options png;
    png.dpi = 144;
    cases.push_back({"a.png", PngCodec::encode(picture(), png)});
    cases.push_back({"a.jpg", JpegCodec::encode(picture(), {0.9, 144})});
    // JFIF with a unit wins over EXIF; JFIF without a unit leaves it to EXIF.
    cases.push_back({"jfif-wins.jpg", withExifResolution(JpegCodec::encode(picture(), {0.9, 72}), 216)});
    std::vector<uint8_t> unitless = JpegCodec::encode(picture(), {0.9, 144});
    unitless[jfifAt(unitless) + 7] = 0;
    cases.push_back({"exif.jpg", withExifResolution(unitless, 216)});
    cases.push_back({"a.tiff", TiffCodec::encode(picture(), {288})});
    cases.push_back({"a.webp", ImageExport::encode(picture(), CaptureImageFormat::webp, 0.9, 2).data});
    if (CaptureImageFormat(CaptureImageFormat::heic).isAvailable())
        cases.push_back({"a.heic", ImageExport::encode(picture(), CaptureImageFormat::heic, 0.9, 2).data});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        writeBytes(path, c.bytes);
        const auto decoded = ImageDecoder::decodeFile(path);
        ASSERT_TRUE(decoded);
        const ImageFacts::Resolution header = ImageFacts::resolutionOfFile(path);
        EXPECT_TRUE(header.known);
        EXPECT_EQ(header.dpiX.has_value(), decoded->dpiX.has_value());
        if (header.dpiX && decoded->dpiX) {
            EXPECT_NEAR(*header.dpiX, *decoded->dpiX, 0.01);
        }
    }
    EXPECT_NEAR(*ImageFacts::resolutionOfFile(dir.file("exif.jpg")).dpiX, 216, 0.01);
    EXPECT_NEAR(*ImageFacts::resolutionOfFile(dir.file("jfif-wins.jpg")).dpiX, 72, 0.01);

    // The pixels are not read: a JPEG cut short after its scan header still gives its scale.
    std::vector<uint8_t> cut = JpegCodec::encode(picture(64, 48), {0.9, 144});
    const std::vector<uint8_t> scan{0xFF, 0xDA};
    cut.erase(std::search(cut.begin(), cut.end(), scan.begin(), scan.end()) + 16, cut.end());
    writeBytes(dir.file("cut.jpg"), cut);
    EXPECT_FALSE(ImageDecoder::decodeFile(dir.file("cut.jpg")));
    EXPECT_DOUBLE_EQ(EditorFiles::scaleOf(Url::fileURL(dir.file("cut.jpg"))), 2);

    // Something that is no regular file is not waited on, nor read without end, by any reader
    // of headers.
    ASSERT_EQ(mkfifo(dir.file("fifo.png").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.png").c_str()), 0);
    for (const char* name : {"fifo.png", "zero.png"}) {
        EXPECT_FALSE(ImageFacts::resolutionOfFile(dir.file(name)).known) << name;
        EXPECT_FALSE(ImageFacts::pngResolutionOfFile(dir.file(name)).known) << name;
        EXPECT_FALSE(ImageFacts::pixelSizeOfFile(dir.file(name))) << name;
    }
}

TEST(EditorFiles, TheExtensionNamesTheFormatInAnyCase) {
    struct Case {
        const char* name;
        CaptureImageFormat format;
    };
    for (const Case c : {Case{"a.JPG", CaptureImageFormat::jpeg}, Case{"a.jpeg", CaptureImageFormat::jpeg},
                         Case{"a.Heif", CaptureImageFormat::heic}, Case{"a.heic", CaptureImageFormat::heic},
                         Case{"a.TIF", CaptureImageFormat::tiff}, Case{"a.tiff", CaptureImageFormat::tiff},
                         Case{"a.avif", CaptureImageFormat::avif}, Case{"a.WebP", CaptureImageFormat::webp},
                         Case{"a.gif", CaptureImageFormat::png}, Case{"a", CaptureImageFormat::png},
                         Case{"a.png", CaptureImageFormat::png}})
        EXPECT_EQ(EditorFiles::formatFor(Url::fileURL(std::string("/tmp/") + c.name)), c.format) << c.name;
}

TEST(EditorFiles, SameFileThroughLinksButLetterCaseIsAnotherFile) {
    test::TempDir dir;
    const std::string a = dir.write("A.png", "x");
    const std::string lower = dir.write("a.png", "y");
    ASSERT_EQ(::link(a.c_str(), dir.file("hard.png").c_str()), 0);
    ASSERT_EQ(::symlink(a.c_str(), dir.file("soft.png").c_str()), 0);
    fs::create_directory(dir.file("sub"));
    const Url url = Url::fileURL(a);
    EXPECT_TRUE(EditorFiles::sameFile(url, Url::fileURL(dir.file("hard.png"))));
    EXPECT_TRUE(EditorFiles::sameFile(url, Url::fileURL(dir.file("soft.png"))));
    EXPECT_TRUE(EditorFiles::sameFile(url, Url::fileURL(dir.file("sub/../A.png"))));
    EXPECT_FALSE(EditorFiles::sameFile(url, Url::fileURL(lower)));
    // Files that do not exist are the same only by their path.
    EXPECT_TRUE(
        EditorFiles::sameFile(Url::fileURL(dir.file("gone.png")), Url::fileURL(dir.file("./gone.png"))));
    EXPECT_FALSE(
        EditorFiles::sameFile(Url::fileURL(dir.file("gone.png")), Url::fileURL(dir.file("Gone.png"))));
}

TEST(EditorExporting, AFormatThisMachineCannotWriteIsAnErrorNotPngBytes) {
    setWritableImageTypeIdentifiersForTesting([] {
        return std::vector<std::string>{"public.png", "public.jpeg"};
    });
    try {
        EditorExport::encode(picture(), CaptureImageFormat::heic, 1);
        ADD_FAILURE() << "no error";
    } catch (const EditorExport::Error& e) {
        EXPECT_STREQ(e.what(),
                     "이 이미지를 HEIC 형식으로 저장할 수 없어요. 다른 이름으로 저장에서 PNG를 선택하세요.");
        EXPECT_EQ(e.domain(), "Brisklet.Editor");
        EXPECT_EQ(e.code(), 1);
        EXPECT_EQ(e.format(), CaptureImageFormat::heic);
    }
    setWritableImageTypeIdentifiersForTesting(nullptr);
    // What it can write comes back in that format, at the scale's resolution.
    const std::vector<uint8_t> jpeg = EditorExport::encode(picture(), CaptureImageFormat::jpeg, 2);
    EXPECT_EQ(ImageDecoder::sniff(jpeg.data(), jpeg.size()), ImageDecoder::Container::jpeg);
    const std::vector<uint8_t> png = EditorExport::encode(picture(), CaptureImageFormat::png, 2);
    const auto decoded = ImageDecoder::decode(png.data(), png.size());
    ASSERT_TRUE(decoded && decoded->dpiX);
    EXPECT_NEAR(*decoded->dpiX, 144, 0.05);
}

TEST(EditorExporting, AWebPTheEncoderRefusesIsAnErrorNamingWebP) {
    // Our WebP writer takes at most 16384 pixels a side.
    ImageBuffer wide(16385, 1);
    wide.fill(PixelBGRA{0, 0, 0, 255});
    try {
        EditorExport::encode(Image(std::move(wide)), CaptureImageFormat::webp, 1);
        ADD_FAILURE() << "no error";
    } catch (const EditorExport::Error& e) {
        EXPECT_EQ(e.format(), CaptureImageFormat::webp);
        EXPECT_NE(std::string(e.what()).find("WebP"), std::string::npos);
    }
}

struct TemporaryFixture : ::testing::Test {
    test::TempDir dir;
    std::string root;
    void SetUp() override {
        root = dir.file("Temporary/Editor");
        EditorTemporary::setFolderOverride(Url::fileURL(root));
    }
    void TearDown() override { EditorTemporary::setFolderOverride(std::nullopt); }
    std::string folder(const std::string& name, double ageSeconds) {
        fs::create_directories(root + "/" + name);
        dir.write("Temporary/Editor/" + name + "/x.png", "x");
        age(root + "/" + name, ageSeconds);
        return root + "/" + name;
    }
};

TEST_F(TemporaryFixture, WriteMakesAPngInANewUuidFolderWithAReadableName) {
    const auto url = EditorTemporary::write(picture(), "사진 편집", 2);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->lastPathComponent(), "사진 편집.png");
    const std::string parent = url->deletingLastPathComponent().path();
    EXPECT_EQ(parentPath(parent), root);
    const std::string uuid = lastPathComponent(parent);
    ASSERT_EQ(uuid.size(), 36u);
    EXPECT_TRUE(Uuid::parse(uuid));
    EXPECT_EQ(uuid.find_first_of("abcdef"), std::string::npos);  // upper-case
    const auto decoded = ImageDecoder::decodeFile(url->path());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.width(), 8);

    // A name cannot take the file out of its folder.
    const auto escaped = EditorTemporary::write(picture(), "../../escape", 1);
    ASSERT_TRUE(escaped);
    EXPECT_EQ(parentPath(escaped->deletingLastPathComponent().path()), root);
}

TEST_F(TemporaryFixture, PruningRemovesOldEntriesKeepsYoungAndReferencedOnes) {
    const std::string old = folder("OLD", 90000);
    const std::string young = folder("YOUNG", 3600);
    const std::string held = folder("HELD", 90000);
    const std::vector<Url> clipboard{Url::fileURL(held + "/x.png"), Url::fileURL(dir.file("elsewhere.png"))};
    EXPECT_EQ(EditorTemporary::prune(clipboard), 1u);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(young + "/x.png"));
    EXPECT_TRUE(fs::exists(held + "/x.png"));
    // Once the clipboard lets go, the old folder goes too.
    EXPECT_EQ(EditorTemporary::prune({}), 1u);
    EXPECT_FALSE(fs::exists(held));
}

TEST_F(TemporaryFixture, PruningNeverFollowsALinkOutOfTheFolder) {
    const std::string outside = dir.file("outside");
    fs::create_directories(outside + "/keep");
    dir.write("outside/keep/precious.png", "p");
    fs::create_directories(root);
    // An old link to a folder outside, and an old folder that holds such a link.
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/LINK").c_str()), 0);
    age(root + "/LINK", 90000);
    const std::string inner = folder("INNER", 90000);
    ASSERT_EQ(::symlink((outside + "/keep").c_str(), (inner + "/link").c_str()), 0);
    age(inner, 90000);
    EXPECT_EQ(EditorTemporary::prune({}), 2u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/LINK")));
    EXPECT_FALSE(fs::exists(inner));
    EXPECT_TRUE(fs::exists(outside + "/keep/precious.png"));
}

TEST_F(TemporaryFixture, PruningAFolderThatIsALinkOrMissingDoesNothing) {
    EXPECT_EQ(EditorTemporary::prune({}), 0u);  // not there yet
    const std::string real = dir.file("real");
    fs::create_directories(real + "/OLD");
    age(real + "/OLD", 90000);
    fs::create_directories(dir.file("Temporary"));
    ASSERT_EQ(::symlink(real.c_str(), root.c_str()), 0);
    EXPECT_EQ(EditorTemporary::prune({}), 0u);
    EXPECT_TRUE(fs::exists(real + "/OLD"));
}
