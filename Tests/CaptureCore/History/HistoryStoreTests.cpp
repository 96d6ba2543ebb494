#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>

#include "CaptureCore/History/HistoryStore.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "HistoryFixtures.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::test;

namespace {

using Reason = HistoryStoreError::Reason;

// A second connection of our own, to look at the file as SQLite sees it.
class Peek {
public:
    explicit Peek(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~Peek() { sqlite3_close_v2(db_); }
    std::string text(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        std::string out = "<none>";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return out;
    }
    int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

HistoryStoreError openError(const std::string& path) {
    try {
        HistoryStore store(Url::fileURL(path));
    } catch (const HistoryStoreError& e) {
        return e;
    }
    return HistoryStoreError(Reason::query, -1, "opened");
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

std::vector<std::string> paths(const std::vector<HistoryRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.fileName());
    return out;
}

class HistoryStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string dbPath = dir.file("support/History.sqlite");
    std::unique_ptr<HistoryStore> store = std::make_unique<HistoryStore>(Url::fileURL(dbPath));
};

TEST_F(HistoryStoreTest, AMissingFolderGetsAPrivateDatabaseWithSchemaVersionOne) {
    Peek peek(dbPath);
    EXPECT_EQ(peek.text("PRAGMA user_version"), "1");
    EXPECT_EQ(peek.text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(
        peek.text(
            "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'index' AND "
            "name LIKE 'captures_%' ORDER BY name)"),
        "captures_created,captures_deleted,captures_path");
    EXPECT_EQ(peek.text("SELECT count(*) FROM pragma_table_info('captures')"), "16");
    EXPECT_EQ(modeOf(dir.file("support")), 0700u);
    store->upsert(historyRecord("/p/a.png"));
    for (const auto& file : HistoryStore::databaseFiles(Url::fileURL(dbPath)))
        if (fileExists(file.path())) {
            EXPECT_EQ(modeOf(file.path()), 0600u) << file.path();
        }
}

TEST_F(HistoryStoreTest, RoundTripsEveryFieldAndReplacesById) {
    HistoryRecord r = historyRecord("/p/x/../shot.png");
    r.item.url = *Url::parse("file:///p/x/../shot.png");
    r.item.kind = MediaItem::Kind::video;
    r.item.source = MediaItem::Source::videoEditor;
    r.item.created = Date::fromUnixSeconds(1767225600.125);
    r.item.pixelSize = Size{1920, 1080};
    r.item.duration = 12.5;
    r.item.screenRect = Rect(10, 20, -30, 40);  // stored normalised
    r.byteSize = 123456789012;
    r.thumbnail = Url::fileURL("/t/A.jpg");
    store->upsert(r);

    auto back = store->record(r.id());
    ASSERT_TRUE(back);
    HistoryRecord expected = r;
    expected.item.url = Url::fileURL("/p/shot.png");
    expected.item.screenRect = Rect(-20, 20, 30, 40);
    EXPECT_EQ(*back, expected);

    HistoryRecord second = historyRecord("/p/other.png");
    second.item.id = r.id();
    store->upsert(second);
    EXPECT_EQ(store->count(true), 1);
    EXPECT_EQ(store->record(r.id()), second) << "a replaced row keeps nothing of the old one";
}

TEST_F(HistoryStoreTest, RandomBytesAreCorruptAndLeftUntouched) {
    std::string path = dir.file("junk/History.sqlite");
    std::mt19937 rng(7);
    std::string junk(8192, '\0');
    for (auto& c : junk) c = static_cast<char>(rng());
    dir.write("junk/History.sqlite", junk);

    HistoryStoreError e = openError(path);
    EXPECT_EQ(e.reason, Reason::corrupt);
    EXPECT_TRUE(e.isDamage());
    EXPECT_EQ(e.code, SQLITE_NOTADB);
    EXPECT_EQ(std::string(e.what()), "캡처 기록 파일을 열지 못했어요. (26) file is not a database");
    auto after = readFileBytes(path);
    ASSERT_TRUE(after);
    EXPECT_EQ(std::string(after->begin(), after->end()), junk);
}

TEST_F(HistoryStoreTest, ABusyDatabaseIsReportedAsBusyNotCorrupt) {
    // A database in rollback-journal mode whose writer holds the exclusive lock: switching it to
    // write-ahead logging has to wait, and gives up after the busy timeout.
    std::string path = dir.file("busy/History.sqlite");
    createDirectories(dir.file("busy"));
    Peek writer(path);
    ASSERT_EQ(writer.exec("CREATE TABLE t(x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);"), SQLITE_OK);
    HistoryStoreError e = openError(path);
    EXPECT_EQ(e.reason, Reason::open);
    EXPECT_EQ(e.code & 0xff, SQLITE_BUSY);
    EXPECT_FALSE(e.isDamage()) << "a database in use must never be offered for a reset";
    writer.exec("COMMIT");
    EXPECT_NO_THROW(HistoryStore(Url::fileURL(path))) << "the same file opens once the writer is done";
}

TEST_F(HistoryStoreTest, LaterOrUnversionedSchemasKeepTheirRows) {
    std::string later = dir.file("later.sqlite");
    {
        Peek p(later);
        p.exec(
            "CREATE TABLE captures (id TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, source TEXT NOT NULL, "
            "path TEXT "
            "NOT NULL, file_name TEXT NOT NULL, byte_size INTEGER, width REAL, height REAL, duration REAL, "
            "thumbnail_path TEXT, created REAL NOT NULL, deleted INTEGER NOT NULL DEFAULT 0, screen_x REAL, "
            "screen_y REAL, screen_w REAL, screen_h REAL, extra TEXT);"
            "INSERT INTO captures (id, kind, source, path, file_name, created) VALUES "
            "('6f1c1d0e-3b5a-4c7e-9a2b-1c2d3e4f5a6b', 'sticker', 'moon', '/p/lower.png', 'lower.png', "
            "1767225000),"
            "('not-a-uuid', 'image', 'area', '/p/bad.png', 'bad.png', 1767225000);"
            "PRAGMA user_version = 2;");
    }
    HistoryStore s(Url::fileURL(later));
    auto rows = s.records(true);
    ASSERT_EQ(rows.size(), 1u) << "the row without UUID text is skipped";
    EXPECT_EQ(rows[0].item.id.string(), "6F1C1D0E-3B5A-4C7E-9A2B-1C2D3E4F5A6B");
    EXPECT_EQ(rows[0].item.kind, MediaItem::Kind::image);
    EXPECT_EQ(rows[0].item.source, MediaItem::Source::imported);
    EXPECT_EQ(s.count(true), 2) << "but counted";
    s.close();
    EXPECT_EQ(Peek(later).text("PRAGMA user_version"), "2");

    std::string unversioned = dir.file("zero.sqlite");
    {
        Peek p(unversioned);
        p.exec(
            "CREATE TABLE captures (id TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, source TEXT NOT NULL, "
            "path TEXT "
            "NOT NULL, file_name TEXT NOT NULL, byte_size INTEGER, width REAL, height REAL, duration REAL, "
            "thumbnail_path TEXT, created REAL NOT NULL, deleted INTEGER NOT NULL DEFAULT 0, screen_x REAL, "
            "screen_y REAL, screen_w REAL, screen_h REAL);"
            "INSERT INTO captures (id, kind, source, path, file_name, created) VALUES "
            "('6F1C1D0E-3B5A-4C7E-9A2B-1C2D3E4F5A6B', 'gif', 'timer', '/p/kept.gif', 'kept.gif', "
            "1767225000);");
    }
    HistoryStore z(Url::fileURL(unversioned));
    EXPECT_EQ(z.count(true), 1);
    z.close();
    EXPECT_EQ(Peek(unversioned).text("PRAGMA user_version"), "1");
}

// A file of version 1 from before the index of deleted rows gets it at open, keeping its version
// and rows, so that retention never has to read the whole table to find them.
TEST_F(HistoryStoreTest, AVersionOneFileGetsTheIndexOfDeletedRows) {
    const std::string older = dir.file("older.sqlite");
    {
        Peek p(older);
        p.exec(
            "CREATE TABLE captures (id TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, source TEXT NOT NULL, "
            "path TEXT NOT NULL, file_name TEXT NOT NULL, byte_size INTEGER, width REAL, height REAL, duration REAL, "
            "thumbnail_path TEXT, created REAL NOT NULL, deleted INTEGER NOT NULL DEFAULT 0, screen_x REAL, "
            "screen_y REAL, screen_w REAL, screen_h REAL);"
            "CREATE INDEX captures_created ON captures(created DESC); CREATE INDEX captures_path ON captures(path);"
            "INSERT INTO captures (id, kind, source, path, file_name, created, deleted) VALUES "
            "('6F1C1D0E-3B5A-4C7E-9A2B-1C2D3E4F5A6B', 'image', 'area', '/p/gone.png', 'gone.png', 1767225000, 1);"
            "PRAGMA user_version = 1;");
    }
    {
        HistoryStore s(Url::fileURL(older));
        EXPECT_EQ(s.count(true), 1);
    }
    Peek peek(older);
    EXPECT_EQ(peek.text("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'captures_deleted'"), "1");
    EXPECT_EQ(peek.text("PRAGMA user_version"), "1");
}

// The version said 1 but the table had lost columns: the store opened and then failed every read
// for ever. Such a file is damage now, and the salvage keeps what its rows still hold.
TEST_F(HistoryStoreTest, ATableMissingAColumnIsDamageAndItsRowsAreSalvaged) {
    const std::string broken = dir.file("broken/History.sqlite");
    ASSERT_FALSE(createDirectories(dir.file("broken")));
    {
        Peek p(broken);
        ASSERT_EQ(p.exec("CREATE TABLE captures (id TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, "
                         "source TEXT NOT NULL, path TEXT NOT NULL, file_name TEXT NOT NULL, byte_size INTEGER, "
                         "width REAL, height REAL, duration REAL, thumbnail_path TEXT, created REAL NOT NULL);"
                         "INSERT INTO captures (id, kind, source, path, file_name, created) VALUES "
                         "('6F1C1D0E-3B5A-4C7E-9A2B-1C2D3E4F5A6B', 'gif', 'timer', '/p/kept.gif', 'kept.gif', 1767225000);"
                         "PRAGMA user_version = 1;"),
                  SQLITE_OK);
    }
    for (const char* version : {"1", "0", "2"}) {
        SCOPED_TRACE(std::string("user version ") + version);
        Peek(broken).exec(std::string("PRAGMA user_version = ") + version);
        HistoryStoreError error = openError(broken);
        EXPECT_EQ(error.reason, Reason::corrupt);
        EXPECT_TRUE(error.isDamage());
        EXPECT_NE(error.message.find("deleted"), std::string::npos) << error.message;
    }
    EXPECT_EQ(HistoryStore::salvage(Url::fileURL(broken), Url::fileURL(dir.file("broken/Recovery")),
                                    Date::fromUnixSeconds(1767225600)),
              1);
    HistoryStore repaired(Url::fileURL(broken));
    auto rows = repaired.records(false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].item.url.path(), "/p/kept.gif");
    EXPECT_EQ(rows[0].item.kind, MediaItem::Kind::gif);
    EXPECT_FALSE(rows[0].deleted);
}

// A row of megabytes (a 64 MB path took 782 MB and seconds at start-up) is never copied out of
// SQLite: a path beyond any real one makes the row damaged, an oversized thumbnail path or kind
// reads as absent.
TEST_F(HistoryStoreTest, OversizedColumnsAreNotRead) {
    auto a = historyRecord("/p/a.png", 30), b = historyRecord("/p/b.png", 20), c = historyRecord("/p/c.png", 10);
    a.thumbnail = Url::fileURL("/t/a.png");
    b.item.kind = MediaItem::Kind::gif;
    store->upsert(std::vector<HistoryRecord>{a, b, c});
    {
        Peek p(dbPath);
        const std::string huge = "'/' || replace(hex(zeroblob(2000000)), '0', 'a')";  // 4 MB of text
        ASSERT_EQ(p.exec("UPDATE captures SET path = " + huge + " WHERE id = '" + c.id().string() + "'"), SQLITE_OK);
        ASSERT_EQ(p.exec("UPDATE captures SET thumbnail_path = " + huge + ", kind = " + huge + " WHERE id = '" +
                         a.id().string() + "'"),
                  SQLITE_OK);
        ASSERT_EQ(p.exec("UPDATE captures SET source = " + huge + " WHERE id = '" + b.id().string() + "'"), SQLITE_OK);
    }
    auto rows = store->records(false);
    ASSERT_EQ(paths(rows), (std::vector<std::string>{"b.png", "a.png"}));
    EXPECT_EQ(rows[0].item.kind, MediaItem::Kind::gif);
    EXPECT_EQ(rows[0].item.source, MediaItem::Source::imported);
    EXPECT_EQ(rows[1].item.kind, MediaItem::Kind::image);
    EXPECT_FALSE(rows[1].thumbnail);
    EXPECT_EQ(store->records(HistoryFilter{HistoryKindFilter::all, HistoryTimeFilter::all, "캡처", 0},
                             Date::fromUnixSeconds(1767225600)).size(),
              0u);
    EXPECT_FALSE(store->record(c.id()));
    EXPECT_EQ(store->count(false), 3) << "counted, as a row that does not decode is";
}

// Pages of the listing, joined, are the listing: equal creation times are split by the id, rows
// marked deleted are left out or kept as asked, and the last page says there is no more.
TEST_F(HistoryStoreTest, PagesJoinIntoTheWholeListing) {
    std::vector<HistoryRecord> records;
    for (int i = 0; i < 23; ++i) {
        records.push_back(historyRecord("/p/" + std::to_string(i) + ".png", 100 - (i / 3)));  // threes share a time
        records.back().deleted = i % 5 == 0;
    }
    store->upsert(records);
    for (bool includeDeleted : {false, true}) {
        for (int64_t limit : {1, 4, 7, 23, 100}) {
            SCOPED_TRACE(std::to_string(limit) + (includeDeleted ? " with deleted" : " live"));
            std::vector<HistoryRecord> joined;
            std::optional<HistoryStore::PageEnd> after;
            int pages = 0;
            do {
                auto page = store->page(includeDeleted, after, limit);
                EXPECT_LE(int64_t(page.records.size()), limit);
                joined.insert(joined.end(), page.records.begin(), page.records.end());
                after = page.next;
                ASSERT_LT(++pages, 100);
            } while (after);
            EXPECT_EQ(joined, store->records(includeDeleted));
        }
    }
    EXPECT_EQ(store->page(false, std::nullopt, 0).records.size(), 1u) << "a page holds at least one row";
}

TEST_F(HistoryStoreTest, AListWithOneBadRecordStoresNone) {
    std::vector<HistoryRecord> five;
    for (int i = 0; i < 5; ++i) five.push_back(historyRecord("/p/" + std::to_string(i) + ".png"));
    five[2].item.created = Date{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_THROW(store->upsert(five), HistoryStoreError);
    EXPECT_EQ(store->count(true), 0);

    five[2] = historyRecord("/p/2.png");
    five[4].item.duration = std::numeric_limits<double>::infinity();
    try {
        store->upsert(five);
        FAIL() << "an infinite duration was stored";
    } catch (const HistoryStoreError& e) {
        EXPECT_EQ(e.reason, Reason::query);
    }
    EXPECT_EQ(store->count(true), 0);
    five[4].item.duration.reset();
    store->upsert(five);
    EXPECT_EQ(store->count(true), 5);
    store->upsert(std::vector<HistoryRecord>{});
}

TEST_F(HistoryStoreTest, SearchTreatsPercentAndUnderscoreLiterally) {
    for (const char* name : {"50% off.png", "500 off.png", "a_b.png", "axb.png", "back\\slash.png",
                             "backslash.png", "Report.PNG"})
        store->upsert(historyRecord(std::string("/p/") + name));
    auto search = [&](const std::string& text, int64_t limit = 0) {
        auto found = paths(
            store->records(HistoryFilter{HistoryKindFilter::all, HistoryTimeFilter::all, text, limit}, kNow));
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(search("0%"), std::vector<std::string>{"50% off.png"});
    EXPECT_EQ(search("_"), std::vector<std::string>{"a_b.png"});
    EXPECT_EQ(search("k\\s"), std::vector<std::string>{"back\\slash.png"});
    EXPECT_EQ(search("  report.png \n"), std::vector<std::string>{"Report.PNG"});
    EXPECT_EQ(search("'; DROP TABLE captures; --"), std::vector<std::string>{});
    EXPECT_EQ(store->count(true), 7);
    EXPECT_EQ(search("png", 2).size(), 2u);
}

TEST_F(HistoryStoreTest, SearchAppliesKindTimeAndTheKoreanLimitAfterMatching) {
    std::vector<HistoryRecord> rows;
    for (int i = 0; i < 30; ++i)
        rows.push_back(historyRecord(
            "/p/" + std::string(i % 2 ? "캡처 " : "capture ") + std::to_string(i) + ".png", 10.0 + i));
    rows.push_back(historyRecord("/p/캡처 video.mp4", 5, MediaItem::Kind::video));
    rows.push_back(historyRecord("/p/캡처 gone.png", 1, MediaItem::Kind::image, true));
    rows.push_back(historyRecord("/p/캡처 edge.png", 604800));
    rows.push_back(historyRecord("/p/캡처 older.png", 604800.001));
    store->upsert(rows);
    using K = HistoryKindFilter;
    using T = HistoryTimeFilter;

    auto korean = store->records(HistoryFilter{K::screenshot, T::all, "캡처", 10}, kNow);
    ASSERT_EQ(korean.size(), 10u) << "the limit counts matches, not rows read";
    for (size_t i = 0; i < korean.size(); ++i) {
        EXPECT_NE(korean[i].fileName().find("캡처"), std::string::npos);
        if (i) {
            EXPECT_GT(korean[i - 1].item.created, korean[i].item.created);
        }
    }
    auto all = store->records(HistoryFilter{K::all, T::all, "캡처", 0}, kNow);
    EXPECT_EQ(all.size(), 15u + 1 + 2) << "live Korean names of every kind";
    auto decomposed = store->records(HistoryFilter{K::all, T::all, "\u110F\u1162\u11B8", 0}, kNow);
    EXPECT_EQ(decomposed.size(), all.size());

    auto week = paths(store->records(HistoryFilter{K::all, T::week, "edge", 0}, kNow));
    EXPECT_EQ(week, std::vector<std::string>{"캡처 edge.png"});
    EXPECT_TRUE(store->records(HistoryFilter{K::all, T::week, "older", 0}, kNow).empty());
    auto videos = paths(store->records(HistoryFilter{K::video, T::all, "", 0}, kNow));
    EXPECT_EQ(videos, std::vector<std::string>{"캡처 video.mp4"});
    // The store's answer equals the filter's own answer over every record.
    EXPECT_EQ(all, (HistoryFilter{K::all, T::all, "캡처", 0}.apply(store->records(true), kNow)));
}

TEST_F(HistoryStoreTest, ListingsAreNewestFirstAndExcludeDeleted) {
    auto a = historyRecord("/p/a.png", 30), b = historyRecord("/p/b.png", 20),
         c = historyRecord("/p/c.png", 10);
    store->upsert(std::vector<HistoryRecord>{a, b, c});
    store->markDeleted({b.id(), Uuid::random()});
    EXPECT_EQ(paths(store->records(false)), (std::vector<std::string>{"c.png", "a.png"}));
    EXPECT_EQ(paths(store->records(true)), (std::vector<std::string>{"c.png", "b.png", "a.png"}));
    EXPECT_EQ(store->count(false), 2);
    store->remove({a.id()});
    store->markDeleted({});
    store->remove({});
    EXPECT_EQ(store->count(true), 2);
    auto removed = store->removeAll();
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(store->count(true), 0);
}

TEST_F(HistoryStoreTest, MoveFileFindsTheStandardisedPath) {
    auto r = historyRecord("/p/a.png");
    r.item.url = *Url::parse("file:///p/sub/../a.png");
    auto twin = historyRecord("/p/a.png");
    store->upsert(std::vector<HistoryRecord>{r, twin});
    auto moved = store->moveFile(*Url::parse("file:///p/./sub/../a.png"), Url::fileURL("/q/b.png"));
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_EQ(store->record(r.id())->item.url, Url::fileURL("/q/b.png"));
    EXPECT_EQ(store->records(HistoryFilter{HistoryKindFilter::all, HistoryTimeFilter::all, "b.png", 0}, kNow)
                  .size(),
              2u)
        << "the file name follows the move";
    EXPECT_TRUE(store->moveFile(Url::fileURL("/p/a.png"), Url::fileURL("/q/c.png")).empty());
}

TEST_F(HistoryStoreTest, ThumbnailAndMetadataFillInOnly) {
    auto r = historyRecord("/p/a.png");
    r.item.pixelSize = Size{100, 50};
    r.item.duration = 3;
    store->upsert(r);
    store->updateMetadata(r.id(), 2048, std::nullopt, std::nullopt);
    auto back = *store->record(r.id());
    EXPECT_EQ(back.byteSize, 2048);
    EXPECT_EQ(back.item.pixelSize, (Size{100, 50}));
    EXPECT_EQ(back.item.duration, 3.0);
    store->updateMetadata(r.id(), std::nullopt, Size{4, 3}, 9.5);
    back = *store->record(r.id());
    EXPECT_EQ(back.byteSize, 2048);
    EXPECT_EQ(back.item.pixelSize, (Size{4, 3}));
    store->setThumbnail(*Url::parse("file:///t/x/../A.jpg"), r.id());
    EXPECT_EQ(store->record(r.id())->thumbnail, Url::fileURL("/t/A.jpg"));
    store->setThumbnail(std::nullopt, r.id());
    EXPECT_FALSE(store->record(r.id())->thumbnail);
}

TEST_F(HistoryStoreTest, AfterCloseEveryOperationIsNotOpen) {
    store->upsert(historyRecord("/p/a.png"));
    store->close();
    store->close();
    try {
        store->records(false);
        FAIL() << "records after close";
    } catch (const HistoryStoreError& e) {
        EXPECT_EQ(e, HistoryStoreError(Reason::notOpen, 0, ""));
        EXPECT_STREQ(e.what(), "캡처 기록을 쓸 수 없어요.");
    }
    EXPECT_THROW(store->upsert(historyRecord("/p/b.png")), HistoryStoreError);
    EXPECT_THROW(store->count(true), HistoryStoreError);
    EXPECT_THROW(
        store->applyRetention(1, 1, kNow, Url::fileURL(dir.file("m")), Url::fileURL(dir.file("t")), {}, 600),
        HistoryStoreError);
    store.reset();
    EXPECT_EQ(HistoryStore(Url::fileURL(dbPath)).count(true), 1) << "the file outlives the store";
}

TEST_F(HistoryStoreTest, CallersOnManyThreadsAreSerialised) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                store->upsert(historyRecord("/p/" + std::to_string(t) + "-" + std::to_string(i) + ".png"));
                store->records(HistoryFilter{HistoryKindFilter::all, HistoryTimeFilter::all, "캡", 5}, kNow);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(store->count(true), 200);
}

TEST(HistoryStoreOpen, AFolderThatCannotBeMadeIsTheFileSystemsError) {
    TempDir dir;
    dir.write("plain", "not a folder");
    EXPECT_THROW(HistoryStore(Url::fileURL(dir.file("plain/History.sqlite"))), std::system_error);
}

TEST(HistoryStoreOpen, ASharedStickyFolderKeepsItsMode) {
    TempDir dir;
    std::string shared = dir.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ::chmod(shared.c_str(), 01777);
    HistoryStore(Url::fileURL(shared + "/History.sqlite")).close();
    EXPECT_EQ(modeOf(shared) & 07777, 01777u) << "a folder such as /tmp is never locked down";
    EXPECT_EQ(modeOf(shared + "/History.sqlite"), 0600u);
}

TEST(HistoryStoreFiles, DatabaseFilesListTheCompanions) {
    auto files = HistoryStore::databaseFiles(Url::fileURL("/a/b/History.sqlite"));
    EXPECT_EQ(files[0], Url::fileURL("/a/b/History.sqlite"));
    EXPECT_EQ(files[1], Url::fileURL("/a/b/History.sqlite-wal"));
    EXPECT_EQ(files[2], Url::fileURL("/a/b/History.sqlite-shm"));
}

TEST(HistoryStoreErrors, Descriptions) {
    EXPECT_EQ(HistoryStoreError(Reason::query, 19, "constraint failed").errorDescription(),
              "캡처 기록을 저장하지 못했어요. (19) constraint failed");
    EXPECT_EQ(HistoryStoreError(Reason::open, 14, "unable to open database file").errorDescription(),
              "캡처 기록 파일을 열지 못했어요. (14) unable to open database file");
    EXPECT_EQ(HistoryStoreError(Reason::salvage, 0, "읽을 수 있는 기록이 없어요.").errorDescription(),
              "기록을 복구하지 못했어요. 읽을 수 있는 기록이 없어요.");
}

}  // namespace
