#pragma once
// One file sent as the body of an HTTP PUT, streamed from disk (memory does not grow with the
// file), over libcurl. Only https is spoken; redirections are never followed (a 3xx is the final
// answer); the transfer ends when it stalls for `idleSeconds`, never after a total time, so a
// large file on a slow line is not cut off while it moves.
//
// Builds made with the tests also speak plain http to a loopback address (127.0.0.1, ::1,
// localhost), for the tests' own servers.
//
// Thread: any; `putFile` blocks until the answer, a failure or `cancel`.
//
//   HttpPutRequest request{url, "/tmp/shot.png", "image/png"};
//   long status = putFile(request);  // 200

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace capture::platform {

// The transfer failed before an answer came: no connection, a bad certificate, a stall, a file
// that could not be read. `what()` is the Korean text the user reads; it never holds the address
// (a presigned address is a credential).
class HttpTransferError : public std::runtime_error {
public:
    enum class Kind { network, timeout, security, file, cancelled };
    HttpTransferError(Kind kind, std::string text) : std::runtime_error(std::move(text)), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct HttpPutRequest {
    std::string url;
    std::string filePath;
    std::string contentType;  // the only header sent besides what HTTP itself needs
    long idleSeconds = 60;
    const std::atomic<bool>* cancel = nullptr;  // set to end the transfer early
};

// The answer's status code, whatever it is. Throws HttpTransferError when no answer came, or
// when the address is not one this build may send to.
long putFile(const HttpPutRequest& request);

// Whether `url` may be sent to: https, or (test builds) http to a loopback host.
bool allowedAddress(const std::string& url);

}  // namespace capture::platform
