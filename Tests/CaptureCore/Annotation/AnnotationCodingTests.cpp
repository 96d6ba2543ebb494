#include <gtest/gtest.h>

#include <random>

#include "CaptureCore/Editor/Annotations/AnnotationDocument.h"

using namespace capture;

namespace {

// Documents are read and written in one pass; the tree coders (still used for items on their own
// and for the parts inside a document that occur once) are compared with it below.
AnnotationDocument read(const char* json) { return annotationDocumentFromJson(json); }
Annotation readItem(const char* json) { return coding::decode<Annotation>(coding::parse(json)); }
std::string write(const AnnotationDocument& d) { return annotationDocumentJson(d); }
std::string writeThroughTree(const AnnotationDocument& d) { return coding::serialize(coding::encode(d)); }

bool holdsNull(const Json& j) {
    if (j.is_null()) return true;
    if (j.is_structured())
        for (const auto& e : j)
            if (holdsNull(e)) return true;
    return false;
}

}  // namespace

TEST(AnnotationKind, RawValuesAreCaseSensitiveAndOrdered) {
    constexpr auto kinds = allCases<AnnotationKind>();
    ASSERT_EQ(kinds.size(), 13u);
    EXPECT_EQ(kinds.front(), AnnotationKind::rectangle);
    EXPECT_EQ(kinds.back(), AnnotationKind::image);
    EXPECT_EQ(fromRawValue<AnnotationKind>("arrow"), AnnotationKind::arrow);
    EXPECT_EQ(fromRawValue<AnnotationKind>("Arrow"), std::nullopt);
    for (AnnotationKind k : kinds) EXPECT_EQ(fromRawValue<AnnotationKind>(rawValue(k)), k);
    // The line kinds are the only ones not laid out by their box; a counter is a box that never turns.
    int boxes = 0, rotatable = 0;
    for (AnnotationKind k : kinds) {
        boxes += isBox(k);
        rotatable += isRotatable(k);
    }
    EXPECT_EQ(boxes, 9);
    EXPECT_EQ(rotatable, 6);
    EXPECT_TRUE(isBox(AnnotationKind::counter));
    EXPECT_FALSE(isRotatable(AnnotationKind::counter));
    EXPECT_FALSE(isBox(AnnotationKind::line));
    EXPECT_FALSE(isRotatable(AnnotationKind::line));
}

TEST(AnnotationStyle, KindDefaults) {
    EXPECT_EQ(AnnotationStyle::defaults(AnnotationKind::rectangle), AnnotationStyle());
    EXPECT_EQ(AnnotationStyle::defaults(AnnotationKind::image), AnnotationStyle());
    const auto filled = AnnotationStyle::defaults(AnnotationKind::filledRectangle);
    EXPECT_EQ(filled.width, 0);
    EXPECT_EQ(filled.cornerRadius, 4);
    EXPECT_EQ(filled.fill, RGBA::red);
    const auto text = AnnotationStyle::defaults(AnnotationKind::text);
    EXPECT_EQ(text.fill, RGBA::white);
    EXPECT_EQ(text.width, 2);
    EXPECT_EQ(AnnotationStyle::defaults(AnnotationKind::counter).fontSize, 32);
    EXPECT_EQ(AnnotationStyle::defaults(AnnotationKind::counter).color, RGBA::accent);
    EXPECT_EQ(AnnotationStyle::defaults(AnnotationKind::highlighter).color, RGBA::yellow);
    EXPECT_EQ(AnnotationStyle::defaults(AnnotationKind::highlighter).width, 18);
}

TEST(AnnotationStyle, ReadsKeyByKeyOverThePlainStyle) {
    struct Case {
        const char* json;
        AnnotationStyle expected;
    };
    AnnotationStyle wide;
    wide.width = 9;
    AnnotationStyle gaussian;  // an unknown raw value reads as the first case
    std::vector<Case> cases = {
        {R"({"width":9})", wide},
        {R"({"color":{"r":0,"g":0,"b":1}})", AnnotationStyle()},
        {R"({"fill":{"r":0,"g":0,"b":1}})", AnnotationStyle()},
        {R"({"blurStyle":"smudge"})", gaussian},
        {R"({"bold":null,"sticker":0,"dashed":"yes"})", AnnotationStyle()},
    };
    for (const auto& c : cases) EXPECT_EQ(coding::decode<AnnotationStyle>(coding::parse(c.json)), c.expected) << c.json;

    // Out-of-range components are kept as given.
    AnnotationStyle odd;
    odd.color = RGBA(1, 0, 0, 2);
    const Json j = coding::encode(odd);
    EXPECT_FALSE(j.contains("fill"));
    EXPECT_EQ(j.size(), 18u);
    EXPECT_EQ(coding::decode<AnnotationStyle>(j), odd);
}

TEST(AnnotationDocumentCoding, TheFourElementListReadsAsOneArrow) {
    const auto d = read(R"({"imageSize":[200,100],"annotations":[
        {"kind":"arrow"}, {"kind":"squiggle"}, 5, {"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"}]})");
    ASSERT_EQ(d.annotations.size(), 1u);
    const Annotation& arrow = d.annotations[0];
    EXPECT_EQ(arrow.kind, AnnotationKind::arrow);
    EXPECT_EQ(arrow.rect, Rect(0, 0, 0, 0));
    EXPECT_TRUE(arrow.points.empty());
    EXPECT_EQ(arrow.style, AnnotationStyle::defaults(AnnotationKind::arrow));
    EXPECT_EQ(arrow.style.width, 5);
    EXPECT_NE(arrow.id, Uuid());
}

TEST(AnnotationDocumentCoding, AnUnknownKindFailsAnItemWithItsName) {
    try {
        readItem(R"({"kind":"squiggle"})");
        FAIL() << "decoded an unknown kind";
    } catch (const DecodingError& e) {
        EXPECT_STREQ(e.what(), "unknown kind squiggle");
    }
    EXPECT_THROW(readItem(R"({"kind":3})"), DecodingError);
    EXPECT_THROW(readItem(R"([])"), DecodingError);
}

TEST(AnnotationDocumentCoding, StylesFallBackByWhatIsStored) {
    struct Case {
        const char* style;
        AnnotationStyle expected;
    };
    const Case cases[] = {
        {R"("style":{},)", AnnotationStyle()},  // an object: the plain style, even for a highlighter
        {"", AnnotationStyle::defaults(AnnotationKind::highlighter)},
        {R"("style":null,)", AnnotationStyle::defaults(AnnotationKind::highlighter)},
        {R"("style":7,)", AnnotationStyle::defaults(AnnotationKind::highlighter)},
    };
    for (const auto& c : cases) {
        const std::string json = std::string("{") + c.style + R"("kind":"highlighter"})";
        EXPECT_EQ(readItem(json.c_str()).style, c.expected) << json;
    }
    const auto item = readItem(R"({"kind":"stamp","stampKind":"sticker","control":null,"number":2.5})");
    EXPECT_EQ(item.stampKind, std::nullopt);
    EXPECT_EQ(item.control, std::nullopt);
    EXPECT_EQ(item.number, 0);
}

TEST(AnnotationDocumentCoding, KeysFallBackAlone) {
    struct Case {
        const char* json;
        double scale;
        bool hasCrop;
        size_t items;
    };
    const Case cases[] = {
        {R"({"imageSize":[200,100]})", 1, false, 0},
        {R"({"imageSize":[200,100],"scale":0.1})", 0.25, false, 0},
        {R"({"imageSize":[200,100],"scale":"2"})", 1, false, 0},
        {R"({"imageSize":[200,100],"crop":null})", 1, false, 0},
        {R"({"imageSize":[200,100],"crop":[[0,0],[10]]})", 1, false, 0},
        {R"({"imageSize":[200,100,7],"crop":[[1,2,9],[10,20]]})", 1, true, 0},
        {R"({"imageSize":[200,100],"annotations":{"kind":"pen"}})", 1, false, 0},
        {R"({"imageSize":[200,100],"annotations":[{"kind":"pen","points":[[1,2],[3]]}]})", 1, false, 1},
    };
    for (const auto& c : cases) {
        const auto d = read(c.json);
        EXPECT_EQ(d.schema, 1) << c.json;
        EXPECT_EQ(d.imageSize, (Size{200, 100})) << c.json;
        EXPECT_EQ(d.scale, c.scale) << c.json;
        EXPECT_EQ(d.crop.has_value(), c.hasCrop) << c.json;
        EXPECT_EQ(d.annotations.size(), c.items) << c.json;
        EXPECT_EQ(d.backdrop, Backdrop()) << c.json;
        EXPECT_EQ(d.watermark, Watermark()) << c.json;
        EXPECT_EQ(d.spotlightDim, 0.5) << c.json;
    }
    // A list of points reads whole or not at all.
    EXPECT_TRUE(read(cases[7].json).annotations[0].points.empty());

    for (const char* bad : {R"({"imageSize":{"width":200,"height":100}})", R"({"scale":2})", "[]",
                            R"({"imageSize":[200]})", R"({"imageSize":["200",100]})"})
        EXPECT_THROW(read(bad), DecodingError) << bad;
}

TEST(AnnotationDocumentCoding, WritesEveryKeyAndNeverNull) {
    const auto d = read(R"({"imageSize":[200,100]})");
    const Json j = coding::encode(d);
    EXPECT_FALSE(j.contains("crop"));
    EXPECT_EQ(j.size(), 9u);
    EXPECT_FALSE(j["backdrop"].contains("imageAsset"));
    EXPECT_FALSE(j["backdrop"].contains("aspect"));

    AnnotationDocument full(Size{640, 480}, 2);
    full.crop = Rect(10, 20, 300, 200);
    full.backdrop.kind = BackdropKind::image;
    full.backdrop.imageAsset = "wall";
    full.backdrop.aspect = SelectionRatio(16, 9);
    Annotation arrow(Uuid::random(), AnnotationKind::arrow, Rect(), {{1, 2}, {30, 40}}, Point{10, 50});
    Annotation stamp(Uuid::random(), AnnotationKind::stamp, Rect(5, 5, 40, 40));
    stamp.stampKind = StampKind::emoji;
    stamp.text = "🙂";
    Annotation picture(Uuid::random(), AnnotationKind::image, Rect(0, 0, 64, 64));
    picture.asset = "layer-1";
    full.annotations = {arrow, stamp, picture};
    const Json fj = coding::encode(full);
    EXPECT_FALSE(holdsNull(fj));
    EXPECT_EQ(coding::decode<AnnotationDocument>(fj), full);
    EXPECT_EQ(fj["annotations"][0]["id"], arrow.id.string());
    EXPECT_FALSE(fj["annotations"][1].contains("control"));
    EXPECT_FALSE(fj["annotations"][0].contains("stampKind"));
}

TEST(AnnotationDocumentCoding, ANonFiniteNumberFailsTheEncode) {
    AnnotationDocument d(Size{10, 10}, 1);
    d.spotlightDim = std::numeric_limits<double>::infinity();
    EXPECT_THROW(coding::encode(d), EncodingError);
    d.spotlightDim = 0.5;
    d.annotations.push_back(Annotation(Uuid::random(), AnnotationKind::pen, Rect(), {{0, std::nan("")}}));
    EXPECT_THROW(coding::encode(d), EncodingError);
}

TEST(AnnotationDocumentModel, ConstructionAndCounters) {
    EXPECT_EQ(AnnotationDocument(Size{10, 10}, 0).scale, 0.25);
    const AnnotationDocument px(200, 100, 2);
    EXPECT_EQ(px.imageSize, (Size{100, 50}));
    EXPECT_EQ(px.imageRect(), Rect(0, 0, 100, 50));

    auto counter = [](int64_t n) {
        Annotation a(Uuid::random(), AnnotationKind::counter, Rect(0, 0, 32, 32));
        a.number = n;
        return a;
    };
    AnnotationDocument d(Size{10, 10}, 1);
    Annotation numberedText(Uuid::random(), AnnotationKind::text, Rect());
    numberedText.number = 40;
    d.annotations = {numberedText};
    EXPECT_EQ(d.nextCounterNumber(), 1);
    d.annotations = {counter(1), counter(2), numberedText, counter(7)};
    EXPECT_EQ(d.nextCounterNumber(), 8);
    d.annotations = {counter(-1)};
    EXPECT_EQ(d.nextCounterNumber(), 0);
    d.annotations = {counter(std::numeric_limits<int64_t>::max())};
    EXPECT_EQ(d.nextCounterNumber(), std::numeric_limits<int64_t>::max());

    const Uuid shared = Uuid::random();
    auto twins = read((R"({"imageSize":[1,1],"annotations":[{"kind":"pen","id":")" + shared.string() +
                       R"("},{"kind":"line","id":")" + shared.string() + R"("}]})")
                          .c_str());
    ASSERT_EQ(twins.annotations.size(), 2u);
    EXPECT_EQ(twins.annotation(shared)->kind, AnnotationKind::pen);

    // Order matters; so does the id; rectangles compare by the area they cover.
    AnnotationDocument a(Size{10, 10}, 1), b(Size{10, 10}, 1);
    a.annotations = {counter(1), counter(2)};
    b.annotations = {a.annotations[1], a.annotations[0]};
    EXPECT_NE(a, b);
    Annotation flipped = a.annotations[0];
    flipped.rect = Rect(32, 32, -32, -32);
    EXPECT_EQ(flipped, a.annotations[0]);
    flipped.id = Uuid::random();
    EXPECT_NE(flipped, a.annotations[0]);
}

TEST(BackdropValues, ReadLenientlyAndKeepWhatIsStored) {
    EXPECT_EQ(coding::decode<Backdrop>(Json::object()), Backdrop());
    EXPECT_EQ(coding::decode<ImageAdjustments>(Json::object()), ImageAdjustments());
    EXPECT_EQ(coding::decode<Watermark>(Json::object()), Watermark());

    const auto far = coding::decode<Backdrop>(coding::parse(R"({"gradient":99})"));
    EXPECT_EQ(far.gradient, 99);
    EXPECT_EQ(coding::encode(far)["gradient"], 99);
    EXPECT_EQ(far.gradientEntry().name, "크림");
    EXPECT_EQ(coding::decode<Backdrop>(coding::parse(R"({"gradient":-3})")).gradientEntry().name, "라벤더");

    const auto odd = coding::decode<Backdrop>(
        coding::parse(R"({"aspect":{"width":16},"kind":"marble","padding":null,"gradient":2.5})"));
    EXPECT_EQ(odd, Backdrop());
    EXPECT_EQ(coding::decode<Watermark>(coding::parse(R"({"rotation":80})")).rotation, 80);
}

TEST(BackdropValues, DerivedProperties) {
    struct Case {
        const char* text;
        double opacity;
        bool visible;
    };
    const Case cases[] = {{" \n\t \u3000", 1, false}, {"Brisklet", 0, false}, {"  x  ", 0.01, true}, {"", 1, false}};
    for (const auto& c : cases) {
        Watermark w;
        w.text = c.text;
        w.opacity = c.opacity;
        EXPECT_EQ(w.isVisible(), c.visible) << c.text;
    }
    ImageAdjustments a;
    EXPECT_TRUE(a.isIdentity());
    a.intensity = 0.5;
    EXPECT_FALSE(a.isIdentity());
    a = ImageAdjustments();
    a.preset = "mono";
    EXPECT_FALSE(a.isIdentity());
}

// Random documents written, read and written again give the same bytes: nothing is lost or
// reinterpreted on the way through the lenient reader.
TEST(AnnotationDocumentCoding, RandomDocumentsRoundTripToTheSameBytes) {
    std::mt19937_64 rng(20261219);
    auto num = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    auto colour = [&] { return RGBA(num(0, 1), num(0, 1), num(0, 1), num(0, 1)); };
    for (int round = 0; round < 200; ++round) {
        AnnotationDocument d(Size{num(1, 4000), num(1, 4000)}, num(0.25, 4));
        if (pick(2)) d.crop = Rect(num(-10, 100), num(-10, 100), num(-50, 500), num(1, 500));
        d.backdrop.kind = allCases<BackdropKind>()[pick(6)];
        d.backdrop.gradient = static_cast<int64_t>(pick(40)) - 10;
        d.backdrop.color = colour();
        if (pick(2)) d.backdrop.aspect = SelectionRatio(num(0, 30), num(0, 30));
        if (pick(2)) d.backdrop.imageAsset = "asset-" + std::to_string(pick(100));
        d.adjustments.exposure = num(-3, 3);
        d.watermark.text = pick(2) ? "워터마크 ✓" : "";
        d.watermark.layout = allCases<WatermarkLayout>()[pick(3)];
        d.spotlightDim = num(-1, 2);
        d.backgroundRemoved = pick(2);
        const size_t items = pick(12);
        for (size_t i = 0; i < items; ++i) {
            const AnnotationKind kind = allCases<AnnotationKind>()[pick(13)];
            Annotation a(Uuid::random(), kind, Rect(num(-100, 100), num(-100, 100), num(0, 300), num(0, 300)));
            for (size_t p = pick(6); p > 0; --p) a.points.push_back({num(-500, 500), num(-500, 500)});
            if (pick(3) == 0) a.control = Point{num(-5, 5), num(-5, 5)};
            a.rotation = num(-720, 720);
            a.style.color = colour();
            if (pick(2)) a.style.fill = colour();
            a.style.arrowShape = allCases<ArrowShape>()[pick(3)];
            a.style.blurStyle = allCases<BlurStyle>()[pick(7)];
            a.style.fontSize = num(1, 400);
            a.text = pick(2) ? "안녕 \"hi\"\n" : "";
            a.number = static_cast<int64_t>(rng()) >> pick(64);
            if (pick(2)) a.stampKind = allCases<StampKind>()[pick(4)];
            if (pick(2)) a.asset = std::string("a").append(std::to_string(i));
            a.clipped = pick(2);
            d.annotations.push_back(a);
        }
        const std::string once = write(d);
        EXPECT_EQ(writeThroughTree(d), once);
        const auto back = coding::decode<AnnotationDocument>(coding::parse(once));
        EXPECT_EQ(back, d) << once;
        EXPECT_EQ(write(back), once);
        EXPECT_EQ(read(once.c_str()), back);
    }
}

// The one-pass writer gives the tree's bytes, whatever the strings hold.
TEST(AnnotationDocumentCoding, TheOnePassWriterWritesTheTreesBytes) {
    AnnotationDocument d(Size{0.1, 1e21}, 3);
    d.crop = Rect(-0.0, 5e-324, 1.7976931348623157e308, -123456789.125);
    d.watermark.text = "\x01\x1f\x7f \"\\/\b\f\n\r\t 워터마크";
    d.backdrop.imageAsset = "bg";
    const char* texts[] = {"", "\x01\x02\x1f", "a\"b\\c", "\xff\xfe not UTF-8", "🙂 é \u2028", "tab\there"};
    int64_t n = std::numeric_limits<int64_t>::min();
    for (const char* text : texts) {
        Annotation a(Uuid::random(), AnnotationKind::text, Rect(1, 2, 3, 4), {{0.5, -0.5}}, Point{1e-7, 1e15});
        a.text = text;
        a.asset = text;
        a.number = n;
        n = n / 3 + 7;
        a.style.fill = RGBA(0.1, 0.2, 0.3, 1);
        d.annotations.push_back(a);
    }
    d.annotations.push_back(Annotation(Uuid::random(), AnnotationKind::pen, Rect(), {}));
    EXPECT_EQ(write(d), writeThroughTree(d));
    EXPECT_EQ(write(AnnotationDocument()), writeThroughTree(AnnotationDocument()));

    d.annotations.back().points.push_back({std::nan(""), 0});
    EXPECT_THROW(write(d), EncodingError);
}

// Any text, read in one pass, gives what the tree reader gives, or fails where it fails: the
// lenient rules, keys given twice, escapes (in keys too), numbers at the edges of their types,
// UTF-8 checks and values nested deeper than the tree keeps.
TEST(AnnotationDocumentCoding, TheOnePassReaderReadsEveryTextAsTheTreeDoes) {
    const Uuid fixed = *Uuid::parse("5D0A7C3E-2B4F-4C61-9E8D-0123456789AB");
    auto outcome = [&](auto readText) -> std::string {
        try {
            AnnotationDocument d = readText();
            for (Annotation& a : d.annotations) a.id = fixed;  // items without an id get fresh ones
            return writeThroughTree(d);
        } catch (const DecodingError&) {
            return "refused";
        }
    };
    auto nested = [](int depth, const std::string& inner) {
        return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
    };
    std::vector<std::string> texts = {
        R"({"imageSize":[200,100]})",
        "\xEF\xBB\xBF{\"imageSize\":[200,100]}",
        "\xEF\xBB{\"imageSize\":[200,100]}",
        " \t\r\n{ \"imageSize\" : [ 200 , 100 , \"extra\" , {} ] , \"scale\" : -0 } \n",
        R"({"imageSize":[200,100],"scale":"2","schema":2.0,"spotlightDim":1e-400,"backgroundRemoved":1})",
        R"({"imageSize":[200,100],"schema":1.5,"scale":0.1,"spotlightDim":-0.0,"backgroundRemoved":true})",
        R"({"imageSize":[200,100],"imageSize":[300]})",
        R"({"imageSize":[300],"imageSize":[200,100]})",
        R"({"imageSize":null})",
        R"({"\u0069mageSize":[1,2],"annotations":[{"kind":"arrow"},{"kind":"arrow","kind":5},)"
        R"({"k\u0069nd":"text","text":"\ud83d\ude42 \u00e9\/\b\u0000\\"}]})",
        R"({"imageSize":[1,2],"annotations":[1,null,"x",[],{"kind":"pen","points":[[1,2],[3]]},)"
        R"({"kind":"pen","points":[[1,2,3],[4,5]],"style":null},{"kind":"pen","points":{},"style":[]},)"
        R"({"kind":"rectangle","style":{"color":{"r":1,"g":0,"b":0},"fill":{"r":0,"g":0,"b":0,"a":1,"a":"x"},)"
        R"("width":"5","dashed":true,"align":"center","arrowShape":"nope","fontSize":12,"fontSize":null}},)"
        R"({"kind":"rectangle","style":{"color":{"r":1,"g":0,"b":0,"a":"1","a":0.5},"fill":null,"bold":false,)"
        R"("sticker":0,"strength":3e2,"textStyle":"card","blurStyle":"crystal","spotShape":"ellipse"}},)"
        R"({"kind":"highlighter","style":{}},{"kind":"highlighter","style":"x"},{"kind":"highlighter"}]})",
        R"({"imageSize":[1,2],"annotations":{"kind":"arrow"}})",
        R"({"imageSize":[1,2],"annotations":[{"kind":"arrow"}],"annotations":[{"kind":"line"},{"kind":"oval"}]})",
        R"({"imageSize":[1,2],"crop":[[1,2],[3,4],[5]],"backdrop":{"kind":"marble","gradient":2.5},)"
        R"("watermark":{"text":"워터마크","rotation":80},"adjustments":[]})",
        R"({"imageSize":[1,2],"crop":[[1,2]],"backdrop":{"kind":"gradient","gradient":99,"aspect":{"width":4,"height":3}},)"
        R"("adjustments":{"preset":"mono","exposure":"1"},"watermark":null})",
        R"({"imageSize":[1,2],"crop":null,"annotations":[{"kind":"counter","number":9223372036854775807},)"
        R"({"kind":"counter","number":9223372036854775808},{"kind":"counter","number":-9223372036854775808},)"
        R"({"kind":"counter","number":-9223372036854775809},{"kind":"counter","number":1e3},)"
        R"({"kind":"counter","number":1.5},{"kind":"counter","number":18446744073709551616},)"
        R"({"kind":"counter","number":123456789012345678901234567890e-10}]})",
        R"({"imageSize":[5e-324,1.7976931348623157e308],"scale":2.2250738585072011e-308})",
        R"({"imageSize":[1E2,-12.5e+1],"scale":123456789012345678901234567890})",
        R"({"imageSize":[1e400,2]})",
        R"({"imageSize":[1,2],"unknown":{"deep":[[[{}]]],"s":"\"]}"},"stampKind":"emoji"})",
        R"({"imageSize":[1,2],"annotations":[{"kind":"arrow","id":"not-a-uuid","rotation":true,"clipped":"yes",)"
        R"("asset":5,"control":null,"text":7,"stampKind":"nope","rect":[[1,2],[3,"4"]]},)"
        R"({"kind":"stamp","id":"5d0a7c3e-2b4f-4c61-9e8d-0123456789ab","asset":"a","asset":null,"stampKind":"emoji",)"
        R"("rect":[[1,2,9],[3,4,9],9],"control":[1,2,3],"clipped":true,"text":"t","text":"u"}]})",
        R"({"imageSize":[1,2]} x)",
        R"({"imageSize":[1,2],})",
        R"({"imageSize":[01,2]})",
        R"({"imageSize":[1.,2]})",
        R"({"imageSize":[-,2]})",
        R"({"imageSize":[+1,2]})",
        R"({"imageSize":[.5,2]})",
        R"({"imageSize":[1,2],"x":tru})",
        R"({"imageSize":[1,2],"x":nul})",
        R"({"imageSize":[1,2],"x":[1,]})",
        R"({"imageSize":[1,2],"x":{"a"}})",
        R"({"imageSize":[1,2],"x":'a'})",
        R"({"imageSize":[1,2],"x":"\x"})",
        R"({"imageSize":[1,2],"x":"\u12g4"})",
        R"({"imageSize":[1,2],"x":"\ud800"})",
        R"({"imageSize":[1,2],"x":"\ud800\u0041"})",
        R"({"imageSize":[1,2],"x":"\udc00\ud800"})",
        "{\"imageSize\":[1,2],\"x\":\"\x01\"}",
        "{\"imageSize\":[1,2],\"x\":\"\x7f\"}",
        "{\"imageSize\":[1,2],\"x\":\"\xC0\xAF\"}",
        "{\"imageSize\":[1,2],\"x\":\"\xED\xA0\x80\"}",
        "{\"imageSize\":[1,2],\"x\":\"\xF4\x90\x80\x80\"}",
        "{\"imageSize\":[1,2],\"x\":\"\xF0\x9F\x99\x82\xE2\x82\"}",
        "{\"imageSize\":[1,2],\"x\":\"\xF0\x9F\x99\x82\xE2\x82\xAC\"}",
        "[]", "", " ", "nul", "{", R"({"imageSize":[1,2]}{})", R"("imageSize")",
    };
    texts.push_back(std::string(R"({"imageSize":[1,2]})") + '\0');
    // Nesting at the tree's limit is kept; one deeper drops the member of the document holding it.
    for (int depth : {255, 256, 257}) {
        texts.push_back(R"({"imageSize":[1,2],"annotations":[{"kind":"arrow","x":)" + nested(depth - 3, "") + "}]}");
        texts.push_back(R"({"imageSize":[1,2],"annotations":[{"kind":"arrow"}],"y":)" + nested(depth - 1, "1") + "}");
        texts.push_back(R"({"imageSize":[1,2,)" + nested(depth - 2, "\"[\"") + "]}");
        texts.push_back(R"({"imageSize":[1,2],"annotations":[{"kind":"arrow"}],"y":)" + nested(depth - 1, "1,") + "}");
    }
    texts.push_back(R"({"imageSize":[1,2],"annotations":[{"kind":"arrow"}],"y":)" + nested(50000, "") + "}");
    for (const std::string& text : texts) {
        const std::string tree = outcome([&] { return coding::decode<AnnotationDocument>(coding::parse(text)); });
        const std::string onePass = outcome([&] { return annotationDocumentFromJson(text); });
        EXPECT_EQ(onePass, tree) << text.substr(0, 300);
    }
}
