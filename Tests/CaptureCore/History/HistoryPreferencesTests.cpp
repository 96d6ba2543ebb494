#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CaptureCore/History/HistoryPreferences.h"
#include "Support/TempDir.h"

using namespace capture;
using namespace capture::test;

namespace {

std::vector<uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

const char* kAllTen =
    R"({"enabled":false,"retentionDays":12,"maxCount":80,"floatingPanel":false,"panelPosition":"bottom",)"
    R"("panelCards":7,"panelScale":1.2,"panelStyle":"solid","defaultFilter":"video","openAtLaunch":true})";

HistoryPreferences storedAllTen() {
    HistoryPreferences p;
    p.enabled = false;
    p.retentionDays = 12;
    p.maxCount = 80;
    p.floatingPanel = false;
    p.panelPosition = HistoryPreferences::PanelPosition::bottom;
    p.panelCards = 7;
    p.panelScale = 1.2;
    p.panelStyle = HistoryPreferences::PanelStyle::solid;
    p.defaultFilter = HistoryKindFilter::video;
    p.openAtLaunch = true;
    return p;
}

struct DecodeCase {
    const char* name;
    std::string stored;
    std::function<HistoryPreferences()> expected;
};

TEST(HistoryPreferences, CurrentReadsLeniently) {
    auto with = [](auto change) {
        return [change] {
            HistoryPreferences p;
            change(p);
            return p;
        };
    };
    const DecodeCase cases[] = {
        {"not JSON", "{oops", [] { return HistoryPreferences{}; }},
        {"an array", "[1,2]", [] { return HistoryPreferences{}; }},
        {"a number", "42", [] { return HistoryPreferences{}; }},
        {"only retentionDays", R"({"retentionDays":7})",
         with([](HistoryPreferences& p) { p.retentionDays = 7; })},
        {"all ten", kAllTen, storedAllTen},
        {"unknown position keeps the other nine",
         std::string(kAllTen).replace(std::string(kAllTen).find("\"bottom\""), 8, "\"left\""),
         [] {
             auto p = storedAllTen();
             p.panelPosition = HistoryPreferences::PanelPosition::top;
             return p;
         }},
        {"maxCount as a string", R"({"maxCount":"500","retentionDays":3})",
         with([](HistoryPreferences& p) { p.retentionDays = 3; })},
        {"bool for a number and a number for a bool", R"({"maxCount":true,"enabled":0,"panelCards":5})",
         with([](HistoryPreferences& p) { p.panelCards = 5; })},
        {"3.5 is not an integer", R"({"panelCards":3.5})", [] { return HistoryPreferences{}; }},
        {"out of range is clamped", R"({"retentionDays":365,"panelCards":1,"panelScale":2})",
         with([](HistoryPreferences& p) {
             p.retentionDays = 90;
             p.panelCards = 3;
             p.panelScale = 1.4;
         })},
        {"below the ranges", R"({"retentionDays":-4,"maxCount":-1,"panelScale":0.5})",
         with([](HistoryPreferences& p) {
             p.retentionDays = 0;
             p.maxCount = 0;
             p.panelScale = 0.8;
         })},
        {"an unknown key spoils nothing", R"({"colour":"red","openAtLaunch":true})",
         with([](HistoryPreferences& p) { p.openAtLaunch = true; })},
    };
    for (const auto& c : cases) {
        TempDir dir;
        UserDefaults defaults(dir.file("defaults.json"));
        defaults.setData(HistoryPreferences::kDefaultsKey, bytes(c.stored));
        EXPECT_EQ(HistoryPreferences::current(defaults), c.expected()) << c.name;
    }
}

TEST(HistoryPreferences, NothingStoredOrNotDataGivesDefaults) {
    TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    EXPECT_EQ(HistoryPreferences::current(defaults), HistoryPreferences{});
    defaults.setString(HistoryPreferences::kDefaultsKey, R"({"retentionDays":7})");
    EXPECT_EQ(HistoryPreferences::current(defaults), HistoryPreferences{});
}

TEST(HistoryPreferences, SaveClampsAndWritesTheTenKeys) {
    TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    HistoryPreferences{}.save(defaults);
    auto stored = coding::parse(*defaults.data(HistoryPreferences::kDefaultsKey));
    EXPECT_EQ(stored,
              coding::parse(R"({"enabled":true,"retentionDays":30,"maxCount":500,"floatingPanel":true,)"
                            R"("panelPosition":"top","panelCards":10,"panelScale":1,"panelStyle":"hud",)"
                            R"("defaultFilter":"all","openAtLaunch":false})"));

    HistoryPreferences big;
    big.maxCount = 5000;
    big.save(defaults);
    EXPECT_EQ(HistoryPreferences::current(defaults).maxCount, 1000);
    EXPECT_EQ(coding::parse(*defaults.data(HistoryPreferences::kDefaultsKey))["maxCount"], Json(1000));
}

TEST(HistoryPreferences, ClampedScale) {
    HistoryPreferences p;
    p.panelScale = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(p.clamped().panelScale, 1.0);
    p.panelScale = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(p.clamped().panelScale, 1.0);
    p.panelScale = 0.5;
    EXPECT_EQ(p.clamped().panelScale, 0.8);
    EXPECT_EQ(HistoryPreferences::title(HistoryPreferences::PanelStyle::hud), "반투명");
    EXPECT_EQ(HistoryPreferences::title(HistoryPreferences::PanelPosition::bottom), "아래 가운데");
}

}  // namespace
