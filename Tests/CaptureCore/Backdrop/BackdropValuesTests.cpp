#include <gtest/gtest.h>

#include "CaptureCore/Capture/WindowBackdrop.h"
#include "CaptureCore/Editor/Annotations/RGBA.h"
#include "CaptureCore/Editor/Imaging/BackdropGradients.h"

using namespace capture;

TEST(BackdropGradients, LookupLimitsTheIndex) {
    ASSERT_EQ(backdropGradients.size(), 16u);
    struct Case {
        int64_t index;
        const char* name;
    } cases[] = {{0, "라벤더"}, {-3, "라벤더"}, {INT64_MIN, "라벤더"}, {6, "밤"},
                 {15, "크림"},  {16, "크림"},   {99, "크림"},          {INT64_MAX, "크림"}};
    for (const auto& c : cases) EXPECT_EQ(backdropGradient(c.index).name, c.name) << c.index;
    EXPECT_EQ(backdropGradient(0).start, RGBA(0.62, 0.55, 0.98, 1));
    EXPECT_EQ(backdropGradient(99).end, RGBA(0.88, 0.86, 0.92, 1));
    for (const auto& g : backdropGradients) {
        EXPECT_EQ(g.start.a, 1) << g.name;
        EXPECT_EQ(g.end.a, 1) << g.name;
    }
}

TEST(RGBA, CodingNeedsAllFourComponentsAndKeepsThemAsGiven) {
    const RGBA odd(1.5, -0.25, 0, 2);
    EXPECT_EQ(coding::decode<RGBA>(coding::encode(odd)), odd);
    EXPECT_EQ(coding::serialize(coding::encode(RGBA::accent.withAlpha(0.5))),
              R"({"a":0.5,"b":0.9098039215686274,"g":0.39215686274509803,"r":0.4666666666666667})");
    for (const char* bad : {R"({"r":1,"g":1,"b":1})", R"({"r":1,"g":1,"b":1,"a":"1"})",
                            R"({"r":1,"g":1,"b":1,"a":null})", R"([1,1,1,1])"})
        EXPECT_THROW(coding::decode<RGBA>(coding::parse(bad)), DecodingError) << bad;
    EXPECT_EQ(RGBA(0.0, 1, 1, 1), RGBA(-0.0, 1, 1, 1));
    EXPECT_EQ(std::hash<RGBA>{}(RGBA(0.0, 1, 1, 1)), std::hash<RGBA>{}(RGBA(-0.0, 1, 1, 1)));
    EXPECT_NE(RGBA::black, RGBA::clear);
}

TEST(WindowBackdrop, ReadsKeyByKey) {
    // A bad style and a padding given as text fall back alone; the other stored keys survive.
    const WindowBackdrop b = coding::decode<WindowBackdrop>(coding::parse(
        R"({"style":"neon","padding":"12","cornerRadius":4,"red":0.1,"green":null,"gradientIndex":2.5,"extra":1})"));
    EXPECT_EQ(b.style, WindowBackdrop::Style::transparent);
    EXPECT_EQ(b.padding, 48);
    EXPECT_EQ(b.cornerRadius, 4);
    EXPECT_EQ(b.red, 0.1);
    EXPECT_EQ(b.green, 0.392);
    EXPECT_EQ(b.blue, 0.91);
    EXPECT_EQ(b.gradientIndex, 0);  // a fraction is no index

    EXPECT_EQ(coding::decode<WindowBackdrop>(coding::parse("{}")), WindowBackdrop());
    EXPECT_THROW(coding::decode<WindowBackdrop>(coding::parse("[]")), DecodingError);
    EXPECT_THROW(coding::decode<WindowBackdrop>(coding::parse("null")), DecodingError);

    WindowBackdrop stored;
    stored.style = WindowBackdrop::Style::wallpaper;
    stored.padding = 1e6;  // stored as given; the renderer bounds it
    stored.gradientIndex = 99;
    const Json j = coding::encode(stored);
    EXPECT_EQ(j.at("style"), "wallpaper");
    EXPECT_EQ(j.size(), 7u);
    EXPECT_EQ(coding::decode<WindowBackdrop>(j), stored);
}
