#include "CaptureCore/Editor/SensitiveTextScanner.h"

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

namespace capture {

int priority(SensitiveKind kind) {
    switch (kind) {
        case SensitiveKind::email:
            return 6;
        case SensitiveKind::phone:
            return 3;
        case SensitiveKind::url:
            return 4;
        case SensitiveKind::card:
            return 9;
        case SensitiveKind::cardExpiry:
        case SensitiveKind::cardCode:
        case SensitiveKind::cardHolder:
            return 5;
        case SensitiveKind::credential:
            return 7;
        case SensitiveKind::token:
            return 8;
    }
    return 0;
}

namespace SensitiveTextScanner {

namespace {

// A bound on each search, so a pathological line cannot stall the editor's analysis.
constexpr int32_t matchTimeLimit = 200;

std::unique_ptr<icu::RegexPattern> compile(const char* pattern, bool caseInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse;
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern),
                                                                    caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0,
                                                                    parse, status));
    if (U_FAILURE(status)) std::abort();  // the patterns are fixed: a failure is a programming error
    return p;
}

struct Patterns {
    std::unique_ptr<icu::RegexPattern> email = compile(R"re([A-Z0-9._%+\-]+@[A-Z0-9.\-]+\.[A-Z]{2,})re", true);
    std::unique_ptr<icu::RegexPattern> koreanPhone =
        compile(R"re((?<!\d)0(?:1[016789]|2|[3-6][1-5]|70|50\d?)[-. ]?\d{3,4}[-. ]?\d{4}(?!\d))re", false);
    std::unique_ptr<icu::RegexPattern> internationalPhone =
        compile(R"re(\+\d{1,3}[ \-.]?\(?\d{1,4}\)?[ \-.]?\d{2,4}[ \-.]?\d{3,4}(?!\d))re", false);
    std::unique_ptr<icu::RegexPattern> cardCandidate = compile(R"re((?<!\d)(?:\d[ \-]?){11,18}\d(?!\d))re", false);
    std::unique_ptr<icu::RegexPattern> cardKeyword = compile(
        R"re((credit|debit|card\s?(number|no)|visa|mastercard|amex|valid\s?thru|expir|exp\s?date|cvc|cvv|cardholder|카드|유효\s?기간|보안\s?코드))re",
        true);
    std::unique_ptr<icu::RegexPattern> expiry =
        compile(R"re((?<![\d/])(0[1-9]|1[0-2])\s?/\s?(\d{2}|20\d{2})(?![\d/]))re", false);
    std::unique_ptr<icu::RegexPattern> cardCode =
        compile(R"re(\b(cvc2?|cvv2?|csc|cid|보안\s?코드)\s*[:#.]?\s*(\d{3,4})\b)re", true);
    std::unique_ptr<icu::RegexPattern> cardHolder = compile(
        R"re((card\s?holder|name\s+on\s+card|카드\s?소유자|소유자\s?이름|소유자)\s*[:：]?\s*(\S.*\S|\S))re", true);
    std::unique_ptr<icu::RegexPattern> credential = compile(
        R"re((?<![A-Za-z0-9])(password|passwd|pwd|passcode|secret|client[_\-]?secret|token|access[_\-]?token|refresh[_\-]?token|auth[_\-]?token|api[_\-]?key|apikey|access[_\-]?key(?:[_\-]?id)?|secret[_\-]?access[_\-]?key|private[_\-]?key|session[_\-]?(?:id|key)|credentials?)\b["']?\s*[:=]\s*["']?([^\s"',;]+))re",
        true);
    std::unique_ptr<icu::RegexPattern> koreanCredential =
        compile(R"re((비밀\s?번호|비번|암호|패스워드|토큰|인증\s?키|API\s?키)\s*[:=：]\s*(\S+))re", true);
    std::unique_ptr<icu::RegexPattern> bearer = compile(R"re(\bBearer\s+([A-Za-z0-9\-._~+/]{8,}=*))re", true);
    // Each token form with the literal text it cannot match without (one of them): the forms are
    // case-sensitive, so a plain search of the line decides whether it runs.
    struct TokenForm {
        std::unique_ptr<icu::RegexPattern> pattern;
        std::vector<std::string_view> literals;
    };
    std::vector<TokenForm> tokens = [] {
        std::vector<TokenForm> out;
        auto form = [&out](const char* pattern, std::vector<std::string_view> literals) {
            out.push_back({compile(pattern, false), std::move(literals)});
        };
        // a JSON Web Token in compact form
        form(R"re(\beyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,})re", {"eyJ"});
        // cloud access key identifiers (the ten fixed four-letter prefixes)
        form(R"re(\b(?:AKIA|ASIA|ABIA|ACCA|AGPA|AIDA|AIPA|ANPA|ANVA|AROA)[A-Z0-9]{16}\b)re",
             {"AKIA", "ASIA", "ABIA", "ACCA", "AGPA", "AIDA", "AIPA", "ANPA", "ANVA", "AROA"});
        // code-hosting classic tokens: prefix, type letter, underscore
        form(R"re(\bgh[pousr]_[A-Za-z0-9]{30,}\b)re", {"gh"});
        // code-hosting fine-grained tokens
        form(R"re(\bgithub_pat_[A-Za-z0-9_]{40,}\b)re", {"github_pat_"});
        // chat service API tokens
        form(R"re(\bxox[abposr]-[A-Za-z0-9\-]{10,})re", {"xox"});
        // the chat service's incoming-webhook address
        form(R"re(hooks\.slack\.com/services/[A-Za-z0-9/]+)re", {"hooks.slack.com/services/"});
        // payment service API keys
        form(R"re(\b(?:sk|pk|rk)_(?:live|test)_[A-Za-z0-9]{16,})re", {"_live_", "_test_"});
        // AI service API keys
        form(R"re(\bsk-[A-Za-z0-9_\-]{20,})re", {"sk-"});
        // cloud browser API keys
        form(R"re(\bAIza[A-Za-z0-9_\-]{35}\b)re", {"AIza"});
        // the opening line of a PEM private key of any type
        form(R"re(-----BEGIN (?:[A-Z0-9]+ )*PRIVATE KEY-----)re", {"-----BEGIN "});
        return out;
    }();
    std::unique_ptr<icu::RegexPattern> longSecret = compile(R"re([A-Za-z0-9+/_\-]{32,}={0,2})re", false);
    // Our stand-in for a link detector: addresses with a scheme, "www." addresses and e-mail
    // addresses (reported with the "mailto" scheme).
    std::unique_ptr<icu::RegexPattern> link = compile(
        R"re(\b(?:([a-z][a-z0-9+.\-]*)://[^\s<>"'`]+|www\.[^\s<>"'`]+|([A-Z0-9._%+\-]+@[A-Z0-9.\-]+\.[A-Z]{2,})))re", true);
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

// One line in the forms the searches need, with UTF-16 ↔ code point offsets, and the cheap facts
// that let a search be skipped when its pattern cannot match (most lines hold no secret at all).
struct Line {
    const std::string& utf8;
    icu::UnicodeString text;
    std::vector<size_t> codePointAt;  // UTF-16 index → code point index (size + 1 entries)
    std::string lower;                // ASCII letters folded
    size_t digits = 0;                // ASCII and other decimal digits
    size_t longestTokenRun = 0;       // of [A-Za-z0-9+/_-]

    bool has(std::string_view needle) const { return utf8.find(needle) != std::string::npos; }
    bool hasFolded(std::string_view needle) const { return lower.find(needle) != std::string::npos; }
    // Whether the credential search can match: each of its keywords holds one of these. Its
    // matching folds case fully, so a few letters outside ASCII stand for ASCII ones ("ſ" for "s",
    // the Kelvin sign for "k", "ß" and "ẞ" for "ss"); a line with one of them is always searched.
    bool mayHoldCredentialKeyword() const {
        for (std::string_view folding : {"\u017F", "\u212A", "\u00DF", "\u1E9E"})
            if (has(folding)) return true;
        for (std::string_view keyword : {"pass", "pwd", "secret", "token", "key", "session", "credential"})
            if (hasFolded(keyword)) return true;
        return false;
    }

    explicit Line(const std::string& s) : utf8(s), text(icu::UnicodeString::fromUTF8(s)) {
        lower = s;
        size_t run = 0;
        for (char& c : lower) {
            const bool tokenChar = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '_' || c == '-';
            run = tokenChar ? run + 1 : 0;
            longestTokenRun = std::max(longestTokenRun, run);
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        for (int32_t i = 0; i < text.length(); ++i) digits += u_isdigit(text.charAt(i)) != 0;
        codePointAt.resize(static_cast<size_t>(text.length()) + 1);
        size_t cp = 0;
        for (int32_t i = 0; i < text.length(); ++i) {
            codePointAt[static_cast<size_t>(i)] = cp;
            if (!U16_IS_TRAIL(text.charAt(i))) ++cp;
            if (U16_IS_TRAIL(text.charAt(i))) codePointAt[static_cast<size_t>(i)] = cp - 1;
        }
        codePointAt.back() = static_cast<size_t>(text.countChar32());
    }
    std::optional<CodePointRange> range(int32_t start, int32_t end) const {
        if (start < 0 || end <= start || end > text.length()) return std::nullopt;
        return CodePointRange{codePointAt[static_cast<size_t>(start)], codePointAt[static_cast<size_t>(end)]};
    }
};

using Accept = bool (*)(const icu::UnicodeString&);

// A matcher per pattern and thread, reset onto each line: making one per search costs more than
// most searches.
icu::RegexMatcher* matcherFor(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    thread_local std::vector<std::pair<const icu::RegexPattern*, std::unique_ptr<icu::RegexMatcher>>> matchers;
    UErrorCode status = U_ZERO_ERROR;
    for (auto& [p, m] : matchers)
        if (p == &pattern) {
            m->reset(text);
            return m.get();
        }
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
    if (U_FAILURE(status)) return nullptr;
    m->setTimeLimit(matchTimeLimit, status);
    matchers.emplace_back(&pattern, std::move(m));
    return matchers.back().second.get();
}

void collect(const Line& line, const icu::RegexPattern& pattern, int32_t group, SensitiveKind kind,
             std::vector<SensitiveMatch>& out, Accept accept = nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher* m = matcherFor(pattern, line.text);
    if (!m) return;
    while (m->find(status) && U_SUCCESS(status)) {
        const int32_t start = m->start(group, status);
        const int32_t end = m->end(group, status);
        if (U_FAILURE(status) || start < 0) {
            status = U_ZERO_ERROR;
            continue;
        }
        if (accept && !accept(line.text.tempSubStringBetween(start, end))) continue;
        if (auto r = line.range(start, end)) out.push_back({kind, *r});
    }
}

std::vector<int> digitValues(const icu::UnicodeString& s, bool requireAll) {
    std::vector<int> out;
    for (int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        i += U16_LENGTH(c);
        const int v = u_charDigitValue(c);
        if (v >= 0)
            out.push_back(v);
        else if (requireAll)
            return {};
    }
    return out;
}

bool luhnDigits(const std::vector<int>& digits) {
    if (digits.size() < 12) return false;
    int sum = 0;
    bool twice = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int d = *it;
        if (twice) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

std::optional<std::string_view> issuerOf(const std::vector<int>& d) {
    const size_t n = d.size();
    auto prefix = [&](size_t k) -> long {
        if (n < k) return -1;
        long v = 0;
        for (size_t i = 0; i < k; ++i) v = v * 10 + d[i];
        return v;
    };
    auto in = [](long v, long lo, long hi) { return v >= lo && v <= hi; };
    if (n == 0) return std::nullopt;
    if (d[0] == 4 && (n == 13 || n == 16 || n == 19)) return "visa";
    if ((in(prefix(2), 51, 55) || in(prefix(4), 2221, 2720)) && n == 16) return "mastercard";
    if ((prefix(2) == 34 || prefix(2) == 37) && n == 15) return "amex";
    if ((prefix(4) == 6011 || prefix(2) == 65 || in(prefix(3), 644, 649)) && in(long(n), 16, 19)) return "discover";
    if (in(prefix(4), 3528, 3589) && in(long(n), 16, 19)) return "jcb";
    if ((in(prefix(3), 300, 305) || prefix(2) == 36 || prefix(2) == 38) && in(long(n), 14, 19)) return "diners";
    if (prefix(2) == 62 && in(long(n), 16, 19)) return "unionpay";
    const long two = prefix(2);
    if ((two == 50 || two == 56 || two == 57 || two == 58 || two == 63 || two == 67) && in(long(n), 12, 19))
        return "maestro";
    if (d[0] == 9 && n == 16) return "domestic";
    return std::nullopt;
}

bool passesCardTest(const icu::UnicodeString& candidate) {
    std::vector<int> digits;
    for (int32_t i = 0; i < candidate.length();) {
        const UChar32 c = candidate.char32At(i);
        i += U16_LENGTH(c);
        if (u_getNumericValue(c) != U_NO_NUMERIC_VALUE) {
            const int v = u_charDigitValue(c);
            if (v < 0) return false;
            digits.push_back(v);
        }
    }
    return digits.size() >= 13 && digits.size() <= 19 && luhnDigits(digits) && issuerOf(digits).has_value();
}

bool passesLongSecretTest(const icu::UnicodeString& s) {
    if (s.length() < 32) return false;
    bool digit = false, upper = false, lower = false, hexOnly = true;
    for (int32_t i = 0; i < s.length(); ++i) {
        const char16_t c = s.charAt(i);
        const bool isDigit = c >= '0' && c <= '9';
        digit |= isDigit;
        upper |= c >= 'A' && c <= 'Z';
        lower |= c >= 'a' && c <= 'z';
        if (!isDigit && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) hexOnly = false;
    }
    return digit && (hexOnly || (upper && lower));
}

void linkPhase(const Line& line, std::vector<SensitiveMatch>& out, bool everything);

bool isDigitAt(const std::string& s, size_t i, bool before) {
    UChar32 c = 0;
    if (before) {
        if (i == 0) return false;
        int32_t k = static_cast<int32_t>(i);
        U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, k, c);
    } else {
        if (i >= s.size()) return false;
        int32_t k = static_cast<int32_t>(i);
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), k, static_cast<int32_t>(s.size()), c);
    }
    return c >= 0 && u_isdigit(c);
}

bool matchesWhole(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher* m = matcherFor(pattern, text);
    return m && m->matches(status) && U_SUCCESS(status);
}

// Whether the stretch s[from, to) is, up to its trailing separators, exactly what one of the
// scanner's own searches reports whole: a Korean or international phone number, or a payment card
// (passing the card test). Whatever phone number the matcher could find there lies inside that
// range, and merging leaves the range as it is, so the matcher need not run; it is the costliest
// step of a scan, above all on a card number, where it tries one split of the digits after another.
// An extension ("ext. 12") could carry a match past the stretch: no digit may follow within
// `context` bytes, the context the matcher would see.
bool stretchIsReportedWhole(const Line& line, size_t from, size_t to, size_t context) {
    const std::string& s = line.utf8;
    // Nor may a digit, or a bracket or plus sign the matcher starts numbers with, precede it in the
    // context: the matcher could join them to it across punctuation. Nothing it joins crosses a
    // Hangul letter ("유효 09/28" after a card), so the context ends at one.
    auto hangul = [&](size_t i) {
        UChar32 c = 0;
        int32_t k = static_cast<int32_t>(i);
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), k, static_cast<int32_t>(s.size()), c);
        UErrorCode status = U_ZERO_ERROR;
        return c >= 0 && uscript_getScript(c, &status) == USCRIPT_HANGUL && U_SUCCESS(status);
    };
    for (size_t i = to; i < std::min(s.size(), to + context) && !hangul(i); ++i)
        if (isDigitAt(s, i, false)) return false;
    static constexpr std::string_view leads[] = {"(", "+", "[", "\uFF08", "\uFF3B", "\uFF0B"};  // ( + [ （ ［ ＋
    for (size_t i = from; i > (from >= context ? from - context : 0) && !hangul(i - 1); --i) {
        if (isDigitAt(s, i - 1, false)) return false;
        for (std::string_view lead : leads)
            if (s.compare(i - 1, lead.size(), lead) == 0) return false;
    }
    while (to > from && !(s[to - 1] >= '0' && s[to - 1] <= '9')) --to;
    if (to <= from || isDigitAt(s, from, true) || isDigitAt(s, to, false)) return false;
    const icu::UnicodeString stretch =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data() + from, static_cast<int32_t>(to - from)));
    const Patterns& p = patterns();
    if (s[from] == '+') return matchesWhole(*p.internationalPhone, stretch);
    if (matchesWhole(*p.koreanPhone, stretch)) return true;
    return line.digits >= 12 && matchesWhole(*p.cardCandidate, stretch) && passesCardTest(stretch);
}

void detectorPhase(const Line& line, std::vector<SensitiveMatch>& out, bool everyStretch) {
    using i18n::phonenumbers::PhoneNumberMatch;
    using i18n::phonenumbers::PhoneNumberMatcher;
    using i18n::phonenumbers::PhoneNumberUtil;
    // The matcher reports UTF-8 byte offsets. It is the costliest phase, and a number it would keep
    // needs seven digits.
    if (line.digits < 7) return linkPhase(line, out, everyStretch);
    // The matcher is searched only over stretches that could hold a number (digits with the
    // separators numbers are written with, and a little context for its checks), which keeps its
    // cost off the ordinary text of a line.
    const std::string& s = line.utf8;
    auto numberish = [](char c) {
        return (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.' || c == '(' || c == ')' || c == '+' || c == '/';
    };
    for (size_t i = 0; i < s.size();) {
        if (!(s[i] >= '0' && s[i] <= '9') && s[i] != '+' && s[i] != '(') {
            ++i;
            continue;
        }
        size_t end = i, digits = 0;
        while (end < s.size() && numberish(s[end])) digits += s[end++] >= '0' && s[end - 1] <= '9';
        if (digits >= 7 && (everyStretch || !stretchIsReportedWhole(line, i, end, 8))) {
            // Context: up to 8 bytes either side, widened to whole UTF-8 characters.
            size_t from = i >= 8 ? i - 8 : 0, to = std::min(s.size(), end + 8);
            while (from > 0 && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80) --from;
            while (to < s.size() && (static_cast<unsigned char>(s[to]) & 0xC0) == 0x80) ++to;
            const std::string window = s.substr(from, to - from);
            PhoneNumberMatcher matcher(*PhoneNumberUtil::GetInstance(), window, "KR", PhoneNumberMatcher::VALID, 1000);
            while (matcher.HasNext()) {
                PhoneNumberMatch match;
                if (!matcher.Next(&match)) break;
                const std::string& raw = match.raw_string();
                const icu::UnicodeString text = icu::UnicodeString::fromUTF8(raw);
                int numbers = 0;
                for (int32_t k = 0; k < text.length();) {
                    const UChar32 c = text.char32At(k);
                    k += U16_LENGTH(c);
                    numbers += u_getNumericValue(c) != U_NO_NUMERIC_VALUE;
                }
                if (numbers < 7) continue;
                const size_t startByte = from + static_cast<size_t>(match.start());
                if (startByte + raw.size() > s.size()) continue;
                const int32_t start = icu::UnicodeString::fromUTF8(s.substr(0, startByte)).length();
                if (auto r = line.range(start, start + text.length())) out.push_back({SensitiveKind::phone, *r});
            }
        }
        i = std::max(end, i + 1);
    }
    linkPhase(line, out, everyStretch);
}

void linkPhase(const Line& line, std::vector<SensitiveMatch>& out, bool everything) {
    if (!everything && !line.has("://") && !line.hasFolded("www.") && !line.has("@")) return;
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher* m = matcherFor(*patterns().link, line.text);
    if (!m) return;
    while (m->find(status) && U_SUCCESS(status)) {
        const bool mail = m->start(2, status) >= 0;
        int32_t start = m->start(status);
        int32_t end = m->end(status);
        if (!mail) {
            // Sentence punctuation after an address belongs to the sentence.
            while (end > start && std::u16string_view(u".,;:!?)]}>").find(line.text.charAt(end - 1)) !=
                                      std::u16string_view::npos)
                --end;
        }
        if (auto r = line.range(start, end)) out.push_back({mail ? SensitiveKind::email : SensitiveKind::url, *r});
    }
}

size_t graphemes(const icu::UnicodeString& text, int32_t start, int32_t end) {
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!it) return static_cast<size_t>(end - start);
    const icu::UnicodeString part = text.tempSubStringBetween(start, end);
    it->setText(part);
    size_t count = 0;
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) ++count;
    return count;
}

int32_t utf16Offset(const icu::UnicodeString& text, size_t codePoint) {
    return text.moveIndex32(0, static_cast<int32_t>(codePoint));
}

bool hasCardKeyword(const Line& line) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher* m = matcherFor(*patterns().cardKeyword, line.text);
    return m && m->find(status) && U_SUCCESS(status);
}

std::vector<SensitiveMatch> contextMatches(const Line& line) {
    const Patterns& p = patterns();
    std::vector<SensitiveMatch> out;
    if (line.has("/") && line.digits >= 3) collect(line, *p.expiry, 0, SensitiveKind::cardExpiry, out);
    if (line.digits >= 3) collect(line, *p.cardCode, 2, SensitiveKind::cardCode, out);
    if (line.hasFolded("holder") || line.hasFolded("name") || line.has("소유자"))
        collect(line, *p.cardHolder, 2, SensitiveKind::cardHolder, out);
    return out;
}

// `everything` runs every search over the whole line and the matcher over every stretch, leaving
// out nothing: the reference the tests hold the shortcuts to.
std::vector<SensitiveMatch> lineMatches(const Line& line, bool everything = false) {
    const Patterns& p = patterns();
    std::vector<SensitiveMatch> out;
    detectorPhase(line, out, everything);
    // Each search runs only where the line holds what its pattern cannot match without.
    auto when = [everything](bool possible) { return everything || possible; };
    if (when(line.has("@"))) collect(line, *p.email, 0, SensitiveKind::email, out);
    if (when(line.digits >= 9)) collect(line, *p.koreanPhone, 0, SensitiveKind::phone, out);
    if (when(line.has("+") && line.digits >= 6)) collect(line, *p.internationalPhone, 0, SensitiveKind::phone, out);
    if (when(line.digits >= 12)) collect(line, *p.cardCandidate, 0, SensitiveKind::card, out, passesCardTest);
    const bool assigns = line.has(":") || line.has("=") || line.has("：");
    if (when(assigns && line.mayHoldCredentialKeyword()))
        collect(line, *p.credential, 2, SensitiveKind::credential, out);
    if (when(assigns && (line.has("비밀") || line.has("비번") || line.has("암호") || line.has("패스워드") ||
                         line.has("토큰") || line.has("키"))))
        collect(line, *p.koreanCredential, 2, SensitiveKind::credential, out);
    if (when(line.hasFolded("bearer"))) collect(line, *p.bearer, 1, SensitiveKind::token, out);
    for (const Patterns::TokenForm& form : p.tokens) {
        const bool possible = (line.longestTokenRun >= 11 || line.has("-----BEGIN") || line.has("hooks.")) &&  // 11: "eyJ" and 8
                              std::any_of(form.literals.begin(), form.literals.end(),
                                          [&](std::string_view l) { return line.has(l); });
        if (when(possible)) collect(line, *form.pattern, 0, SensitiveKind::token, out);
    }
    if (when(line.longestTokenRun >= 32)) collect(line, *p.longSecret, 0, SensitiveKind::token, out, passesLongSecretTest);
    return merge(std::move(out), line.utf8);
}

}  // namespace

bool luhn(std::string_view digits) {
    return luhnDigits(digitValues(icu::UnicodeString::fromUTF8(icu::StringPiece(digits.data(), static_cast<int32_t>(digits.size()))), true));
}

std::optional<std::string_view> issuer(std::string_view digits) {
    return issuerOf(digitValues(icu::UnicodeString::fromUTF8(icu::StringPiece(digits.data(), static_cast<int32_t>(digits.size()))), false));
}

std::vector<SensitiveMatch> merge(std::vector<SensitiveMatch> matches, const std::string& utf8) {
    std::stable_sort(matches.begin(), matches.end(),
                     [](const SensitiveMatch& a, const SensitiveMatch& b) { return a.range.start < b.range.start; });
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    auto length = [&](const CodePointRange& r) {
        return graphemes(text, utf16Offset(text, r.start), utf16Offset(text, r.end));
    };
    std::vector<SensitiveMatch> out;
    for (const SensitiveMatch& m : matches) {
        if (out.empty() || m.range.start >= out.back().range.end) {
            out.push_back(m);
            continue;
        }
        SensitiveMatch& last = out.back();
        const size_t lastLength = length(last.range);
        const size_t matchLength = length(m.range);
        if (matchLength > lastLength || (matchLength == lastLength && priority(m.kind) > priority(last.kind)))
            last.kind = m.kind;
        last.range.end = std::max(last.range.end, m.range.end);
    }
    return out;
}

std::vector<SensitiveMatch> scanLine(const std::string& line) { return lineMatches(Line(line)); }

std::vector<SensitiveMatch> scanLineSearchingEverything(const std::string& line) {
    return lineMatches(Line(line), true);
}

std::vector<SensitiveMatch> cardContextMatches(const std::string& line) { return contextMatches(Line(line)); }

std::vector<std::vector<SensitiveMatch>> scan(const std::vector<std::string>& lines) {
    std::vector<Line> prepared;
    prepared.reserve(lines.size());
    for (const std::string& l : lines) prepared.emplace_back(l);
    std::vector<std::vector<SensitiveMatch>> results;
    bool cardContext = false;
    for (const Line& l : prepared) {
        results.push_back(lineMatches(l));
        for (const SensitiveMatch& m : results.back()) cardContext |= m.kind == SensitiveKind::card;
    }
    if (!cardContext)
        cardContext = std::any_of(prepared.begin(), prepared.end(), [](const Line& l) { return hasCardKeyword(l); });
    if (!cardContext) return results;
    for (size_t i = 0; i < prepared.size(); ++i) {
        auto extra = contextMatches(prepared[i]);
        results[i].insert(results[i].end(), extra.begin(), extra.end());
        results[i] = merge(std::move(results[i]), lines[i]);
    }
    return results;
}

std::vector<SensitiveMatch> scan(const std::string& line) { return scan(std::vector<std::string>{line}).front(); }

std::pair<size_t, size_t> utf8Range(const std::string& line, CodePointRange range) {
    size_t cp = 0, start = line.size(), end = line.size();
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) {
            if (cp == range.start && start == line.size()) start = i;
            if (cp == range.end) {
                end = i;
                break;
            }
            ++cp;
        }
    }
    return {std::min(start, end), end};
}

}  // namespace SensitiveTextScanner
}  // namespace capture
