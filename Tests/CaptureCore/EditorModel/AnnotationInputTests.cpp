// Annotations from the clipboard and from sidecars are outside input: limits, refusals, clamps.
#include <gtest/gtest.h>

#include "CaptureCore/Editor/Annotations/AnnotationClipboard.h"
#include "CaptureCore/Editor/Annotations/AnnotationInput.h"
#include "CaptureCore/Editor/Storage/SidecarStore.h"

using namespace capture;

namespace {

using Status = AnnotationClipboard::Decoded::Status;

AnnotationClipboard::Decoded decodeText(const std::string& text) {
    return AnnotationClipboard::decode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string items(size_t n, const std::string& item) {
    std::string s = "[";
    for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + item;
    return s + "]";
}

std::string points(size_t n) {
    std::string s = "[";
    for (size_t i = 0; i < n; ++i) s += i ? ",[1,2]" : "[1,2]";
    return s + "]";
}

struct LimitCase {
    std::string name;
    std::string data;
    Status status;
    size_t items;
};

class ClipboardLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ClipboardLimits, RefusesBeyondTheLimitsBeforeDecodingAnItem) {
    const auto decoded = decodeText(GetParam().data);
    EXPECT_EQ(decoded.status, GetParam().status);
    EXPECT_EQ(decoded.items.size(), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardLimits,
    ::testing::Values(
        LimitCase{"Empty", "[]", Status::annotations, 0},
        LimitCase{"Object", R"({"kind":"pen"})", Status::notAnnotations, 0},
        LimitCase{"Garbage", "\xff\xfe[", Status::notAnnotations, 0},
        LimitCase{"TooManyBytes", std::string(AnnotationInput::clipboard.maxBytes + 1, ' '), Status::refused, 0},
        LimitCase{"TooManyItems", items(10'001, R"({"kind":"ellipse"})"), Status::refused, 0},
        LimitCase{"ItemsAtTheLimit", items(10'000, R"({"kind":"ellipse"})"), Status::annotations, 10'000},
        LimitCase{"TooManyPointsInOneItem", R"([{"kind":"pen","points":)" + points(100'001) + "}]", Status::refused, 0},
        LimitCase{"TooManyPointsInAll", items(3, R"({"kind":"pen","points":)" + points(90'000) + "}"), Status::refused,
                  0},
        LimitCase{"SkipsWhatIsNoAnnotation", R"([1,"x",{"kind":"laser"},{"kind":"line","points":[[0,0],[5,5]]}])",
                  Status::annotations, 1}),
    [](const auto& info) { return info.param.name; });

TEST(AnnotationInput, AMillionPointsAreRefusedWithoutParsing) {
    // Six bytes a point: the byte limit alone refuses it, so it costs one comparison.
    const std::string data = R"([{"kind":"pen","points":)" + points(1'000'000) + "}]";
    EXPECT_GT(data.size(), AnnotationInput::clipboard.maxBytes);
    EXPECT_EQ(decodeText(data).status, Status::refused);
}

struct ClampCase {
    std::string name;
    std::string item;
    std::function<void(const Annotation&)> check;
};

class ClampedItems : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampedItems, HoldsLoopDrivingSizesToWhatTheEditorMakes) {
    const auto decoded = decodeText("[" + GetParam().item + "]");
    ASSERT_EQ(decoded.items.size(), 1u);
    GetParam().check(decoded.items[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClampedItems,
    ::testing::Values(
        ClampCase{"FontSize", R"({"kind":"text","style":{"fontSize":1e300}})",
                  [](const Annotation& a) { EXPECT_EQ(a.style.fontSize, AnnotationInput::kMaxFontSize); }},
        ClampCase{"TinyFontSize", R"({"kind":"counter","style":{"fontSize":-4}})",
                  [](const Annotation& a) { EXPECT_EQ(a.style.fontSize, AnnotationInput::kMinFontSize); }},
        ClampCase{"Width", R"({"kind":"pen","style":{"width":1e12}})",
                  [](const Annotation& a) { EXPECT_EQ(a.style.width, AnnotationInput::kMaxWidth); }},
        ClampCase{"Strength", R"({"kind":"blur","style":{"strength":1e9}})",
                  [](const Annotation& a) { EXPECT_EQ(a.style.strength, AnnotationInput::kMaxStrength); }},
        ClampCase{"Extents", R"({"kind":"rectangle","rect":[[-1e300,5],[1e300,1e300]]})",
                  [](const Annotation& a) {
                      EXPECT_EQ(a.rect.minX(), -AnnotationInput::kMaxExtent);
                      EXPECT_LE(a.rect.maxX(), AnnotationInput::kMaxExtent);
                      EXPECT_LE(a.rect.maxY(), AnnotationInput::kMaxExtent);
                  }},
        ClampCase{"Points", R"({"kind":"line","points":[[1e200,-1e200],[3,4]],"control":[1e200,0]})",
                  [](const Annotation& a) {
                      EXPECT_EQ(a.points[0], (Point{AnnotationInput::kMaxExtent, -AnnotationInput::kMaxExtent}));
                      EXPECT_EQ(a.points[1], (Point{3, 4}));
                      EXPECT_EQ(a.control->x, AnnotationInput::kMaxExtent);
                  }},
        ClampCase{"Rotation", R"({"kind":"stamp","rotation":7200045})",
                  [](const Annotation& a) { EXPECT_NEAR(a.rotation, 45, 1e-6); }},
        ClampCase{"Untouched", R"({"kind":"arrow","points":[[1,2],[3,4]],"style":{"width":6}})",
                  [](const Annotation& a) {
                      EXPECT_EQ(a.style.width, 6);
                      EXPECT_EQ(a.points[1], (Point{3, 4}));
                  }}),
    [](const auto& info) { return info.param.name; });

TEST(AnnotationInput, NonFiniteNumbersRefuseTheItemAndTheDocument) {
    Annotation a(Uuid::random(), AnnotationKind::pen, Rect(), {{0, 0}, {std::nan(""), 1}});
    EXPECT_FALSE(AnnotationInput::sanitize(a));
    Annotation b(Uuid::random(), AnnotationKind::rectangle, Rect(0, 0, 1, 1));
    b.style.opacity = INFINITY;
    EXPECT_FALSE(AnnotationInput::sanitize(b));
    // The clipboard never carries them: encoding refuses.
    EXPECT_FALSE(AnnotationClipboard::encode({a}));

    AnnotationDocument doc(Size{100, 100}, 1);
    doc.annotations = {a, Annotation(Uuid::random(), AnnotationKind::ellipse, Rect(1, 1, 2, 2))};
    ASSERT_TRUE(AnnotationInput::sanitize(doc));
    EXPECT_EQ(doc.annotations.size(), 1u);  // the bad item is dropped, the rest kept
    doc.watermark.rotation = NAN;
    EXPECT_FALSE(AnnotationInput::sanitize(doc));
    AnnotationDocument huge(Size{1e300, 5}, 1);
    EXPECT_FALSE(AnnotationInput::sanitize(huge));
}

TEST(AnnotationClipboard, RoundTripsItemsInOrder) {
    Annotation a(Uuid::random(), AnnotationKind::arrow, Rect(), {{0, 0}, {40, 10}}, Point{20, 30});
    Annotation b(Uuid::random(), AnnotationKind::stamp, Rect(5, 5, 40, 40));
    b.stampKind = StampKind::image;
    b.asset = "ABC-123";
    const auto data = AnnotationClipboard::encode({a, b});
    ASSERT_TRUE(data);
    const auto decoded = AnnotationClipboard::decode(*data);
    ASSERT_EQ(decoded.status, Status::annotations);
    ASSERT_EQ(decoded.items.size(), 2u);
    EXPECT_EQ(decoded.items[0], a);
    EXPECT_EQ(decoded.items[1], b);
    EXPECT_EQ(std::string(data->begin(), data->end()).find('\n'), std::string::npos);  // compact
}

}  // namespace

namespace {

Json manifestWith(const Json& document) {
    Json j = Json::object();
    j["assets"] = Json::array();
    j["document"] = document;
    j["path"] = "/tmp/a.png";
    j["saved"] = "2026-01-02T03:04:05Z";
    j["schema"] = 1;
    j["signature"] = Json{{"size", 10}, {"modified", 1.5}};
    return j;
}

std::vector<uint8_t> bytesOf(const Json& j) {
    const std::string text = j.dump();
    return {text.begin(), text.end()};
}

TEST(SidecarManifestLimits, RefusesDocumentsBeyondTheSidecarLimits) {
    Json doc = coding::encode(AnnotationDocument(Size{100, 80}, 2));
    EXPECT_TRUE(SidecarStore::decodeManifest(bytesOf(manifestWith(doc))));

    Json many = doc;
    many["annotations"] = Json::array();
    for (size_t i = 0; i <= AnnotationInput::sidecar.maxItems; ++i) many["annotations"].push_back({{"kind", "ellipse"}});
    EXPECT_FALSE(SidecarStore::decodeManifest(bytesOf(manifestWith(many))));

    Json huge = doc;
    huge["imageSize"] = Json::array({1e300, 10});
    EXPECT_FALSE(SidecarStore::decodeManifest(bytesOf(manifestWith(huge))));

    Json wide = doc;
    wide["annotations"] = Json::array({Json{{"kind", "pen"}, {"style", Json{{"width", 1e9}}}}});
    auto clamped = SidecarStore::decodeManifest(bytesOf(manifestWith(wide)));
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->document.annotations.at(0).style.width, AnnotationInput::kMaxWidth);
}

}  // namespace
