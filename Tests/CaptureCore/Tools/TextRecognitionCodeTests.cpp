#include <gtest/gtest.h>

#include "CaptureCore/Tools/TextRecognitionCode.h"

using capture::TextRecognition::Code;

TEST(TextRecognitionCode, WifiNameIsTheFirstSFieldAfterTheScheme) {
    struct Case {
        Code code;
        std::optional<std::string> name;
    } cases[] = {
        {{"WIFI:S:Home;T:WPA;P:secret;;", Code::Kind::wifi}, "Home"},
        {{"WIFI:T:WPA;S:Office;S:Other;;", Code::Kind::wifi}, "Office"},
        {{"WIFI:T:WPA;S:;P:x;;", Code::Kind::wifi}, ""},
        {{"WIFI:T:WPA;P:x;;", Code::Kind::wifi}, std::nullopt},
        {{"와이파이:S:우리집;;", Code::Kind::wifi}, "우리집"},  // the scheme is five characters, not bytes
        {{"WIFI:", Code::Kind::wifi}, std::nullopt},
        {{"WIFI:S:Home;", Code::Kind::text}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.code.wifiName(), c.name) << c.code.payload;
}
