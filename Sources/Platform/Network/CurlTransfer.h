#pragma once
// Platform/Network: HTTPS downloads and uploads over libcurl.
// What every libcurl transfer of the application shares: the handle types, the one global set-up,
// the settings (the protocols a build may speak, no redirections, no signals, a connect and an
// idle time-out but never a total one, a cancel flag) and the Korean words for curl's failures,
// which never hold the address (a presigned address is a credential).
//
// Thread: any.

#include <curl/curl.h>

#include <atomic>
#include <memory>

namespace capture::platform::curl {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// A new handle after the process-wide set-up; null when curl has none to give.
Easy makeEasy();

// `protocols`: curl's list, e.g. "https".
void configure(CURL* handle, const char* protocols, long idleSeconds, const std::atomic<bool>* cancel);

// What a failure is called in the caller's words ("업로드" or "내려받기", "저장소" or "서버").
struct Words {
    const char* cancelled;  // "업로드를 취소했어요."
    const char* timeout;    // "저장소가 응답하지 않아 업로드를 멈췄어요."
    const char* security;   // "저장소와 안전하게 연결할 수 없어요."
    const char* network;    // "저장소에 연결할 수 없어요." (curl's reason is added in brackets)
};
// Throws HttpTransferError for a result other than CURLE_OK.
[[noreturn]] void fail(CURLcode result, const Words& words);

}  // namespace capture::platform::curl
