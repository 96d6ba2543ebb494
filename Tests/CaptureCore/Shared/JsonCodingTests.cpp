#include <gtest/gtest.h>

#include <cmath>

#include "CaptureCore/Shared/Settings/JsonCoding.h"

using namespace capture;

TEST(JsonCoding, NumbersAreWrittenInShortestFormWithoutTrailingZero) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{1.0, "1"}, {-3.0, "-3"}, {0.1, "0.1"}, {2.5, "2.5"}, {1e-7, "1e-07"}, {123456789.125, "123456789.125"}};
    for (const auto& c : cases) EXPECT_EQ(coding::serialize(Json(c.value)), c.text) << c.value;
    EXPECT_THROW(coding::serialize(Json(std::nan(""))), EncodingError);
    EXPECT_THROW(coding::encodeDouble(INFINITY), EncodingError);
    EXPECT_EQ(coding::serialize(Json{{"a", Json::array({1.5, true, nullptr, "x\"y"})}}),
              R"({"a":[1.5,true,null,"x\"y"]})");
}

TEST(JsonCoding, StrictTypes) {
    EXPECT_THROW(coding::decode<int>(Json(true)), DecodingError);
    EXPECT_THROW(coding::decode<bool>(Json(1)), DecodingError);
    EXPECT_THROW(coding::decode<int>(Json(3.5)), DecodingError);
    EXPECT_EQ(coding::decode<int>(Json(3.0)), 3);
    EXPECT_THROW(coding::decode<uint8_t>(Json(300)), DecodingError);
    EXPECT_THROW(coding::decode<std::string>(Json(5)), DecodingError);
    EXPECT_DOUBLE_EQ(coding::decode<double>(Json(7)), 7.0);
    // Whole numbers at the ends of the signed range, and past it: refused, never wrapped.
    EXPECT_EQ(coding::decode<int64_t>(coding::parse("9223372036854775807")), INT64_MAX);
    EXPECT_EQ(coding::decode<int64_t>(coding::parse("-9223372036854775808")), INT64_MIN);
    for (const char* past : {"9223372036854775808", "18446744073709551615", "-9223372036854775809"})
        EXPECT_THROW(coding::decode<int64_t>(coding::parse(past)), DecodingError) << past;
}

TEST(JsonCoding, FoundationValueForms) {
    Uuid u = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(coding::encode(u), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_THROW(coding::decode<Uuid>(Json("not-a-uuid")), DecodingError);

    Url file = Url::fileURL("/tmp/a b/./c.png");
    EXPECT_EQ(coding::encode(file), "file:///tmp/a%20b/c.png");
    EXPECT_EQ(coding::decode<Url>(coding::encode(file)).path(), "/tmp/a b/c.png");

    Date d = Date::fromUnixSeconds(978307200 + 10.5);
    EXPECT_EQ(coding::serialize(coding::encode(d)), "10.5");

    EXPECT_EQ(coding::serialize(coding::encode(Rect(1, 2, 3, 4))), "[[1,2],[3,4]]");
    std::vector<uint8_t> bytes{0, 1, 2, 250, 251};
    EXPECT_EQ(coding::base64Encode(bytes), "AAEC+vs=");
    EXPECT_EQ(*coding::base64Decode("AAEC+vs="), bytes);
    EXPECT_FALSE(coding::base64Decode("AAE").has_value());
}

TEST(JsonCoding, LenientSettingsReads) {
    Json obj = {{"count", 50}, {"bad", "x"}, {"list", Json::array({1, "two", 3, 4.5})}, {"ratio", 9.0}};
    EXPECT_EQ(coding::lenient<int>(obj, "bad", 7), 7);
    EXPECT_EQ(coding::lenient<int>(obj, "missing", 7), 7);
    EXPECT_EQ(coding::clamped<int>(obj, "count", 5, 1, 30), 30);
    EXPECT_EQ(coding::clamped<double>(obj, "ratio", 1, 0, 2), 2);
    EXPECT_EQ(coding::lossyArray<int>(obj, "list", {}), (std::vector<int>{1, 3}));
    EXPECT_EQ(coding::lossyArray<int>(obj, "count", {9}), (std::vector<int>{9}));
}

namespace {
std::string nested(int depth, const std::string& inner = "1") {
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}
}  // namespace

TEST(JsonCoding, AMemberNestedTooDeepIsDroppedAndTheRestStays) {
    // 256 levels of arrays or objects is the limit; the member that goes beyond it goes whole.
    Json ok = coding::parse(R"({"a":)" + nested(255) + R"(,"b":2})");
    EXPECT_EQ(ok.size(), 2u);
    Json deep = coding::parse(R"({"a":)" + nested(50000) + R"(,"b":2,"c":{"d":)" + nested(300) + R"(},"e":"[[["})");
    EXPECT_EQ(deep, Json::parse(R"({"b":2,"e":"[[["})"));
    Json list = coding::parse("[1," + nested(400) + ",3]");
    EXPECT_EQ(list, Json::parse("[1,3]"));
    // Brackets inside strings, escaped quotes included, are not nesting.
    std::string text = R"({"s":"\"[[[[)" + std::string(1000, '[') + R"("})";
    EXPECT_EQ(coding::parse(text).at("s").get<std::string>().size(), 1005u);
    EXPECT_THROW(coding::parse(nested(300, "") + "]"), DecodingError);
}

TEST(JsonCoding, SerializingAValueNestedArbitrarilyDeepNeedsNoCallStack) {
    // Values built in memory have no depth limit; writing them must not overflow the stack.
    Json j = 1;
    for (int i = 0; i < 200000; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(j));
        j = std::move(outer);
        if (i % 2) j = Json{{"k", std::move(j)}, {"z", true}};
    }
    std::string text = coding::serialize(j);
    EXPECT_EQ(text.size(), 200000u * 2 + 100000u * std::string(R"({"k":,"z":true})").size() + 1);
    EXPECT_EQ(text.substr(0, 9), R"({"k":[[{")");
    EXPECT_EQ(coding::serialize(Json::parse(R"({"a":[1,{"b":[]},{}],"c":"x"})")), R"({"a":[1,{"b":[]},{}],"c":"x"})");
}
