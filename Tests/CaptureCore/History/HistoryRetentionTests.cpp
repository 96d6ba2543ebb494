#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "CaptureCore/History/HistoryRetention.h"
#include "CaptureCore/History/HistoryStore.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "HistoryFixtures.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::test;
namespace fs = std::filesystem;

namespace {

std::vector<Uuid> idsOf(const std::vector<HistoryRecord>& records) {
    std::vector<Uuid> out;
    for (const auto& r : records) out.push_back(r.id());
    return out;
}

TEST(HistoryRetentionRules, ExpiredOrderAndLimits) {
    std::vector<HistoryRecord> live;
    for (int i = 0; i < 501; ++i)
        live.push_back(historyRecord("/p/" + std::to_string(i) + ".png", 1000.0 + i));
    std::vector<HistoryRecord> all;
    all.push_back(live[250]);
    for (int i = 0; i < 3; ++i)
        all.push_back(historyRecord("/p/d" + std::to_string(i) + ".png", 1, MediaItem::Kind::image, true));
    for (const auto& r : live) all.push_back(r);
    all.erase(all.begin() + 4 + 250);  // live[250] came first
    auto expired = HistoryRetention::expired(all, 0, 500, kNow);
    ASSERT_EQ(expired.size(), 4u);
    EXPECT_TRUE(expired[0].deleted && expired[1].deleted && expired[2].deleted) << "marked ones first";
    EXPECT_EQ(expired[3], live[500]) << "then the oldest live one";

    EXPECT_EQ(idsOf(HistoryRetention::expired(all, 0, 0, kNow)), idsOf({all[1], all[2], all[3]}))
        << "no limits: only the marked ones";
    auto edge = historyRecord("/p/edge.png", 30 * 86400.0),
         older = historyRecord("/p/older.png", 30 * 86400.0 + 0.001);
    EXPECT_EQ(idsOf(HistoryRetention::expired({edge, older}, 30, 0, kNow)), idsOf({older}));

    // Equal dates straddling the cap: the higher UUID text stays.
    auto a = historyRecord("/p/a.png", 5), b = historyRecord("/p/b.png", 5);
    b.item.created = a.item.created;
    auto low = a.id().string() < b.id().string() ? a : b;
    EXPECT_EQ(idsOf(HistoryRetention::expired({a, b}, 0, 1, kNow)), idsOf({low}));
}

TEST(HistoryRetentionRules, Ownership) {
    TempDir dir;
    fs::create_directories(dir.file("real/Captures/sub"));
    fs::create_directory_symlink(dir.file("real/Captures"), dir.file("link"));
    Url managed = Url::fileURL(dir.file("link"));
    struct Case {
        Url file;
        Url folder;
        bool owned;
    };
    const Case cases[] = {
        {Url::fileURL(dir.file("real/Captures/a.png")), managed, true},
        {Url::fileURL(dir.file("link/sub/a.png")), managed, true},
        {Url::fileURL(dir.file("real/Captures")), managed, false},
        {Url::fileURL(dir.file("real/other.png")), managed, false},
        {*Url::parse("file://" + dir.file("elsewhere/../real/Captures/sub/a.png")), managed, true},
        {*Url::parse("file://" + dir.file("real/Captures/../other.png")), managed, false},
        {Url::fileURL("/etc/passwd"), Url::fileURL("/"), false},
        {*Url::parse("https://example.com/a.png"), managed, false},
        {Url::fileURL(dir.file("real/Captures/a.png")), *Url::parse("https://example.com/"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryRetention::ownsFile(c.file, c.folder), c.owned) << c.file.absoluteString();
}

TEST(HistoryRetentionRules, FilesToDeleteAndOrphans) {
    Url managed = Url::fileURL("/m");
    auto old = historyRecord("/m/a.png", 700), twin = historyRecord("/m/a.png", 800);
    auto young = historyRecord("/m/b.png", 599), saved = historyRecord("/home/u/c.png", 700);
    auto shared = historyRecord("/m/s.png", 700), protectedOne = historyRecord("/m/p.png", 700);
    auto live = historyRecord("/m/s.png", 10);
    auto chosen = HistoryRetention::filesToDelete({old, twin, young, saved, shared, protectedOne}, {live},
                                                  managed, {"/m/p.png"}, kNow, 600);
    EXPECT_EQ(chosen, std::vector<Url>{Url::fileURL("/m/a.png")});

    auto keptId = Uuid::random(), goneId = Uuid::random();
    std::string lower = goneId.string();
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    std::vector<Url> files{Url::fileURL("/t/" + keptId.string() + ".jpg"),
                           Url::fileURL("/t/" + lower + ".png"), Url::fileURL("/t/.tmp-" + goneId.string()),
                           Url::fileURL("/t/notes.txt")};
    EXPECT_EQ(HistoryRetention::orphanThumbnails(files, {keptId}), std::vector<Url>{files[1]});
}

class HistoryRetentionTest : public ::testing::Test {
protected:
    TempDir dir;
    Url managed = Url::fileURL(dir.file("Captures"));
    Url thumbnails = Url::fileURL(dir.file("Thumbnails"));
    HistoryStore store{Url::fileURL(dir.file("History.sqlite"))};

    HistoryRecord managedCapture(const std::string& name, double secondsAgo) {
        dir.write("Captures/" + name, "pixels");
        return historyRecord(dir.file("Captures/" + name), secondsAgo);
    }
    HistoryRetentionResult pass(int64_t days, int64_t cap, Date now = kNow) {
        return store.applyRetention(days, cap, now, managed, thumbnails, {}, 600);
    }
};

TEST_F(HistoryRetentionTest, CapExpiresTombstonesThenTheOldest) {
    std::vector<HistoryRecord> rows;
    for (int i = 0; i < 501; ++i)
        rows.push_back(historyRecord("/saved/" + std::to_string(i) + ".png", 1000.0 + i));
    for (int i = 0; i < 3; ++i)
        rows.push_back(
            historyRecord("/saved/d" + std::to_string(i) + ".png", 5, MediaItem::Kind::image, true));
    store.upsert(rows);
    dir.write("Thumbnails/" + rows[500].id().string() + ".jpg", "t");
    dir.write("Thumbnails/" + rows[0].id().string() + ".jpg", "t");
    auto result = pass(0, 500);
    ASSERT_EQ(result.removedIDs.size(), 4u);
    EXPECT_EQ(result.removedIDs[3], rows[500].id());
    EXPECT_EQ(std::unordered_set<Uuid>(result.removedIDs.begin(), result.removedIDs.begin() + 3),
              (std::unordered_set<Uuid>{rows[501].id(), rows[502].id(), rows[503].id()}));
    EXPECT_EQ(result.deletedThumbnails, 1);
    EXPECT_TRUE(fileExists(dir.file("Thumbnails/" + rows[0].id().string() + ".jpg")));
    EXPECT_TRUE(result.deletedFiles.empty()) << "saved files are never deleted";
    EXPECT_EQ(store.count(true), 500);
}

// The store picks the expired rows in SQL: each case sits on an edge of the age window or the
// cap, and the pass must remove exactly the rows the rules name (the rules in memory agree).
TEST_F(HistoryRetentionTest, SqlSelectsExactlyTheRowsOnTheExpiredSideOfEachEdge) {
    constexpr double kDay = 86400;
    struct Row {
        const char* name;
        double age;
        bool marked = false;
    };
    struct Case {
        const char* what;
        int64_t days, cap;
        std::vector<Row> rows;  // ids rise in this order: a later row wins a tie of dates
        std::set<std::string> expired;
    };
    const Case cases[] = {
        {"created exactly at the cutoff stays", 30, 0, {{"edge", 30 * kDay}, {"new", 10}}, {}},
        {"a millisecond older goes", 30, 0, {{"older", 30 * kDay + 0.001}, {"new", 10}}, {"older"}},
        {"a marked row goes however new", 30, 0, {{"marked", 1, true}, {"new", 10}}, {"marked"}},
        {"no limits: only marked rows", 0, 0, {{"ancient", 3000 * kDay}, {"marked", 5, true}}, {"marked"}},
        {"as many as the cap: none", 0, 2, {{"a", 10}, {"b", 20}}, {}},
        {"one over the cap: the oldest", 0, 2, {{"a", 10}, {"b", 20}, {"c", 30}}, {"c"}},
        {"marked rows take no place under the cap", 0, 2, {{"m", 1, true}, {"a", 10}, {"b", 20}}, {"m"}},
        {"rows past the cutoff take no place under the cap",
         30, 2, {{"a", 10}, {"b", 20}, {"old", 31 * kDay}}, {"old"}},
        {"a tie of dates on the cap: the higher id stays", 0, 1, {{"low", 50}, {"high", 50}}, {"low"}},
        {"every edge at once",
         30, 2,
         {{"m", 2, true}, {"a", 10}, {"b", 20}, {"c", 29 * kDay}, {"old", 30 * kDay + 1}, {"mold", 40 * kDay, true}},
         {"m", "c", "old", "mold"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)store.removeAll();
        std::vector<HistoryRecord> rows;
        std::map<Uuid, std::string> names;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            HistoryRecord r = historyRecord(std::string("/saved/") + c.rows[i].name + ".png", c.rows[i].age,
                                            MediaItem::Kind::image, c.rows[i].marked);
            char id[64];
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zu", i + 1);
            r.item.id = *Uuid::parse(id);
            names[r.id()] = c.rows[i].name;
            rows.push_back(r);
        }
        store.upsert(rows);
        std::set<std::string> byRules;
        for (const auto& r : HistoryRetention::expired(rows, c.days, c.cap, kNow)) byRules.insert(names[r.id()]);
        EXPECT_EQ(byRules, c.expired) << "the rules themselves";

        const auto result = pass(c.days, c.cap);
        std::set<std::string> removed;
        for (const auto& id : result.removedIDs) removed.insert(names[id]);
        EXPECT_EQ(removed, c.expired);
        EXPECT_EQ(result.removedIDs.size(), c.expired.size()) << "each row once";
        EXPECT_EQ(store.count(true), int64_t(rows.size() - c.expired.size()));
        EXPECT_TRUE(pass(c.days, c.cap).removedIDs.empty()) << "a second pass finds nothing more";
    }
}

// The first pass of an open store sweeps the thumbnail folder for files of no row; later passes
// take only the thumbnails of the rows they remove, so that they read no more than those rows.
TEST_F(HistoryRetentionTest, ThumbnailsOfRemovedRowsGoAndOrphansAreSweptOncePerOpenStore) {
    auto live = historyRecord("/saved/live.png"), marked = historyRecord("/saved/marked.png", 60, MediaItem::Kind::image, true);
    store.upsert(std::vector<HistoryRecord>{live, marked});
    const std::string orphan = Uuid::random().string();
    for (const std::string& name : {live.id().string() + ".jpg", marked.id().string() + ".png", orphan + ".jpg"})
        dir.write("Thumbnails/" + name, "t");
    const auto first = pass(0, 0);
    EXPECT_EQ(first.deletedThumbnails, 2);
    EXPECT_FALSE(fileExists(dir.file("Thumbnails/" + orphan + ".jpg")));
    EXPECT_TRUE(fileExists(dir.file("Thumbnails/" + live.id().string() + ".jpg")));

    const std::string later = Uuid::random().string();
    dir.write("Thumbnails/" + later + ".jpg", "t");
    store.markDeleted({live.id()});
    const auto second = pass(0, 0);
    EXPECT_EQ(second.removedIDs, std::vector<Uuid>{live.id()});
    EXPECT_EQ(second.deletedThumbnails, 1);
    EXPECT_FALSE(fileExists(dir.file("Thumbnails/" + live.id().string() + ".jpg")));

    HistoryStore reopened(Url::fileURL(dir.file("History.sqlite")));
    EXPECT_EQ(reopened.applyRetention(0, 0, kNow, managed, thumbnails, {}, 600).deletedThumbnails, 1);
    EXPECT_FALSE(fileExists(dir.file("Thumbnails/" + later + ".jpg"))) << "swept by the next launch's first pass";
}

TEST_F(HistoryRetentionTest, AFileInsideTheGraceIsKeptThenRemovedByALaterPass) {
    auto fresh = managedCapture("fresh.png", 599);
    auto old = managedCapture("old.png", 4000);
    store.upsert(std::vector<HistoryRecord>{fresh, old});
    store.markDeleted({fresh.id(), old.id()});

    auto first = pass(0, 0);
    EXPECT_EQ(first.removedIDs, std::vector<Uuid>{old.id()});
    EXPECT_EQ(first.deletedFiles, std::vector<Url>{old.item.url});
    EXPECT_EQ(first.tombstonedIDs, std::vector<Uuid>{fresh.id()});
    EXPECT_TRUE(fileExists(fresh.item.url.path())) << "inside the grace";
    EXPECT_EQ(store.count(true), 1) << "its row waits";
    EXPECT_EQ(store.count(false), 0);

    auto later = pass(0, 0, kNow.adding(2));
    EXPECT_EQ(later.removedIDs, std::vector<Uuid>{fresh.id()});
    EXPECT_EQ(later.deletedFiles, std::vector<Url>{fresh.item.url});
    EXPECT_FALSE(fileExists(fresh.item.url.path()));
    EXPECT_EQ(store.count(true), 0);
}

TEST_F(HistoryRetentionTest, ALiveCaptureInsideTheGraceOverTheCapBecomesATombstone) {
    auto newest = managedCapture("new.png", 10), oldest = managedCapture("oldest.png", 20);
    store.upsert(std::vector<HistoryRecord>{newest, oldest});
    auto result = pass(0, 1);
    EXPECT_TRUE(result.removedIDs.empty());
    EXPECT_EQ(result.tombstonedIDs, std::vector<Uuid>{oldest.id()});
    EXPECT_EQ(store.records(false).size(), 1u) << "hidden from the history at once";
    EXPECT_TRUE(store.record(oldest.id())->deleted);
    auto after = pass(0, 1, kNow.adding(600));
    EXPECT_EQ(after.deletedFiles, std::vector<Url>{oldest.item.url});
}

TEST_F(HistoryRetentionTest, SharedProtectedAndMissingFiles) {
    auto a = managedCapture("a.png", 4000), alsoA = a, keep = managedCapture("keep.png", 4000);
    alsoA.item.id = Uuid::random();
    auto live = historyRecord(keep.item.url.path(), 10);
    auto clipped = managedCapture("clip.png", 4000);
    auto vanished = historyRecord(dir.file("Captures/vanished.png"), 4000);
    store.upsert(std::vector<HistoryRecord>{a, alsoA, keep, live, clipped, vanished});
    store.markDeleted({a.id(), alsoA.id(), keep.id(), clipped.id(), vanished.id()});
    auto result = store.applyRetention(0, 0, kNow, managed, thumbnails, {clipped.item.url.path()}, 600);
    EXPECT_EQ(result.removedIDs.size(), 4u);
    EXPECT_EQ(result.deletedFiles, std::vector<Url>{a.item.url})
        << "once, and nothing a live entry or the clipboard uses";
    EXPECT_TRUE(fileExists(keep.item.url.path()));
    EXPECT_TRUE(fileExists(clipped.item.url.path()));
    EXPECT_EQ(result.deletedThumbnails, 0) << "a missing thumbnail folder is no error";
    // The file on the clipboard keeps its hidden row, so a pass after the paste deletes both.
    EXPECT_EQ(result.tombstonedIDs, std::vector<Uuid>{clipped.id()});
    EXPECT_EQ(store.count(true), 2);
    EXPECT_EQ(store.count(false), 1) << "the live entry";
    auto later = store.applyRetention(0, 0, kNow, managed, thumbnails, {}, 600);
    EXPECT_EQ(later.removedIDs, std::vector<Uuid>{clipped.id()});
    EXPECT_EQ(later.deletedFiles, std::vector<Url>{clipped.item.url});
    EXPECT_EQ(store.count(true), 1);
}

TEST_F(HistoryRetentionTest, NoUnsavedFileIsLeftWithoutARowWhateverHoldsItBack) {
    // Each way an unsaved file may have to wait, and one whose file is gone already; the entry
    // expires either because it was marked deleted or because a newer one fills the cap of 1.
    struct Case {
        const char* name;
        double age;
        bool onClipboard;
        bool fileThere;
        bool rowWaits;
    };
    const Case cases[] = {
        {"young", 30, false, true, true},
        {"clipboard", 4000, true, true, true},
        {"young-clipboard", 30, true, true, true},
        {"young-gone", 30, false, false, false},
        {"old", 4000, false, true, false},
    };
    for (const Case& c : cases) {
        for (const bool marked : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (marked ? ", marked deleted" : ", over the cap"));
            (void)store.removeAll();
            const std::string name = std::string(c.name) + (marked ? "-marked" : "-capped");
            auto r = managedCapture(name + ".png", c.age);
            auto newer = managedCapture(name + "-newer.png", 1);
            if (!c.fileThere) fs::remove(r.item.url.path());
            store.upsert(std::vector<HistoryRecord>{r, newer});
            if (marked) store.markDeleted({r.id()});
            std::unordered_set<std::string> clipboard;
            if (c.onClipboard) clipboard.insert(r.item.url.path());
            const auto result = store.applyRetention(0, 1, kNow, managed, thumbnails, clipboard, 600);
            EXPECT_EQ(store.record(r.id()).has_value(), c.rowWaits);
            if (c.fileThere) {
                EXPECT_EQ(fileExists(r.item.url.path()), c.rowWaits) << "a file stays only with its row";
            }
            EXPECT_EQ(result.tombstonedIDs, c.rowWaits ? std::vector<Uuid>{r.id()} : std::vector<Uuid>{});
            if (c.rowWaits) {
                EXPECT_TRUE(store.record(r.id())->deleted) << "hidden from the history";
            }
            ASSERT_TRUE(store.record(newer.id()));
            EXPECT_FALSE(store.record(newer.id())->deleted);
        }
    }
}

TEST_F(HistoryRetentionTest, ARootManagedFolderOwnsNothing) {
    auto r = managedCapture("root.png", 4000);
    store.upsert(r);
    store.markDeleted({r.id()});
    auto result = store.applyRetention(0, 0, kNow, Url::fileURL("/"), thumbnails, {}, 600);
    EXPECT_EQ(result.removedIDs, std::vector<Uuid>{r.id()});
    EXPECT_TRUE(result.deletedFiles.empty());
    EXPECT_TRUE(fileExists(r.item.url.path()));
}

TEST_F(HistoryRetentionTest, ASymlinkedManagedFolderStillOwns) {
    auto r = managedCapture("linked.png", 4000);
    fs::create_directory_symlink(dir.file("Captures"), dir.file("CapturesLink"));
    store.upsert(r);
    store.markDeleted({r.id()});
    auto result =
        store.applyRetention(0, 0, kNow, Url::fileURL(dir.file("CapturesLink")), thumbnails, {}, 600);
    EXPECT_EQ(result.deletedFiles, std::vector<Url>{r.item.url});
    EXPECT_FALSE(fileExists(r.item.url.path()));
}

TEST_F(HistoryRetentionTest, RowsWithoutUuidTextAreDeletedInSql) {
    store.upsert(historyRecord("/saved/good.png"));
    sqlite3* raw = nullptr;
    sqlite3_open(dir.file("History.sqlite").c_str(), &raw);
    sqlite3_exec(
        raw,
        "INSERT INTO captures (id, kind, source, path, file_name, created) VALUES ('bad', 'image', 'area', "
        "'/x', 'x', 1), ('6f1c1d0e-3b5a-4c7e-9a2b-1c2d3e4f5a6bb', 'image', 'area', '/y', 'y', 1), "
        "('6f1c1d0e-3b5a-4c7e-9a2b-1c2d3e4f5a6b', 'image', 'area', '/z', 'z', 1767225000)",
        nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    EXPECT_EQ(store.count(true), 4);
    auto result = pass(0, 0);
    EXPECT_TRUE(result.removedIDs.empty());
    EXPECT_EQ(store.count(true), 2) << "the lower-case UUID row stays";
}

TEST_F(HistoryRetentionTest, CleanFilesAloneAfterClearingTheHistory) {
    auto r = managedCapture("cleared.png", 4000);
    dir.write("Thumbnails/" + r.id().string() + ".jpg", "t");
    store.upsert(r);
    auto all = store.removeAll();
    auto result = HistoryStore::cleanFiles(all, {}, managed, thumbnails, {}, kNow, 600);
    EXPECT_EQ(result.removedIDs, std::vector<Uuid>{r.id()});
    EXPECT_EQ(result.deletedFiles, std::vector<Url>{r.item.url});
    EXPECT_EQ(result.deletedThumbnails, 1);
}

}  // namespace

// Years of history expire a batch at a time: each batch is its own transaction, its result is
// handed on as soon as it is done, and the store answers other calls between batches. Marked,
// too old and surplus rows all go through batches, and every one of them goes.
TEST_F(HistoryRetentionTest, ManyExpiredRowsGoInBoundedBatchesWithTheStoreFreeBetweenThem) {
    const int64_t batch = HistoryStore::kRetentionBatch;
    std::vector<HistoryRecord> rows;
    for (int64_t i = 0; i < 2 * batch + 100; ++i)  // too old
        rows.push_back(historyRecord("/saved/old " + std::to_string(i) + ".png", 40 * 86400.0 + double(i)));
    for (int64_t i = 0; i < batch + 10; ++i)  // marked deleted
        rows.push_back(historyRecord("/saved/marked " + std::to_string(i) + ".png", 5, MediaItem::Kind::image, true));
    for (int64_t i = 0; i < batch + 50; ++i)  // inside the window: all but the cap's newest 20 are surplus
        rows.push_back(historyRecord("/saved/new " + std::to_string(i) + ".png", 100.0 + double(i)));
    store.upsert(rows);
    const int64_t before = store.count(true);
    ASSERT_EQ(before, 4 * batch + 160);

    std::vector<size_t> sizes;
    std::vector<int64_t> left;
    std::unordered_set<Uuid> removed;
    const HistoryRetentionResult total = store.applyRetention(
        30, 20, kNow, managed, thumbnails, {}, 600, [&](HistoryRetentionResult part) {
            sizes.push_back(part.removedIDs.size());
            removed.insert(part.removedIDs.begin(), part.removedIDs.end());
            left.push_back(store.count(true));  // the store is not held between batches
        });
    EXPECT_TRUE(total.removedIDs.empty()) << "each batch went to the callback instead";
    ASSERT_GE(sizes.size(), 6u);
    for (size_t size : sizes) EXPECT_LE(int64_t(size), batch);
    for (size_t i = 1; i < left.size(); ++i) EXPECT_LT(left[i], left[i - 1]) << "each batch is committed on its own";
    EXPECT_EQ(int64_t(removed.size()), before - 20);
    EXPECT_EQ(store.count(true), 20);
    // The newest 20 stay.
    for (int64_t i = 0; i < 20; ++i) EXPECT_FALSE(removed.count(rows[size_t(3 * batch + 110 + i)].id())) << i;
}
