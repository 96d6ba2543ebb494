#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BriskletCapture/Library/MediaLibrary.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "Platform/Desktop/Trash.h"
#include "Support/FakeMovieReader.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::app;
using capture::test::TempDir;
namespace fs = std::filesystem;
using Published = MediaLibrary::Published;

namespace {

Image solid(int width, int height) {
    ImageBuffer buffer(width, height);
    buffer.fill(PixelBGRA{40, 80, 120, 255});
    return Image(std::move(buffer));
}

void writePng(const std::string& path, int width, int height) {
    fs::create_directories(fs::path(path).parent_path());
    const auto bytes = PngCodec::encode(solid(width, height));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

HistoryRecord entryOf(const MediaItem& item) {
    HistoryRecord record;
    record.item = item;
    return record;
}

class ScriptedAlerts : public AlertPresenter {
public:
    std::vector<std::string> answers;  // button titles, in order
    std::vector<Alert> shown;
    size_t runModal(const Alert& alert) override {
        shown.push_back(alert);
        const std::string answer = shown.size() <= answers.size() ? answers[shown.size() - 1] : "종료";
        for (size_t i = 0; i < alert.buttons.size(); ++i)
            if (alert.buttons[i] == answer) return i;
        ADD_FAILURE() << "no button " << answer;
        return alert.buttons.size() - 1;
    }
};

struct MediaLibraryTest : ::testing::Test {
    TempDir dir;
    std::string support = dir.file("support");
    std::string managed = dir.file("support/Captures");
    std::string saved = dir.file("Pictures");
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> background = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<test::FakeMovieReader> movies = std::make_shared<test::FakeMovieReader>();
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
    UserDefaults defaults{dir.file("defaults.json")};
    ThumbnailMemory memory;
    std::vector<Url> clipboard;
    std::vector<std::string> removed, trashed;
    int terminated = 0;
    std::vector<Published> published;
    std::vector<Url> imagesRemoved;

    void SetUp() override {
        MainActor::setExecutor(main);
        fs::create_directories(managed);
        fs::create_directories(saved);
    }
    void TearDown() override { MainActor::setExecutor(nullptr); }

    std::shared_ptr<MediaLibrary> make(bool realFiles = false, bool opened = true) {
        MediaLibrary::Dependencies deps;
        deps.folder = Url::fileURL(support);
        deps.managedFolder = Url::fileURL(managed);
        deps.scheduler = scheduler;
        deps.background = background;
        deps.clock = scheduler->clock();
        deps.movies = movies;
        deps.alerts = alerts;
        deps.defaults = &defaults;
        deps.memory = &memory;
        deps.clipboardFiles = [this] { return clipboard; };
        if (realFiles) {
            deps.removeFile = platform::removeFile;
            deps.moveToTrash = platform::moveToTrash;
        } else {
            deps.removeFile = [this](const std::string& p) { removed.push_back(p), fs::remove(p); };
            deps.moveToTrash = [this](const std::string& p) { trashed.push_back(p), fs::remove(p); };
        }
        deps.terminate = [this] { ++terminated; };
        auto library = MediaLibrary::create(std::move(deps));
        library->observe([this](Published what) { published.push_back(what); });
        library->onImageRemoved = [this](const Url& file) { imagesRemoved.push_back(file); };
        if (opened) finishOpening();
        return library;
    }
    // The store opens on the background executor: only that work and its answer run here.
    void finishOpening() {
        background->drain();
        main->drain();
    }
    // Runs background and main-actor work until neither has any left.
    void settle() {
        while (background->drain() + main->drain() > 0) {
        }
    }
    MediaItem item(const std::string& path, double ageSeconds = 3600) {
        MediaItem m;
        m.id = Uuid::random();
        m.url = Url::fileURL(path);
        m.created = scheduler->clock()->now().adding(-ageSeconds);
        return m;
    }
    Url thumbs() const { return Url::fileURL(support + "/Thumbnails"); }
    size_t rows() {
        HistoryStore store(Url::fileURL(support + "/History.sqlite"));
        return size_t(store.count(true));
    }
    // A history of 2,000 rows with one page of them overwritten: it fails to open, and a salvage
    // reads back some of them.
    void writeDamagedHistory();
};

TEST_F(MediaLibraryTest, RecordingStoresTheEntryAndMergesItsThumbnailAndFacts) {
    auto library = make();
    settle();
    writePng(managed + "/Shot.png", 800, 600);
    const MediaItem shot = item(managed + "/Shot.png");
    library->record(shot);
    ASSERT_EQ(library->records().size(), 1u);
    EXPECT_FALSE(library->records()[0].thumbnail);  // made in the background
    EXPECT_EQ(library->records()[0].byteSize, int64_t(fs::file_size(managed + "/Shot.png")));
    settle();
    ASSERT_TRUE(library->records()[0].thumbnail);
    EXPECT_EQ(library->records()[0].thumbnail->lastPathComponent(), shot.id.string() + ".jpg");
    EXPECT_EQ(library->items()[0].pixelSize, (Size{800, 600}));
    EXPECT_TRUE(library->contains(Url::fileURL(managed + "/./Shot.png")));
    // The database has the facts too, so a relaunch shows them.
    HistoryStore store(Url::fileURL(support + "/History.sqlite"));
    auto stored = store.record(shot.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->thumbnail, library->records()[0].thumbnail);
    EXPECT_EQ(stored->item.pixelSize, (Size{800, 600}));
}

TEST_F(MediaLibraryTest, WithHistoryOffRecordingAddsNothingAndPublishesNothing) {
    auto library = make();
    settle();
    HistoryPreferences off = library->preferences();
    off.enabled = false;
    library->setPreferences(off);
    published.clear();
    writePng(managed + "/Shot.png", 10, 10);
    library->record(item(managed + "/Shot.png"));
    settle();
    EXPECT_TRUE(library->records().empty());
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(rows(), 0u);
    EXPECT_FALSE(fs::exists(thumbs().path()));
}

TEST_F(MediaLibraryTest, ReRecordingWithAnotherFileReplacesTheThumbnail) {
    auto library = make();
    writePng(managed + "/A.png", 800, 400);
    writePng(managed + "/B.png", 300, 600);
    MediaItem entry = item(managed + "/A.png");
    library->record(entry);
    settle();
    ASSERT_TRUE(library->records()[0].thumbnail);
    const std::string thumbnail = library->records()[0].thumbnail->path();
    EXPECT_EQ(ImageDecoder::decodeFile(thumbnail)->image.width(), 400);

    // Same file again: the reference stays and the file is reused.
    library->record(entry);
    EXPECT_TRUE(library->records()[0].thumbnail);
    settle();

    entry.url = Url::fileURL(managed + "/B.png");
    library->record(entry);
    EXPECT_FALSE(library->records()[0].thumbnail) << "the old thumbnail is dropped at once";
    settle();
    ASSERT_TRUE(library->records()[0].thumbnail);
    auto decoded = ImageDecoder::decodeFile(library->records()[0].thumbnail->path());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.width(), 200);
    EXPECT_EQ(decoded->image.height(), 400);
    EXPECT_EQ(rows(), 1u);
}

TEST_F(MediaLibraryTest, DeleteRemovesUnsavedFilesAtOnceEvenFreshOrCopiedOnesAndTrashesSavedOnes) {
    auto library = make();
    writePng(managed + "/Old.png", 10, 10);
    writePng(managed + "/Fresh.png", 10, 10);
    writePng(managed + "/Copied.png", 10, 10);
    writePng(saved + "/Kept.png", 10, 10);
    const MediaItem old = item(managed + "/Old.png"), fresh = item(managed + "/Fresh.png", 30),
                    copied = item(managed + "/Copied.png"), kept = item(saved + "/Kept.png"),
                    gone = item(saved + "/Gone.png");
    for (const MediaItem& m : {old, fresh, copied, kept, gone}) library->record(m);
    settle();
    clipboard = {copied.url};
    const std::vector<Url> failed = library->deleteItems({old, fresh, copied, kept, gone});
    EXPECT_TRUE(failed.empty());
    // The user asked: no unsaved file stays behind its entry, young or on the clipboard.
    EXPECT_EQ(removed, (std::vector<std::string>{old.url.path(), fresh.url.path(), copied.url.path()}));
    EXPECT_EQ(trashed, std::vector<std::string>{kept.url.path()});
    EXPECT_FALSE(fs::exists(fresh.url.path()));
    EXPECT_FALSE(fs::exists(copied.url.path()));
    EXPECT_TRUE(library->records().empty());
    EXPECT_EQ(imagesRemoved, (std::vector<Url>{old.url, fresh.url, copied.url, kept.url}));
    settle();
    EXPECT_FALSE(HistoryThumbnailer::existing(old.id, thumbs()));
}

TEST_F(MediaLibraryTest, DeleteOfASavedFileLandsInTheXdgTrash) {
    const std::string dataHome = dir.file("data");
    fs::create_directories(dataHome);
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string previous = before ? before : "";
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    {
        auto library = make(true);
        writePng(saved + "/Saved.png", 10, 10);
        const MediaItem m = item(saved + "/Saved.png");
        library->record(m);
        settle();
        EXPECT_TRUE(library->deleteItems({m}).empty());
        EXPECT_FALSE(fs::exists(m.url.path()));
        EXPECT_TRUE(fs::exists(dataHome + "/Trash/files/Saved.png"));
        EXPECT_TRUE(fs::exists(dataHome + "/Trash/info/Saved.png.trashinfo"));
    }
    if (before) ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

TEST_F(MediaLibraryTest, AFailedDeleteIsReportedAndTheEntryIsForgottenAllTheSame) {
    auto library = make();
    writePng(saved + "/Locked.png", 10, 10);
    const MediaItem m = item(saved + "/Locked.png");
    library->record(m);
    settle();
    library.reset();
    // Trashing fails: the library reports the file instead of throwing.
    MediaLibrary::Dependencies deps;
    deps.folder = Url::fileURL(support);
    deps.managedFolder = Url::fileURL(managed);
    deps.scheduler = scheduler;
    deps.background = background;
    deps.clock = scheduler->clock();
    deps.defaults = &defaults;
    deps.memory = &memory;
    deps.moveToTrash = [](const std::string&) { throw std::runtime_error("휴지통이 없어요"); };
    auto refusing = MediaLibrary::create(std::move(deps));
    finishOpening();
    EXPECT_EQ(refusing->deleteItems({m}), std::vector<Url>{m.url});
    EXPECT_TRUE(refusing->records().empty());
    EXPECT_TRUE(fs::exists(m.url.path()));
}

TEST_F(MediaLibraryTest, OutOfRangePreferencesPublishTwiceAndStoreTheClampedValue) {
    auto library = make();
    settle();
    published.clear();
    HistoryPreferences wild = library->preferences();
    wild.retentionDays = 100000;
    library->setPreferences(wild);
    EXPECT_EQ(std::count(published.begin(), published.end(), Published::preferences), 2);
    EXPECT_EQ(library->preferences(), wild.clamped());
    EXPECT_NE(library->preferences().retentionDays, 100000);
    defaults.flush();
    UserDefaults reread{dir.file("defaults.json")};
    EXPECT_EQ(HistoryPreferences::current(reread).retentionDays, wild.clamped().retentionDays);
}

TEST_F(MediaLibraryTest, AFailedOpenMakesRecordFailWithItsDescription) {
    fs::create_directories(support);
    std::ofstream(support + "/History.sqlite") << "this is not a database at all, just some text to fill a page";
    auto library = make();
    ASSERT_TRUE(library->openError());
    EXPECT_FALSE(library->isOpen());
    writePng(managed + "/Shot.png", 10, 10);
    try {
        library->record(item(managed + "/Shot.png"));
        FAIL() << "recorded without a database";
    } catch (const HistoryStoreError& error) {
        EXPECT_EQ(error.errorDescription(), library->openError()->errorDescription());
    }
    EXPECT_NO_THROW(library->forget({}));
    EXPECT_THROW(library->clearAll(), HistoryStoreError);
}

TEST_F(MediaLibraryTest, RetentionChangesWithinThreeSecondsGiveOneRunThreeSecondsAfterTheLast) {
    auto library = make();
    writePng(saved + "/Ancient.png", 10, 10);
    library->record(item(saved + "/Ancient.png", 40 * 86400.0));  // older than the default 30 days
    library->record(item(saved + "/Recent.png", 60));
    settle();
    ASSERT_EQ(library->records().size(), 2u);
    HistoryPreferences prefs = library->preferences();
    prefs.retentionDays = 90;  // keeps both
    library->setPreferences(prefs);
    scheduler->advance(2);
    prefs.retentionDays = 7;
    library->setPreferences(prefs);
    scheduler->advance(2.9);  // 3 s after the first change, 2.9 s after the second
    settle();
    EXPECT_EQ(library->records().size(), 2u) << "the first change's run was replaced";
    scheduler->advance(0.2);
    settle();
    ASSERT_EQ(library->records().size(), 1u);
    EXPECT_EQ(library->records()[0].item.url.lastPathComponent(), "Recent.png");
    EXPECT_TRUE(fs::exists(saved + "/Ancient.png")) << "a saved file outlives its entry";

    // A setting that is not about retention schedules nothing.
    const size_t timers = scheduler->activeTimers();
    prefs.openAtLaunch = !prefs.openAtLaunch;
    library->setPreferences(prefs);
    EXPECT_EQ(scheduler->activeTimers(), timers);
}

TEST_F(MediaLibraryTest, AnEntryRetentionHidesLeavesTheListsWhileItsFileWaitsWithItsRow) {
    auto library = make();
    writePng(managed + "/Copied.png", 10, 10);
    writePng(managed + "/Ancient.png", 10, 10);
    const MediaItem copied = item(managed + "/Copied.png", 40 * 86400.0),
                    ancient = item(managed + "/Ancient.png", 40 * 86400.0);
    library->record(copied);
    library->record(ancient);
    settle();
    ASSERT_EQ(library->records().size(), 2u);
    clipboard = {copied.url};
    library->startMaintenance();  // the default 30 days expire both
    settle();
    EXPECT_TRUE(library->records().empty());
    EXPECT_TRUE(library->items().empty());
    EXPECT_FALSE(library->contains(copied.url)) << "a hidden entry is no longer in the history";
    EXPECT_FALSE(fs::exists(ancient.url.path()));
    EXPECT_TRUE(fs::exists(copied.url.path())) << "still on the clipboard";
    EXPECT_EQ(rows(), 1u) << "its row waits, so the file is never left behind without one";

    // Once the clipboard lets go, the next run deletes both.
    clipboard.clear();
    scheduler->advance(MediaLibrary::kMaintenanceInterval);
    settle();
    EXPECT_FALSE(fs::exists(copied.url.path()));
    EXPECT_EQ(rows(), 0u);
}

TEST_F(MediaLibraryTest, ClearAllPublishesEmptyListsBeforeItDeletesEveryUnsavedFile) {
    auto library = make();
    writePng(managed + "/Old.png", 10, 10);
    writePng(managed + "/Fresh.png", 10, 10);
    writePng(managed + "/Copied.png", 10, 10);
    const MediaItem old = item(managed + "/Old.png"), fresh = item(managed + "/Fresh.png", 10),
                    copied = item(managed + "/Copied.png");
    for (const MediaItem& m : {old, fresh, copied}) library->record(m);
    settle();
    ASSERT_TRUE(HistoryThumbnailer::existing(old.id, thumbs()));
    clipboard = {copied.url};
    std::vector<std::pair<Published, bool>> seen;
    library->observe([&](Published what) { seen.emplace_back(what, fs::exists(old.url.path())); });
    library->clearAll();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(Published::records, true));
    EXPECT_EQ(seen[1], std::make_pair(Published::items, true));
    EXPECT_EQ(seen[2], std::make_pair(Published::missing, true));
    EXPECT_TRUE(library->items().empty());
    settle();
    // Young and copied ones too: with no row left, nothing else would ever delete them.
    EXPECT_FALSE(fs::exists(old.url.path()));
    EXPECT_FALSE(fs::exists(fresh.url.path()));
    EXPECT_FALSE(fs::exists(copied.url.path()));
    EXPECT_FALSE(HistoryThumbnailer::existing(old.id, thumbs()));
    EXPECT_EQ(rows(), 0u);
    EXPECT_EQ(std::unordered_set<Url>(imagesRemoved.begin(), imagesRemoved.end()),
              (std::unordered_set<Url>{old.url, fresh.url, copied.url}));
}

TEST_F(MediaLibraryTest, StorageUsageSumsThumbnailsManagedFolderAndDatabaseFiles) {
    auto library = make();
    settle();
    std::optional<MediaLibrary::StorageUsage> usage;
    library->storageUsage([&](MediaLibrary::StorageUsage u) { usage = u; });
    settle();
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->thumbnails, 0) << "no thumbnails folder yet";
    EXPECT_EQ(usage->temporaryCaptures, 0);
    int64_t database = 0;
    for (const char* suffix : {"", "-wal", "-shm"})
        if (fs::exists(support + "/History.sqlite" + suffix)) database += int64_t(fs::file_size(support + "/History.sqlite" + suffix));
    EXPECT_EQ(usage->database, database);
    EXPECT_GT(usage->database, 0);

    writePng(managed + "/Shot.png", 300, 300);
    fs::create_directories(managed + "/nested");
    std::ofstream(managed + "/nested/part.bin") << std::string(10000, 'x');
    library->record(item(managed + "/Shot.png"));
    settle();
    library->storageUsage([&](MediaLibrary::StorageUsage u) { usage = u; });
    settle();
    EXPECT_GE(usage->temporaryCaptures, int64_t(fs::file_size(managed + "/Shot.png")) + 10000);
    EXPECT_GT(usage->thumbnails, 0);
}

// The recovery prompt.

void damage(const std::string& database) {
    std::fstream f(database, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096 * 21 + 100);  // a page of the table's rows, past the schema's and indexes' first pages
    std::string junk(3000, '\0');
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = char((i * 7919 + 13) % 251);
    f.write(junk.data(), std::streamsize(junk.size()));
}

void MediaLibraryTest::writeDamagedHistory() {
    {
        fs::create_directories(support);
        HistoryStore store(Url::fileURL(support + "/History.sqlite"));
        std::vector<HistoryRecord> rows;
        for (int i = 0; i < 2000; ++i)
            rows.push_back(entryOf(item(saved + "/some-long-file-name-" + std::to_string(i) + ".png")));
        store.upsert(rows);
    }
    damage(support + "/History.sqlite");
}

// Ten years of rows loaded whole at start-up on the main actor (3,153,600 of them: 6.6 GB, more
// than ten seconds). The newest are read a page at a time; older ones when asked for.
TEST_F(MediaLibraryTest, ALongHistoryIsReadAPageAtATime) {
    const size_t total = size_t(MediaLibrary::kFirstLoad + MediaLibrary::kPageSize / 2);
    std::vector<HistoryRecord> live;
    {
        fs::create_directories(support);
        HistoryStore store(Url::fileURL(support + "/History.sqlite"));
        std::vector<HistoryRecord> rows;
        for (size_t i = 0; i < total + 3; ++i) {
            rows.push_back(entryOf(item(saved + "/" + std::to_string(i) + ".png", double(i + 1))));
            rows.back().deleted = i % 4000 == 1;
        }
        store.upsert(rows);
        live = store.records(false);
    }
    ASSERT_EQ(live.size(), total);
    auto library = make();
    ASSERT_EQ(library->records().size(), size_t(MediaLibrary::kFirstLoad));
    EXPECT_TRUE(std::equal(library->records().begin(), library->records().end(), live.begin()));
    EXPECT_EQ(library->items().size(), library->records().size());
    EXPECT_TRUE(library->hasOlder());

    library->loadOlder();
    EXPECT_EQ(library->records(), live);
    EXPECT_EQ(library->items().size(), live.size());
    EXPECT_FALSE(library->hasOlder());
    library->loadOlder();
    EXPECT_EQ(library->records().size(), live.size());

    // Reading the list anew keeps what was loaded, and a new capture goes in front.
    library->record(item(saved + "/new.png", 0));
    library->fileMoved(Url::fileURL(saved + "/0.png"), Url::fileURL(saved + "/zero.png"));
    EXPECT_EQ(library->records().size(), live.size() + 1);
    EXPECT_EQ(library->records().front().fileName(), "new.png");
}

TEST_F(MediaLibraryTest, SalvageFromThePromptReopensWithTheEntriesReadBack) {
    writeDamagedHistory();
    alerts->answers = {"복구 시도"};
    auto library = make();
    ASSERT_TRUE(library->openError());
    library->resolveOpenFailureIfNeeded();
    finishOpening();  // the salvaged file opens in the background, like the first one
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].buttons,
              (std::vector<std::string>{"복구 시도", "초기화", "기록 없이 계속", "종료"}));
    EXPECT_NE(alerts->shown[0].informativeText.find("날짜가 붙은 복구 폴더"), std::string::npos);
    EXPECT_TRUE(library->isOpen());
    EXPECT_FALSE(library->openError());
    EXPECT_GT(library->records().size(), 100u);
    EXPECT_LT(library->records().size(), 2000u);
    EXPECT_EQ(library->records().size(), rows());
}

// Creating the library touches no file: the store opens on the background executor, and what
// changes the history meanwhile is done, in order, once it has opened.
TEST_F(MediaLibraryTest, TheStoreOpensInTheBackgroundAndChangesMadeMeanwhileWait) {
    writePng(saved + "/Old.png", 10, 10);
    writePng(saved + "/Forgotten.png", 10, 10);
    writePng(managed + "/New.png", 10, 10);
    const MediaItem old = item(saved + "/Old.png", 7200), forgotten = item(saved + "/Forgotten.png", 5400);
    {
        fs::create_directories(support);
        HistoryStore store(Url::fileURL(support + "/History.sqlite"));
        store.upsert(std::vector<HistoryRecord>{entryOf(old), entryOf(forgotten)});
    }
    fs::remove(support + "/History.sqlite-wal");
    fs::remove(support + "/History.sqlite-shm");
    auto library = make(false, /*opened=*/false);
    EXPECT_TRUE(library->isOpening());
    EXPECT_FALSE(library->isOpen());
    EXPECT_FALSE(library->openError());
    EXPECT_TRUE(library->records().empty());
    EXPECT_FALSE(fs::exists(support + "/History.sqlite-wal")) << "the file was opened on the main actor";

    const MediaItem fresh = item(managed + "/New.png", 60);
    int ran = 0;
    library->whenOpen([&] { ran = int(library->records().size()); });
    EXPECT_NO_THROW(library->record(fresh));
    library->forget({forgotten});
    library->resolveOpenFailureIfNeeded();  // nothing to resolve before the outcome is known
    EXPECT_TRUE(library->records().empty());
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(alerts->shown.empty());

    finishOpening();
    EXPECT_FALSE(library->isOpening());
    EXPECT_TRUE(library->isOpen());
    EXPECT_EQ(ran, 2) << "queued work runs after the first reload";
    std::vector<Uuid> ids;
    for (const HistoryRecord& r : library->records()) ids.push_back(r.id());
    EXPECT_EQ(ids, (std::vector<Uuid>{fresh.id, old.id}));
    HistoryStore store(Url::fileURL(support + "/History.sqlite"));
    ASSERT_TRUE(store.record(fresh.id));
    ASSERT_TRUE(store.record(forgotten.id));
    EXPECT_TRUE(store.record(forgotten.id)->deleted);
    bool atOnce = false;
    library->whenOpen([&] { atOnce = true; });
    EXPECT_TRUE(atOnce);
}

// A damaged file is known only once the background open has failed: the recovery asked for at
// launch waits for it, and a salvaged file opens in the background too.
TEST_F(MediaLibraryTest, TheRecoveryWaitsForTheBackgroundOpenAndReopensThere) {
    fs::create_directories(support);
    std::ofstream(support + "/History.sqlite") << std::string(8192, 'z');
    alerts->answers = {"초기화"};
    auto library = make(false, /*opened=*/false);
    library->whenOpen([&] { library->resolveOpenFailureIfNeeded(); });
    EXPECT_TRUE(alerts->shown.empty());
    background->drain();
    main->drain();  // the failed open, then the alert; the reset's new file opens in the background
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_TRUE(library->isOpening());
    EXPECT_FALSE(library->isOpen());
    settle();
    EXPECT_TRUE(library->isOpen());
    EXPECT_FALSE(library->openError());
    EXPECT_EQ(alerts->shown.size(), 1u) << "an opened store is not asked about again";
}

// The salvage reads every readable row and the reset moves files: the choice in the alert only
// starts them in the background, like the open that follows. Until that has ended the damaged
// file is as it was, the library says it is opening, and what changes the history waits.
TEST_F(MediaLibraryTest, SalvageAndResetRunInTheBackgroundAndChangesMadeMeanwhileWait) {
    struct Case {
        const char* answer;
        bool rowsComeBack;
    };
    for (const Case& c : {Case{"복구 시도", true}, Case{"초기화", false}}) {
        SCOPED_TRACE(c.answer);
        fs::remove_all(support);
        writeDamagedHistory();
        std::ifstream in(support + "/History.sqlite", std::ios::binary);
        const std::string damaged((std::istreambuf_iterator<char>(in)), {});
        alerts->shown.clear();
        alerts->answers = {c.answer};
        auto library = make();
        ASSERT_TRUE(library->openError());
        published.clear();

        library->resolveOpenFailureIfNeeded();
        ASSERT_EQ(alerts->shown.size(), 1u);
        EXPECT_TRUE(library->isOpening());
        EXPECT_NE(std::find(published.begin(), published.end(), Published::opening), published.end());
        EXPECT_FALSE(fs::exists(support + "/Recovery")) << "the recovery ran on the main actor";
        std::ifstream again(support + "/History.sqlite", std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), damaged);
        writePng(managed + "/New.png", 10, 10);
        const MediaItem fresh = item(managed + "/New.png", 60);
        EXPECT_NO_THROW(library->record(fresh));
        EXPECT_TRUE(library->records().empty());

        finishOpening();
        EXPECT_FALSE(library->isOpening());
        ASSERT_TRUE(library->isOpen());
        EXPECT_FALSE(library->openError());
        EXPECT_TRUE(fs::exists(support + "/Recovery"));
        ASSERT_FALSE(library->records().empty());
        EXPECT_EQ(library->records().front().id(), fresh.id) << "the capture made meanwhile is recorded";
        if (c.rowsComeBack)
            EXPECT_GT(library->records().size(), 100u);
        else
            EXPECT_EQ(library->records().size(), 1u);
        EXPECT_EQ(alerts->shown.size(), 1u);
    }
}

TEST_F(MediaLibraryTest, AFailedSalvageAsksAgainWithItsErrorAndResetStartsAnew) {
    fs::create_directories(support);
    std::ofstream(support + "/History.sqlite") << std::string(8192, 'z');
    alerts->answers = {"복구 시도", "초기화"};
    auto library = make();
    library->resolveOpenFailureIfNeeded();
    settle();  // the failed salvage, the alert again, then the reset and its open
    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_NE(alerts->shown[1].informativeText.find("기록을 복구하지 못했어요."), std::string::npos)
        << alerts->shown[1].informativeText;
    EXPECT_TRUE(library->isOpen());
    EXPECT_TRUE(library->records().empty());
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(support + "/Recovery")) {
        if (fs::exists(entry.path() / "History.sqlite")) folders.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(folders.size(), 1u);
    // "History yyyy-MM-dd HH.mm.ss"
    EXPECT_EQ(folders[0].size(), std::string("History 2000-01-01 00.00.00").size()) << folders[0];
    EXPECT_EQ(folders[0].rfind("History ", 0), 0u);
    EXPECT_EQ(folders[0][21], '.');
}

TEST_F(MediaLibraryTest, ContinuingWithoutHistoryOrQuittingLeavesTheLibraryClosed) {
    fs::create_directories(support);
    std::ofstream(support + "/History.sqlite") << std::string(8192, 'z');
    alerts->answers = {"기록 없이 계속"};
    auto library = make();
    library->resolveOpenFailureIfNeeded();
    EXPECT_EQ(alerts->shown.size(), 1u);
    EXPECT_FALSE(library->isOpen());
    EXPECT_EQ(terminated, 0);
    EXPECT_THROW(library->record(item(managed + "/x.png")), HistoryStoreError);
    library->startMaintenance();  // runs nothing without a database
    settle();

    alerts->answers = {"기록 없이 계속", "종료"};
    library->resolveOpenFailureIfNeeded();
    EXPECT_EQ(terminated, 1);
}

TEST_F(MediaLibraryTest, AnUndamagedFailureIsNotOfferedSalvageOrReset) {
    fs::create_directories(support + "/History.sqlite");  // a folder in the way: cannot open, nothing damaged
    alerts->answers = {"기록 없이 계속"};
    auto library = make();
    ASSERT_TRUE(library->openError());
    EXPECT_FALSE(library->openError()->isDamage());
    library->resolveOpenFailureIfNeeded();
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].buttons, (std::vector<std::string>{"기록 없이 계속", "종료"}));
    EXPECT_TRUE(fs::is_directory(support + "/History.sqlite"));
    EXPECT_FALSE(fs::exists(support + "/Recovery"));
}

TEST_F(MediaLibraryTest, BackfillMakesMissingThumbnailsAndSkipsGoneFiles) {
    writePng(saved + "/Here.png", 640, 480);
    const MediaItem here = item(saved + "/Here.png"), gone = item(saved + "/Gone.png");
    {
        fs::create_directories(support);
        HistoryStore store(Url::fileURL(support + "/History.sqlite"));
        store.upsert(std::vector<HistoryRecord>{entryOf(here), entryOf(gone)});
    }
    auto library = make();
    settle();
    ASSERT_EQ(library->records().size(), 2u);
    EXPECT_TRUE(HistoryThumbnailer::existing(here.id, thumbs()));
    EXPECT_FALSE(HistoryThumbnailer::existing(gone.id, thumbs()));
    EXPECT_EQ(library->missing(), std::unordered_set<Uuid>{gone.id});
}

}  // namespace

namespace {

TEST_F(MediaLibraryTest, RecordingKeepsTheListInTheStoresOrder) {
    auto library = make();
    std::vector<MediaItem> items;
    for (int i = 0; i < 12; ++i) {
        MediaItem m = item(saved + "/S" + std::to_string(i) + ".png", double(i % 3) * 100);  // equal dates, ids decide
        items.push_back(m);
        library->record(m);
    }
    items[4].url = Url::fileURL(saved + "/again.png");
    library->record(items[4]);  // an update moves nothing but its fields
    library->forget({items[7]});
    library->record(items[7]);  // a tombstone comes back
    HistoryStore store(Url::fileURL(support + "/History.sqlite"));
    EXPECT_EQ(library->records(), store.records(false));
    ASSERT_EQ(library->items().size(), library->records().size());
    for (size_t i = 0; i < library->items().size(); ++i) EXPECT_EQ(library->items()[i], library->records()[i].item);
}

}  // namespace
