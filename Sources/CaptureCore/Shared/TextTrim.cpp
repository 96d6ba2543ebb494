#include "CaptureCore/Shared/TextTrim.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace capture {

namespace {

bool isLineBreak(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string trimmed(std::string_view text, bool keepLineBreaks) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto trimmable = [keepLineBreaks](UChar32 c) {
        return c >= 0 && u_isUWhiteSpace(c) && !(keepLineBreaks && isLineBreak(c));
    };
    int32_t begin = 0, end = static_cast<int32_t>(text.size());
    while (begin < end) {
        int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(s, next, end, c);
        if (!trimmable(c)) break;
        begin = next;
    }
    while (end > begin) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(s, begin, previous, c);
        if (!trimmable(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

}  // namespace

std::string trimmedWhiteSpace(std::string_view text) {
    return trimmed(text, false);
}

std::string trimmedSpaces(std::string_view text) {
    return trimmed(text, true);
}

}  // namespace capture
