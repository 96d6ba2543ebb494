#include <gtest/gtest.h>

#include <string>

#include "CaptureCore/Shared/Url.h"

using namespace capture;

TEST(HexEscapes, OnlyCompleteEscapesAfterTheIntroducerAreDecoded) {
    struct Case {
        std::string text, introducer, expected;
    };
    const Case cases[] = {
        {"a%20b", "%", "a b"},
        {"%2f%2F", "%", "//"},           // either case of hex digit
        {"%41", "%", "A"},               // an escape that ends the text
        {"a%4", "%", "a%4"},             // one digit short
        {"%4G%", "%", "%4G%"},           // not hex, and a lone introducer at the end
        {"%%41", "%", "%A"},             // the first % has no digits; the second does
        {"12\\x2d34", "\\x", "12-34"},   // udev's spelling
        {"\\x2", "\\x", "\\x2"},
        {"\\y41x41", "\\x", "\\y41x41"}, // both characters of the introducer must match
        {"%41", "", "%41"},              // no introducer, nothing to decode
    };
    for (const Case& c : cases) EXPECT_EQ(decodeHexEscapes(c.text, c.introducer), c.expected) << c.text;
}

TEST(HexEscapes, PercentDecodingUndoesPathEncoding) {
    const std::string path = "/home/사용자/스크린샷 2024-01-02 오후 3.04.05 #1 100%.png";
    const std::string encoded = percentEncodePath(path);
    EXPECT_EQ(encoded.find(' '), std::string::npos);
    EXPECT_NE(encoded.find("%25"), std::string::npos);  // the % itself is escaped
    EXPECT_EQ(percentDecode(encoded), path);
    EXPECT_EQ(Url::fileURL(path).path(), path);
}

TEST(Url, FileURLsMustNameAnAbsolutePath) {
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {
        {"file:///tmp/a.png", true},
        {"file://localhost/tmp/a.png", true},
        {"file:/tmp/a.png", true},
        {"FILE:///x", true},
        {"file:", false},
        {"file://", false},
        {"file://host", false},
        {"file:relative/a.png", false},
        {"File:a", false},
        {"https://example.com", true},  // other schemes keep their own rules
        {"mailto:a@b", true},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.text);
        EXPECT_EQ(url.has_value(), c.accepted) << c.text;
        if (url && url->isFileURL()) {
            EXPECT_EQ(url->path().front(), '/') << c.text;
        }
    }
}
