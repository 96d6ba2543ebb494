#pragma once
// The history's file-name search outside ASCII: a case-insensitive containment test under the
// current locale in which canonically equivalent forms are equal (composed and decomposed Hangul
// or accented letters match each other) but marks are never ignored: "cafe" does not match
// "café", and a match never ends inside a character that carries a combining mark.
// The needle is prepared once, so one match serves a whole list.
//
// Thread: any (each call uses its own ICU objects).
//
//   HistoryTextMatch match(historySearchText("  Shot\n"));
//   match.matches("screenshot 2025-01-01.png");  // true

#include <string>
#include <string_view>

namespace capture {

// The text trimmed of Unicode white space and line breaks at both ends.
std::string historySearchText(std::string_view text);
// Every byte at most 127.
bool isAsciiText(std::string_view text);

class HistoryTextMatch {
public:
    // `needle` is searched as given (trim it first); an empty needle matches everything.
    explicit HistoryTextMatch(std::string_view needle);

    bool isEmpty() const { return needle_.empty(); }
    bool matches(std::string_view fileName) const;

    // A file name made ready once for many searches (a list searched at every keystroke): its
    // caseless form is computed here instead of at each match. Same answers as the plain form.
    struct Prepared {
        std::string name;
        std::u16string folded;  // the caseless form; empty when the name takes the ASCII path
        bool ascii = true;
        bool turkic = false;
    };
    static Prepared prepare(std::string_view fileName);
    bool matches(const Prepared& fileName) const;

    // True when every name that `next` matches is also matched by `previous` (both trimmed), so a
    // search that goes on from `previous` to `next` may look only at the previous matches: `next`
    // is `previous` followed by an ASCII character that starts a character of its own (a new
    // character can never join the last one of `previous`). False is always safe.
    static bool narrows(std::string_view previous, std::string_view next);

private:
    bool matchesAscii(std::string_view fileName) const;
    bool matchesFolded(const std::u16string_view& folded) const;

    std::u16string needle_;  // case-folded, NFC
    bool needleIsAscii_ = true;
    bool turkic_ = false;
};

}  // namespace capture
