#include "Platform/Network/HttpUpload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "Platform/Network/CurlTransfer.h"

namespace capture::platform {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct Body {
    int fd;
    bool failed = false;
};

size_t readBody(char* buffer, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    while (true) {
        const ssize_t got = ::read(body->fd, buffer, size * count);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno == EINTR) continue;
        body->failed = true;
        return CURL_READFUNC_ABORT;
    }
}

// The answer's body (an error document of a few hundred bytes) is not needed.
size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

bool loopbackHost(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

}  // namespace

bool allowedAddress(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    char* host = nullptr;
    const bool ok = curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                    curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
    const std::string schemeText = ok && scheme ? scheme : "";
    const std::string hostText = ok && host ? host : "";
    curl_free(scheme);
    curl_free(host);
    if (!ok) return false;
    if (schemeText == "https") return true;
#ifdef BRISKLET_TEST_HOOKS
    if (schemeText == "http" && loopbackHost(hostText)) return true;
#else
    (void)loopbackHost;
#endif
    return false;
}

long putFile(const HttpPutRequest& request) {
    using Kind = HttpTransferError::Kind;
    if (!allowedAddress(request.url))
        throw HttpTransferError(Kind::security, "안전한 연결(HTTPS)로만 올릴 수 있어요.");
    FileDescriptor file(::open(request.filePath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw HttpTransferError(Kind::file, "올릴 파일을 읽을 수 없어요.");
    // Read once from the start to the end: the kernel may read ahead generously.
    (void)::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    curl::Easy handle = curl::makeEasy();
    if (!handle) throw HttpTransferError(Kind::network, "업로드를 시작할 수 없어요.");
    curl::List headers;
    auto add = [&headers](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next) throw HttpTransferError(Kind::network, "업로드를 시작할 수 없어요.");
        (void)headers.release();
        headers.reset(next);
    };
    add("Content-Type: " + request.contentType);
    // No "Expect: 100-continue" round trip before the body: one request, one answer.
    add("Expect:");

    Body body{file.get()};
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
#ifdef BRISKLET_TEST_HOOKS
    curl::configure(h, "http,https", request.idleSeconds, request.cancel);
#else
    curl::configure(h, "https", request.idleSeconds, request.cancel);
#endif
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(h, CURLOPT_READDATA, &body);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK) {
        if (body.failed) throw HttpTransferError(Kind::file, "올릴 파일을 읽을 수 없어요.");
        curl::fail(result, {"업로드를 취소했어요.", "저장소가 응답하지 않아 업로드를 멈췄어요.",
                            "저장소와 안전하게 연결할 수 없어요.", "저장소에 연결할 수 없어요."});
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace capture::platform
