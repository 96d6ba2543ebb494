#include "CaptureCore/Editor/StampCatalog.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace capture::StampCatalog {

const std::array<const char*, 10> badges{"승인", "반려", "완료", "할 일", "버그", "검토 중", "중요", "확인", "보류", "수정"};

const std::array<const char*, 16> symbols{
    "hand.thumbsup.fill",       "hand.thumbsdown.fill",     "heart.fill",
    "star.fill",                "checkmark.circle.fill",    "xmark.circle.fill",
    "exclamationmark.triangle.fill", "questionmark.circle.fill", "flag.fill",
    "lightbulb.fill",           "pin.fill",                 "bolt.fill",
    "eye.fill",                 "lock.fill",                "bell.fill",
    "sparkles",
};

const std::array<const char*, 48> emoji{
    "\U0001F600", "\U0001F602", "\U0001F60D", "\U0001F60E", "\U0001F914", "\U0001F62E", "\U0001F622",
    "\U0001F621", "\U0001F44D", "\U0001F44E", "\U0001F44F", "\U0001F64F", "\U0001F440", "\U0001F4AA",
    "\U0001F449", "\U0001F446", "\u2764\uFE0F", "\U0001F525", "\u2B50\uFE0F", "\u2728", "\U0001F389",
    "\u2705", "\u274C", "\u26A0\uFE0F", "\u2753", "\u2757\uFE0F", "\U0001F4A1", "\U0001F4CC",
    "\U0001F4CE", "\U0001F512", "\U0001F511", "\U0001F41B", "\U0001F680", "\U0001F4AF", "\U0001F197",
    "\U0001F195", "\u23F0", "\U0001F4C5", "\U0001F4DD", "\U0001F4AC", "\U0001F3AF", "\U0001F3C6",
    "\U0001F340", "\u2615\uFE0F", "\U0001F436", "\U0001F431", "\U0001F308", "\u2600\uFE0F",
};

const std::array<EmojiWord, 23> emojiWords{{
    {"웃음", {"\U0001F600", "\U0001F602", "\U0001F60E"}},
    {"하트", {"\u2764\uFE0F", "\U0001F60D"}},
    {"사랑", {"\u2764\uFE0F", "\U0001F60D"}},
    {"엄지", {"\U0001F44D", "\U0001F44E"}},
    {"좋아", {"\U0001F44D", "\U0001F4AF"}},
    {"불", {"\U0001F525"}},
    {"별", {"\u2B50\uFE0F", "\u2728"}},
    {"체크", {"\u2705"}},
    {"확인", {"\u2705", "\U0001F197"}},
    {"경고", {"\u26A0\uFE0F", "\u2757\uFE0F"}},
    {"박수", {"\U0001F44F"}},
    {"눈", {"\U0001F440"}},
    {"생각", {"\U0001F914", "\U0001F4A1"}},
    {"축하", {"\U0001F389", "\U0001F3C6"}},
    {"벌레", {"\U0001F41B"}},
    {"버그", {"\U0001F41B"}},
    {"로켓", {"\U0001F680"}},
    {"시계", {"\u23F0"}},
    {"메모", {"\U0001F4DD"}},
    {"화남", {"\U0001F621"}},
    {"슬픔", {"\U0001F622"}},
    {"질문", {"\u2753"}},
    {"자물쇠", {"\U0001F512", "\U0001F511"}},
}};

namespace {

std::string lowered(const icu::UnicodeString& text) {
    icu::UnicodeString copy = text;
    copy.toLower(icu::Locale::getRoot());
    std::string out;
    copy.toUTF8String(out);
    return out;
}

}  // namespace

std::string unicodeNames(std::string_view text) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    icu::UnicodeString names;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        char name[256];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_charName(u.char32At(i), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
        // A character without a name fails the whole transform, as the platform's does.
        if (U_FAILURE(status) || length <= 0 || length >= int32_t(sizeof name)) return {};
        names += icu::UnicodeString("\\N{", -1, US_INV);
        names += icu::UnicodeString(name, length, US_INV);
        names += icu::UnicodeString("}", -1, US_INV);
    }
    return lowered(names);
}

std::vector<std::string> filteredEmoji(std::string_view search) {
    size_t from = search.find_first_not_of(" \t");
    const size_t to = search.find_last_not_of(" \t");
    const std::string_view trimmed = from == std::string_view::npos ? std::string_view{} : search.substr(from, to - from + 1);
    std::vector<std::string> out;
    if (trimmed.empty()) return {emoji.begin(), emoji.end()};
    const std::string q =
        lowered(icu::UnicodeString::fromUTF8(icu::StringPiece(trimmed.data(), int32_t(trimmed.size()))));
    auto add = [&out](const std::string& e) {
        if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
    };
    for (const EmojiWord& w : emojiWords)
        if (std::string_view(w.word).find(q) != std::string_view::npos)
            for (const char* e : w.emoji) add(e);
    // Named once, at the first search: the names never change, and a search runs at every keystroke.
    static const std::array<std::string, emoji.size()> names = [] {
        std::array<std::string, emoji.size()> all;
        for (size_t i = 0; i < emoji.size(); ++i) all[i] = unicodeNames(emoji[i]);
        return all;
    }();
    for (size_t i = 0; i < emoji.size(); ++i)
        if (names[i].find(q) != std::string::npos) add(emoji[i]);
    return out;
}

}  // namespace capture::StampCatalog
