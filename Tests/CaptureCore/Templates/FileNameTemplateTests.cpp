#include <gtest/gtest.h>

#include <unicode/brkiter.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <atomic>
#include <memory>
#include <thread>
#include <unordered_set>

#include "CaptureCore/Files/FileNameTemplate.h"

using namespace capture;
using Kind = FileNameTemplate::Kind;
using Strings = std::vector<std::string>;

namespace {

// 2024-12-31 20:04:05.625 UTC: already 2025-01-01 05:04:05 in Seoul, still 12:04:05 on the 31st in
// Los Angeles, so a token that ignores the zone shows.
const Date kFixed = Date::fromUnixSeconds(1735675445.625);

FileNameTemplate::Context context(Kind kind = Kind::screenshot, std::optional<std::string> app = std::nullopt,
                                  std::optional<std::string> title = std::nullopt,
                                  std::string zone = "Asia/Seoul", std::string locale = "ko_KR") {
    return FileNameTemplate::Context{
        kFixed, kind, std::move(app), std::move(title), std::move(locale), std::move(zone)};
}

std::string render(const std::string& pattern, const FileNameTemplate::Context& ctx = context()) {
    return FileNameTemplate(pattern).render(ctx);
}

std::string repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

size_t characterCount(const std::string& text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    it->setText(u);
    size_t n = 0;
    while (it->next() != icu::BreakIterator::DONE) ++n;
    return n;
}

}  // namespace

TEST(FileNameTemplate, PatternsThatYieldNothingFallBackToTheKindsStandardName) {
    struct Case {
        std::string pattern;
        Kind kind;
        std::string expected;
    } cases[] = {
        {"", Kind::screenshot, "브리스클릿 캡처 2025-01-01 05.04.05"},
        {"/", Kind::screenshot, "브리스클릿 캡처 2025-01-01 05.04.05"},
        {"//", Kind::screenshot, "브리스클릿 캡처 2025-01-01 05.04.05"},
        {"..", Kind::screenshot, "브리스클릿 캡처 2025-01-01 05.04.05"},
        {" . ", Kind::screenshot, "브리스클릿 캡처 2025-01-01 05.04.05"},
        {"{app}/{title}", Kind::screenshot, "브리스클릿 캡처 2025-01-01 05.04.05"},
        {"", Kind::recording, "브리스클릿 녹화 2025-01-01 05.04.05"},
        {" / . /", Kind::scrolling, "브리스클릿 스크롤 2025-01-01 05.04.05"},
        {"", Kind::combined, "브리스클릿 합치기 2025-01-01 05.04.05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render(c.pattern, context(c.kind)), c.expected) << '"' << c.pattern << '"';
}

TEST(FileNameTemplate, RendersFoldersTokensAndLiteralBraces) {
    struct Case {
        std::string pattern;
        FileNameTemplate::Context ctx;
        std::string expected;
    } cases[] = {
        {"{date}/{app}", context(Kind::screenshot, "Mail"), "2025-01-01/Mail"},
        {"{date}/{app}", context(), "2025-01-01"},
        {"{title}", context(Kind::screenshot, std::nullopt, "a/b: c"), "a-b_ c"},
        {"{app}", context(Kind::screenshot, "../../etc"), "-..-etc"},
        {"{foo} {DATE} {date", context(), "{foo} {DATE} {date"},
        {"{a{date}", context(), "{a{date}"},
        {"{}x{", context(), "{}x{"},
        {"/../shots/./{yyyy}//{MM}/", context(), "shots/2025/01"},
        {"{kind} {kind}", context(Kind::scrolling), "스크롤 캡처 스크롤 캡처"},
        {"  {app}  ", context(Kind::screenshot, "A  B"), "A B"},
    };
    for (const auto& c : cases) EXPECT_EQ(render(c.pattern, c.ctx), c.expected) << c.pattern;
}

TEST(FileNameTemplate, EveryTokenWithAFixedDateAndZone) {
    struct Case {
        std::string pattern;
        std::string seoul;
        std::string losAngeles;
    } cases[] = {
        {"{date}", "2025-01-01", "2024-12-31"},
        {"{time}", "05.04.05", "12.04.05"},
        {"{ms}", "625", "625"},
        {"{unix}", "1735675445", "1735675445"},
        {"{yyyy}", "2025", "2024"},
        {"{yy}", "25", "24"},
        {"{MM}", "01", "12"},
        {"{dd}", "01", "31"},
        {"{HH}", "05", "12"},
        {"{mm}", "04", "04"},
        {"{ss}", "05", "05"},
        {"{month}", "1월", "12월"},
        {"{app}", "메모", "메모"},
        {"{title}", "제목 a-b", "제목 a-b"},
        {"{kind}", "GIF", "GIF"},
    };
    for (const auto& c : cases) {
        FileNameTemplate t(c.pattern);
        EXPECT_EQ(t.substitute(context(Kind::gif, "메모", "제목 a/b", "Asia/Seoul")), c.seoul) << c.pattern;
        EXPECT_EQ(t.substitute(context(Kind::gif, "메모", "제목 a/b", "America/Los_Angeles")), c.losAngeles)
            << c.pattern;
    }
}

TEST(FileNameTemplate, OnlyTheMonthFollowsTheLocale) {
    const std::string numeric = "{date} {time} {ms} {yyyy} {yy} {MM} {dd} {HH} {mm} {ss} {unix}";
    const std::string expected = "2025-01-01 05.04.05 625 2025 25 01 01 05 04 05 1735675445";
    for (const char* locale : {"ko_KR", "en_US", "ar_EG", "th_TH", "ja_JP@calendar=japanese", "fa_IR"})
        EXPECT_EQ(
            FileNameTemplate(numeric).substitute(context(Kind::screenshot, {}, {}, "Asia/Seoul", locale)),
            expected)
            << locale;

    struct Case {
        std::string locale;
        std::string month;
    } months[] = {{"ko_KR", "1월"}, {"en_US", "January"}, {"de_DE", "Januar"}, {"ru_RU", "январь"}};
    for (const auto& m : months)
        EXPECT_EQ(
            FileNameTemplate("{month}").substitute(context(Kind::screenshot, {}, {}, "Asia/Seoul", m.locale)),
            m.month);
}

TEST(FileNameTemplate, UnixSecondsRoundDownAcrossTheEpoch) {
    struct Case {
        double unix;
        std::string expected;
    } cases[] = {{-0.5, "-1 59 500"}, {0, "0 00 000"}, {0.75, "0 00 750"}, {-86400.25, "-86401 59 750"}};
    for (const auto& c : cases) {
        FileNameTemplate::Context ctx{
            Date::fromUnixSeconds(c.unix), Kind::screenshot, {}, {}, "en_US", "UTC"};
        EXPECT_EQ(FileNameTemplate("{unix} {ss} {ms}").substitute(ctx), c.expected) << c.unix;
    }
}

TEST(FileNameTemplate, AnEmptyZoneIsTheCurrentZone) {
    std::unique_ptr<icu::TimeZone> previous(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/Los_Angeles"));
    EXPECT_EQ(FileNameTemplate::currentTimeZone(), "America/Los_Angeles");
    EXPECT_EQ(FileNameTemplate("{date} {HH}").substitute(context(Kind::screenshot, {}, {}, "")),
              "2024-12-31 12");
    EXPECT_EQ(FileNameTemplate::preview("{HH}", Kind::screenshot, kFixed, "png", "ko_KR"), "12.png");
    icu::TimeZone::adoptDefault(previous.release());
}

TEST(FileNameTemplate, SanitisesOneComponent) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a  b", "a b"},
        {"a__b", "a_b"},
        {"a??b", "a_b"},
        {"a _b", "a _b"},
        {"a_ _ b", "a_ _ b"},
        {".hidden.", "hidden"},
        {"name .txt ", "name .txt"},
        {" . .. ", ""},
        {"\\:?%*|\"<>", "_"},
        {"a\nb", "a_b"},
        {"a\r\nb", "a_b"},
        {"a\tb", "a_b"},
        {"a\x01"
         "b\x7f",
         "a_b_"},
        {std::string("a\0b", 3), "a_b"},
        {"a\u0085b\u2028c\u2029d\u000bf", "a_b_c_d_f"},
        // A combining mark after an illegal character is part of that character: it goes with it.
        {"a:\u0301b", "a_b"},
        {"x/\u0301y", "x_y"},
        {"\tcafe\u0301 ", "_cafe\u0301"},
        // Reordering marks cannot disguise an extension.
        {"photo\u202Egpj.exe", "photo_gpj.exe"},
        {"\u2066a\u2069\u200Eb\u200F\u061Cc\u202A\u202B\u202C\u202D\u2067\u2068", "_a_b_c_"},
        {"한글 🇰🇷 👩🏽‍💻", "한글 🇰🇷 👩🏽‍💻"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameTemplate::sanitizeComponent(c.in), c.out) << c.in;
}

TEST(FileNameTemplate, CutsLongComponentsAtWholeCharactersWithinTheByteLimit) {
    const std::string ga = "가";                      // three UTF-8 bytes
    const std::string family = "👨‍👩‍👧";  // one character of 18 bytes
    const std::string combined = "e\u0301";           // one character of 3 bytes
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {repeat(ga, 100), repeat(ga, 66)},
        {repeat(ga, 66) + ". " + repeat(ga, 10), repeat(ga, 66)},
        {repeat(ga, 66) + combined + "x", repeat(ga, 66)},
        {repeat(ga, 65) + family + ga, repeat(ga, 65)},
        {repeat(ga, 65) + combined + "xxx", repeat(ga, 65) + combined + "xx"},
        {repeat("a", 199) + "😀", repeat("a", 199)},
        {" " + repeat("b", 200), repeat("b", 200)},
    };
    for (const auto& c : cases) {
        std::string out = FileNameTemplate::sanitizeComponent(c.in);
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_LE(out.size(), FileNameTemplate::maxComponentBytes);
    }
}

TEST(FileNameTemplate, TitlesAreCutToEightyCharactersWithoutSplittingOne) {
    const std::string ga = "가";
    const std::string jamo = "\u1100\u1161\u11A8";  // 각 written as three conjoining jamo: one character
    const std::string coder = "👩🏽‍💻";
    struct Case {
        std::string title;
        std::string value;
    } cases[] = {
        {repeat("x", 100), repeat("x", 80)},
        {repeat(ga, 80), repeat(ga, 80)},
        {repeat(ga, 79) + jamo + repeat(ga, 20), repeat(ga, 79) + jamo},
        {repeat(ga, 79) + coder + "끝", repeat(ga, 79) + coder},
        {repeat("o", 79) + "o\u0308\u0301" + "z", repeat("o", 79) + "o\u0308\u0301"},
        {repeat(ga, 78) + "\r\n/" + ga, repeat(ga, 78) + "\r\n-"},
    };
    for (const auto& c : cases) {
        std::string value = FileNameTemplate("{title}").substitute(context(Kind::screenshot, {}, c.title));
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(characterCount(value), std::min<size_t>(characterCount(c.title), 80));
    }
    // The cut happens before sanitising: 80 Korean characters still pass the byte limit afterwards.
    EXPECT_EQ(render("{title}", context(Kind::screenshot, {}, repeat("한", 100))), repeat("한", 66));
}

TEST(FileNameTemplate, SplitsNamesIntoSafeComponents) {
    struct Case {
        std::string in;
        Strings out;
    } cases[] = {
        {"a/b", {"a", "b"}},
        {"/a//b/", {"a", "b"}},
        {"../../etc/passwd", {"etc", "passwd"}},
        {"./.", {}},
        {"", {}},
        {" x / y. ", {"x", "y"}},
        {"2025/\u202Eexe.png", {"2025", "_exe.png"}},
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameTemplate::sanitizedComponents(c.in), c.out) << c.in;

    // Bytes that are not UTF-8 never reach a file name.
    Strings invalid = FileNameTemplate::sanitizedComponents(
        "a\xff\xfe"
        "b");
    ASSERT_EQ(invalid.size(), 1u);
    EXPECT_EQ(invalid[0], "a\uFFFD\uFFFDb");
}

TEST(FileNameTemplate, PreviewUsesSampleNamesAndTheExtension) {
    struct Case {
        std::string pattern;
        std::optional<std::string_view> extension;
        std::string expected;
    } cases[] = {
        {"{app} {title}", "png", "앱 이름 창 제목.png"},
        {"{app} {title}", "", "앱 이름 창 제목"},
        {"{app} {title}", std::nullopt, "앱 이름 창 제목"},
        {"", "jpg", "브리스클릿 캡처 2025-01-01 05.04.05.jpg"},
        {"{kind}/{month}", "webp", "스크린샷/1월.webp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameTemplate::preview(c.pattern, Kind::screenshot, kFixed, c.extension, "ko_KR",
                                            "Asia/Seoul"),
                  c.expected);
}

TEST(FileNameTemplate, KindsAndStandardTemplates) {
    struct Case {
        Kind kind;
        std::string raw;
        std::string label;
        std::string prefix;
    } cases[] = {
        {Kind::screenshot, "screenshot", "스크린샷", "브리스클릿 캡처"},
        {Kind::recording, "recording", "녹화", "브리스클릿 녹화"},
        {Kind::gif, "gif", "GIF", "브리스클릿 GIF"},
        {Kind::scrolling, "scrolling", "스크롤 캡처", "브리스클릿 스크롤"},
        {Kind::edited, "edited", "편집", "브리스클릿 편집"},
        {Kind::combined, "combined", "합치기", "브리스클릿 합치기"},
    };
    ASSERT_EQ(FileNameTemplate::allKinds.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(FileNameTemplate::allKinds[i], c.kind);
        EXPECT_EQ(FileNameTemplate::rawValue(c.kind), c.raw);
        EXPECT_EQ(FileNameTemplate::kindFromRaw(c.raw), c.kind);
        EXPECT_EQ(FileNameTemplate::label(c.kind), c.label);
        EXPECT_EQ(FileNameTemplate::defaultPrefix(c.kind), c.prefix);
        EXPECT_EQ(FileNameTemplate::standard(c.kind).pattern, c.prefix + " {date} {time}");
        EXPECT_EQ(coding::encode(c.kind), Json(c.raw));
        EXPECT_EQ(coding::decode<Kind>(Json(c.raw)), c.kind);
    }
    for (const char* bad : {"Screenshot", "GIF", "", "screenshot "}) {
        EXPECT_FALSE(FileNameTemplate::kindFromRaw(bad).has_value()) << bad;
        EXPECT_THROW(coding::decode<Kind>(Json(bad)), DecodingError) << bad;
    }
    EXPECT_EQ(FileNameTemplate::screenshot, FileNameTemplate::standard(Kind::screenshot));
    EXPECT_EQ(FileNameTemplate::recording, FileNameTemplate::standard(Kind::recording));
}

TEST(FileNameTemplate, CodesAsItsPatternAndComparesByIt) {
    FileNameTemplate t("  {date}/샷 ");
    EXPECT_EQ(coding::serialize(coding::encode(t)), R"({"pattern":"  {date}/샷 "})");
    EXPECT_EQ(coding::decode<FileNameTemplate>(coding::parse(R"({"pattern":"  {date}/샷 ","x":1})")), t);
    for (const char* bad : {R"({})", R"({"pattern":null})", R"({"pattern":3})", R"("{date}")", "[]"})
        EXPECT_THROW(coding::decode<FileNameTemplate>(coding::parse(bad)), DecodingError) << bad;

    std::unordered_set<FileNameTemplate> set{t, FileNameTemplate("  {date}/샷 "),
                                             FileNameTemplate("{date}/샷")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(FileNameTemplate, RendersTheSameOnManyThreadsAtOnce) {
    const FileNameTemplate t("{date}/{title} {month}");
    const auto ctx = context(Kind::screenshot, {}, repeat("가나다 👩🏽‍💻 ", 30));
    const std::string expected = t.render(ctx);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 200; ++k)
                if (t.render(ctx) != expected) ++mismatches;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}
