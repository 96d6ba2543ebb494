#include "Platform/Network/HttpDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "CaptureCore/Shared/FileSystem.h"
#include "Platform/Network/CurlTransfer.h"

namespace capture::platform {

namespace {

struct Sink {
    uint64_t limit = 0;
    HttpAnswer* answer = nullptr;
    int fd = -1;  // -1: into answer->body
    bool failed = false;
};

size_t receive(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t length = size * count;
    uint64_t room = sink->limit - std::min(sink->limit, sink->answer->bytes);
    const size_t kept = static_cast<size_t>(std::min<uint64_t>(room, length));
    if (kept > 0) {
        if (sink->fd >= 0) {
            if (!writeAll(sink->fd, data, kept)) {
                sink->failed = true;
                return 0;
            }
        } else {
            sink->answer->body.insert(sink->answer->body.end(), data, data + kept);
        }
    }
    sink->answer->bytes += length;
    if (kept < length) {
        sink->answer->tooLarge = true;
        return 0;  // ends the transfer
    }
    return length;
}

bool httpsAddress(const std::string& url) {
    return url.rfind("https://", 0) == 0;
}

HttpAnswer perform(const HttpGetRequest& request, int fd) {
    using Kind = HttpTransferError::Kind;
    if (!httpsAddress(request.url)) throw HttpTransferError(Kind::security, "안전한 연결(HTTPS)로만 받을 수 있어요.");
    curl::Easy handle = curl::makeEasy();
    if (!handle) throw HttpTransferError(Kind::network, "내려받기를 시작할 수 없어요.");
    HttpAnswer answer;
    Sink sink{request.limit, &answer, fd};
    CURL* h = handle.get();
    curl::List headers;
    if (!request.userAgent.empty()) {
        headers.reset(curl_slist_append(nullptr, ("User-Agent: " + request.userAgent).c_str()));
        if (!headers) throw HttpTransferError(Kind::network, "내려받기를 시작할 수 없어요.");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    }
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl::configure(h, "https", request.idleSeconds, request.cancel);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // Ask for the bytes as they are: the digest is of the file, not of a decoded stream.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr);
#ifdef BRISKLET_TEST_HOOKS
    if (const char* authority = std::getenv("BRISKLET_TEST_CA_FILE"); authority && *authority)
        curl_easy_setopt(h, CURLOPT_CAINFO, authority);
#endif
    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && answer.tooLarge)) {
        if (sink.failed) throw HttpTransferError(Kind::file, "받은 파일을 쓸 수 없어요.");
        curl::fail(result, {"내려받기를 취소했어요.", "서버가 응답하지 않아 내려받기를 멈췄어요.",
                            "서버와 안전하게 연결할 수 없어요.", "서버에 연결할 수 없어요."});
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

}  // namespace

HttpAnswer getData(const HttpGetRequest& request) {
    return perform(request, -1);
}

HttpAnswer getFile(const HttpGetRequest& request, const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw HttpTransferError(HttpTransferError::Kind::file, "받은 파일을 쓸 수 없어요.");
    HttpAnswer answer;
    try {
        answer = perform(request, fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throw HttpTransferError(HttpTransferError::Kind::file, "받은 파일을 쓸 수 없어요.");
    return answer;
}

}  // namespace capture::platform
