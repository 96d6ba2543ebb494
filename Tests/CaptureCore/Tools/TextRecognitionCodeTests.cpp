#include <gtest/gtest.h>

#include "CaptureCore/Tools/TextRecognitionCode.h"

using capture::TextRecognition::Code;
using Kind = Code::Kind;

TEST(TextRecognitionCode, ClassifiesByThePayloadsBeginningInAnyCase) {
    struct Case {
        const char* payload;
        Kind kind;
    } cases[] = {
        {"WIFI:T:WPA;S:Home;P:secret;;", Kind::wifi},
        {"Wifi:S:Home;;", Kind::wifi},
        {"BEGIN:VCARD\nVERSION:3.0\nEND:VCARD", Kind::contact},
        {"MECARD:N:Kim;;", Kind::contact},
        {"mailto:a@example.com?body=https://example.com", Kind::email},
        {"MATMSG:TO:a@example.com;;", Kind::email},
        {"tel:+82-2-123-4567", Kind::phone},
        {"SMSTO:010:hello", Kind::phone},
        {"sms:010", Kind::phone},
        {"geo:37.56,126.97", Kind::location},
        {"https://example.com", Kind::link},
        {"HTTP://EXAMPLE.COM", Kind::link},
        {"www.example.com", Kind::link},
        {"ftp://example.com", Kind::text},
        {" https://example.com", Kind::text},
        {"see https://example.com", Kind::text},
        {"javascript:alert(1)", Kind::text},
        {"", Kind::text},
        {"wifi", Kind::text},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Code::classify(c.payload), c.kind) << c.payload;
        Code code(c.payload);
        EXPECT_EQ(code.kind, c.kind) << c.payload;
        EXPECT_EQ(code.payload, c.payload);
    }
}

TEST(TextRecognitionCode, WifiNameIsTheLiteralSField) {
    struct Case {
        const char* payload;
        std::optional<std::string> name;
    } cases[] = {
        {"WIFI:T:WPA;S:Cafe Guest;;", "Cafe Guest"},
        {"WIFI:S:카페 손님;T:WPA;P:1234;;", "카페 손님"},
        {"wifi:;;S:Late;", "Late"},
        {"WIFI:S:;T:nopass;;", ""},
        {"WIFI:T:WPA;s:lower;;", std::nullopt},
        {"WIFI:T:WPA;P:x;;", std::nullopt},
        // No unescaping: an escaped semicolon still ends the name, the backslash stays.
        {"WIFI:S:a\\;b;;", "a\\"},
        // The first field that names a network wins.
        {"WIFI:S:First;S:Second;", "First"},
    };
    for (const auto& c : cases) EXPECT_EQ(Code(c.payload).wifiName(), c.name) << c.payload;

    Code link("https://example.com/?S:x");
    EXPECT_EQ(link.wifiName(), std::nullopt);
    Code forced("WIFI:S:Home;;");
    forced.kind = Kind::text;
    EXPECT_EQ(forced.wifiName(), std::nullopt);
}

TEST(TextRecognitionCode, TitlesAndRawValues) {
    const std::pair<Kind, const char*> titles[] = {
        {Kind::link, "링크"},    {Kind::wifi, "Wi-Fi"},     {Kind::contact, "연락처"},
        {Kind::email, "이메일"}, {Kind::phone, "전화번호"}, {Kind::location, "위치"},
        {Kind::text, "글자"},
    };
    for (const auto& [kind, title] : titles) {
        Code code("x");
        code.kind = kind;
        EXPECT_EQ(code.title(), title);
        EXPECT_EQ(Code::kindFromRaw(Code::rawValue(kind)), kind);
    }
    EXPECT_EQ(Code::kindFromRaw("Link"), std::nullopt);
    EXPECT_EQ(Code::kindFromRaw("url"), std::nullopt);
}

TEST(TextRecognitionCode, EqualityComparesPayloadAndKind) {
    EXPECT_EQ(Code("https://a.example"), Code("https://a.example"));
    EXPECT_NE(Code("https://a.example"), Code("HTTPS://A.EXAMPLE"));
    Code relabelled("https://a.example");
    relabelled.kind = Kind::text;
    EXPECT_NE(relabelled, Code("https://a.example"));
}
