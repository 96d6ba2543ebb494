#include "Platform/HttpDownload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "CaptureCore/Shared/FileSystem.h"

namespace capture::platform {

namespace {

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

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

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel && cancel->load() ? 1 : 0;
}

bool httpsAddress(const std::string& url) {
    return url.rfind("https://", 0) == 0;
}

HttpAnswer perform(const HttpGetRequest& request, int fd) {
    using Kind = HttpTransferError::Kind;
    if (!httpsAddress(request.url)) throw HttpTransferError(Kind::security, "안전한 연결(HTTPS)로만 받을 수 있어요.");
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) throw HttpTransferError(Kind::network, "내려받기를 시작할 수 없어요.");
    HttpAnswer answer;
    Sink sink{request.limit, &answer, fd};
    CURL* h = curl.get();
    std::unique_ptr<curl_slist, ListDeleter> headers;
    if (!request.userAgent.empty()) {
        headers.reset(curl_slist_append(nullptr, ("User-Agent: " + request.userAgent).c_str()));
        if (!headers) throw HttpTransferError(Kind::network, "내려받기를 시작할 수 없어요.");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    }
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Ask for the bytes as they are: the digest is of the file, not of a decoded stream.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, request.idleSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, request.idleSeconds);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));
#ifdef BRISKLET_TEST_HOOKS
    if (const char* authority = std::getenv("BRISKLET_TEST_CA_FILE"); authority && *authority)
        curl_easy_setopt(h, CURLOPT_CAINFO, authority);
#endif
    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && answer.tooLarge)) {
        if (sink.failed) throw HttpTransferError(Kind::file, "받은 파일을 쓸 수 없어요.");
        switch (result) {
            case CURLE_ABORTED_BY_CALLBACK:
                throw HttpTransferError(Kind::cancelled, "내려받기를 취소했어요.");
            case CURLE_OPERATION_TIMEDOUT:
                throw HttpTransferError(Kind::timeout, "서버가 응답하지 않아 내려받기를 멈췄어요.");
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_SSL_CERTPROBLEM:
            case CURLE_SSL_CACERT_BADFILE:
            case CURLE_UNSUPPORTED_PROTOCOL:
                throw HttpTransferError(Kind::security, "서버와 안전하게 연결할 수 없어요.");
            default:
                throw HttpTransferError(Kind::network, std::string("서버에 연결할 수 없어요. (") +
                                                           curl_easy_strerror(result) + ")");
        }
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
