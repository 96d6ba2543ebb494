#include <gtest/gtest.h>

#include "CaptureCore/History/HistoryTextMatch.h"

using namespace capture;

namespace {

// A name prepared once answers every needle as the plain match does.
TEST(HistoryTextMatchPrepared, AgreesWithThePlainMatch) {
    const char* names[] = {
        "Shot 12.png",
        "브리스클릿 캡처 2026-12-19 09.12.33.png",
        "\xe1\x84\x8f\xe1\x85\xa2\xe1\x86\xb8\xe1\x84\x8e\xe1\x85\xa5.png",  // 캡처 decomposed into jamo
        "café.png",
        "cafe\xcc\x81.png",  // é composed and decomposed
        "STRASSE.png",
        "Straße.png",
        "ＦＵＬＬ.png",
        "a\xe1\xba\xa1\xcc\x88.png",
    };
    const char* needles[] = {"shot", "캡처", "캡처 2026", "cafe", "café", "strasse", "ß",
                             "full", "ä",    "ạ̈",         ".PNG", "",     "xyz"};
    for (const char* name : names) {
        const HistoryTextMatch::Prepared prepared = HistoryTextMatch::prepare(name);
        for (const char* needle : needles) {
            const HistoryTextMatch match(needle);
            EXPECT_EQ(match.matches(prepared), match.matches(std::string_view(name)))
                << name << " / " << needle;
        }
    }
    EXPECT_TRUE(HistoryTextMatch("캡처").matches(HistoryTextMatch::prepare(names[2])))
        << "jamo fold to syllables";
    EXPECT_FALSE(HistoryTextMatch("cafe").matches(HistoryTextMatch::prepare("café.png")));
}

// Where one search text may be narrowed from another (every name the longer one matches, the
// shorter one matches too), and where not: the added character would join the last one.
TEST(HistoryTextMatchPrepared, NarrowsOnlyWhenTheAddedCharacterStandsAlone) {
    struct Case {
        const char* previous;
        const char* next;
        bool narrows;
    } cases[] = {
        {"캡처", "캡처 1", true},
        {"캡처 1", "캡처 12", true},
        {"shot", "shot.PNG", true},
        {"", "anything", true},
        {"same", "same", true},
        {"캡처 12", "캡처 1", false},            // shorter: more names
        {"cafe", "cafe\xcc\x81", false},        // a mark joins the e
        {"\xe1\x84\x8f", "\xe1\x84\x8f\xe1\x85\xa2", false},  // jamo compose into a syllable
        {"캡", "캡처", false},                    // not ASCII: left to a full search
        {"a\r", "a\r\n", false},                // CR LF is one character
        {"\xd8\x80", "\xd8\x80" "1", false},   // a prepend mark joins what follows it
        {"shot", "shop", false},
    };
    const char* names[] = {"캡처 1.png", "캡처 12.png", "cafe.png", "cafe\xcc\x81.png", "shot.png", "a\r\nb",
                           "\xd8\x80" "1.png", "\xe1\x84\x8f\xe1\x85\xa2.png"};
    for (const Case& c : cases) {
        EXPECT_EQ(HistoryTextMatch::narrows(c.previous, c.next), c.narrows) << c.previous << " → " << c.next;
        if (!c.narrows) continue;
        const HistoryTextMatch previous(c.previous), next(c.next);
        for (const char* name : names) {
            if (next.matches(std::string_view(name))) {
                EXPECT_TRUE(previous.matches(std::string_view(name))) << c.previous << " → " << c.next << " in " << name;
            }
        }
    }
}

// The character boundaries at a match's ends, where they can be told without ICU's break
// iterator (Latin and Hangul syllables) and where they cannot (marks, joiners, CR LF, jamo).
TEST(HistoryTextMatchPrepared, MatchesEndOnCharacterBoundaries) {
    struct Case {
        const char* name;
        const char* needle;
        bool matches;
    } cases[] = {
        {"브리스클릿 캡처 12.png", "캡처 1", true},
        {"캡처각.png", "캡처", true},
        {"q\xcc\x81x.png", "q", false},               // q with an acute that has no composed form
        {"q\xcc\x81x.png", "q\xcc\x81", true},
        {"ab\xe2\x80\x8d.png", "ab", false},          // a zero-width joiner belongs to the b
        {"x\r\ny 캡처", "x\r", false},  // not ASCII, so its characters are told apart
        {"x\r\ny 캡처", "x\r\n", true},
        {"\xe1\x84\x8f\xe1\x85\xa2\xe1\x86\xb8 \xea\xb0\x80", "캡 가", true},  // jamo fold to syllables
        {"\xf0\x9f\x87\xb0\xf0\x9f\x87\xb7\xf0\x9f\x87\xaf\xf0\x9f\x87\xb5 캡처", "\xf0\x9f\x87\xb7\xf0\x9f\x87\xaf", false},  // across two flags
    };
    for (const Case& c : cases) {
        const HistoryTextMatch match(c.needle);
        EXPECT_EQ(match.matches(std::string_view(c.name)), c.matches) << c.name << " / " << c.needle;
        EXPECT_EQ(match.matches(HistoryTextMatch::prepare(c.name)), c.matches) << c.name << " / " << c.needle;
    }
}

}  // namespace
