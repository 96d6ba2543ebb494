#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "BriskletCapture/Library/History/HistoryThumbnailer.h"
#include "BriskletCapture/Library/MediaThumbnail.h"
#include "BriskletCapture/Library/ThumbnailMemory.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "Support/FakeMovieReader.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
using capture::test::TempDir;
namespace fs = std::filesystem;

namespace {

Image filled(int width, int height, PixelBGRA colour) {
    ImageBuffer buffer(width, height);
    buffer.fill(colour);
    return Image(std::move(buffer));
}

struct MediaThumbnailTest : ::testing::Test {
    TempDir dir;
    Url thumbs = Url::fileURL(dir.file("Thumbnails"));
    ThumbnailMemory memory;
    std::shared_ptr<test::FakeMovieReader> movies = std::make_shared<test::FakeMovieReader>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();

    void SetUp() override { MainActor::setExecutor(main); }
    void TearDown() override { MainActor::setExecutor(nullptr); }
    void settle() {
        while (background->drain() + main->drain() > 0) {
        }
    }
    std::unique_ptr<MediaThumbnail> view(const MediaItem& item) {
        auto v = std::make_unique<MediaThumbnail>(MediaThumbnail::Services{thumbs, &memory, movies, background});
        v->resize(120, 80);
        v->setItem(item);
        v->show();
        return v;
    }
    MediaItem item(const std::string& name, MediaItem::Kind kind = MediaItem::Kind::image) {
        MediaItem m;
        m.id = Uuid::random();
        m.url = Url::fileURL(dir.file(name));
        m.kind = kind;
        return m;
    }
};

TEST_F(MediaThumbnailTest, TwoViewsOfOneItemShareTheDecodedImage) {
    MediaItem m = item("Shot.png");
    HistoryThumbnailer::write(filled(40, 30, {0, 0, 255, 255}), m.id, thumbs);
    auto first = view(m);
    EXPECT_FALSE(first->thumbnail());
    settle();
    ASSERT_TRUE(first->thumbnail());
    EXPECT_EQ(first->thumbnail()->width(), 40);
    fs::remove_all(thumbs.path());  // the second view must not need the disk
    auto second = view(m);
    EXPECT_TRUE(second->thumbnail()) << "a hit is shown at once";
    EXPECT_EQ(background->pending(), 0u);
}

TEST_F(MediaThumbnailTest, AMovedFileIsASecondKeyAndForgetDropsBoth) {
    MediaItem m = item("Shot.png");
    HistoryThumbnailer::write(filled(40, 30, {0, 0, 255, 255}), m.id, thumbs);
    auto v = view(m);
    settle();
    const std::string oldPath = m.url.path();
    m.url = Url::fileURL(dir.file("Renamed.png"));
    v->setItem(m);
    EXPECT_FALSE(v->thumbnail()) << "the new path misses the memory at first";
    settle();
    EXPECT_TRUE(v->thumbnail());
    EXPECT_TRUE(memory.image(ThumbnailMemory::key(m.id, oldPath)));
    EXPECT_TRUE(memory.image(ThumbnailMemory::key(m.id, m.url.path())));
    memory.forget({m.id});
    EXPECT_EQ(memory.count(), 0u);
}

TEST_F(MediaThumbnailTest, WithoutAThumbnailFileTheMediaIsRenderedOrThePlaceholderStays) {
    MediaItem picture = item("Picture.png");
    const auto bytes = PngCodec::encode(filled(800, 400, {255, 0, 0, 255}));
    std::ofstream(picture.url.path(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto rendered = view(picture);
    settle();
    ASSERT_TRUE(rendered->thumbnail());
    EXPECT_EQ(rendered->thumbnail()->width(), 400);
    EXPECT_FALSE(fs::exists(thumbs.path())) << "the view never writes a thumbnail file";

    MediaItem gone = item("Gone.mp4", MediaItem::Kind::video);
    auto placeholder = view(gone);
    settle();
    EXPECT_FALSE(placeholder->thumbnail());
    EXPECT_EQ(placeholder->placeholderSymbol(), "video");
    EXPECT_EQ(memory.count(), 1u);
    EXPECT_EQ(view(item("Note.txt", MediaItem::Kind::text))->placeholderSymbol(), "photo");
    // The placeholder is drawn (not a blank square).
    QImage shot(placeholder->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    placeholder->render(&shot);
    bool varied = false;
    for (int x = 0; x < shot.width() && !varied; ++x) varied = shot.pixel(x, shot.height() / 2) != shot.pixel(0, 0);
    EXPECT_TRUE(varied);
}

TEST_F(MediaThumbnailTest, AViewThatGoesAwayBeforeItsWorkIsDoneNeitherShowsNorCaches) {
    MediaItem m = item("Shot.png");
    HistoryThumbnailer::write(filled(40, 30, {0, 0, 255, 255}), m.id, thumbs);
    auto v = view(m);
    v.reset();
    settle();
    EXPECT_EQ(memory.count(), 0u);
    auto hidden = view(m);
    hidden->hide();
    settle();
    EXPECT_FALSE(hidden->thumbnail());
    EXPECT_EQ(memory.count(), 0u);
}

}  // namespace
