// White space off both ends of a text, by Unicode's White_Space and not only ASCII's.
#include <gtest/gtest.h>

#include "CaptureCore/Shared/TextTrim.h"

using namespace capture;

TEST(TextTrim, UnicodeWhiteSpaceGoesAndLineBreaksStayOnlyForSpaces) {
    struct Case {
        std::string text, whiteSpace, spaces;
    } cases[] = {
        {"  이름\t", "이름", "이름"},
        {"\u00A0\u3000이름\u202F", "이름", "이름"},  // no-break and ideographic spaces
        {"\n이름\r\n", "이름", "\n이름\r\n"},        // line breaks stay for spaces only
        {"\u2028\u0085이름\u2029", "이름", "\u2028\u0085이름\u2029"},
        {" a b ", "a b", "a b"},  // inside stays
        {"\u3000\n\u00A0", "", "\n"},
        {"\xff 이름 ", "\xff 이름", "\xff 이름"},             // a byte of no UTF-8 is text
        {"이름 \xe3\x80", "이름 \xe3\x80", "이름 \xe3\x80"},  // and so is a cut character
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimmedWhiteSpace(c.text), c.whiteSpace) << c.text;
        EXPECT_EQ(trimmedSpaces(c.text), c.spaces) << c.text;
    }
}
