#pragma once
// Finds the stretches of recognised text that automatic redaction hides: e-mail addresses, phone
// numbers, links, payment-card data, credentials and access tokens. Works on text only and keeps
// nothing between calls; never logs or reports what it found, since findings are secrets.
//
// Ranges are half-open in code points of the line (Tesseract's word boxes are per code point);
// utf8Range() turns one into byte offsets. The patterns (ICU, with a match time limit) and the
// phone-number matcher are built once per process and only read afterwards. Thread: any.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Settings/RawEnum.h"

namespace capture {

enum class SensitiveKind { email, phone, url, card, cardExpiry, cardCode, cardHolder, credential, token };

template <>
struct RawEnumNames<SensitiveKind> {
    static constexpr std::array<std::string_view, 9> names{"email",    "phone",      "url",
                                                           "card",     "cardExpiry", "cardCode",
                                                           "cardHolder", "credential", "token"};
};

// Which of two overlapping findings of equal length names the merged one.
int priority(SensitiveKind kind);

struct CodePointRange {
    size_t start = 0;
    size_t end = 0;
    friend bool operator==(const CodePointRange&, const CodePointRange&) = default;
};

struct SensitiveMatch {
    SensitiveKind kind;
    CodePointRange range;
    friend bool operator==(const SensitiveMatch&, const SensitiveMatch&) = default;
};

namespace SensitiveTextScanner {

// One list per line, each ordered by start without overlaps. Card context (a card number or a card
// keyword anywhere) adds expiry dates, security codes and holder names in every line.
std::vector<std::vector<SensitiveMatch>> scan(const std::vector<std::string>& lines);
std::vector<SensitiveMatch> scan(const std::string& line);

std::vector<SensitiveMatch> scanLine(const std::string& line);
// The same with every search run over the whole line and the phone-number matcher over every
// stretch that could hold a number. scanLine leaves out the searches that cannot match and the
// stretches whose result it knows, which must change nothing: the tests hold it to this.
std::vector<SensitiveMatch> scanLineSearchingEverything(const std::string& line);
std::vector<SensitiveMatch> cardContextMatches(const std::string& line);
// Folds overlapping findings: the union of their ranges under the longer one's kind (by
// user-perceived characters), the higher priority at equal length.
std::vector<SensitiveMatch> merge(std::vector<SensitiveMatch> matches, const std::string& line);
bool luhn(std::string_view digits);
// "visa", "mastercard", … or nothing.
std::optional<std::string_view> issuer(std::string_view digits);

// Byte offsets in `line` of a code-point range (clamped to the line).
std::pair<size_t, size_t> utf8Range(const std::string& line, CodePointRange range);

}  // namespace SensitiveTextScanner
}  // namespace capture
