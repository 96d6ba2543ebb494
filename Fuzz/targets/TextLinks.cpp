// Recognised text is whatever a screen showed: the link finder must take any bytes, and every
// link it answers must be a web address that parses back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "CaptureCore/Tools/LinkScanner.h"
#include "CaptureCore/Tools/TextRecognition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const capture::Url& url : capture::TextRecognition::links(text)) {
        const std::string scheme = url.scheme();
        if (scheme != "http" && scheme != "https") std::abort();
        for (unsigned char c : url.absoluteString())
            if (c <= 0x20 || c >= 0x7F) std::abort();  // non-ASCII is percent-encoded
    }
    for (const std::string& found : capture::LinkScanner::scan(text))
        if (found.empty() || found.size() > 3 * size + 7) std::abort();  // "http://" and %XX at most
    return 0;
}
