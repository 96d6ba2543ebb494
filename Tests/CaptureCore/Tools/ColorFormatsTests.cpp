#include <gtest/gtest.h>

#include "CaptureCore/Tools/ColorFormats.h"

using namespace capture;

namespace {
std::vector<std::string> notations(ColRGB c) {
    std::vector<std::string> out;
    for (ColFormat f : allCases<ColFormat>()) out.push_back(ColFormats::string(f, c));
    return out;
}
}  // namespace

TEST(ColorFormats, EveryNotationOfKnownColours) {
    struct Case {
        ColRGB colour;
        std::vector<std::string> rows;
    } cases[] = {
        {{255, 0, 0},
         {"#FF0000", "rgb(255, 0, 0)", "hsl(0, 100%, 50%)", "hsb(0, 100%, 100%)", "cmyk(0%, 100%, 100%, 0%)",
          "oklch(62.8% 0.258 29.2)", "Color(red: 1.000, green: 0.000, blue: 0.000)"}},
        {{51, 170, 153},
         {"#33AA99", "rgb(51, 170, 153)", "hsl(171, 54%, 43%)", "hsb(171, 70%, 67%)", "cmyk(70%, 0%, 10%, 33%)",
          "oklch(66.9% 0.106 181.4)", "Color(red: 0.200, green: 0.667, blue: 0.600)"}},
        {{0, 0, 0},
         {"#000000", "rgb(0, 0, 0)", "hsl(0, 0%, 0%)", "hsb(0, 0%, 0%)", "cmyk(0%, 0%, 0%, 100%)",
          "oklch(0.0% 0.000 0.0)", "Color(red: 0.000, green: 0.000, blue: 0.000)"}},
        {{255, 255, 255},
         {"#FFFFFF", "rgb(255, 255, 255)", "hsl(0, 0%, 100%)", "hsb(0, 0%, 100%)", "cmyk(0%, 0%, 0%, 0%)",
          "oklch(100.0% 0.000 0.0)", "Color(red: 1.000, green: 1.000, blue: 1.000)"}},
        // Chroma below the threshold: no hue.
        {{128, 128, 128},
         {"#808080", "rgb(128, 128, 128)", "hsl(0, 0%, 50%)", "hsb(0, 0%, 50%)", "cmyk(0%, 0%, 0%, 50%)",
          "oklch(60.0% 0.000 0.0)", "Color(red: 0.502, green: 0.502, blue: 0.502)"}},
        // A hue just short of a full turn is the same hue as 0, and is written so.
        {{255, 0, 1},
         {"#FF0001", "rgb(255, 0, 1)", "hsl(0, 100%, 50%)", "hsb(0, 100%, 100%)", "cmyk(0%, 100%, 100%, 0%)",
          "oklch(62.8% 0.258 29.2)", "Color(red: 1.000, green: 0.000, blue: 0.004)"}},
        // Red and green tie as the largest channel: the red formula decides.
        {{255, 255, 0},
         {"#FFFF00", "rgb(255, 255, 0)", "hsl(60, 100%, 50%)", "hsb(60, 100%, 100%)", "cmyk(0%, 0%, 100%, 0%)",
          "oklch(96.8% 0.211 109.8)", "Color(red: 1.000, green: 1.000, blue: 0.000)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notations(c.colour), c.rows) << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
}

TEST(ColorFormats, HuesStayWithinOneTurnForEveryColour) {
    // A sweep over the cube's surface near red, where hues approach 360 from below.
    for (int b = 0; b < 256; ++b)
        for (int g : {0, 1, 2}) {
            const ColRGB c{255, uint8_t(g), uint8_t(b)};
            const double h = ColMath::hsl(c).a;
            EXPECT_GE(h, 0);
            EXPECT_LT(h, 360);
            for (ColFormat f : {ColFormat::hsl, ColFormat::hsb}) {
                const std::string text = ColFormats::string(f, c);
                EXPECT_EQ(text.find("(360,"), std::string::npos) << text;
            }
            EXPECT_EQ(ColFormats::string(ColFormat::oklch, c).find(" 360.0)"), std::string::npos);
        }
}

TEST(ColorFormats, HexTextsThatAreColoursAndThoseThatAreNot) {
    struct Case {
        const char* text;
        std::optional<ColRGB> colour;
    } cases[] = {
        {"#33AA99", ColRGB{51, 170, 153}},
        {"33aa99", ColRGB{51, 170, 153}},
        {"  \t#33AA99 \t", ColRGB{51, 170, 153}},
        {"#000000", ColRGB{0, 0, 0}},
        {"FfFfFf", ColRGB{255, 255, 255}},
        {"#3A9", std::nullopt},
        {"#33AA990", std::nullopt},
        {"#33AA9G", std::nullopt},
        {"+33AA9", std::nullopt},
        {"-33AA9", std::nullopt},
        {"#+33AA9", std::nullopt},
        {"0x33AA", std::nullopt},
        {"##33AA99", std::nullopt},
        {"33 AA9", std::nullopt},
        {"#33AA99\n", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ColRGB::fromHex(c.text), c.colour) << '"' << c.text << '"';
}

TEST(ColorFormats, ComponentsRoundHalvesAwayFromZeroAndClamp) {
    struct Case {
        double component;
        uint8_t channel;
    } cases[] = {
        {0.5, 128},  // 127.5
        {0.0, 0},           {1.0, 255},         {127.4 / 255, 127}, {126.5 / 255, 127},
        {-0.2, 0},          {1.3, 255},         {-0.001, 0},        {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        const ColRGB rgb = ColRGB::fromComponents(c.component, c.component, c.component);
        EXPECT_EQ(rgb, (ColRGB{c.channel, c.channel, c.channel})) << c.component;
    }
    EXPECT_EQ(ColRGB::fromComponents(1, 0.5, 0), (ColRGB{255, 128, 0}));
}

TEST(ColorFormats, Luminance) {
    EXPECT_DOUBLE_EQ((ColRGB{0, 0, 0}).luminance(), 0);
    EXPECT_NEAR((ColRGB{255, 255, 255}).luminance(), 1, 1e-12);
    EXPECT_NEAR((ColRGB{255, 0, 0}).luminance(), 0.2126, 1e-12);
    // 10 / 255 is below the linear segment's end: divided by 12.92.
    EXPECT_NEAR((ColRGB{0, 10, 0}).luminance(), 0.7152 * (10 / 255.0) / 12.92, 1e-12);
    EXPECT_NEAR((ColRGB{128, 128, 128}).luminance(), 0.2158605, 1e-6);
}

TEST(ColorFormats, CodingUsesTheKeysAndRequiresEachOne) {
    const ColRGB c{51, 170, 153};
    EXPECT_EQ(Json(c).dump(), R"({"b":153,"g":170,"r":51})");
    EXPECT_EQ(Json::parse(R"({"r":1,"g":2,"b":3})").get<ColRGB>(), (ColRGB{1, 2, 3}));
    for (const char* bad : {R"({"r":1,"g":2})", R"({"r":1,"g":2,"b":256})", R"({"r":1,"g":2,"b":-1})",
                            R"({"r":1,"g":2,"b":2.5})", R"({"r":true,"g":2,"b":3})", R"([1,2,3])"})
        EXPECT_THROW(Json::parse(bad).get<ColRGB>(), DecodingError) << bad;

    ColPickerSettings s;
    s.format = ColFormat::oklch;
    s.remember({1, 2, 3});
    const Json j = s;
    EXPECT_EQ(j.dump(), R"({"cellSize":12,"diameter":140,"format":"oklch","recents":[{"b":3,"g":2,"r":1}]})");
    EXPECT_EQ(j.get<ColPickerSettings>(), s);
    for (const char* key : {"cellSize", "diameter", "format", "recents"}) {
        Json missing = j;
        missing.erase(key);
        EXPECT_THROW(missing.get<ColPickerSettings>(), DecodingError) << key;
    }
    Json unknown = j;
    unknown["format"] = "HEX";
    EXPECT_THROW(unknown.get<ColPickerSettings>(), DecodingError);
}

TEST(ColorPickerSettings, LoupeValuesAndSteps) {
    struct Across {
        int cell, diameter, across;
        bool grid;
    } across[] = {
        {12, 140, 11, true}, {30, 110, 3, true}, {6, 260, 43, false}, {10, 140, 15, true}, {8, 110, 13, true},
    };
    for (const Across& a : across) {
        ColPickerSettings s;
        s.cellSize = a.cell;
        s.diameter = a.diameter;
        EXPECT_EQ(s.cellsAcross(), a.across) << a.cell << " " << a.diameter;
        EXPECT_EQ(s.showsGrid(), a.grid) << a.cell;
    }

    struct Step {
        int from, delta, to;
    } cells[] = {{30, 1, 30}, {6, -1, 6}, {12, 1, 14}, {12, -3, 6}, {13, 1, 14}, {13, -1, 10}, {6, 100, 30}},
      diameters[] = {{140, 1, 180}, {260, 1, 260}, {110, -1, 110}, {150, 0, 140}, {150, 2, 220}};
    for (const Step& c : cells) {
        ColPickerSettings s;
        s.cellSize = c.from;
        s.stepCell(c.delta);
        EXPECT_EQ(s.cellSize, c.to) << c.from << " " << c.delta;
    }
    for (const Step& d : diameters) {
        ColPickerSettings s;
        s.diameter = d.from;
        s.stepDiameter(d.delta);
        EXPECT_EQ(s.diameter, d.to) << d.from << " " << d.delta;
    }
}

TEST(ColorPickerSettings, RecentColoursMoveToTheFrontWithoutDuplicatesAndKeepEight) {
    ColPickerSettings s;
    for (uint8_t i = 1; i <= 3; ++i) s.remember({i, 0, 0});
    s.remember({1, 0, 0});  // third: to the front
    EXPECT_EQ(s.recents, (std::vector<ColRGB>{{1, 0, 0}, {3, 0, 0}, {2, 0, 0}}));

    ColPickerSettings full;
    for (uint8_t i = 1; i <= 8; ++i) full.remember({i, 0, 0});
    full.remember({9, 0, 0});
    ASSERT_EQ(full.recents.size(), 8u);
    EXPECT_EQ(full.recents.front(), (ColRGB{9, 0, 0}));
    EXPECT_EQ(full.recents.back(), (ColRGB{2, 0, 0})) << "the oldest went";
}
