#include "CaptureCore/History/HistoryTextMatch.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstring>
#include <memory>

#include "CaptureCore/Shared/TextTrim.h"

namespace capture {

namespace {

bool isTurkicLocale() {
    const char* language = icu::Locale::getDefault().getLanguage();
    return std::strcmp(language, "tr") == 0 || std::strcmp(language, "az") == 0;
}

void normalize(const icu::Normalizer2& form, icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    if (form.quickCheck(text, status) == UNORM_YES && U_SUCCESS(status)) return;
    status = U_ZERO_ERROR;
    icu::UnicodeString out = form.normalize(text, status);
    if (U_SUCCESS(status)) text = std::move(out);
}

// Canonical caseless form: decompose, fold case, compose again, so that folding is applied to
// every decomposed letter and the result is comparable code unit by code unit.
icu::UnicodeString caselessForm(std::string_view text, bool turkic) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return u.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    normalize(*nfd, u);
    u.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    normalize(*nfc, u);
    return u;
}

icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string historySearchText(std::string_view text) { return trimmedWhiteSpace(text); }

bool isAsciiText(std::string_view text) {
    for (unsigned char c : text)
        if (c > 127) return false;
    return true;
}

HistoryTextMatch::HistoryTextMatch(std::string_view needle) : turkic_(isTurkicLocale()) {
    icu::UnicodeString folded = caselessForm(needle, turkic_);
    needle_.assign(folded.getBuffer(), static_cast<size_t>(folded.length()));
    for (char16_t c : needle_)
        if (c > 127) needleIsAscii_ = false;
}

bool HistoryTextMatch::matches(std::string_view fileName) const {
    if (needle_.empty()) return true;
    if (isAsciiText(fileName) && !(turkic_ && fileName.find_first_of("Ii") != std::string_view::npos))
        return matchesAscii(fileName);
    const icu::UnicodeString hay = caselessForm(fileName, turkic_);
    return matchesFolded(std::u16string_view(hay.getBuffer(), static_cast<size_t>(hay.length())));
}

HistoryTextMatch::Prepared HistoryTextMatch::prepare(std::string_view fileName) {
    Prepared p;
    p.name = std::string(fileName);
    p.turkic = isTurkicLocale();
    p.ascii = isAsciiText(fileName) && !(p.turkic && fileName.find_first_of("Ii") != std::string_view::npos);
    if (!p.ascii) {
        const icu::UnicodeString folded = caselessForm(fileName, p.turkic);
        p.folded.assign(folded.getBuffer(), static_cast<size_t>(folded.length()));
    }
    return p;
}

bool HistoryTextMatch::matches(const Prepared& fileName) const {
    // Prepared under another locale's folding: start again from the name.
    if (fileName.turkic != turkic_) return matches(std::string_view(fileName.name));
    if (needle_.empty()) return true;
    if (fileName.ascii) return matchesAscii(fileName.name);
    return matchesFolded(fileName.folded);
}

bool HistoryTextMatch::narrows(std::string_view previous, std::string_view next) {
    if (next.size() < previous.size() || next.compare(0, previous.size(), previous) != 0) return false;
    if (previous.empty() || next.size() == previous.size()) return true;
    // An ASCII character folds to itself, composes with nothing before it and starts a character
    // of its own, unless it is a line feed after a carriage return or follows a "prepend" mark;
    // so where `next` matches, `previous` matches too, ending on a character boundary.
    const auto first = static_cast<unsigned char>(next[previous.size()]);
    if (first > 127 || first == '\n') return false;
    int32_t end = static_cast<int32_t>(previous.size());
    UChar32 last = 0;
    U8_PREV(reinterpret_cast<const uint8_t*>(previous.data()), 0, end, last);
    return last >= 0 && u_getIntPropertyValue(last, UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_PREPEND;
}

bool HistoryTextMatch::matchesAscii(std::string_view fileName) const {
    // ASCII folds to ASCII and needs no normalising; a needle that folded to something outside
    // ASCII cannot occur in it.
    if (!needleIsAscii_ || needle_.size() > fileName.size()) return false;
    for (size_t start = 0; start + needle_.size() <= fileName.size(); ++start) {
        size_t k = 0;
        while (k < needle_.size() && asciiLower(fileName[start + k]) == static_cast<char>(needle_[k])) ++k;
        if (k == needle_.size()) return true;
    }
    return false;
}

namespace {

// Code units that begin and end a character on their own next to one another: Latin letters,
// digits and punctuation before the combining marks (U+0300), and precomposed Hangul syllables.
// Between two of them there is always a character boundary: no rule of the grapheme clusters
// joins such a pair (no Extend, SpacingMark, Prepend, ZWJ, regional indicator, CR or jamo).
bool standsAlone(char16_t c) {
    return (c >= 0x20 && c < 0x300) || (c >= 0xAC00 && c <= 0xD7A3);
}

// A boundary known without the break iterator: the text's ends, or between two such units.
bool plainBoundary(std::u16string_view text, size_t at) {
    if (at == 0 || at >= text.size()) return true;
    return standsAlone(text[at - 1]) && standsAlone(text[at]);
}

}  // namespace

bool HistoryTextMatch::matchesFolded(const std::u16string_view& folded) const {
    const icu::UnicodeString hay(false, folded.data(), static_cast<int32_t>(folded.size()));
    const icu::UnicodeString needle(false, needle_.data(), static_cast<int32_t>(needle_.size()));
    icu::BreakIterator* characters = nullptr;
    for (int32_t at = hay.indexOf(needle); at >= 0; at = hay.indexOf(needle, at + 1)) {
        if (plainBoundary(folded, size_t(at)) && plainBoundary(folded, size_t(at) + needle_.size())) {
            if (characters) characters->setText(icu::UnicodeString());
            return true;
        }
        if (!characters) {
            characters = characterIterator();
            if (!characters) return true;
            characters->setText(hay);
        }
        // Both ends on character boundaries: "e" never matches the "e" of an "é" that NFC
        // cannot compose, and a needle never ends on a base letter whose mark it lacks.
        if (characters->isBoundary(at) && characters->isBoundary(at + needle.length())) {
            characters->setText(icu::UnicodeString());
            return true;
        }
    }
    if (characters) characters->setText(icu::UnicodeString());
    return false;
}

}  // namespace capture
