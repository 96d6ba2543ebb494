#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "CaptureCore/History/HistoryStore.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "HistoryFixtures.h"
#include "Support/TempDir.h"

#include <unicode/timezone.h>

using namespace capture;
using namespace capture::test;
namespace fs = std::filesystem;

namespace {

using Reason = HistoryStoreError::Reason;

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string randomBytes(size_t n) {
    std::mt19937 rng(11);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(rng());
    return out;
}

// Recovery folders are named in the local zone: pin it so the names are known.
class HistoryRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousZone_.reset(icu::TimeZone::createDefault());
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Seoul"));
    }
    void TearDown() override { icu::TimeZone::setDefault(*previousZone_); }

    TempDir dir;
    std::string db = dir.file("History.sqlite");
    Url dbUrl = Url::fileURL(db);
    Url root = Url::fileURL(dir.file("Recovery"));
    Date date = Date::fromUnixSeconds(1740805353);  // 2025-03-01 14:02:33 in Seoul

private:
    std::unique_ptr<icu::TimeZone> previousZone_;
};

HistoryStoreError salvageError(const Url& db, const Url& root, Date date) {
    try {
        HistoryStore::salvage(db, root, date);
    } catch (const HistoryStoreError& e) {
        return e;
    }
    return HistoryStoreError(Reason::query, -1, "salvaged");
}

TEST_F(HistoryRecoveryTest, TwoResetsInOneSecondGetNumberedFolders) {
    dir.write("History.sqlite", "damaged");
    dir.write("History.sqlite-wal", "log");
    Url first = HistoryStore::moveAside(dbUrl, root, date);
    EXPECT_EQ(first.lastPathComponent(), "History 2025-03-01 14.02.33");
    EXPECT_EQ(entries(first.path()), (std::vector<std::string>{"History.sqlite", "History.sqlite-wal"}));
    EXPECT_FALSE(fileExists(db));

    dir.write("History.sqlite", "damaged again");
    Url second = HistoryStore::moveAside(dbUrl, root, date);
    EXPECT_EQ(second.lastPathComponent(), "History 2025-03-01 14.02.33 2");
    EXPECT_EQ(entries(second.path()), std::vector<std::string>{"History.sqlite"}) << "only what exists moves";
    EXPECT_EQ(HistoryStore(dbUrl).count(true), 0) << "the next open starts an empty history";
}

TEST_F(HistoryRecoveryTest, SalvageKeepsDecodableRowsAndReplacesTheFile) {
    std::vector<HistoryRecord> rows;
    for (int i = 0; i < 4; ++i) rows.push_back(historyRecord("/p/" + std::to_string(i) + ".png"));
    rows[1].deleted = true;
    {
        HistoryStore store(dbUrl);
        store.upsert(rows);
    }
    sqlite3* raw = nullptr;
    sqlite3_open(db.c_str(), &raw);
    // Rows no store of ours writes: ids that are not UUID text, an infinite time (skipped) and an
    // infinite width (read as no pixel size, so the row can be written again).
    ASSERT_EQ(sqlite3_exec(
                  raw,
                  "INSERT INTO captures (id, kind, source, path, file_name, created, width, height) VALUES "
                  "('bad-1', 'image', 'area', '/p/x.png', 'x.png', 1, NULL, NULL), "
                  "('', 'image', 'area', '/p/y.png', 'y.png', 1, NULL, NULL), "
                  "('6F1C1D0E-3B5A-4C7E-9A2B-1C2D3E4F5A6B', 'image', 'area', '/p/inf.png', 'inf.png', 9e999, "
                  "NULL, NULL), "
                  "('6F1C1D0E-3B5A-4C7E-9A2B-1C2D3E4F5A6C', 'image', 'area', '/p/wide.png', 'wide.png', 5, "
                  "9e999, 10)",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    HistoryRecord wide;
    wide.item.id = *Uuid::parse("6F1C1D0E-3B5A-4C7E-9A2B-1C2D3E4F5A6C");
    wide.item.url = Url::fileURL("/p/wide.png");
    wide.item.source = MediaItem::Source::area;
    wide.item.created = Date::fromUnixSeconds(5);
    rows.push_back(wide);
    sqlite3_close(raw);

    EXPECT_EQ(HistoryStore::salvage(dbUrl, root, date), 5);
    auto folders = entries(root.path());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(entries(root.path() + "/" + folders[0]), std::vector<std::string>{"History.sqlite"})
        << "the damaged copy stays in the recovery folder";
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"History.sqlite", "Recovery"}))
        << "no rebuilt or stale companions are left beside the database";

    HistoryStore store(dbUrl);
    EXPECT_EQ(store.count(true), 5);
    auto back = store.records(true);
    auto byName = [](auto& a, auto& b) { return a.fileName() < b.fileName(); };
    std::sort(back.begin(), back.end(), byName);
    std::sort(rows.begin(), rows.end(), byName);
    EXPECT_EQ(back, rows) << "every stored value is carried over, deleted marks included";
}

TEST_F(HistoryRecoveryTest, SalvageCarriesRowsStillInTheLog) {
    // A store that is never closed leaves its rows in the -wal file only.
    auto keeper = std::make_unique<HistoryStore>(dbUrl);
    keeper->upsert(historyRecord("/p/in-log.png"));
    fs::copy_file(db, dir.file("snap.sqlite"));
    fs::copy_file(db + "-wal", dir.file("snap.sqlite-wal"));
    keeper.reset();
    fs::remove(db);
    fs::rename(dir.file("snap.sqlite"), db);
    fs::rename(dir.file("snap.sqlite-wal"), db + "-wal");
    EXPECT_EQ(HistoryStore::salvage(dbUrl, root, date), 1);
    EXPECT_EQ(HistoryStore(dbUrl).count(true), 1);
}

TEST_F(HistoryRecoveryTest, SalvageOfNothingReadableLeavesNoFolderAndTouchesNothing) {
    EXPECT_EQ(salvageError(dbUrl, root, date),
              HistoryStoreError(Reason::salvage, 0, "읽을 수 있는 기록이 없어요."))
        << "a missing database";
    EXPECT_TRUE(entries(root.path()).empty());

    std::string junk = randomBytes(4096);
    dir.write("History.sqlite", junk);
    HistoryStoreError e = salvageError(dbUrl, root, date);
    EXPECT_EQ(e.errorDescription(), "기록을 복구하지 못했어요. 읽을 수 있는 기록이 없어요.");
    EXPECT_TRUE(entries(root.path()).empty());
    auto after = readFileBytes(db);
    EXPECT_EQ(std::string(after->begin(), after->end()), junk);
}

TEST_F(HistoryRecoveryTest, SalvageOfAnEmptyTableGivesAnEmptyDatabase) {
    HistoryStore(dbUrl).close();
    EXPECT_EQ(HistoryStore::salvage(dbUrl, root, date), 0);
    EXPECT_EQ(HistoryStore(dbUrl).count(true), 0);
}

TEST_F(HistoryRecoveryTest, ARebuiltFileThatCannotBePutInPlaceIsKeptAndNamed) {
    {
        HistoryStore store(dbUrl);
        store.upsert(historyRecord("/p/a.png"));
        store.upsert(historyRecord("/p/b.png"));
    }
    auto before = readFileBytes(db);
    // A stale index that cannot be removed (a folder by that name, which unlink() refuses even
    // to root): the swap must stop with the rebuilt file kept and named.
    fs::create_directory(db + "-shm");
    dir.write("History.sqlite-shm/x", "x");
    HistoryStoreError e = salvageError(dbUrl, root, date);
    EXPECT_EQ(e.reason, Reason::salvage);
    EXPECT_EQ(readFileBytes(db), before)
        << "the database is never removed before its replacement is in place";
    std::string rebuilt;
    for (const auto& name : entries(dir.path()))
        if (name.rfind(".History.sqlite-salvage-", 0) == 0) rebuilt = dir.file(name);
    ASSERT_FALSE(rebuilt.empty()) << "the rebuilt file is kept";
    EXPECT_NE(e.message.find(rebuilt), std::string::npos) << e.message;
    EXPECT_EQ(HistoryStore(Url::fileURL(rebuilt)).count(true), 2) << "and holds every row";
}

TEST_F(HistoryRecoveryTest, LegacyImportTakesTheGoodElements) {
    HistoryStore store(dbUrl);
    auto existing = historyRecord("/p/old.png");
    existing.deleted = true;
    store.upsert(existing);
    std::string file = dir.write("pic.png", "12345");
    const std::string list = R"([
      {"id":"6f1c1d0e-3b5a-4c7e-9a2b-1c2d3e4f5a6b","url":"file://)" +
                             file + R"(","kind":"image","source":"area",
       "created":700000000,"pixelSize":[640,480],"duration":null,"screenRect":[[1,2],[3,4]],"other":1},
      {"id":"0D8C3F7A-1111-4222-8333-944455556666","url":"file:///gone/movie.mov","kind":"video","source":"recording","created":700000001},
      {"id":")" + existing.id().string() +
                             R"(","url":"file:///p/old.png","kind":"image","source":"area","created":1},
      {"id":"0D8C3F7A-1111-4222-8333-944455556667","url":"https://example.com/x.png","kind":"image","source":"area","created":2},
      {"id":"0D8C3F7A-1111-4222-8333-944455556668","url":"file:///p/a.png","kind":"sticker","source":"area","created":3},
      {"id":"0D8C3F7A-1111-4222-8333-944455556669","url":"file:///p/b.png","kind":"image","source":"area"},
      7
    ])";
    dir.write("History.json", list);
    EXPECT_EQ(store.importLegacyJSON(Url::fileURL(dir.file("History.json"))), 2);
    EXPECT_FALSE(fileExists(dir.file("History.json")));
    EXPECT_TRUE(fileExists(dir.file("History.json.migrated")));

    auto first = store.record(*Uuid::parse("6F1C1D0E-3B5A-4C7E-9A2B-1C2D3E4F5A6B"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->byteSize, 5);
    EXPECT_EQ(first->item.pixelSize, (Size{640, 480}));
    EXPECT_EQ(first->item.screenRect, Rect(1, 2, 3, 4));
    EXPECT_EQ(first->item.created, Date{700000000});
    EXPECT_FALSE(first->deleted);
    auto gone = store.record(*Uuid::parse("0D8C3F7A-1111-4222-8333-944455556666"));
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->byteSize) << "a missing file has no size";
    EXPECT_TRUE(store.record(existing.id())->deleted) << "an entry already present is not touched";
    EXPECT_EQ(store.count(true), 3);

    // A second list finds the migrated name taken.
    dir.write("History.json", "[]");
    EXPECT_EQ(store.importLegacyJSON(Url::fileURL(dir.file("History.json"))), 0);
    auto names = entries(dir.path());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.rfind("History.json.migrated-", 0) == 0; }),
              1);
    EXPECT_EQ(store.importLegacyJSON(Url::fileURL(dir.file("History.json"))), 0) << "no list, nothing to do";
}

// Another program put something else in the list's place: a FIFO blocked start-up for ever, a
// link to /dev/zero grew until the process was killed. Each fails the import at once and stays.
TEST_F(HistoryRecoveryTest, ALegacyListThatIsNoRegularFileIsRefusedAtOnce) {
    HistoryStore store(dbUrl);
    const std::string list = dir.file("History.json");
    const std::string real = dir.write("real.json", "[]");
    struct Case {
        const char* name;
        std::function<int()> make;
        std::errc error;
    } cases[] = {
        {"fifo", [&] { return ::mkfifo(list.c_str(), 0600); }, std::errc::invalid_argument},
        {"/dev/zero", [&] { return ::symlink("/dev/zero", list.c_str()); }, std::errc::too_many_symbolic_link_levels},
        {"a link to a list", [&] { return ::symlink(real.c_str(), list.c_str()); },
         std::errc::too_many_symbolic_link_levels},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.make(), 0) << c.name;
        try {
            store.importLegacyJSON(Url::fileURL(list));
            ADD_FAILURE() << c.name << " was imported";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::make_error_code(c.error)) << c.name;
        }
        struct stat st;
        EXPECT_EQ(::lstat(list.c_str(), &st), 0) << c.name << " stays where it is";
        ::unlink(list.c_str());
    }
    // Far above any list of captures: refused before it is read.
    {
        std::ofstream big(list, std::ios::binary);
        big.seekp((int64_t(64) << 20) + 1);
        big.put('\0');
    }
    try {
        store.importLegacyJSON(Url::fileURL(list));
        ADD_FAILURE() << "a 64 MB list was read";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::make_error_code(std::errc::file_too_large));
    }
    EXPECT_EQ(store.count(true), 0);
}

TEST_F(HistoryRecoveryTest, ALegacyFileThatIsNoListStaysForTheNextTry) {
    HistoryStore store(dbUrl);
    for (const char* content : {"{\"id\":1}", "not json", ""}) {
        dir.write("History.json", content);
        EXPECT_ANY_THROW(store.importLegacyJSON(Url::fileURL(dir.file("History.json")))) << content;
        EXPECT_TRUE(fileExists(dir.file("History.json")));
    }
    EXPECT_EQ(store.count(true), 0);
}

}  // namespace

namespace {

TEST_F(HistoryRecoveryTest, ADamagedPageFailsTheQuickCheckAndSalvageKeepsTheRest) {
    {
        HistoryStore store(dbUrl);
        std::vector<HistoryRecord> rows;
        for (int i = 0; i < 2000; ++i)
            rows.push_back(historyRecord("/p/some-long-file-name-" + std::to_string(i) + ".png", i));
        store.upsert(rows);
    }
    {
        std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096 * 21 + 100);  // a page of the table's rows, past the schema's and indexes' first pages
        std::string junk = randomBytes(3000);
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    auto before = readFileBytes(db);
    try {
        HistoryStore store(dbUrl);
        FAIL() << "a damaged database opened";
    } catch (const HistoryStoreError& e) {
        EXPECT_EQ(e.reason, Reason::corrupt);
        EXPECT_EQ(e.code, SQLITE_CORRUPT);
        EXPECT_TRUE(e.isDamage());
    }
    EXPECT_EQ(readFileBytes(db), before) << "opening never repairs or moves the file";

    int kept = HistoryStore::salvage(dbUrl, root, date);
    EXPECT_GT(kept, 1000);
    EXPECT_LE(kept, 2000);
    HistoryStore repaired(dbUrl);  // passes the quick check now
    EXPECT_EQ(repaired.count(true), kept);
}

}  // namespace
