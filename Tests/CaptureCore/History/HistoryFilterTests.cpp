#include <gtest/gtest.h>

#include "CaptureCore/History/HistoryFilter.h"
#include "CaptureCore/History/HistoryTextMatch.h"
#include "HistoryFixtures.h"

using namespace capture;
using namespace capture::test;

namespace {

using K = HistoryKindFilter;
using T = HistoryTimeFilter;
using Kind = MediaItem::Kind;

// The filter's text as a plain pointer: GCC 12 at -O3 warned (-Wmaybe-uninitialized) about its
// strings being destroyed on the clean-up path of this long table's initialisation.
struct FilterSpec {
    HistoryKindFilter kind;
    HistoryTimeFilter time;
    const char* text;
    int64_t limit;
    HistoryFilter filter() const { return HistoryFilter{kind, time, text, limit}; }
};

struct FilterCase {
    const char* name;
    FilterSpec filter;
    HistoryRecord record;
    bool matches;
};

TEST(HistoryFilter, MatchesTable) {
    const FilterCase cases[] = {
        {"deleted never matches, not even the widest filter",
         {K::all, T::all, "", 0},
         historyRecord("/p/a.png", 60, Kind::image, true),
         false},
        {"all kinds and times pass a live record", {K::all, T::all, "", 0}, historyRecord("/p/a.png"), true},
        {"screenshot passes images", {K::screenshot, T::all, "", 0}, historyRecord("/p/a.png"), true},
        {"screenshot refuses videos",
         {K::screenshot, T::all, "", 0},
         historyRecord("/p/a.mp4", 60, Kind::video),
         false},
        {"text passes only under all",
         {K::gif, T::all, "", 0},
         historyRecord("/p/a.txt", 60, Kind::text),
         false},
        {"text under all", {K::all, T::all, "", 0}, historyRecord("/p/a.txt", 60, Kind::text), true},
        {"gif passes gifs", {K::gif, T::all, "", 0}, historyRecord("/p/a.gif", 60, Kind::gif), true},
        {"day cutoff at exactly 86400 s passes",
         {K::all, T::day, "", 0},
         historyRecord("/p/a.png", 86400),
         true},
        {"86401 s fails the day", {K::all, T::day, "", 0}, historyRecord("/p/a.png", 86401), false},
        {"week at 604800 s passes", {K::all, T::week, "", 0}, historyRecord("/p/a.png", 604800), true},
        {"month is 30 × 86400 s", {K::all, T::month, "", 0}, historyRecord("/p/a.png", 2592000.5), false},
        {"a date after now passes", {K::all, T::day, "", 0}, historyRecord("/p/a.png", -3600), true},
        {"text is trimmed and case-blind",
         {K::all, T::all, "  Shot\n", 0},
         historyRecord("/p/screenshot 2025-01-01.png"),
         true},
        {"spaces only pass everything", {K::all, T::all, " \t ", 0}, historyRecord("/p/a.png"), true},
        {"only the file name is searched",
         {K::all, T::all, "folder", 0},
         historyRecord("/folder/a.png"),
         false},
        {"the extension is part of the name", {K::all, T::all, ".PNG", 0}, historyRecord("/p/a.png"), true},
        {"Korean", {K::all, T::all, "캡처", 0}, historyRecord("/p/브리스클릿 캡처 1.png"), true},
        {"decomposed Hangul in the search finds composed names",
         {K::all, T::all, "\u1112\u1161\u11AB", 0},
         historyRecord("/p/한글.png"),
         true},
        {"composed Hangul finds decomposed names",
         {K::all, T::all, "한", 0},
         historyRecord("/p/\u1112\u1161\u11AB\u1100\u1173\u11AF.png"),
         true},
        {"a syllable's first jamo alone is not the syllable",
         {K::all, T::all, "하", 0},
         historyRecord("/p/한.png"),
         false},
        {"accents are not ignored", {K::all, T::all, "cafe", 0}, historyRecord("/p/Café.png"), false},
        {"decomposed accent matches composed",
         {K::all, T::all, "CAFE\u0301", 0},
         historyRecord("/p/café.png"),
         true},
        {"a match never ends inside a marked letter",
         {K::all, T::all, "ä", 0},
         historyRecord("/p/x\u00E4\u0323y.png"),
         false},
        {"non-ASCII case folding", {K::all, T::all, "ÉTÉ", 0}, historyRecord("/p/été.png"), true},
        {"full-width letters are not ASCII", {K::all, T::all, "ＡＢ", 0}, historyRecord("/p/ab.png"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.filter.filter().matches(c.record, kNow), c.matches) << c.name;
}

TEST(HistoryFilter, ApplySortsNewestFirstStablyAndLimits) {
    std::vector<HistoryRecord> records;
    for (int i = 0; i < 10; ++i)
        records.push_back(historyRecord("/p/" + std::to_string(i) + ".png", 100.0 * (10 - i)));
    // Two with one date, given in this order.
    records[2].item.created = records[7].item.created;
    records.push_back(historyRecord("/p/gone.png", 1, Kind::image, true));

    auto all = HistoryFilter{K::all, T::all, "", 0}.apply(records, kNow);
    ASSERT_EQ(all.size(), 10u);
    for (size_t i = 1; i < all.size(); ++i) EXPECT_GE(all[i - 1].item.created, all[i].item.created);
    auto pos = [&](const HistoryRecord& r) { return std::find(all.begin(), all.end(), r) - all.begin(); };
    EXPECT_LT(pos(records[2]), pos(records[7])) << "equal dates keep their input order";

    EXPECT_EQ(HistoryFilter({K::all, T::all, "", -1}).apply(records, kNow).size(), 10u);
    auto three = HistoryFilter{K::all, T::all, "", 3}.apply(records, kNow);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], records[9]);
    EXPECT_EQ(three[1], records[8]);
}

TEST(HistoryFilter, EnumerationsCodeAsRawValues) {
    EXPECT_EQ(coding::encode(K::screenshot), Json("screenshot"));
    EXPECT_EQ(coding::decode<T>(Json("week")), T::week);
    EXPECT_THROW(coding::decode<K>(Json("Screenshot")), DecodingError);
    EXPECT_THROW(coding::decode<T>(Json(1)), DecodingError);
    EXPECT_EQ(HistoryKindFilters::title(K::video), "동영상");
    EXPECT_EQ(HistoryTimeFilters::title(T::day), "24시간");
    EXPECT_TRUE(HistoryKindFilters::kinds(K::all).empty());
    EXPECT_EQ(HistoryKindFilters::kinds(K::gif), std::vector<Kind>{Kind::gif});
    EXPECT_FALSE(HistoryTimeFilters::since(T::all, kNow));
}

TEST(HistoryFilter, RecordEqualityCoversEveryField) {
    HistoryRecord a = historyRecord("/p/a.png");
    HistoryRecord b = a;
    b.thumbnail = Url::fileURL("/t/a.jpg");
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<HistoryRecord>{}(a), std::hash<HistoryRecord>{}(b));
    b = a;
    b.byteSize = 0;
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<HistoryRecord>{}(a), std::hash<HistoryRecord>{}(b));
    EXPECT_EQ(a.fileName(), "a.png");
}

TEST(HistoryTextMatch, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(historySearchText("\u3000 캡처\u00A0\n"), "캡처");
    EXPECT_EQ(historySearchText(" \n\t"), "");
    EXPECT_EQ(historySearchText("a b"), "a b");
}

}  // namespace
