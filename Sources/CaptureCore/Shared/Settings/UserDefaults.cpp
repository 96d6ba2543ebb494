#include "CaptureCore/Shared/Settings/UserDefaults.h"

#include <cerrno>

#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/FileSystem.h"

namespace capture {

namespace {

// Settings, templates and small pictures stored as data: far below this.
constexpr uint64_t kMaxFileBytes = uint64_t(32) << 20;

constexpr const char* kUnreadMessage = "설정 파일을 읽지 못해서 바꾼 설정을 아직 저장하지 않았어요";

}  // namespace

UserDefaults::UserDefaults(std::string filePath, FileReader reader, FileWriter writer)
    : path_(std::move(filePath)),
      reader_(reader ? std::move(reader) : FileReader([](const std::string& path, std::error_code& error) {
          return readFileBytes(path, error, kMaxFileBytes);
      })),
      fileWriter_(writer ? std::move(writer) : FileWriter([](const std::string& path, const std::string& text) {
          if (auto ec = createPrivateDirectory(parentPath(path))) return ec;
          return writeFileAtomically(path, text.data(), text.size(), 0600);
      })) {}

UserDefaults::~UserDefaults() {
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The writer drains what is left before it ends.
    if (writer_.joinable()) writer_.join();
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults store(AppFolders::defaultsFile());
    return store;
}

bool UserDefaults::loadLocked() {
    if (loaded_) return true;
    std::error_code error;
    auto bytes = reader_(path_, error);
    // Compared by value and category, without a virtual call: this runs when descriptors or memory
    // may have run out.
    const bool missing = error.value() == ENOENT && error.category() == std::generic_category();
    if (!bytes && !missing) {
        // Tried again on the next access; meanwhile document_ holds only this session's changes.
        lastReadError_ = error ? error : std::make_error_code(std::errc::io_error);
        return false;
    }
    loaded_ = true;
    lastReadError_.clear();
    Json stored = Json::object();
    if (bytes && !bytes->empty()) {
        bool parsedObject = false;
        bool droppedMember = false;
        try {
            Json parsed = coding::parse(*bytes, droppedMember);
            if (parsed.is_object()) {
                stored = std::move(parsed);
                parsedObject = true;
            }
        } catch (const DecodingError&) {
        }
        // An unreadable file, or one of which a member could not be kept (nested too deep), is
        // set aside rather than overwritten by the next change.
        if (!parsedObject || droppedMember) writeFileAtomically(path_ + ".damaged", *bytes, 0600);
    }
    if (pending_.empty()) {
        document_ = std::move(stored);
        return true;
    }
    for (auto& [key, value] : pending_) {
        if (value)
            stored[key] = std::move(*value);
        else
            stored.erase(key);
    }
    pending_.clear();
    document_ = std::move(stored);
    scheduleWriteLocked();
    return true;
}

bool UserDefaults::contains(const std::string& key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    return document_.contains(key);
}

std::optional<Json> UserDefaults::value(const std::string& key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    auto it = document_.find(key);
    if (it == document_.end()) return std::nullopt;
    if (it->is_object() && (it->contains("$data") || it->contains("$json"))) return std::nullopt;
    return *it;
}

std::optional<std::vector<uint8_t>> UserDefaults::data(const std::string& key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    auto it = document_.find(key);
    if (it == document_.end() || !it->is_object()) return std::nullopt;
    if (auto j = it->find("$json"); j != it->end()) {
        std::string text = coding::serialize(*j);
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    if (auto d = it->find("$data"); d != it->end() && d->is_string())
        return coding::base64Decode(d->get<std::string>());
    if (it->contains("$data")) return std::nullopt;
    // An object written by hand (as the guide shows the shortcuts) is the value itself; the store
    // still writes its own wrapped form on the next change.
    std::string text = coding::serialize(*it);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void UserDefaults::setData(const std::string& key, const std::vector<uint8_t>& bytes) {
    Json stored;
    try {
        Json parsed = coding::parse(bytes);
        stored = Json{{"$json", std::move(parsed)}};
    } catch (const DecodingError&) {
        stored = Json{{"$data", coding::base64Encode(bytes)}};
    }
    {
        std::lock_guard lock(mutex_);
        loadLocked();
        storeLocked(key, std::move(stored));
    }
    notify(key);
}

void UserDefaults::setValue(const std::string& key, const Json& value) {
    {
        std::lock_guard lock(mutex_);
        loadLocked();
        storeLocked(key, value);
    }
    notify(key);
}

std::optional<std::string> UserDefaults::string(const std::string& key) {
    auto v = value(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

bool UserDefaults::boolean(const std::string& key) {
    auto v = value(key);
    return v && v->is_boolean() && v->get<bool>();
}

std::optional<double> UserDefaults::number(const std::string& key) {
    auto v = value(key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

void UserDefaults::setNumber(const std::string& key, double value) {
    if (!std::isfinite(value)) return;
    setValue(key, Json(value));
}

void UserDefaults::remove(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        // Unread, the file may hold the key: the removal waits to be laid over it.
        if (loadLocked() && !document_.contains(key)) return;
        storeLocked(key, std::nullopt);
    }
    notify(key);
}

void UserDefaults::storeLocked(const std::string& key, std::optional<Json> stored) {
    if (stored)
        document_[key] = *stored;
    else
        document_.erase(key);
    if (!loaded_) {
        // Writing now would replace the file with only what this session set.
        pending_[key] = std::move(stored);
        lastWriteError_ = kUnreadMessage;
        return;
    }
    scheduleWriteLocked();
}

void UserDefaults::scheduleWriteLocked() {
    ++changes_;
    if (!writer_.joinable()) writer_ = std::thread([this] { writerLoop(); });
    wake_.notify_one();
}

// Thread: the writer's own.
void UserDefaults::writerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || changes_ != written_; });
        if (changes_ == written_) return;  // stopping with nothing left to write
        const uint64_t taken = changes_;
        // A copy under the lock is far cheaper than the serialising and syncing done outside it.
        Json snapshot = document_;
        lock.unlock();
        std::optional<std::string> error;
        std::string text;
        try {
            text = coding::serialize(snapshot);
        } catch (const EncodingError& e) {
            error = e.what();
        }
        if (!error)
            if (auto ec = fileWriter_(path_, text)) error = ec.message();
        lock.lock();
        // A change made while the file was unread keeps its message until the merged write.
        if (loaded_) lastWriteError_ = std::move(error);
        written_ = taken;
        wrote_.notify_all();
    }
}

void UserDefaults::flush() {
    std::unique_lock lock(mutex_);
    const uint64_t target = changes_;
    wrote_.wait(lock, [&] { return written_ >= target; });
}

void UserDefaults::notify(const std::string& key) {
    std::vector<Observer> copy;
    {
        std::lock_guard lock(mutex_);
        for (auto& [_, o] : observers_) copy.push_back(o);
    }
    for (auto& o : copy) o(key);
}

int UserDefaults::addObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    int token = nextToken_++;
    observers_[token] = std::move(observer);
    return token;
}

void UserDefaults::removeObserver(int token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

std::optional<std::string> UserDefaults::lastWriteError() {
    std::unique_lock lock(mutex_);
    const uint64_t target = changes_;
    wrote_.wait(lock, [&] { return written_ >= target; });
    return lastWriteError_;
}

std::optional<std::string> UserDefaults::lastReadError() {
    std::lock_guard lock(mutex_);
    if (!lastReadError_) return std::nullopt;
    return lastReadError_.message();
}

}  // namespace capture
