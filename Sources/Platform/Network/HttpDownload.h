#pragma once
// An HTTPS GET over libcurl, into memory or into a file. Only https is spoken, redirections are
// never followed (a 3xx is the final answer), and the transfer ends when it stalls for
// `idleSeconds`, never after a total time. The body is bounded: more than `limit` bytes ends the
// transfer and the answer says so, so a server cannot fill the disk or the memory.
//
// Builds made with the tests trust, besides the system's authorities, only the certificate file
// named by BRISKLET_TEST_CA_FILE, for the tests' own loopback servers.
//
// Thread: any; both calls block until the answer, a failure or `cancel`.
//
//   HttpAnswer answer = getData({"https://example.org/latest", "Brisklet-Capture/1.4.2", 20, 1 << 20});

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Network/HttpUpload.h"

namespace capture::platform {

struct HttpGetRequest {
    std::string url;
    std::string userAgent;  // empty: no such header
    long idleSeconds = 60;
    uint64_t limit = 1 << 20;
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpAnswer {
    long status = 0;
    bool tooLarge = false;      // the body passed `limit`; `body` holds the first `limit` bytes
    uint64_t bytes = 0;         // how many bytes of body arrived
    std::vector<uint8_t> body;  // getData only
};

// Throws HttpTransferError when no answer came or the address is not https.
HttpAnswer getData(const HttpGetRequest& request);
// The body goes to `path`, created afresh (0600). The file stays for the caller, also on a
// failure.
HttpAnswer getFile(const HttpGetRequest& request, const std::string& path);

}  // namespace capture::platform
