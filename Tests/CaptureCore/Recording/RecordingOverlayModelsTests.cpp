#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "CaptureCore/Recording/RecordingOverlayModels.h"

using namespace capture;

TEST(ClickEffectStyle, ClampsAndDrawsRingsWithTheirDelays) {
    const ClickEffectStyle wild(9, 5, 10, 0);
    EXPECT_EQ(wild.count(), 5);
    EXPECT_DOUBLE_EQ(wild.duration(), 2.0);
    EXPECT_DOUBLE_EQ(wild.size(), 30);
    EXPECT_DOUBLE_EQ(wild.opacity(), 0.2);
    EXPECT_DOUBLE_EQ(wild.ringDelay(), 0.12) << "capped";
    EXPECT_DOUBLE_EQ(wild.ringLifetime(), 1.52);
    EXPECT_EQ(ClickEffectStyle(0, 1, 50, 1).count(), 1);
    EXPECT_EQ(ClickEffectStyle(-4, 1, 50, 1).count(), 1);

    const ClickEffectStyle style(3, 0.7, 50, 0.5);
    EXPECT_NEAR(style.ringDelay(), 0.1167, 1e-4);
    EXPECT_NEAR(style.ringLifetime(), 0.4667, 1e-4);
    EXPECT_DOUBLE_EQ(style.holdDiameter(), 36);
    struct Case {
        double elapsed;
        std::vector<ClickEffectStyle::Ring> rings;
    } cases[] = {
        {0, {{15, 0.5}}},
        {0.2, {{38.57, 0.286}, {26.38, 0.411}}},
        {0.6, {{48.39, 0.107}}},
        {0.7, {}},
        {5, {}},
        {-0.01, {}},
    };
    for (const auto& c : cases) {
        const auto rings = style.rings(c.elapsed);
        ASSERT_EQ(rings.size(), c.rings.size()) << c.elapsed;
        for (size_t i = 0; i < rings.size(); ++i) {
            EXPECT_NEAR(rings[i].diameter, c.rings[i].diameter, 0.01) << c.elapsed << " ring " << i;
            EXPECT_NEAR(rings[i].alpha, c.rings[i].alpha, 0.001) << c.elapsed << " ring " << i;
        }
    }
}

TEST(KeyStrokeLabel, ShowsOnlyCommandsNeverTypedText) {
    using M = KeyModifiers;
    struct Case {
        uint16_t key;
        std::optional<std::string> chars;
        uint32_t mods;
        bool repeat;
        std::optional<std::string> label;
    } cases[] = {
        {0, "a", 0, false, std::nullopt},                       // a plain letter
        {0, "A", M::shift, false, std::nullopt},                // Shift with a letter
        {0, "a", M::command, false, "Ctrl A"},
        {0, "a", M::command, true, std::nullopt},               // auto-repeat
        {0, "å", M::option | M::command, false, "Ctrl Alt A"},  // beyond ASCII: the key's own letter
        {0, " \n", M::control, false, "Super A"},               // white space only: the key's own letter
        {6, "z", M::control | M::shift, false, "Super Shift Z"},
        {53, std::nullopt, 0, false, "Esc"},
        {53, std::nullopt, 0, true, std::nullopt},
        {49, " ", 0, false, std::nullopt},                      // Space needs a modifier
        {49, " ", M::shift, false, std::nullopt},
        {49, " ", M::command, false, "Ctrl Space"},
        {48, std::nullopt, M::shift, false, "Shift Tab"},
        {36, std::nullopt, 0, false, "Enter"},
        {123, std::nullopt, M::command, false, "Ctrl ←"},
        {122, std::nullopt, 0, false, "F1"},
        {90, std::nullopt, 0, false, "F20"},
        {44, "/", M::command, false, "Ctrl /"},
        {1, "ss", M::command, false, "Ctrl S"},                 // two characters: the key's own
        {200, std::nullopt, M::command, false, std::nullopt},   // in neither table
        {200, "q", M::command, false, "Ctrl Q"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyStrokeLabel::label(c.key, c.chars, KeyModifiers{c.mods}, c.repeat), c.label)
            << "key " << c.key << " mods " << c.mods;
    EXPECT_EQ(KeyStrokeLabel::specialKeys().size(), 35u);
    EXPECT_EQ(KeyStrokeLabel::ansi().size(), 47u);
}

TEST(KeyDisplayLayout, PlacesInsideTheAreaAndFades) {
    const Rect area(100, 200, 800, 600);
    const Size label{100, 30};
    struct Case {
        KeyDisplayPosition position;
        Point origin;
    } cases[] = {
        {KeyDisplayPosition::bottomCenter, {450, 240}}, {KeyDisplayPosition::bottomLeft, {140, 240}},
        {KeyDisplayPosition::bottomRight, {760, 240}},  {KeyDisplayPosition::topCenter, {450, 730}},
        {KeyDisplayPosition::topLeft, {140, 730}},      {KeyDisplayPosition::topRight, {760, 730}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyDisplayLayout::origin(label, area, c.position, 40), c.origin) << rawValue(c.position);
    for (auto position : allCases<KeyDisplayPosition>())
        EXPECT_DOUBLE_EQ(KeyDisplayLayout::origin({400, 30}, Rect(0, 0, 300, 200), position, 40).x, 0)
            << "wider than the area: at its left edge";
    EXPECT_DOUBLE_EQ(KeyDisplayLayout::alpha(1.4, 1.5), 0.5);
    EXPECT_DOUBLE_EQ(KeyDisplayLayout::alpha(1.5, 1.5), 0);
    EXPECT_DOUBLE_EQ(KeyDisplayLayout::alpha(0, 1.5), 1);
    EXPECT_DOUBLE_EQ(KeyDisplayLayout::alpha(-0.1, 1.5), 0);
}

TEST(CameraLayout, SizesAnchorsAndSnapping) {
    const Rect screen(0, 0, 1440, 900);
    const Size medium = CameraLayout::size(CameraShape::rectangle, CameraSize::medium, screen);
    EXPECT_EQ(medium, (Size{240, 135}));
    EXPECT_EQ(CameraLayout::defaultOrigin(medium, screen), (Point{1176, 24}));
    EXPECT_EQ(CameraLayout::size(CameraShape::rectangle, CameraSize::large, Rect(0, 0, 300, 200)), (Size{252, 142}));
    EXPECT_EQ(CameraLayout::size(CameraShape::circle, CameraSize::large, Rect(0, 0, 200, 150)), (Size{102, 102}));
    EXPECT_EQ(CameraLayout::nominalSize(CameraShape::rectangle, CameraSize::large), (Size{300, 168.75}));
    EXPECT_EQ(CameraLayout::nominalSize(CameraShape::square, CameraSize::small), (Size{140, 140}));

    const Size bubble{180, 180};
    const Point topLeft = CameraLayout::anchors(bubble, screen)[0];
    EXPECT_EQ(topLeft, (Point{24, 696}));
    EXPECT_EQ(CameraLayout::place({topLeft.x + 30, topLeft.y}, bubble, screen), topLeft) << "30 points snaps";
    EXPECT_EQ(CameraLayout::place({topLeft.x + 33, topLeft.y}, bubble, screen), (Point{57, 696}))
        << "33 points stays where dropped, inside the inset frame";
    EXPECT_EQ(CameraLayout::place({-500, -500}, bubble, screen), (Point{24, 24})) << "far from every anchor: clamped into the inset frame";
    EXPECT_EQ(CameraLayout::place({600, 400}, bubble, Rect(0, 0, 200, 200)), (Point{10, 10}))
        << "larger than the inset frame and far from every anchor: centred";

    // The bubble at an anchor of one screen lands on the matching anchor of another.
    const Rect other(1440, 0, 1920, 1080);
    const Size bigger = CameraLayout::size(CameraShape::square, CameraSize::large, other);
    const Point bottomRight = CameraLayout::defaultOrigin(bubble, screen);
    EXPECT_EQ(CameraLayout::relocate(bottomRight, bubble, screen, other, bigger), CameraLayout::defaultOrigin(bigger, other));
}

TEST(RecordingColor, ClampsWhenMadeAndKeepsWhatIsStored) {
    EXPECT_EQ(RecordingColor::make(1.5, -1, 0.5), (RecordingColor{1, 0, 0.5}));
    const auto stored = coding::decode<RecordingColor>(Json::parse(R"({"red":2,"green":0,"blue":0})"));
    EXPECT_DOUBLE_EQ(stored.red, 2);
    EXPECT_THROW(coding::decode<RecordingColor>(Json::parse(R"({"red":1,"green":0})")), DecodingError);
    EXPECT_EQ(coding::decode<RecordingColor>(coding::encode(RecordingColor::clickBlue())), RecordingColor::clickBlue());
    EXPECT_EQ(fromRawValue<CameraShape>("circle"), CameraShape::circle);
    EXPECT_FALSE(fromRawValue<CameraSize>("huge").has_value());
    EXPECT_EQ(title(CameraShape::square), "정사각형");
}
