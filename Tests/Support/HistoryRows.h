#pragma once
// Reads the application's history database as the application left it, opened read-only so a
// test never changes what the running application sees. Header-only; link SQLite.

#include <sqlite3.h>

#include <string>

namespace capture::test {

// How many captures in the history of the application's support folder `support` have a path
// ending in `ending` (a file name, say); -1 when the database cannot be read.
inline int historyRows(const std::string& support, const std::string& ending) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2((support + "/History.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM captures WHERE path LIKE '%' || ?1", -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_bind_text(statement, 1, ending.c_str(), int(ending.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

}  // namespace capture::test
