// The rules of text recognition against a scripted engine: which passes run, on which image and
// with which request, how a pass is scored and chosen, and how lines become text.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>

#include "CaptureCore/Tools/TextRecognition.h"

using namespace capture;
using namespace capture::TextRecognition;

namespace {

// Answers each pass from a script, in order, and keeps what it was asked.
class ScriptedEngine : public Recognizer {
public:
    struct Call {
        int width, height;
        Request request;
        int candidates;
        PixelBGRA corner;
    };
    using Step = std::function<std::vector<Observation>()>;

    std::vector<std::string> supported{"ko-KR", "en-US", "ja-JP"};
    bool listingFails = false;
    std::deque<Step> script;
    std::vector<Call> calls;

    std::vector<std::string> supportedLanguages() override {
        if (listingFails) throw std::runtime_error("cannot list");
        return supported;
    }
    std::vector<Observation> perform(const Image& image, const Request& request, int candidates) override {
        calls.push_back({image.width(), image.height(), request, candidates, image.pixel(0, 0)});
        if (script.empty()) return {};
        Step step = std::move(script.front());
        script.pop_front();
        return step();
    }
    void then(std::vector<Observation> answer) {
        script.push_back([answer] { return answer; });
    }
    void thenFail(const std::string& what) {
        script.push_back([what]() -> std::vector<Observation> { throw std::runtime_error(what); });
    }
};

Observation line(std::string text, float confidence, Rect box = Rect(0.1, 0.1, 0.5, 0.05)) {
    return Observation{{Candidate{std::move(text), confidence}}, box, {}};
}

Image solid(int width, int height, PixelBGRA pixel) {
    ImageBuffer buffer(width, height);
    buffer.fill(pixel);
    return Image(std::move(buffer));
}

const Image kImage = solid(40, 20, {0, 0, 0, 255});

}  // namespace

TEST(TextRecognitionPasses, AGoodFirstPassEndsRecognitionWithItsLines) {
    ScriptedEngine engine;
    engine.then({line("Hello", 0.9f), line("세계", 0.5f)});
    const std::vector<Line> lines = recognize(kImage, {"ko-KR"}, engine);
    ASSERT_EQ(engine.calls.size(), 1u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (Line{"Hello", Rect(0.1, 0.1, 0.5, 0.05), 0.9f}));
    EXPECT_EQ(lines[1].text, "세계");
    const Request& first = engine.calls[0].request;
    EXPECT_EQ(first, (Request{{"ko-KR"}, false, true, true, 0}));
    EXPECT_EQ(engine.calls[0].candidates, 3);
}

TEST(TextRecognitionPasses, WeakPassesRunInOrderWithTheirSettingsAndImages) {
    ScriptedEngine engine;
    // Mid-grey, half transparent: the redrawn copy is light grey on white, the boosted copy
    // lighter still (above the middle, contrast pushes up).
    const Image image = solid(40, 20, {64, 64, 64, 128});
    engine.then({line("a", 0.1f)});
    engine.then({line("b", 0.2f)});
    engine.then({line("c", 0.3f)});
    const std::vector<Line> lines = recognize(image, {"en-US", "xx-XX"}, engine);
    ASSERT_EQ(engine.calls.size(), 3u) << "horizontal lines: no quarter-turned pass";
    EXPECT_EQ(lines, (std::vector<Line>{{"c", Rect(0.1, 0.1, 0.5, 0.05), 0.3f}}));

    const auto& c = engine.calls;
    EXPECT_EQ(c[0].request, (Request{{"en-US"}, false, true, true, 0}));
    EXPECT_EQ(c[1].request, (Request{{"en-US"}, false, true, false, 0.005f}));
    EXPECT_EQ(c[2].request, (Request{{"en-US"}, false, true, false, 0}));
    // 64 + 127 of white showing through = 191, opaque.
    EXPECT_EQ(c[0].corner, (PixelBGRA{191, 191, 191, 255}));
    EXPECT_EQ(c[1].corner, c[0].corner);
    EXPECT_EQ(c[2].corner.a, 255);
    EXPECT_GT(c[2].corner.g, 191);
    EXPECT_EQ(c[2].corner.r, c[2].corner.b) << "the boosted image is grey";
    for (const auto& call : c) EXPECT_EQ(call.width, 40);
}

TEST(TextRecognitionPasses, AnEqualScoreNeverReplacesTheEarlierPass) {
    ScriptedEngine engine;
    engine.then({line("first", 0.3f)});
    engine.then({line("second", 0.3f)});
    engine.then({line("third", 0.2f)});
    EXPECT_EQ(recognize(kImage, {}, engine).front().text, "first");
}

TEST(TextRecognitionPasses, UprightLinesAddAQuarterTurnedPassWithBoxesTurnedBack) {
    ScriptedEngine engine;
    // Two of three lines tall: they look vertical.
    engine.then({line("세로글", 0.2f, Rect(0.1, 0.1, 0.05, 0.5)), line("글자", 0.2f, Rect(0.3, 0.1, 0.05, 0.5)),
                 line("옆", 0.2f, Rect(0.5, 0.1, 0.4, 0.05))});
    engine.then({});
    engine.then({});
    // In the turned image (20 × 40) the text runs across.
    engine.then({line("가로로 읽은 글", 0.8f, Rect(0.2, 0.1, 0.6, 0.1))});
    const std::vector<Line> lines = recognize(kImage, {"ja-JP"}, engine);
    ASSERT_EQ(engine.calls.size(), 4u);
    EXPECT_EQ(engine.calls[3].width, 20);
    EXPECT_EQ(engine.calls[3].height, 40);
    EXPECT_EQ(engine.calls[3].request, (Request{{"ja-JP"}, false, true, false, 0}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "가로로 읽은 글");
    // Turned clockwise, the unturned box is (y, 1 − maxX, h, w).
    EXPECT_DOUBLE_EQ(lines[0].box.minX(), 0.1);
    EXPECT_DOUBLE_EQ(lines[0].box.minY(), 0.2);
    EXPECT_DOUBLE_EQ(lines[0].box.width(), 0.1);
    EXPECT_DOUBLE_EQ(lines[0].box.height(), 0.6);
}

TEST(TextRecognitionPasses, NothingMeaningfulIsNoText) {
    {
        ScriptedEngine engine;
        EXPECT_THROW(recognize(Image(), {"ko-KR"}, engine), RecognitionError);
        EXPECT_TRUE(engine.calls.empty()) << "an empty image never reaches the engine";
    }
    {
        ScriptedEngine engine;
        for (int i = 0; i < 3; ++i) engine.then({line("... !!", 0.99f), line("—", 0.9f)});
        try {
            recognize(kImage, {}, engine);
            ADD_FAILURE() << "punctuation only";
        } catch (const RecognitionError& error) {
            EXPECT_EQ(error.code(), RecognitionError::noText);
            EXPECT_STREQ(error.what(), "인식한 글자가 없어요.");
        }
        EXPECT_EQ(engine.calls.size(), 3u);
    }
    {
        ScriptedEngine engine;  // letters read with no confidence at all
        for (int i = 0; i < 3; ++i) engine.then({line("abc", 0)});
        EXPECT_THROW(recognize(kImage, {}, engine), RecognitionError);
    }
}

TEST(TextRecognitionPasses, AFirstPassErrorIsThrownButALaterOneKeepsTheReadableText) {
    {
        ScriptedEngine engine;
        engine.thenFail("data missing: kor");
        EXPECT_THROW(
            {
                try {
                    recognize(kImage, {"ko-KR"}, engine);
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "data missing: kor");
                    throw;
                }
            },
            std::runtime_error);
        EXPECT_EQ(engine.calls.size(), 1u);
    }
    {
        ScriptedEngine engine;
        engine.then({line("weak but readable", 0.2f)});
        engine.thenFail("pass 2 broke");
        const std::vector<Line> lines = recognize(kImage, {"ko-KR"}, engine);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, "weak but readable");
        EXPECT_EQ(engine.calls.size(), 2u) << "no pass after the failure";
    }
    {
        ScriptedEngine engine;  // nothing readable before the failure: the error stands
        engine.then({line("...", 0.9f)});
        engine.thenFail("pass 2 broke");
        EXPECT_THROW(recognize(kImage, {"ko-KR"}, engine), std::runtime_error);
    }
}

TEST(TextRecognitionPasses, UnsupportedLanguagesFallBackToAutomaticDetection) {
    struct Case {
        std::vector<std::string> supported;
        bool listingFails;
        std::vector<std::string> asked;
        Request expected;
    } cases[] = {
        // Chosen in the caller's order, duplicates kept, unknown ones left out.
        {{"ko-KR", "en-US"}, false, {"en-US", "fr-FR", "ko-KR", "en-US"}, {{"en-US", "ko-KR", "en-US"}, false}},
        {{"ko-KR", "en-US", "zh-Hant"}, false, {"fr-FR"}, {{"ko-KR", "en-US", "zh-Hant"}, true}},
        {{"ko-KR", "en-US", "zh-Hant"}, false, {}, {{"ko-KR", "en-US", "zh-Hant"}, true}},
        {{"fr-FR"}, false, {"de-DE"}, {{}, true}},
        {{"ko-KR"}, true, {"ko-KR"}, {{}, true}},
    };
    for (const Case& c : cases) {
        ScriptedEngine engine;
        engine.supported = c.supported;
        engine.listingFails = c.listingFails;
        engine.then({line("ok", 0.9f)});
        recognize(kImage, c.asked, engine);
        ASSERT_EQ(engine.calls.size(), 1u);
        EXPECT_EQ(engine.calls[0].request.languages, c.expected.languages);
        EXPECT_EQ(engine.calls[0].request.automaticallyDetectsLanguage, c.expected.automaticallyDetectsLanguage);
    }
}

TEST(TextRecognitionPasses, AnAccentedReadingWithinTheMarginIsPreferred) {
    struct Case {
        std::vector<Candidate> candidates;
        std::string chosen;
    } cases[] = {
        {{{"cafe", 0.9f}, {"café", 0.7f}}, "café"},
        {{{"cafe", 0.9f}, {"café", 0.6f}}, "cafe"},
        // Passed over when too far below; the walk goes on to the next accented one.
        {{{"cafe", 0.9f}, {"cafè", 0.5f}, {"café", 0.8f}}, "café"},
        {{{"café", 0.4f}, {"cafe", 0.9f}}, "café"},
        {{{"cafe", 0.9f}, {"cafe", 0.85f}}, "cafe"},
        // A combining mark counts as it stands.
        {{{"cafe", 0.9f}, {"cafe\u0301", 0.75f}}, "cafe\u0301"},
    };
    for (const Case& c : cases) {
        ScriptedEngine engine;
        engine.then({Observation{c.candidates, Rect(0, 0, 1, 0.1), {}}});
        EXPECT_EQ(recognize(kImage, {}, engine).front().text, c.chosen);
    }
    ScriptedEngine empty;
    empty.then({Observation{{}, Rect(0, 0, 1, 1), {}}, line("kept", 0.9f)});
    EXPECT_EQ(recognize(kImage, {}, empty).size(), 1u) << "an observation without readings gives no line";
}

TEST(TextRecognitionScore, WeightsConfidencesByLettersAndDigits) {
    EXPECT_EQ(score({}), 0);
    EXPECT_EQ(score({{"!!!", Rect(), 0.9f}}), 0);
    // 4 meaningful at 0.5, 1 at 1.0 ("a!" counts the letter only).
    EXPECT_DOUBLE_EQ(score({{"ab 12", Rect(), 0.5f}, {"a!", Rect(), 1.0f}}), (4 * 0.5 + 1.0) / 5);
    EXPECT_EQ(meaningfulCount("한글 ABC 123 ٣ é"), 2 + 3 + 3 + 1 + 1);
    EXPECT_EQ(meaningfulCount("e\u0301"), 2) << "a mark counts as a scalar";
    EXPECT_EQ(meaningfulCount("☺ — ... $"), 0);
}

TEST(TextRecognitionScore, DiacriticsAndTheVerticalTest) {
    EXPECT_TRUE(hasDiacritics("café"));
    EXPECT_TRUE(hasDiacritics("cafe\u0301"));
    EXPECT_FALSE(hasDiacritics("cafe"));
    EXPECT_FALSE(hasDiacritics("한글"));
    EXPECT_FALSE(hasDiacritics("ø")) << "no decomposition";

    const Line tall{"세로", Rect(0, 0, 0.1, 0.3), 1};
    const Line wide{"가로", Rect(0, 0, 0.3, 0.1), 1};
    const Line tallSingle{"한", Rect(0, 0, 0.1, 0.3), 1};
    const Line exactlyTwice{"둘이", Rect(0, 0, 0.1, 0.2), 1};
    EXPECT_FALSE(looksVertical({}));
    EXPECT_FALSE(looksVertical({tall, wide})) << "exactly half";
    EXPECT_TRUE(looksVertical({tall, tall, wide}));
    EXPECT_FALSE(looksVertical({tallSingle, tallSingle, wide})) << "one character is no line";
    EXPECT_FALSE(looksVertical({exactlyTwice, exactlyTwice, wide})) << "more than twice as tall";
    EXPECT_TRUE(looksVertical({tall}));
}

TEST(TextRecognitionImages, RedrawTurnAndBoost) {
    ImageBuffer buffer(3, 2);
    buffer.setPixel(0, 0, {0, 0, 0, 0});      // transparent: white
    buffer.setPixel(1, 0, {0, 0, 0, 255});    // black stays
    buffer.setPixel(2, 0, {0, 0, 128, 128});  // half red
    buffer.setPixel(0, 1, {10, 20, 30, 255});
    const Image image(std::move(buffer));
    const std::optional<Image> white = redraw(image);
    ASSERT_TRUE(white);
    EXPECT_TRUE(white->isOpaque());
    EXPECT_EQ(white->pixel(0, 0), (PixelBGRA{255, 255, 255, 255}));
    EXPECT_EQ(white->pixel(1, 0), (PixelBGRA{0, 0, 0, 255}));
    EXPECT_EQ(white->pixel(2, 0), (PixelBGRA{127, 127, 255, 255}));
    EXPECT_FALSE(redraw(Image()));

    const std::optional<Image> turned = rotateClockwise(*white);
    ASSERT_TRUE(turned);
    ASSERT_EQ(turned->width(), 2);
    ASSERT_EQ(turned->height(), 3);
    // Clockwise: the top-left corner goes to the top-right, the bottom-left to the top-left.
    EXPECT_EQ(turned->pixel(1, 0), white->pixel(0, 0));
    EXPECT_EQ(turned->pixel(0, 0), white->pixel(0, 1));
    EXPECT_EQ(turned->pixel(1, 2), white->pixel(2, 0));
    // A box round trip: a point's turned position maps back onto itself.
    const Rect box(0.5, 0, 0.5, 1.0 / 3);  // the turned pixel (1, 0)
    EXPECT_EQ(unturnedBox(box), Rect(0, 0, 1.0 / 3, 0.5));

    const std::optional<Image> boosted = contrastBoosted(*white);
    ASSERT_TRUE(boosted);
    EXPECT_EQ(boosted->pixel(0, 0), (PixelBGRA{255, 255, 255, 255}));
    EXPECT_EQ(boosted->pixel(1, 0), (PixelBGRA{0, 0, 0, 255}));
    const PixelBGRA dark = boosted->pixel(0, 1);
    EXPECT_EQ(dark.r, dark.g);
    EXPECT_EQ(dark.g, dark.b);
    EXPECT_LT(dark.g, 20) << "a dark colour gets darker";
}

TEST(TextRecognitionArrange, ReadingOrder) {
    auto at = [](std::string text, double x, double y, double h = 0.25, double w = 0.1) {
        return Line{std::move(text), Rect(x, y, w, h), 1};
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::string text;
    } cases[] = {
        {"nothing", {}, ""},
        {"empty lines are dropped", {at("", 0, 0), at("a", 0, 0)}, "a"},
        {"one row left to right", {at("c", 0.6, 0), at("a", 0, 0.01), at("b", 0.3, 0)}, "a b c"},
        // Centres 0.125 apart with heights 0.25: exactly half, so two rows.
        {"exactly half a height apart", {at("top", 0, 0), at("next", 0.5, 0.125)}, "top\nnext"},
        {"just under half", {at("a", 0, 0), at("b", 0.5, 0.124)}, "a b"},
        // The larger of the two heights decides.
        {"a tall neighbour", {at("a", 0, 0, 0.5), at("b", 0.5, 0.4, 0.1)}, "a b"},
        // Gap of exactly 1.5 heights (0.375): no blank line; a hair more: one.
        {"gap of exactly one and a half rows", {at("a", 0, 0), at("b", 0, 0.625)}, "a\nb"},
        {"a paragraph gap", {at("a", 0, 0), at("b", 0, 0.6251)}, "a\n\nb"},
        // Compared with the line added last, not the row's first line: a stair joins one row.
        {"a stair of lines", {at("1", 0, 0), at("2", 0.2, 0.1), at("3", 0.4, 0.2)}, "1 2 3"},
        // Equal centres keep the engine's order before the left-to-right sort.
        {"equal left edges", {at("first", 0.1, 0), at("second", 0.1, 0)}, "first second"},
    };
    for (const Case& c : cases) EXPECT_EQ(arrange(c.lines), c.text) << c.name;
}

TEST(TextRecognitionLinks, WebLinksOnceInTheOrderOfTheText) {
    struct Case {
        const char* text;
        std::vector<std::string> links;
    } cases[] = {
        {"", {}},
        {"https://example.com and https://example.com again, mail me at kim@example.com",
         {"https://example.com"}},
        {"www.example.com/a?b=1#c. Then HTTP://EXAMPLE.com:8080/x", {"http://www.example.com/a?b=1#c",
                                                                      "HTTP://EXAMPLE.com:8080/x"}},
        {"(see https://en.wikipedia.org/wiki/Tree_(graph)) and [http://a.kr/b]",
         {"https://en.wikipedia.org/wiki/Tree_(graph)", "http://a.kr/b"}},
        {"자세한 내용은 https://example.com에서 확인하세요", {"https://example.com"}},
        {"주소:https://example.com/docs에서", {"https://example.com/docs"}},
        {"https://ko.wikipedia.org/wiki/서울 참고", {"https://ko.wikipedia.org/wiki/%EC%84%9C%EC%9A%B8"}},
        {"「https://example.com/a」。", {"https://example.com/a"}},
        {"mailto:kim@example.com ftp://files.example.com user@www.example.com", {}},
        {"http:// https://-bad.com https://a..b www.example www.x.1", {}},
        {"http://localhost:3000/", {"http://localhost:3000/"}},
        {"https://example.com, https://example.com/ and https://example.com.", {"https://example.com",
                                                                                 "https://example.com/"}},
        {"nowww.example.com xhttps://example.com", {}},
        {"https://kim@example.com/a and www.kim.kr@mail.kr", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> found;
        for (const Url& url : links(c.text)) found.push_back(url.absoluteString());
        EXPECT_EQ(found, c.links) << c.text;
    }
}

namespace {

class ListedCodes : public BarcodeReader {
public:
    std::vector<std::string> answer;
    bool fails = false;
    std::vector<PixelBGRA> seen;
    std::vector<std::string> payloads(const Image& image) override {
        seen.push_back(image.pixel(0, 0));
        if (fails) throw std::runtime_error("reader failed");
        return answer;
    }
};

}  // namespace

TEST(TextRecognitionCodes, EachPayloadOnceOnWhite) {
    ListedCodes reader;
    reader.answer = {"https://a.kr", "WIFI:S:x;;", "https://a.kr", "HTTPS://A.KR"};
    const std::vector<Code> found = codes(solid(4, 4, {0, 0, 0, 0}), reader);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], Code("https://a.kr"));
    EXPECT_EQ(found[1].kind, Code::Kind::wifi);
    EXPECT_EQ(found[2].payload, "HTTPS://A.KR");
    EXPECT_EQ(reader.seen.front(), (PixelBGRA{255, 255, 255, 255})) << "transparent reads as white";

    ListedCodes never;
    EXPECT_TRUE(codes(Image(), never).empty());
    EXPECT_TRUE(never.seen.empty());
    never.fails = true;
    EXPECT_THROW(codes(kImage, never), std::runtime_error);
}

TEST(TextRecognitionRangeBox, UnionOfTheGlyphsInTheRange) {
    Observation o;
    o.glyphs = {Rect(0, 0, 0.25, 0.25), Rect::null(), Rect(0.5, 0.125, 0.25, 0.25), Rect::null()};
    struct Case {
        size_t start, length;
        std::optional<Rect> box;
    } cases[] = {
        {0, 3, Rect(0, 0, 0.75, 0.375)},
        {1, 1, std::nullopt},                    // white space alone
        {2, 100, Rect(0.5, 0.125, 0.25, 0.25)},  // cut at the end
        {3, 1, std::nullopt},
        {4, 1, std::nullopt},                    // past the end
        {SIZE_MAX, SIZE_MAX, std::nullopt},      // no overflow
    };
    for (const Case& c : cases) EXPECT_EQ(rangeBox(o, c.start, c.length), c.box) << c.start << "+" << c.length;
    EXPECT_EQ(rangeBox(Observation{}, 0, 1), std::nullopt) << "an engine without glyphs";
}
