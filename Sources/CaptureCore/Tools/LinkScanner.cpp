#include "CaptureCore/Tools/LinkScanner.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace capture {

namespace {

bool isAsciiAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool startsWithFolded(std::string_view text, size_t at, std::string_view lowerPrefix) {
    if (text.size() - at < lowerPrefix.size()) return false;
    for (size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerPrefix[i]) return false;
    }
    return true;
}

// An address may not continue a word, a mail address or another address.
bool mayStartAt(std::string_view text, size_t at) {
    if (at == 0) return true;
    const auto before = static_cast<unsigned char>(text[at - 1]);
    if (before >= 0x80) return true;  // recognisers glue Korean text to addresses
    return !isAsciiAlnum(before) && before != '@' && before != '.' && before != '-' && before != '_' &&
           before != '/' && before != '%' && before != '+';
}

// Scalars that end an address wherever they stand: white space, ASCII delimiters and the
// brackets and stops of CJK text.
bool endsAddress(UChar32 c) {
    if (c <= 0x20 || c == 0x7F) return true;
    switch (c) {
        case '<': case '>': case '"': case '`': case '{': case '}': case '|': case '\\': case '^':
        case 0x00A0: case 0x2028: case 0x2029: case 0x3000:
        case 0x3001: case 0x3002: case 0x300C: case 0x300D: case 0x300E: case 0x300F: case 0x3010: case 0x3011:
        case 0x3008: case 0x3009: case 0x300A: case 0x300B: case 0xFF0C: case 0xFF01: case 0xFF1F: case 0xFF1A:
        case 0xFF1B: case 0xFF08: case 0xFF09: case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x2026:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200B;  // spaces of typesetting
    }
}

// The host and port starting at `at`; answers where it ends, or `at` when there is no valid host.
size_t hostEnd(std::string_view text, size_t at, bool needsDomain) {
    size_t i = at;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isAsciiAlnum(c) || c == '-' || c == '.' || c == '_') ++i;
        else break;
    }
    size_t end = i;
    while (end > at && text[end - 1] == '.') --end;  // a full stop after the host
    const std::string_view host = text.substr(at, end - at);
    if (host.empty()) return at;
    // Labels: none empty, none beginning or ending with "-".
    size_t labels = 0;
    std::string_view last;
    for (size_t start = 0; start <= host.size();) {
        size_t dot = host.find('.', start);
        if (dot == std::string_view::npos) dot = host.size();
        const std::string_view label = host.substr(start, dot - start);
        if (label.empty() || label.front() == '-' || label.back() == '-') return at;
        last = label;
        ++labels;
        start = dot + 1;
    }
    if (needsDomain) {
        bool letters = last.size() >= 2;
        for (char c : last) letters = letters && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        if (labels < 3 || !letters) return at;  // "www.", a name and a top-level domain
    }
    if (end == i && end < text.size() && text[end] == ':') {
        size_t digits = end + 1;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        if (digits > end + 1 && digits - end - 1 <= 5) end = digits;
    }
    return end;
}

// The path, query and fragment after the host; answers where they end.
size_t pathEnd(std::string_view text, size_t at) {
    if (at >= text.size() || (text[at] != '/' && text[at] != '?' && text[at] != '#')) return at;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    auto i = static_cast<int32_t>(at);
    UChar32 previous = 0;
    while (i < length) {
        int32_t next = i;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || endsAddress(c)) break;
        if (c >= 0x80 && previous < 0x80 && previous != 0 && isAsciiAlnum(static_cast<unsigned char>(previous)))
            break;
        previous = c;
        i = next;
    }
    // Punctuation that closes the sentence, and closing brackets the address never opened.
    size_t end = static_cast<size_t>(i);
    for (bool trimmed = true; trimmed && end > at;) {
        trimmed = false;
        const char c = text[end - 1];
        if (c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'' || c == '*') {
            --end;
            trimmed = true;
        } else if (c == ')' || c == ']') {
            const char open = c == ')' ? '(' : '[';
            int balance = 0;
            for (size_t k = at; k < end; ++k) balance += text[k] == open ? 1 : text[k] == c ? -1 : 0;
            if (balance < 0) {
                --end;
                trimmed = true;
            }
        }
    }
    return end;
}

std::string encoded(std::string_view address) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(address.size());
    for (char ch : address) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> LinkScanner::scan(std::string_view text) {
    std::vector<std::string> found;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if ((c != 'h' && c != 'H' && c != 'w' && c != 'W') || !mayStartAt(text, i)) {
            ++i;
            continue;
        }
        size_t hostStart = 0;
        std::string prefix;
        if (startsWithFolded(text, i, "https://")) {
            hostStart = i + 8;
        } else if (startsWithFolded(text, i, "http://")) {
            hostStart = i + 7;
        } else if (startsWithFolded(text, i, "www.")) {
            hostStart = i;
            prefix = "http://";
        } else {
            ++i;
            continue;
        }
        const size_t host = hostEnd(text, hostStart, !prefix.empty());
        if (host == hostStart) {
            i = hostStart > i ? hostStart : i + 1;
            continue;
        }
        // A user name before the host: half of it would be a wrong address.
        if (host < text.size() && text[host] == '@') {
            i = host + 1;
            continue;
        }
        const size_t end = pathEnd(text, host);
        found.push_back(prefix + encoded(text.substr(i, end - i)));
        i = end;
    }
    return found;
}

}  // namespace capture
