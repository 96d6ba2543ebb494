#pragma once
// CaptureCore/Shared/Settings: the defaults store and the JSON coding every stored type goes through.
// The user's defaults: one JSON document under the configuration folder, read once and then kept
// in memory, with change callbacks. A change is in memory at once; the file is written atomically
// (0600, fsynced) by the store's own writer thread, since serialising the whole document and
// syncing it took the UI thread 12-26 ms per keystroke or slider step. Changes that arrive while a
// write is under way are coalesced into the next one. `flush()` and the destructor wait until
// every change made before them is on disk, so quitting never loses one. Data values are
// kept as {"$json": value} when they hold JSON (so settings stay readable in the file) and as
// {"$data": Base64} otherwise, so a data value never reads back as a string or the reverse.
//
// Only a missing file is an empty store. When the file exists but cannot be read (EMFILE, EIO,
// EACCES …), the store keeps what this process changed in memory, never writes the file, and tries
// the read again on the next access; once it succeeds, the changes made meanwhile are laid over
// what the file held and written together, so a passing read error never wipes the user's settings.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture {

class UserDefaults {
public:
    using Observer = std::function<void(const std::string& key)>;

    // Reads the whole file; on failure, nothing with `error` saying why (ENOENT: no file).
    using FileReader = std::function<std::optional<std::vector<uint8_t>>(const std::string& path,
                                                                         std::error_code& error)>;

    // Puts the text in place of the whole file, durably; runs on the writer thread.
    using FileWriter = std::function<std::error_code(const std::string& path, const std::string& text)>;

    // `filePath` is read on first access; a missing file is an empty store. `reader` null: the
    // file system's readFileBytes; `writer` null: a private folder and an atomic, fsynced file.
    explicit UserDefaults(std::string filePath, FileReader reader = {}, FileWriter writer = {});
    ~UserDefaults();  // flushes
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's store at AppFolders::defaultsFile().
    static UserDefaults& standard();

    const std::string& filePath() const { return path_; }

    bool contains(const std::string& key);
    // Plain values (string, number, boolean, array, object); a data value reads as nothing here.
    std::optional<Json> value(const std::string& key);
    void setValue(const std::string& key, const Json& value);

    std::optional<std::vector<uint8_t>> data(const std::string& key);
    void setData(const std::string& key, const std::vector<uint8_t>& bytes);

    std::optional<std::string> string(const std::string& key);
    void setString(const std::string& key, const std::string& value) { setValue(key, Json(value)); }
    // Missing or not a boolean: false.
    bool boolean(const std::string& key);
    void setBool(const std::string& key, bool value) { setValue(key, Json(value)); }
    std::optional<double> number(const std::string& key);
    void setNumber(const std::string& key, double value);

    void remove(const std::string& key);

    // Waits until every change made before the call has been written (or failed to be). Quitting
    // calls it; the UI thread otherwise never does.
    // Thread: any but the writer's.
    void flush();

    // Called after a key changes, outside the store's lock, on the thread that changed it, at once:
    // the deferred write does not delay it.
    int addObserver(Observer observer);
    void removeObserver(int token);

    // The error of the last failed write, if any (the in-memory value is kept either way). Waits
    // for the writes of the changes made before the call, as `flush()` does.
    std::optional<std::string> lastWriteError();
    // The error of the last failed read while the file is still unread; nothing once it was read.
    std::optional<std::string> lastReadError();

private:
    // True when the file has been read (or is missing); false while it cannot be read.
    bool loadLocked();
    void storeLocked(const std::string& key, std::optional<Json> stored);
    // Hands the document to the writer thread (started on the first change).
    void scheduleWriteLocked();
    void writerLoop();
    void notify(const std::string& key);

    std::string path_;
    FileReader reader_;
    FileWriter fileWriter_;
    std::mutex mutex_;
    bool loaded_ = false;
    Json document_ = Json::object();
    // Changes made while the file could not be read, to lay over it once it can (nothing: removed).
    std::map<std::string, std::optional<Json>> pending_;
    std::optional<std::string> lastWriteError_;
    std::error_code lastReadError_;  // the text is made when asked: the read may fail for want of memory or descriptors
    std::map<int, Observer> observers_;
    int nextToken_ = 1;
    // Every change raises `changes_`; the writer records in `written_` the count its last write held.
    uint64_t changes_ = 0;
    uint64_t written_ = 0;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::condition_variable wrote_;
    std::thread writer_;
};

}  // namespace capture
