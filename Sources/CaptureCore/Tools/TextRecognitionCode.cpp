#include "CaptureCore/Tools/TextRecognitionCode.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <utility>

namespace capture::TextRecognition {

namespace {

// Every prefix tested is ASCII, and no non-ASCII character lower-cases onto the plain ASCII
// letters they use, so an ASCII fold of the payload's head decides exactly like a full fold.
bool startsWithFolded(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerPrefix[i]) return false;
    }
    return true;
}

// The payload without its first `count` user-perceived characters.
std::string droppingCharacters(const std::string& text, int count) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return text.size() > static_cast<size_t>(count) ? text.substr(count) : "";
    it->setText(u);
    int32_t offset = it->first();
    for (int i = 0; i < count && offset != icu::BreakIterator::DONE; ++i) offset = it->next();
    if (offset == icu::BreakIterator::DONE) return {};
    std::string out;
    u.tempSubString(offset).toUTF8String(out);
    return out;
}

}  // namespace

Code::Code(std::string p) : payload(std::move(p)), kind(classify(payload)) {}

Code::Kind Code::classify(std::string_view p) {
    struct Rule {
        std::string_view prefix;
        Kind kind;
    };
    static constexpr std::array<Rule, 12> rules{{
        {"wifi:", Kind::wifi},
        {"begin:vcard", Kind::contact},
        {"mecard:", Kind::contact},
        {"mailto:", Kind::email},
        {"matmsg:", Kind::email},
        {"tel:", Kind::phone},
        {"sms:", Kind::phone},
        {"smsto:", Kind::phone},
        {"geo:", Kind::location},
        {"http://", Kind::link},
        {"https://", Kind::link},
        {"www.", Kind::link},
    }};
    for (const auto& rule : rules)
        if (startsWithFolded(p, rule.prefix)) return rule.kind;
    return Kind::text;
}

std::string_view Code::rawValue(Kind k) {
    switch (k) {
        case Kind::link:
            return "link";
        case Kind::wifi:
            return "wifi";
        case Kind::contact:
            return "contact";
        case Kind::email:
            return "email";
        case Kind::phone:
            return "phone";
        case Kind::location:
            return "location";
        case Kind::text:
            return "text";
    }
    return "text";
}

std::optional<Code::Kind> Code::kindFromRaw(std::string_view raw) {
    for (Kind k :
         {Kind::link, Kind::wifi, Kind::contact, Kind::email, Kind::phone, Kind::location, Kind::text})
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

std::string_view Code::title() const {
    switch (kind) {
        case Kind::link:
            return "링크";
        case Kind::wifi:
            return "Wi-Fi";
        case Kind::contact:
            return "연락처";
        case Kind::email:
            return "이메일";
        case Kind::phone:
            return "전화번호";
        case Kind::location:
            return "위치";
        case Kind::text:
            return "글자";
    }
    return "글자";
}

std::optional<std::string> Code::wifiName() const {
    if (kind != Kind::wifi) return std::nullopt;
    const std::string rest = droppingCharacters(payload, 5);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(';', start);
        if (end == std::string::npos) end = rest.size();
        std::string_view piece(rest.data() + start, end - start);
        if (piece.size() >= 2 && piece[0] == 'S' && piece[1] == ':') return std::string(piece.substr(2));
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace capture::TextRecognition
