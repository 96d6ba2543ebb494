// Reset and salvage of a history database that failed to open. Both run while no store has the
// database open, and neither ever leaves the user with less than they had: a reset moves the
// files into a dated folder, a salvage works on copies and swaps a rebuilt file in with one
// rename().

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "CaptureCore/History/HistoryStore.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture {

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string recoveryStamp(Date date) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("yyyy-MM-dd HH.mm.ss", -1, US_INV),
                                 icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return "recovery";
    icu::UnicodeString text;
    format.format(date.unixSeconds() * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

void removeQuietly(const std::string& path) {
    ::unlink(path.c_str());
}

std::string describe(const std::exception& e) {
    if (auto* store = dynamic_cast<const HistoryStoreError*>(&e)) return store->errorDescription();
    return e.what();
}

}  // namespace

Url HistoryStore::uniqueRecoveryFolder(const Url& database, const Url& root, Date date) {
    const std::string rootPath = root.path();
    if (auto ec = createPrivateDirectory(rootPath))
        throw std::system_error(ec, "cannot create the recovery folder");
    const std::string base =
        deletingPathExtension(lastPathComponent(database.path())) + " " + recoveryStamp(date);
    // mkdir() is the existence test, so two resets racing for one name never share a folder.
    for (int counter = 1;; ++counter) {
        std::string candidate =
            appendingPathComponent(rootPath, counter == 1 ? base : base + " " + std::to_string(counter));
        if (::mkdir(candidate.c_str(), 0700) == 0) return Url::fileURL(candidate);
        if (errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "cannot create the recovery folder");
    }
}

Url HistoryStore::moveAside(const Url& database, const Url& recoveryRoot, Date date) {
    Url folder = uniqueRecoveryFolder(database, recoveryRoot, date);
    for (const auto& file : databaseFiles(database)) {
        const std::string path = file.path();
        if (!exists(path)) continue;
        if (auto ec = moveItemNoReplace(path, appendingPathComponent(folder.path(), lastPathComponent(path))))
            throw std::system_error(ec, "cannot move " + lastPathComponent(path));
    }
    return folder;
}

std::optional<std::vector<HistoryRecord>> HistoryStore::readWhatYouCan(const Url& database) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK || !db) {
        sqlite3_close_v2(db);
        return std::nullopt;
    }
    makeDefensive(db);
    sqlite3_stmt* statement = nullptr;
    // A table that lost columns still gives what it holds; the rest reads as absent.
    if (sqlite3_prepare_v2(db, selectWhatExistsSQL(db).c_str(), -1, &statement, nullptr) != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        sqlite3_close_v2(db);
        return std::nullopt;
    }
    std::vector<HistoryRecord> rows;
    // An error part way through keeps the rows read before it.
    while (sqlite3_step(statement) == SQLITE_ROW)
        if (auto record = row(statement)) rows.push_back(std::move(*record));
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return rows;
}

int HistoryStore::salvage(const Url& database, const Url& recoveryRoot, Date date) {
    using Reason = HistoryStoreError::Reason;
    const std::string databasePath = database.path();
    Url folder = uniqueRecoveryFolder(database, recoveryRoot, date);
    const std::string copyPath = appendingPathComponent(folder.path(), lastPathComponent(databasePath));
    const auto originals = databaseFiles(database);
    for (size_t i = 0; i < 2; ++i) {
        const std::string from = originals[i].path();
        if (!exists(from)) continue;
        if (auto ec =
                copyFileNoReplace(from, appendingPathComponent(folder.path(), lastPathComponent(from)), 0600))
            throw std::system_error(ec, "cannot copy " + lastPathComponent(from));
    }

    auto rows = readWhatYouCan(Url::fileURL(copyPath));
    if (!rows) {
        for (const auto& file : databaseFiles(Url::fileURL(copyPath))) removeQuietly(file.path());
        ::rmdir(folder.path().c_str());
        throw HistoryStoreError(Reason::salvage, 0, "읽을 수 있는 기록이 없어요.");
    }

    std::string rebuiltName = ".";  // appended: GCC 12 at -O3 warns falsely (-Wrestrict) about "." + text
    rebuiltName += lastPathComponent(databasePath);
    rebuiltName += "-salvage-";
    rebuiltName += Uuid::random().string();
    const Url rebuilt = Url::fileURL(appendingPathComponent(parentPath(databasePath), rebuiltName));
    auto removeRebuilt = [&] {
        for (const auto& file : databaseFiles(rebuilt)) removeQuietly(file.path());
    };
    try {
        HistoryStore store(rebuilt);
        store.upsert(*rows);
        store.checkpoint();
        store.close();
    } catch (const std::exception& e) {
        removeRebuilt();
        throw HistoryStoreError(Reason::salvage, 0, describe(e));
    }

    // From here on the rebuilt file is the user's history: it is kept whatever fails, and the
    // message says where it is. The damaged database itself is never removed; rename() replaces
    // it in one step, after its stale log and index (copied above) are out of the way.
    auto keptAt = [&](const std::string& what, int error) {
        return HistoryStoreError(
            Reason::salvage, 0,
            what + " (" + std::strerror(error) + "). 복구한 기록은 " + rebuilt.path() + "에 있어요.");
    };
    for (size_t i = 1; i < originals.size(); ++i) {
        if (::unlink(originals[i].path().c_str()) == 0 || errno == ENOENT) continue;
        int error = errno;
        throw keptAt("손상된 " + originals[i].lastPathComponent() + " 파일을 지우지 못했어요", error);
    }
    if (::rename(rebuilt.path().c_str(), databasePath.c_str()) != 0) {
        int error = errno;
        throw keptAt("복구한 기록을 제자리에 옮기지 못했어요", error);
    }
    const auto leftovers = databaseFiles(rebuilt);
    for (size_t i = 1; i < leftovers.size(); ++i) removeQuietly(leftovers[i].path());
    return static_cast<int>(rows->size());
}

}  // namespace capture
