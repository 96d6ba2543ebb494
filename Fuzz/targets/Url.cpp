// URL strings come from stored records (media items, bookmarks, history) and from drops.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CaptureCore/Shared/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto url = capture::Url::parse(text);
    if (!url) return 0;
    (void)url->scheme();
    if (url->isFileURL()) {
        std::string path = url->path();
        // A file URL we accept always names an absolute path.
        if (path.empty() || path[0] != '/') __builtin_trap();
        (void)url->lastPathComponent();
        (void)url->pathExtension();
        (void)url->standardized();
        (void)url->deletingLastPathComponent();
    }
    (void)capture::percentDecode(text);
    (void)capture::percentEncodePath(text);
    return 0;
}
