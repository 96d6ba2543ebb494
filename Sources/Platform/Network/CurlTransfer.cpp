#include "Platform/Network/CurlTransfer.h"

#include <mutex>
#include <string>

#include "Platform/Network/HttpUpload.h"

namespace capture::platform::curl {

namespace {

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel && cancel->load() ? 1 : 0;
}

}  // namespace

Easy makeEasy() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return Easy(curl_easy_init());
}

void configure(CURL* h, const char* protocols, long idleSeconds, const std::atomic<bool>* cancel) {
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, idleSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
}

void fail(CURLcode result, const Words& words) {
    using Kind = HttpTransferError::Kind;
    switch (result) {
        case CURLE_ABORTED_BY_CALLBACK:
            throw HttpTransferError(Kind::cancelled, words.cancelled);
        case CURLE_OPERATION_TIMEDOUT:
            throw HttpTransferError(Kind::timeout, words.timeout);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_UNSUPPORTED_PROTOCOL:
            throw HttpTransferError(Kind::security, words.security);
        default:
            // curl's own words name the kind of failure, never the address.
            throw HttpTransferError(Kind::network,
                                    std::string(words.network) + " (" + curl_easy_strerror(result) + ")");
    }
}

}  // namespace capture::platform::curl
