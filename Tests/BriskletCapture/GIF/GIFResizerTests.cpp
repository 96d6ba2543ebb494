// Resized copies of GIFs made here by the GIF writer, read back frame by frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "BriskletCapture/Video/GIF/GIFResizeView.h"
#include "BriskletCapture/Video/GIF/GIFResizer.h"
#include "CaptureCore/Files/Codecs/GifAnimation.h"
#include "CaptureCore/Files/Codecs/GifWriter.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/CancellationError.h"
#include "CaptureCore/Shared/Concurrency.h"
#include "Platform/Qt/QtMainExecutor.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
namespace fs = std::filesystem;

namespace {

// Three frames with delays 0.1, 0.2 and 0.3 s.
std::string makeGif(const std::string& path, int w, int h, std::optional<int> loops) {
    GifWriter gif(path, w, h, loops);
    for (int i = 0; i < 3; ++i) {
        ImageBuffer b(w, h);
        b.fill(PixelBGRA{uint8_t(80 * i), 100, uint8_t(200 - 60 * i), 255});
        gif.addFrame(Image(std::move(b)), 0.1 * (i + 1));
    }
    gif.finish();
    return path;
}

std::vector<double> delaysOf(const std::string& path, int& w, int& h) {
    auto a = GifAnimation::open(path);
    std::vector<double> out;
    if (!a) return out;
    w = a->header().width;
    h = a->header().height;
    Image f;
    double d;
    while (a->next(f, d)) out.push_back(d);
    return out;
}

bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The view returns to the main thread through the application's main executor.
struct ViewTest : ::testing::Test {
    void SetUp() override { MainActor::setExecutor(std::make_shared<platform::QtMainExecutor>()); }
    void TearDown() override { MainActor::setExecutor(nullptr); }
};

}  // namespace

TEST(GIFResizer, KeepsEveryDelayAndTheLoopState) {
    test::ScopedHome home;
    test::TempDir dir;
    for (std::optional<int> loops : {std::optional<int>(0), std::optional<int>()}) {
        const std::string source = makeGif(dir.file(loops ? "endless.gif" : "once.gif"), 333, 201, loops);
        const auto copy = GIFResizer::saveResizedCopy(Url::fileURL(source), {167, 101}, Url::fileURL(dir.file("fallback")));
        ASSERT_TRUE(copy.has_value());
        EXPECT_EQ(copy->lastPathComponent(), loops ? "endless_resized.gif" : "once_resized.gif");
        int w = 0, h = 0;
        EXPECT_EQ(delaysOf(copy->path(), w, h), (std::vector<double>{0.1, 0.2, 0.3}));
        EXPECT_EQ(w, 167);
        EXPECT_EQ(h, 101);
        EXPECT_EQ(GIFResizer::info(*copy).loopCount, loops) << "absent stays absent, 0 stays 0";
    }
    const std::string source = dir.file("endless.gif");
    const auto second = GIFResizer::saveResizedCopy(Url::fileURL(source), {100, 60}, Url::fileURL(dir.file("fallback")));
    EXPECT_EQ(second->lastPathComponent(), "endless_resized 2.gif");
    EXPECT_FALSE(GIFResizer::saveResizedCopy(Url::fileURL(source), {333, 201}, Url::fileURL(dir.file("fallback"))))
        << "the same size writes nothing";
    std::ofstream(dir.file("text.gif")) << "not an image";
    try {
        GIFResizer::saveResizedCopy(Url::fileURL(dir.file("text.gif")), {10, 10}, Url::fileURL(dir.file("fallback")));
        FAIL();
    } catch (const GIFResizer::Failure& e) {
        EXPECT_STREQ(e.what(), "GIF 파일을 읽을 수 없어요.");
    }
    EXPECT_TRUE(fs::is_empty(AppFolders::support().path() + "/Working")) << "no working file is left";
}

TEST(GIFResizer, ACopyOfAGifDrawnFromOneTableIsDrawnFromTheSameColours) {
    test::ScopedHome home;
    test::TempDir dir;
    // A fine checker halves into greys of 127 or 128, which come out as the table's one grey; a
    // fresh palette with dithering would bring colours of its own.
    const std::vector<GifWriter::Colour> colours{{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {200, 30, 30}};
    const std::string source = dir.file("checker.gif");
    {
        GifWriter gif(source, 64, 48, 0, colours);
        for (int i = 0; i < 2; ++i) {
            ImageBuffer b(64, 48);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    b.setPixel(x, y, x < 16 * (i + 1) ? PixelBGRA{30, 30, 200, 255} : (x + y) % 2 ? PixelBGRA{255, 255, 255, 255} : PixelBGRA{0, 0, 0, 255});
            gif.addFrame(Image(std::move(b)), 0.1);
        }
        gif.finish();
    }
    const auto copy = GIFResizer::saveResizedCopy(Url::fileURL(source), {32, 24}, Url::fileURL(dir.file("fallback")));
    ASSERT_TRUE(copy.has_value());
    auto a = GifAnimation::open(copy->path());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->palette(), colours) << "the source's table, stored once";
    Image f;
    double d;
    int frames = 0;
    while (a->next(f, d)) {
        ++frames;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                const PixelBGRA p = f.pixel(x, y);
                const GifWriter::Colour c{p.r, p.g, p.b};
                EXPECT_NE(std::find(colours.begin(), colours.end(), c), colours.end()) << x << "," << y << " of frame " << frames;
            }
        EXPECT_EQ(f.pixel(12, 10).r, frames == 2 ? 200 : 128) << "the red band widened in the second frame";
    }
    EXPECT_EQ(frames, 2);
}

// Pictures of 2 × 2 blocks of one colour each, so that half size is exact: a small square moves
// over a background, part of the picture turns see-through and opaque again (the writer clears
// the frame for it), and one frame changes nothing. Every frame of the half-size copy, redrawn
// only where the source changed, must be the source frame with one pixel of each block.
TEST(GIFResizer, RedrawingOnlyTheChangedPartsGivesEveryFrameAsAWholeRedrawWould) {
    test::ScopedHome home;
    test::TempDir dir;
    const std::vector<GifWriter::Colour> colours{{0, 0, 0}, {250, 250, 250}, {200, 30, 30}, {30, 30, 200}};
    auto picture = [](int i) {
        ImageBuffer b(96, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) {
                const int bx = x / 2, by = y / 2;
                PixelBGRA p = (bx + by) % 5 == 0 ? PixelBGRA{0, 0, 0, 255} : PixelBGRA{250, 250, 250, 255};
                if (bx >= 3 * i && bx < 3 * i + 4 && by >= 2 * i && by < 2 * i + 4) p = PixelBGRA{30, 30, 200, 255};
                if (i == 3 && bx >= 20) p = PixelBGRA{0, 0, 0, 0};  // see-through: the frame is cleared
                if (i == 5 && by < 3) p = PixelBGRA{200, 30, 30, 255};
                b.setPixel(x, y, p);
            }
        return Image(std::move(b));
    };
    const std::vector<int> order{0, 1, 2, 2, 3, 4, 5};  // frame 3 repeats frame 2
    const std::string source = dir.file("moving.gif");
    {
        GifWriter gif(source, 96, 64, 0, colours);
        for (int i : order) gif.addFrame(picture(i), 0.05);
        gif.finish();
    }
    const auto copy = GIFResizer::saveResizedCopy(Url::fileURL(source), {48, 32}, Url::fileURL(dir.file("fallback")));
    ASSERT_TRUE(copy.has_value());
    auto original = GifAnimation::open(source);
    auto resized = GifAnimation::open(copy->path());
    ASSERT_TRUE(original && resized);
    Image a, b;
    double d;
    int frames = 0;
    while (original->next(a, d)) {
        ASSERT_TRUE(resized->next(b, d)) << "frame " << frames;
        int wrong = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x) {
                const PixelBGRA want = a.pixel(2 * x, 2 * y), got = b.pixel(x, y);
                wrong += want.a != got.a || (want.a && (want.r != got.r || want.g != got.g || want.b != got.b));
            }
        EXPECT_EQ(wrong, 0) << "frame " << frames;
        ++frames;
    }
    EXPECT_FALSE(resized->next(b, d));
    EXPECT_EQ(frames, int(order.size()));
}

// Closing the window while a copy is made ends the work between frames and leaves no file.
TEST(GIFResizer, ACancelledCopyLeavesNoFileBehind) {
    test::ScopedHome home;
    test::TempDir dir;
    const std::string source = makeGif(dir.file("photo.gif"), 60, 40, 0);
    std::atomic<bool> cancelled{true};
    EXPECT_THROW(GIFResizer::saveResizedCopy(Url::fileURL(source), {30, 20}, Url::fileURL(dir.file("fallback")), &cancelled),
                 CancellationError);
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file() && e.path().extension() == ".gif") left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"photo.gif"});
    for (const auto& e : fs::recursive_directory_iterator(home.path()))
        EXPECT_FALSE(e.is_regular_file() && e.path().extension() == ".gif") << e.path();
}

// GIFs that once held the application, kept in Tests/Data/FuzzRegressions/GifResize/.
TEST(GIFResizer, EveryKeptHostileGifHasItsOutcome) {
    const std::string root = std::string(BRISKLET_TEST_DATA) + "/FuzzRegressions/GifResize";
    const std::map<std::string, std::function<void(const std::string&)>> expectations = {
        // A 5000 × 5000 screen and 50,000 one-pixel frames: every frame was redrawn at the full
        // size (0.93 GB, minutes). Now each frame costs its pixel.
        {"large/gif_resize-1.gif",
         [](const std::string& path) {
             test::ScopedHome home;
             test::TempDir dir;
             fs::copy_file(path, dir.file("huge.gif"));
             const auto copy = GIFResizer::saveResizedCopy(Url::fileURL(dir.file("huge.gif")), {2500, 2500},
                                                           Url::fileURL(dir.file("fallback")));
             ASSERT_TRUE(copy.has_value());
             const auto info = GIFResizer::info(*copy);
             EXPECT_EQ(info.size, (Size{2500, 2500}));
             EXPECT_EQ(info.frames, 50000);
         }},
    };
    int seen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = fs::relative(entry.path(), root).string();
        auto it = expectations.find(name);
        if (it == expectations.end()) {
            ADD_FAILURE() << name << " is kept as a regression case but no test says what it must give";
            continue;
        }
        SCOPED_TRACE(name);
        it->second(entry.path().string());
        ++seen;
    }
    EXPECT_EQ(seen, int(expectations.size()));
}

TEST(GIFResizer, AReadOnlyFolderWritesToTheFallback) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    test::ScopedHome home;
    test::TempDir dir;
    fs::create_directories(dir.file("locked"));
    const std::string source = makeGif(dir.file("locked/photo.gif"), 60, 40, 0);
    fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    const auto copy = GIFResizer::saveResizedCopy(Url::fileURL(source), {30, 20}, Url::fileURL(dir.file("Movies/Brisklet 녹화")));
    fs::permissions(dir.file("locked"), fs::perms::owner_all);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->path(), dir.file("Movies/Brisklet 녹화/photo_resized.gif"));
}

TEST_F(ViewTest, TheResizeViewOffersHalfSizeSavesACopyAndSaysWhenNothingChanges) {
    test::ScopedHome home;
    test::TempDir dir;
    const std::string source = makeGif(dir.file("photo.gif"), 480, 270, 0);
    std::vector<MediaItem> finished;
    GIFResizeView view(Url::fileURL(source), [&](const MediaItem& item) { finished.push_back(item); });
    ASSERT_TRUE(waitFor([&] { return view.info().has_value(); }));
    EXPECT_EQ(view.target(), (Size{240, 135}));
    auto* width = view.findChild<QSpinBox*>(QStringLiteral("width"));
    EXPECT_EQ(width->value(), 240) << "width mode waits at half the width";
    auto* percent = view.findChild<QComboBox*>(QStringLiteral("percent"));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("original"))->text(), QStringLiteral("원본 480 × 270 px · 3프레임"));

    percent->setCurrentIndex(0);  // 100%
    view.save();
    EXPECT_EQ(view.message(), QStringLiteral("변경 없음 — 크기가 원본과 같아요."));
    EXPECT_FALSE(view.isSaving());

    percent->setCurrentIndex(percent->findData(50));
    view.save();
    ASSERT_TRUE(waitFor([&] { return !view.isSaving(); }));
    EXPECT_EQ(view.message(), QStringLiteral("photo_resized.gif(으)로 저장했어요."));
    // In the result row beside the size line, not above the controls.
    auto* inRow = view.findChild<QLabel*>(QStringLiteral("resultMessage"));
    ASSERT_NE(inRow, nullptr);
    EXPECT_TRUE(inRow->isVisibleTo(&view));
    EXPECT_EQ(inRow->text(), view.message());
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("message"))->isVisibleTo(&view));
    auto* result = view.findChild<QLabel*>(QStringLiteral("result"));
    bool sameRow = false;
    for (QHBoxLayout* row : view.findChildren<QHBoxLayout*>())
        sameRow |= row->indexOf(result) >= 0 && row->indexOf(inRow) >= 0;
    EXPECT_TRUE(sameRow);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].kind, MediaItem::Kind::gif);
    EXPECT_EQ(finished[0].source, MediaItem::Source::videoEditor);
    EXPECT_EQ(finished[0].pixelSize, (Size{240, 135}));
    EXPECT_TRUE(fs::exists(dir.file("photo_resized.gif")));
}

// Opened from the file manager, the window takes the keyboard at once, before the header is read
// and its controls show: Return must still save (it reached nothing until a click).
TEST_F(ViewTest, ReturnSavesInAWindowThatTookTheKeyboardBeforeItsHeaderWasRead) {
    test::ScopedHome home;
    test::TempDir dir;
    const std::string source = makeGif(dir.file("photo.gif"), 480, 270, 0);
    // The header's answer is held back until the window is active.
    auto main = std::make_shared<ManualExecutor>();
    MainActor::setExecutor(main);
    GIFResizeView view(Url::fileURL(source), {});
    view.show();
    view.activateWindow();
    ASSERT_TRUE(waitFor([&] { return view.isActiveWindow() && main->pending() > 0; }));
    ASSERT_FALSE(view.info().has_value());
    main->drain();
    ASSERT_TRUE(view.info().has_value());
    ASSERT_NE(QApplication::focusWidget(), nullptr) << "nothing holds the keyboard";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] {
        main->drain();
        return fs::exists(dir.file("photo_resized.gif")) && !view.isSaving();
    })) << view.message().toStdString();
}

TEST_F(ViewTest, TheResizeViewOfAnUnreadableFileShowsOnlyTheError) {
    test::ScopedHome home;
    test::TempDir dir;
    std::ofstream(dir.file("bad.gif")) << "nope";
    GIFResizeView view(Url::fileURL(dir.file("bad.gif")), {});
    ASSERT_TRUE(waitFor([&] { return view.message() == QStringLiteral("GIF 파일을 읽을 수 없어요."); }));
    EXPECT_FALSE(view.target().has_value());
    EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("save"))->isVisibleTo(&view));
}

// Esc during a save ends it: the message says it was cancelled and no copy or working file stays.
// The kept 5000 × 5000 GIF of 50,000 frames takes long enough to be caught mid-way.
TEST_F(ViewTest, EscDuringASaveCancelsItAndLeavesNoFile) {
    test::ScopedHome home;
    test::TempDir dir;
    fs::copy_file(std::string(BRISKLET_TEST_DATA) + "/FuzzRegressions/GifResize/large/gif_resize-1.gif", dir.file("huge.gif"));
    GIFResizeView view(Url::fileURL(dir.file("huge.gif")), {});
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.target().has_value(); }));
    view.save();
    ASSERT_TRUE(view.isSaving());
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !view.isSaving(); }));
    EXPECT_EQ(view.message(), QStringLiteral("작업을 취소했어요."));
    for (const auto& root : {dir.path(), home.path()})
        for (const auto& e : fs::recursive_directory_iterator(root))
            EXPECT_FALSE(e.is_regular_file() && e.path().filename() != "huge.gif" && e.path().extension() == ".gif")
                << e.path();
}
