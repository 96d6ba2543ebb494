#pragma once
// The history database's one error: a reason, the SQLite result code of the failing call (0 where
// there is none) and SQLite's message or a fixed text. `what()` is the Korean description the
// user reads.
//
// Only `corrupt` means the file itself is damaged (SQLite said SQLITE_CORRUPT or SQLITE_NOTADB,
// or the quick check found a fault); a busy, locked, read-only or unreadable file is `open` with
// SQLite's code, and must never be offered for a reset or a salvage.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace capture {

struct HistoryStoreError : std::exception {
    enum class Reason { open, corrupt, query, notOpen, salvage };

    HistoryStoreError(Reason reason, int32_t code, std::string message);

    Reason reason;
    int32_t code;
    std::string message;

    // "캡처 기록 파일을 열지 못했어요. (26) file is not a database", "캡처 기록을 쓸 수 없어요.", …
    std::string errorDescription() const;
    const char* what() const noexcept override { return description_.c_str(); }
    // Whether a reset or a salvage may be offered for this failure.
    bool isDamage() const { return reason == Reason::corrupt; }

    friend bool operator==(const HistoryStoreError& a, const HistoryStoreError& b) {
        return a.reason == b.reason && a.code == b.code && a.message == b.message;
    }

private:
    std::string description_;
};

}  // namespace capture
