#pragma once
// The failures of the user's own bucket: a wrong answer of the storage, settings or keys that
// cannot be used, the secret store, and a file that cannot be shared. `what()` is the Korean text
// the user reads.
//
// Thread: any.
//
//   throw StorageError::response(403);  // "저장소가 업로드를 받지 않았어요. (HTTP 403)"

#include <cstdint>
#include <exception>
#include <string>

namespace capture {

class StorageError : public std::exception {
public:
    enum class Kind { response, configuration, vault, unsupportedFile };

    // The storage answered an upload with a status outside 200 to 299 (0: not over HTTP).
    static StorageError response(int64_t status) { return StorageError(Kind::response, status); }
    // A request cannot be presigned, or the settings or keys are not usable.
    static StorageError configuration() { return StorageError(Kind::configuration, 0); }
    // The secret store could not be read or written.
    static StorageError vault() { return StorageError(Kind::vault, 0); }
    // The chosen file is no image or movie that can be uploaded.
    static StorageError unsupportedFile() { return StorageError(Kind::unsupportedFile, 0); }

    Kind kind() const { return kind_; }
    // The HTTP status of `response`; 0 for the other kinds.
    int64_t status() const { return status_; }
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const StorageError& a, const StorageError& b) {
        return a.kind_ == b.kind_ && a.status_ == b.status_;
    }

private:
    StorageError(Kind kind, int64_t status);

    Kind kind_;
    int64_t status_;
    std::string description_;
};

}  // namespace capture
