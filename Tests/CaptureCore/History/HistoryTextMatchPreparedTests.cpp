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

}  // namespace
