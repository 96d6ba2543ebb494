#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CaptureCore/Editor/Imaging/BlurPreviewCache.h"
#include "CaptureCore/Editor/Storage/EditorAssets.h"
#include "Support/TempDir.h"

using namespace capture;

namespace {

Image tileOf(int w, int h) {
    ImageBuffer b(w, h);
    b.fill(PixelBGRA{1, 2, 3, 255});
    return Image(std::move(b));
}

struct CacheFixture : ::testing::Test {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    BlurPreviewCache cache{main};
    int redraws = 0;
    void SetUp() override { cache.setChanged([this] { ++redraws; }); }
    void land() {
        cache.waitForQueue();
        main->drain();
    }
};

}  // namespace

TEST_F(CacheFixture, TwoDrawsBeforeTheTileIsReadyComputeItOnce) {
    std::atomic<int> made{0};
    auto make = [&] {
        ++made;
        return tileOf(10, 10);
    };
    EXPECT_TRUE(cache.image("a", make).isNull());
    EXPECT_TRUE(cache.image("a", make).isNull());
    land();
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(cache.image("a", make).width(), 10);
    EXPECT_EQ(made.load(), 1);
}

TEST_F(CacheFixture, AFailedTileIsNotRememberedNorAnnounced) {
    int calls = 0;
    auto fail = [&] {
        ++calls;
        return Image();
    };
    cache.image("x", fail);
    land();
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(cache.pendingCount(), 0u);
    cache.image("x", fail);
    land();
    EXPECT_EQ(calls, 2);
}

TEST_F(CacheFixture, SixTilesOfOnePointSixMegapixelsLeaveEight) {
    for (int i = 0; i < 5; ++i) {
        cache.image(std::string("t").append(std::to_string(i)), [] { return tileOf(1600, 1000); });
        land();
    }
    EXPECT_EQ(cache.totalPixels(), 8'000'000);  // exactly the budget is allowed
    // Using t0 again makes t1 the least recently used.
    EXPECT_FALSE(cache.image("t0", [] { return Image(); }).isNull());
    cache.image("t5", [] { return tileOf(1600, 1000); });
    land();
    EXPECT_EQ(cache.totalPixels(), 8'000'000);
    EXPECT_TRUE(cache.contains("t0"));
    EXPECT_FALSE(cache.contains("t1"));
    EXPECT_TRUE(cache.contains("t5"));
}

// Closing an editor destroys its cache on the main thread: the tiles still waiting are dropped,
// not made; only the one being made is waited for.
TEST(BlurPreviewCache, PendingTilesAreDroppedWhenTheCacheGoes) {
    auto main = std::make_shared<ManualExecutor>();
    auto cache = std::make_unique<BlurPreviewCache>(main);
    std::mutex mutex;
    std::condition_variable wake;
    bool started = false, release = false;
    std::atomic<int> made{0};
    cache->image("first", [&] {
        std::unique_lock lock(mutex);
        started = true;
        wake.notify_all();
        wake.wait(lock, [&] { return release; });
        ++made;
        return tileOf(10, 10);
    });
    for (int i = 0; i < 20; ++i)
        cache->image("t" + std::to_string(i), [&] {
            ++made;
            return tileOf(10, 10);
        });
    {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return started; });
    }
    std::atomic<bool> destroying{false};
    std::thread releaser([&] {
        while (!destroying) std::this_thread::yield();
        // The destructor has begun (or is about to): let the tile under way finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lock(mutex);
        release = true;
        wake.notify_all();
    });
    destroying = true;
    cache.reset();
    releaser.join();
    EXPECT_EQ(made.load(), 1) << "only the tile under way was made";
    EXPECT_EQ(main->drain(), 1u);  // its result finds no cache and is dropped
}

TEST(BlurPreviewCacheKey, DiffersForEveryPartOfTheRequest) {
    const std::string k = BlurPreviewCache::key(3, Rect(1, 2, 3, 4), BlurStyle::gaussian, 12);
    EXPECT_EQ(k, BlurPreviewCache::key(3, Rect(1, 2, 3, 4), BlurStyle::gaussian, 12));
    EXPECT_NE(k, BlurPreviewCache::key(4, Rect(1, 2, 3, 4), BlurStyle::gaussian, 12));
    EXPECT_NE(k, BlurPreviewCache::key(3, Rect(1, 2, 3, 4.5), BlurStyle::gaussian, 12));
    EXPECT_NE(k, BlurPreviewCache::key(3, Rect(1, 2, 3, 4), BlurStyle::pixelate, 12));
    EXPECT_NE(k, BlurPreviewCache::key(3, Rect(1, 2, 3, 4), BlurStyle::gaussian, 12.5));
    EXPECT_NE(k.find("|gaussian|"), std::string::npos);
}

TEST(EditorAssets, StampNamesNeverLeaveTheStampsFolder) {
    EXPECT_TRUE(EditorAssets::isAssetName("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    EXPECT_TRUE(EditorAssets::isAssetName("a_b-C9"));
    for (const char* bad : {"", "../x", "a/b", "..", "a.b", "한글", "a b"})
        EXPECT_FALSE(EditorAssets::isAssetName(bad)) << bad;
    EXPECT_FALSE(EditorAssets::isAssetName(std::string(65, 'a')));

    EditorAssets assets;
    std::vector<std::string> reads;
    assets.setStampsFolder(Url::fileURL("/stamps"));
    assets.setImageReader([&](const Url& url) {
        reads.push_back(url.path());
        if (url.path() == "/stamps/ok.png") return tileOf(4, 4);
        throw std::runtime_error("missing");
    });
    EXPECT_TRUE(assets.stampImage("../secret").isNull());
    EXPECT_TRUE(reads.empty());
    EXPECT_TRUE(assets.stampImage("gone").isNull());
    EXPECT_TRUE(assets.images().empty());
    EXPECT_EQ(assets.stampImage("ok").width(), 4);
    EXPECT_EQ(assets.stampImage("ok").width(), 4);
    EXPECT_EQ(reads, (std::vector<std::string>{"/stamps/gone.png", "/stamps/ok.png"}));
}

TEST(EditorAssets, WallpaperIsReadAgainOnlyWhenTheDesktopPictureChanges) {
    EditorAssets assets;
    std::optional<Url> desktop = Url::fileURL("/w/one.png");
    int reads = 0;
    assets.setWallpaperLocator([&] { return desktop; });
    assets.setImageReader([&](const Url& url) {
        ++reads;
        if (url.path() == "/w/bad.png") throw std::runtime_error("unreadable");
        return tileOf(5000, 2000);
    });
    assets.refreshWallpaper();
    assets.refreshWallpaper();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(assets.wallpaperImage().width(), 2560);
    EXPECT_EQ(assets.wallpaperImage().height(), 1024);
    desktop = Url::fileURL("/w/bad.png");
    assets.refreshWallpaper();
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(assets.wallpaperImage().isNull());  // the previous picture stays
    desktop = Url::fileURL("/w/two.png");
    assets.refreshWallpaper();
    EXPECT_EQ(reads, 3);
    desktop.reset();
    assets.refreshWallpaper();
    EXPECT_FALSE(assets.wallpaperImage().isNull());
    EXPECT_FALSE(assets.wallpaperURL());
}

TEST(EditorAssets, EnsureWallpaperLooksUpOnlyWhileNoPictureIsHeld) {
    EditorAssets assets;
    int lookups = 0;
    std::optional<Url> desktop;
    assets.setWallpaperLocator([&] {
        ++lookups;
        return desktop;
    });
    assets.setImageReader([](const Url&) { return tileOf(8, 8); });
    assets.ensureWallpaper();
    EXPECT_TRUE(assets.wallpaperImage().isNull());
    desktop = Url::fileURL("/w/one.png");
    assets.ensureWallpaper();
    EXPECT_EQ(assets.wallpaperImage().width(), 8);
    assets.ensureWallpaper();
    EXPECT_EQ(lookups, 2);
    assets.refreshWallpaper();  // the explicit refresh always asks the desktop
    EXPECT_EQ(lookups, 3);
}
