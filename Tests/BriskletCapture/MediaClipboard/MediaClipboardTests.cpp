#include <gtest/gtest.h>

#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include "BriskletCapture/Library/MediaClipboard.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Support/FakePasteboard.h"
#include "Support/TempDir.h"

using namespace capture;
namespace MediaClipboard = app::MediaClipboard;

namespace {

const QString kFile1 = "text/uri-list";
const QString kFile2 = "x-special/gnome-copied-files";
const QString kImage = "application/x-qt-image";
const QString kPng = "image/png";

MediaItem item(const Url& url, MediaItem::Kind kind) {
    MediaItem m;
    m.url = url;
    m.kind = kind;
    return m;
}

QByteArray fileBytes(const std::string& path) {
    auto b = readFileBytes(path);
    return b ? QByteArray(reinterpret_cast<const char*>(b->data()), qsizetype(b->size())) : QByteArray();
}

std::unique_ptr<QMimeData> textOnly(const char* text) {
    auto m = std::make_unique<QMimeData>();
    m->setText(text);
    return m;
}

class MediaClipboardFiles : public ::testing::Test {
protected:
    void SetUp() override {
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(QColor(10, 200, 30));
        image.setPixelColor(2, 1, QColor(250, 0, 0));
        ASSERT_TRUE(image.save(QString::fromStdString(dir.file("SHOT.PNG")), "PNG"));
        ASSERT_TRUE(image.save(QString::fromStdString(dir.file("photo.jpg")), "JPEG"));
        ASSERT_TRUE(
            QImage(16385, 1, QImage::Format_RGB32).save(QString::fromStdString(dir.file("wide.png"))));
        dir.write("movie.mov", "not decoded for the clipboard");
        dir.write("loop.gif", "GIF89a");
        dir.write("broken.png", "these bytes are no image");
        // A sound PNG header (signature and IHDR: 3 × 2 pixels) over a body that is no image data.
        const QByteArray shot = fileBytes(dir.file("SHOT.PNG"));
        const char body[] = "\0\0\0\x0dIDATbroken body!\0\0\0\0";
        dir.write("truncated.png", shot.left(33).toStdString() + std::string(body, sizeof body - 1));
        ASSERT_FALSE(createDirectories(dir.file("folder.png")));
    }
    Url url(const std::string& name) const { return Url::fileURL(dir.file(name)); }

    test::TempDir dir;
};

}  // namespace

TEST_F(MediaClipboardFiles, CopyWritesWhatEachItemCarries) {
    using K = MediaItem::Kind;
    struct Case {
        const char* name;
        Url url;
        K kind;
        bool includeFile;
        bool result;
        QStringList formats;  // empty when the clipboard must keep its earlier content
    } cases[] = {
        {"PNG with its file (upper-case extension)",
         url("SHOT.PNG"),
         K::image,
         true,
         true,
         {kFile1, kFile2, kImage, kPng}},
        {"PNG without its file", url("SHOT.PNG"), K::image, false, true, {kImage, kPng}},
        {"JPEG without its file", url("photo.jpg"), K::image, false, true, {kImage}},
        {"JPEG with its file", url("photo.jpg"), K::image, true, true, {kFile1, kFile2, kImage}},
        {"video: the file alone whatever the flag",
         url("movie.mov"),
         K::video,
         false,
         true,
         {kFile1, kFile2}},
        {"GIF: the file alone", url("loop.gif"), K::gif, false, true, {kFile1, kFile2}},
        {"no image, without its file", url("broken.png"), K::image, false, false, {}},
        {"no image, with its file", url("broken.png"), K::image, true, true, {kFile1, kFile2}},
        {"sound header, broken body, without its file", url("truncated.png"), K::image, false, false, {}},
        {"sound header, broken body, with its file: the file alone",
         url("truncated.png"),
         K::image,
         true,
         true,
         {kFile1, kFile2}},
        {"image too large to read", url("wide.png"), K::image, false, false, {}},
        {"missing file", url("missing.png"), K::image, true, false, {}},
        {"folder", url("folder.png"), K::video, true, false, {}},
        {"not a file URL", *Url::parse("https://example.com/a.png"), K::image, true, false, {}},
    };
    for (const auto& c : cases) {
        test::FakePasteboard board;
        board.setContent(textOnly("earlier"));
        EXPECT_EQ(MediaClipboard::copy(item(c.url, c.kind), c.includeFile, board), c.result) << c.name;
        const QMimeData* content = board.content();
        ASSERT_NE(content, nullptr) << c.name;
        if (c.formats.isEmpty()) {
            EXPECT_EQ(board.writes, 1) << c.name << ": clipboard replaced";
            EXPECT_EQ(content->text(), QString("earlier")) << c.name;
            continue;
        }
        EXPECT_EQ(board.writes, 2) << c.name << ": set once";
        EXPECT_EQ(content->formats(), c.formats) << c.name;
        QByteArray encoded = QUrl::fromLocalFile(QString::fromStdString(c.url.path())).toEncoded();
        if (c.formats.contains(kFile1)) {
            EXPECT_EQ(content->data(kFile1), encoded + "\r\n") << c.name;
            EXPECT_EQ(content->data(kFile2), "copy\n" + encoded) << c.name;
        }
        if (c.formats.contains(kImage)) {
            QImage image = qvariant_cast<QImage>(content->imageData());
            EXPECT_EQ(image.size(), QSize(3, 2)) << c.name;
        }
        if (c.formats.contains(kPng)) {
            EXPECT_EQ(content->data(kPng), fileBytes(c.url.path())) << c.name << ": the file's own bytes";
            QImage image = qvariant_cast<QImage>(content->imageData());
            EXPECT_EQ(image.pixelColor(2, 1), QColor(250, 0, 0)) << c.name;
        }
    }
}

// The picture is what the file held when it was copied, whether it was decoded then (any file)
// or only when asked for (a file of our own fresh encoding).
TEST_F(MediaClipboardFiles, PictureIsWhatTheFileHeldAtCopyTime) {
    for (const auto source : {MediaClipboard::Source::file, MediaClipboard::Source::ownEncoding})
    for (const char* name : {"SHOT.PNG", "photo.jpg"}) {
        const QByteArray original = fileBytes(dir.file(name));
        test::FakePasteboard board;
        ASSERT_TRUE(MediaClipboard::copy(item(url(name), MediaItem::Kind::image), false, board, source)) << name;
        QImage other(5, 5, QImage::Format_RGB32);
        other.fill(Qt::blue);
        ASSERT_TRUE(other.save(QString::fromStdString(dir.file(name))));
        const QImage image = qvariant_cast<QImage>(board.content()->imageData());
        EXPECT_EQ(image.size(), QSize(3, 2)) << name;
        EXPECT_GT(image.pixelColor(0, 0).green(), 150) << name;
        // Asked again, the same picture (decoded once, kept).
        EXPECT_EQ(qvariant_cast<QImage>(board.content()->imageData()).size(), QSize(3, 2)) << name;
        dir.write(name, original.toStdString());
    }
}

TEST_F(MediaClipboardFiles, UnreadableFileIsNotCopied) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    std::string path = dir.write("locked.mov", "x");
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    test::FakePasteboard board;
    EXPECT_FALSE(MediaClipboard::copy(item(Url::fileURL(path), MediaItem::Kind::video), true, board));
    EXPECT_EQ(board.writes, 0);
}

TEST(MediaClipboardReferences, ListsOnlyLocalFilesInClipboardOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> data;
        std::vector<std::string> paths;
    } cases[] = {
        {"text only", {{"text/plain", "/tmp/a.png"}}, {}},
        {"two copied files",
         {{kFile2, "copy\nfile:///tmp/a.png\nfile:///tmp/b.png"}},
         {"/tmp/a.png", "/tmp/b.png"}},
        {"cut files, trailing newline", {{kFile2, "cut\nfile:///tmp/a.png\n"}}, {"/tmp/a.png"}},
        {"uri list with comments, other schemes and hosts",
         {{kFile1,
           "# from a file manager\r\nfile:///tmp/a%20b.png\r\nhttps://example.com/x.png\r\n"
           "file://localhost/tmp/c.png\r\nfile://elsewhere.example/tmp/d.png\r\n"}},
         {"/tmp/a b.png", "/tmp/c.png"}},
        {"both lists: each file once",
         {{kFile1, "file:///tmp/a.png\r\n"}, {kFile2, "copy\nfile:///tmp/a.png\nfile:///tmp/e.png"}},
         {"/tmp/a.png", "/tmp/e.png"}},
        {"encoded Korean name", {{kFile1, "file:///tmp/%EC%BA%A1%EC%B2%98.png\r\n"}}, {"/tmp/캡처.png"}},
    };
    for (const auto& c : cases) {
        QMimeData content;
        for (const auto& [type, bytes] : c.data) content.setData(type, bytes);
        std::vector<Url> expected;
        for (const auto& p : c.paths) expected.push_back(Url::fileURL(p));
        EXPECT_EQ(MediaClipboard::referencedFiles(&content), expected) << c.name;
    }
    EXPECT_TRUE(MediaClipboard::referencedFiles(static_cast<const QMimeData*>(nullptr)).empty());
    EXPECT_TRUE(MediaClipboard::referencedFiles(test::FakePasteboard()).empty());
}

// The shape another program put on the clipboard (40,000 files in both lists, the second list
// repeating the first): every file once, in the order of the first list. The time this takes is
// AppMediaLibrary's ClipboardReferences benchmark.
TEST(MediaClipboardReferences, ManyFilesFromAnotherProgramEachOnce) {
    constexpr int kFiles = 40000;
    QByteArray uris, copied = "copy";
    std::vector<Url> expected;
    for (int i = 0; i < kFiles; ++i) {
        char name[80];
        std::snprintf(name, sizeof name, "/home/user/Pictures/Screenshots/2025/capture-%08d.png", i);
        uris += QByteArray("file://") + name + "\r\n";
        copied += QByteArray("\nfile://") + name;
        expected.push_back(Url::fileURL(name));
    }
    QMimeData content;
    content.setData(kFile1, uris);
    content.setData(kFile2, copied);
    EXPECT_EQ(MediaClipboard::referencedFiles(&content), expected);
}

TEST(MediaClipboardReferences, SameFileThroughLinksAndDotDot) {
    test::TempDir dir;
    std::string real = dir.write("sub/shot.png", "x");
    dir.write("sub/other.png", "y");
    ASSERT_EQ(::symlink(real.c_str(), dir.file("link.png").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("sub").c_str(), dir.file("linkdir").c_str()), 0);

    test::FakePasteboard holdsReal;
    auto content = std::make_unique<QMimeData>();
    content->setData(kFile1, QUrl::fromLocalFile(QString::fromStdString(real)).toEncoded() + "\r\n");
    holdsReal.setContent(std::move(content));

    test::FakePasteboard holdsLink;
    auto linked = std::make_unique<QMimeData>();
    linked->setData(kFile2,
                    "copy\n" + QUrl::fromLocalFile(QString::fromStdString(dir.file("link.png"))).toEncoded());
    holdsLink.setContent(std::move(linked));

    struct Case {
        const char* name;
        std::string asked;
        const test::FakePasteboard& board;
        bool references;
    } cases[] = {
        {"the real path", real, holdsReal, true},
        {"through a linked file", dir.file("link.png"), holdsReal, true},
        {"through a linked folder", dir.file("linkdir/shot.png"), holdsReal, true},
        {"with a double-dot component", dir.file("sub/../sub/shot.png"), holdsReal, true},
        {"the clipboard holds the link", real, holdsLink, true},
        {"another file", dir.file("sub/other.png"), holdsReal, false},
        {"a file that is gone", dir.file("sub/gone.png"), holdsReal, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaClipboard::references(Url::fileURL(c.asked), c.board), c.references) << c.name;
    EXPECT_FALSE(MediaClipboard::references(Url::fileURL(real), test::FakePasteboard()));
    EXPECT_FALSE(MediaClipboard::references(*Url::parse("https://example.com/shot.png"), holdsReal));
}

TEST_F(MediaClipboardFiles, SystemClipboardHoldsTheCopy) {
    auto& board = platform::SystemPasteboard::general();
    ASSERT_TRUE(MediaClipboard::copy(item(url("SHOT.PNG"), MediaItem::Kind::image), true, board));
    ASSERT_NE(board.content(), nullptr);
    EXPECT_EQ(board.content()->data(kPng), fileBytes(dir.file("SHOT.PNG")));
    EXPECT_EQ(MediaClipboard::referencedFiles(board), std::vector<Url>{url("SHOT.PNG")});
    EXPECT_TRUE(MediaClipboard::references(url("SHOT.PNG")));

    board.setContent(textOnly("plain"));
    EXPECT_TRUE(MediaClipboard::referencedFiles().empty());
    EXPECT_FALSE(MediaClipboard::references(url("SHOT.PNG")));
}

TEST_F(MediaClipboardFiles, SeveralItemsGoOnTheClipboardInOneWrite) {
    test::FakePasteboard board;
    const std::vector<MediaItem> items{item(url("SHOT.PNG"), MediaItem::Kind::image),
                                       item(url("gone.png"), MediaItem::Kind::image),
                                       item(url("folder.png"), MediaItem::Kind::image),
                                       item(url("movie.mov"), MediaItem::Kind::video)};
    EXPECT_EQ(MediaClipboard::copyFiles(items, board), 2u);
    EXPECT_EQ(board.writes, 1);
    EXPECT_EQ(MediaClipboard::referencedFiles(board), (std::vector<Url>{url("SHOT.PNG"), url("movie.mov")}));
    ASSERT_NE(board.content(), nullptr);
    EXPECT_FALSE(board.content()->hasImage()) << "files only, no picture data";
    EXPECT_TRUE(board.content()->data(kFile2).startsWith("copy\nfile://"));
    // Nothing readable: the clipboard keeps what it held.
    EXPECT_EQ(MediaClipboard::copyFiles({item(url("gone.png"), MediaItem::Kind::image)}, board), 0u);
    EXPECT_EQ(board.writes, 1);
}
