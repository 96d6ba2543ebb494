#include "Platform/Recognition/LanguageIdentifier.h"

// The detector's header uses FILE without including its declaration.
#include <cstdio>
#include <cld2/public/compact_lang_det.h>

#include <algorithm>
#include <cstdint>

namespace capture::platform::LanguageIdentifier {

namespace {

constexpr size_t kMaxBytes = 1u << 20;

// The detector reads only valid UTF-8: malformed bytes are left out, and a long text is cut at
// the last whole character before the limit.
std::string validUtf8(const std::string& text) {
    std::string out;
    out.reserve(std::min(text.size(), kMaxBytes));
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = length > 0 && i + length <= n;
        for (size_t k = 1; ok && k < length; ++k) ok = (s[i + k] & 0xC0) == 0x80;
        if (ok && length == 2) ok = c >= 0xC2;
        if (ok && length == 3) {
            const uint32_t cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            ok = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (ok && length == 4) {
            const uint32_t cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
                                (s[i + 3] & 0x3Fu);
            ok = cp >= 0x10000 && cp <= 0x10FFFF;
        }
        if (!ok) {
            ++i;
            continue;
        }
        if (out.size() + length > kMaxBytes) break;
        out.append(text, i, length);
        i += length;
    }
    return out;
}

}  // namespace

std::optional<std::string> detect(const std::string& text) {
    const std::string clean = validUtf8(text);
    if (clean.empty()) return std::nullopt;
    // The summary call, unlike the simple one, says "unknown" where it found nothing to go on
    // (digits and signs only, a line too short to place) instead of answering English.
    CLD2::Language top[3];
    int percents[3];
    int scoredBytes = 0;
    bool reliable = false;
    const CLD2::Language language = CLD2::ExtDetectLanguageSummary(
        clean.data(), static_cast<int>(clean.size()), true, top, percents, &scoredBytes, &reliable);
    if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE) return std::nullopt;
    if (language == CLD2::CHINESE) return std::string("zh-Hans");
    if (language == CLD2::CHINESE_T) return std::string("zh-Hant");
    const char* code = CLD2::LanguageCode(language);
    if (!code || !*code) return std::nullopt;
    return std::string(code);
}

}  // namespace capture::platform::LanguageIdentifier
