#include <gtest/gtest.h>

#include <thread>

#include "CaptureCore/Capture/CapturePreferences.h"
#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Settings/UserDefaults.h"
#include "Support/TempDir.h"

using namespace capture;
using Action = ToolbarButtonSetting::Action;

namespace {

Json encoded(const CapturePreferences& p) {
    return coding::encode(p);
}

// What the settings box reads back from stored JSON.
CapturePreferences read(const Json& stored) {
    std::string text = stored.dump();
    return SettingsBox<CapturePreferences>::decode(std::vector<uint8_t>(text.begin(), text.end()),
                                                   CapturePreferences{});
}

// A stored value that differs from the defaults everywhere a repair could lose something.
CapturePreferences customised() {
    CapturePreferences p;
    p.format = "webp";
    p.folder = Url::fileURL("/data/shots");
    p.folderBookmark = std::vector<uint8_t>{1, 2, 3, 250};
    p.timer = 7;
    p.lastRatio = SelectionRatio(16, 9);
    p.lastFixedSize = Size{640, 480};
    p.customSizes = {{100, 50}};
    p.toolbarDoubleClick = Action::pin;
    p.windowBackdrop.style = WindowBackdrop::Style::gradient;
    p.windowBackdrop.gradientIndex = 5;
    p.cardSlots.topLeft = CardAction::shrink;
    p.ocrLanguages = {"ko-KR", "en-US"};
    p.menuOrder = {"capture.area", "record.screen"};
    p.appearance = "dark";
    return p;
}

}  // namespace

TEST(CapturePreferences, FreshInstallHasTheDocumentedDefaults) {
    test::ScopedHome home;
    UserDefaults defaults(home.path() + "/defaults.json");
    const CapturePreferences p = CapturePreferences::box(defaults).load();
    EXPECT_EQ(p, CapturePreferences{});
    EXPECT_EQ(p.format, "png");
    EXPECT_EQ(p.folder, AppFolders::defaultCaptures());
    EXPECT_EQ(p.toolbarDoubleClick, Action::copy);
    EXPECT_EQ(p.timer, 3);
    EXPECT_EQ(p.magnifierSize, 160);
    EXPECT_EQ(p.cardLifetime, 10);
    EXPECT_EQ(p.menuBarSymbol, "camera.viewfinder");
    EXPECT_EQ(p.editorClipboard, "ask");
    EXPECT_TRUE(p.diagnostics);
    EXPECT_EQ(p.diagnosticsDays, 3);
    EXPECT_TRUE(p.lastRatio.isFree());
    EXPECT_EQ(p.windowBackdrop,
              (WindowBackdrop{WindowBackdrop::Style::transparent, 48, 10, 0.467, 0.392, 0.91, 0}));
    EXPECT_EQ(p.cardSlots, (CardSlots{CardAction::copy, CardAction::save, CardAction::delete_,
                                      CardAction::close, CardAction::edit, CardAction::pin}));

    std::string order, letters;
    for (const auto& b : p.toolbarButtons) {
        EXPECT_TRUE(b.visible);
        order += b.id() + " ";
        letters += b.letter.empty() ? "_" : b.letter;
    }
    EXPECT_EQ(order, "screenshot copy save pin edit ocr record gif scroll upload ");
    EXPECT_EQ(letters, "_CSPATRGLU");
}

TEST(CapturePreferences, EncodingRoundTripsAndWritesOptionalsOnlyWhenSet) {
    const Json defaults = encoded(CapturePreferences{});
    EXPECT_FALSE(defaults.contains("folderBookmark"));
    EXPECT_FALSE(defaults.contains("lastFixedSize"));
    EXPECT_EQ(defaults.at("toolbarDoubleClick"), "copy");
    EXPECT_EQ(defaults.size(), 62u);  // 64 fields, two of them absent
    EXPECT_EQ(coding::decode<CapturePreferences>(defaults), CapturePreferences{});

    const CapturePreferences custom = customised();
    const Json j = encoded(custom);
    EXPECT_EQ(j.at("folderBookmark"), "AQID+g==");
    EXPECT_EQ(j.at("lastFixedSize"), Json::array({640, 480}));
    EXPECT_EQ(j.at("lastRatio"), (Json{{"width", 16}, {"height", 9}}));
    EXPECT_EQ(j.at("toolbarButtons")[1], (Json{{"action", "copy"}, {"visible", true}, {"letter", "C"}}));
    EXPECT_EQ(coding::decode<CapturePreferences>(coding::parse(coding::serialize(j))), custom);
}

TEST(CapturePreferences, NoDoubleClickActionStaysNoneThroughARepair) {
    CapturePreferences p = customised();
    p.toolbarDoubleClick.reset();
    Json j = encoded(p);
    EXPECT_EQ(j.at("toolbarDoubleClick"), "none");
    EXPECT_EQ(read(j).toolbarDoubleClick, std::nullopt);

    // A bad sibling forces the key-by-key repair, which starts from the defaults' "copy".
    j["timer"] = "soon";
    const CapturePreferences repaired = read(j);
    EXPECT_EQ(repaired.toolbarDoubleClick, std::nullopt);
    EXPECT_EQ(repaired.timer, 3);

    // Values written before the explicit "none": an absent key means no action.
    j = encoded(p);
    j.erase("toolbarDoubleClick");
    EXPECT_EQ(coding::decode<CapturePreferences>(j).toolbarDoubleClick, std::nullopt);
    j["toolbarDoubleClick"] = "explode";
    EXPECT_THROW(coding::decode<CapturePreferences>(j), DecodingError);
}

TEST(CapturePreferences, RepairKeepsEveryStoredFieldThatStillFits) {
    const CapturePreferences custom = customised();
    struct Case {
        const char* name;
        std::function<void(Json&)> damage;
        std::function<void(CapturePreferences&)> expect;  // applied to `custom`
    } cases[] = {
        {"missing timer", [](Json& j) { j.erase("timer"); }, [](CapturePreferences& e) { e.timer = 3; }},
        {"timer of the wrong type", [](Json& j) { j["timer"] = true; },
         [](CapturePreferences& e) { e.timer = 3; }},
        {"timer with a fraction", [](Json& j) { j["timer"] = 3.5; },
         [](CapturePreferences& e) { e.timer = 3; }},
        {"null flag", [](Json& j) { j["cursor"] = nullptr; }, [](CapturePreferences&) {}},
        {"one bad toolbar button", [](Json& j) { j["toolbarButtons"][3]["action"] = "fly"; },
         [](CapturePreferences& e) { e.toolbarButtons = CapturePreferences::defaultToolbarButtons(); }},
        {"one bad custom size", [](Json& j) { j["customSizes"].push_back("big"); },
         [](CapturePreferences& e) { e.customSizes.clear(); }},
        {"one bad card slot", [](Json& j) { j["cardSlots"]["bottomRight"] = "launch"; },
         [](CapturePreferences& e) { e.cardSlots = CardSlots{}; }},
        {"a language that is no text", [](Json& j) { j["ocrLanguages"].push_back(5); },
         [](CapturePreferences& e) { e.ocrLanguages.clear(); }},
        {"ratio without height", [](Json& j) { j["lastRatio"].erase("height"); },
         [](CapturePreferences& e) { e.lastRatio = SelectionRatio::free; }},
        {"bookmark that is no Base64", [](Json& j) { j["folderBookmark"] = "%%%"; },
         [](CapturePreferences& e) { e.folderBookmark.reset(); }},
        {"unknown image format", [](Json& j) { j["format"] = "bmp"; },
         [](CapturePreferences& e) { e.format = "png"; }},
        {"extra key", [](Json& j) { j["somethingNew"] = 1; }, [](CapturePreferences&) {}},
        {"backdrop is no object", [](Json& j) { j["windowBackdrop"] = 3; },
         [](CapturePreferences& e) { e.windowBackdrop = WindowBackdrop{}; }},
    };
    for (const auto& c : cases) {
        Json j = encoded(custom);
        c.damage(j);
        CapturePreferences expected = custom;
        c.expect(expected);
        EXPECT_EQ(read(j), expected) << c.name;
    }
}

TEST(CapturePreferences, WholeDefaultsForValuesThatAreNoObject) {
    for (const char* stored : {"[1,2]", "\"settings\"", "{broken", "null"}) {
        std::string text = stored;
        EXPECT_EQ(SettingsBox<CapturePreferences>::decode(std::vector<uint8_t>(text.begin(), text.end()),
                                                          CapturePreferences{}),
                  CapturePreferences{})
            << stored;
    }
}

TEST(CapturePreferences, BackdropDecodesKeyByKeyWithoutFailingTheValue) {
    Json j = encoded(customised());
    j["windowBackdrop"] = Json{{"style", "neon"}, {"padding", "wide"}, {"cornerRadius", 4},
                               {"red", 0.5},      {"blue", nullptr},   {"gradientIndex", 2.5}};
    // No repair is needed: the whole value decodes as it is.
    const CapturePreferences p = coding::decode<CapturePreferences>(j);
    EXPECT_EQ(p.windowBackdrop,
              (WindowBackdrop{WindowBackdrop::Style::transparent, 48, 4, 0.5, 0.392, 0.91, 0}));
    EXPECT_EQ(p.folderBookmark, customised().folderBookmark);
}

TEST(CapturePreferences, NothingIsClampedAndEveryFieldCountsForEquality) {
    CapturePreferences p;
    for (int64_t timer : {int64_t{0}, int64_t{50}}) {
        p.timer = timer;
        p.cardScale = 9;
        p.magnifierSize = 999;
        EXPECT_EQ(read(encoded(p)), p) << timer;
    }
    CapturePreferences a, b;
    a.menuOrder = {"capture.area", "record.screen"};
    b.menuOrder = {"capture.area", "record.gif"};
    EXPECT_NE(a, b);
    b = a;
    b.folderBookmark = std::vector<uint8_t>{};
    EXPECT_NE(a, b) << "an empty bookmark is not no bookmark";
}

TEST(CapturePreferences, SavedThroughTheBoxAndReadBack) {
    test::ScopedHome home;
    UserDefaults defaults(home.path() + "/defaults.json");
    const auto box = CapturePreferences::box(defaults);
    CapturePreferences p = customised();
    p.toolbarDoubleClick.reset();
    box.save(p);
    defaults.flush();
    UserDefaults reopened(home.path() + "/defaults.json");
    EXPECT_EQ(CapturePreferences::box(reopened).load(), p);
}

TEST(CapturePreferences, EnumerationsRoundTripByRawValue) {
    for (Action a : ToolbarButtonSetting::allActions())
        EXPECT_EQ(ToolbarButtonSetting::actionFromRaw(ToolbarButtonSetting::rawValue(a)), a);
    for (CardAction a : CardActions::all()) EXPECT_EQ(CardActions::fromRaw(CardActions::rawValue(a)), a);
    for (auto s : WindowBackdrop::allStyles)
        EXPECT_EQ(WindowBackdrop::styleFromRaw(WindowBackdrop::rawValue(s)), s);
    EXPECT_EQ(CardActions::rawValue(CardAction::delete_), "delete");
    EXPECT_EQ(CardActions::rawValue(CardAction::copyText), "copyText");
    EXPECT_EQ(ToolbarButtonSetting::title(Action::edit), "화면에 바로 주석");
    EXPECT_EQ(ToolbarButtonSetting::shortTitle(Action::edit), "주석");
    EXPECT_EQ(ToolbarButtonSetting::actionFromRaw("none"), std::nullopt);
    EXPECT_EQ(CardActions::fromRaw("Copy"), std::nullopt);
}

TEST(CapturePreferences, WritersThatUpdateTheirOwnFieldsNeverLoseEachOthersChanges) {
    test::ScopedHome home;
    UserDefaults defaults(home.path() + "/defaults.json");

    // A window that took its copy before another writer changed a field, then saves its own field.
    const CapturePreferences staleCopy = CapturePreferences::box(defaults).load();
    CapturePreferences::update(defaults, [](CapturePreferences& p) { p.diagnostics = false; });
    CapturePreferences::update(defaults, [&](CapturePreferences& p) { p.format = staleCopy.format == "png" ? "webp" : "png"; });
    const CapturePreferences stored = CapturePreferences::box(defaults).load();
    EXPECT_FALSE(stored.diagnostics);
    EXPECT_EQ(stored.format, "webp");

    // Two threads counting up different fields: a load and save that interleave would lose counts.
    constexpr int kRounds = 40;
    std::thread timer([&] {
        for (int i = 0; i < kRounds; ++i) CapturePreferences::update(defaults, [](CapturePreferences& p) { ++p.timer; });
    });
    std::thread magnifier([&] {
        for (int i = 0; i < kRounds; ++i)
            CapturePreferences::update(defaults, [](CapturePreferences& p) { ++p.magnifierSize; });
    });
    timer.join();
    magnifier.join();
    const CapturePreferences counted = CapturePreferences::box(defaults).load();
    EXPECT_EQ(counted.timer, 3 + kRounds);
    EXPECT_EQ(counted.magnifierSize, 160 + kRounds);
    EXPECT_FALSE(counted.diagnostics);
}
