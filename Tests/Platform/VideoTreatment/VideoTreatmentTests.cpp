// The video treatment on small drawn frames: where the zoom looks, which way up it reads, how the
// framed picture sits on its backdrop, how big a caption may grow, and that frames share the
// cached backdrop, mask and caption.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "CaptureCore/Editor/Imaging/BackdropGradients.h"
#include "CaptureCore/Recording/VideoTreatment.h"
#include "Platform/Qt/QtCaptionTypesetter.h"

using namespace capture;

namespace {

using Colour = PixelBGRA;

Colour rgb(uint8_t r, uint8_t g, uint8_t b) { return Colour{b, g, r, 255}; }

const Colour kRed = rgb(255, 0, 0), kGreen = rgb(0, 255, 0), kBlue = rgb(0, 0, 255), kYellow = rgb(255, 255, 0),
             kGrey = rgb(128, 128, 128), kMagenta = rgb(255, 0, 255);

Image drawn(int w, int h, const std::function<Colour(int, int)>& paint) {
    ImageBuffer buffer(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) buffer.setPixel(x, y, paint(x, y));
    return Image(std::move(buffer));
}

Image solid(int w, int h, Colour c) {
    return drawn(w, h, [c](int, int) { return c; });
}

bool near(Colour a, Colour b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

std::string describe(Colour c) {
    return "rgba(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

Colour gradientColour(const RGBA& c) {
    auto ch = [](double v) { return uint8_t(std::lround(v * 255)); };
    return rgb(ch(c.r), ch(c.g), ch(c.b));
}

VideoTreatment zoomed(double zoom, double start, double end, double speed = 1) {
    VideoTreatment t;
    t.zoom = zoom;
    t.start = start;
    t.end = end;
    t.speed = speed;
    return t;
}

class VideoTreatmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        VideoTreatment::setCaptionTypesetter(std::make_shared<platform::QtCaptionTypesetter>());
        VideoTreatment::clearCaches();
    }
    void TearDown() override { VideoTreatment::setCaptionTypesetter(nullptr); }
};

TEST_F(VideoTreatmentTest, ZoomEasesInAndOutOverRampsThatFollowTheRangeAndSpeed) {
    struct Row {
        double zoom, start, end, speed, t, expected;
    } rows[] = {
        {2, 0, 10, 1, 0, 1},      {2, 0, 10, 1, 0.16, 1.5}, {2, 0, 10, 1, 0.32, 2},  {2, 0, 10, 1, 5, 2},
        {2, 0, 10, 1, 9.84, 1.5}, {2, 0, 10, 1, 10, 1},     {2, 0, 10, 1, 10.5, 1},  {2, 0, 10, 1, -1, 1},
        // A short range halves itself into the ramps: the peak comes only at its middle.
        {2, 0, 0.4, 1, 0.1, 1.5}, {2, 0, 0.4, 1, 0.2, 2},   {2, 0, 0.4, 1, 0.3, 1.5},
        // Slow speeds shorten the ramps only down to a quarter of the normal speed: 0.08 s.
        {2, 0, 10, 0.1, 0.04, 1.5}, {2, 0, 10, 0.1, 0.08, 2},
        // Faster speeds lengthen them: 0.64 s at speed 2.
        {3, 0, 10, 2, 0.32, 2},   {3, 0, 10, 2, 0.64, 3},
        // No zoom at or below 1, and an empty range shows the full zoom at its one instant.
        {1, 0, 10, 1, 5, 1},      {0.5, 0, 10, 1, 5, 1},    {2, 3, 3, 1, 3, 2},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(zoomed(r.zoom, r.start, r.end, r.speed).currentZoom(r.t), r.expected, 1e-9)
            << "zoom " << r.zoom << " range " << r.start << "–" << r.end << " speed " << r.speed << " at " << r.t;
    }
    const VideoTreatment shortRange = zoomed(2, 0, 0.4);
    EXPECT_LT(shortRange.currentZoom(0.19), 2);
    EXPECT_LT(shortRange.currentZoom(0.21), 2);
}

TEST_F(VideoTreatmentTest, ZoomTwoFillsTheFrameWithTheCentreOfAQuadrantFixture) {
    const int w = 192, h = 108;
    // Four colours inside the centre half, grey around it: no grey may be left after the zoom.
    const Image frame = drawn(w, h, [&](int x, int y) {
        if (x < w / 4 || x >= 3 * w / 4 || y < h / 4 || y >= 3 * h / 4) return kGrey;
        if (y < h / 2) return x < w / 2 ? kRed : kGreen;
        return x < w / 2 ? kBlue : kYellow;
    });
    const Image out = zoomed(2, 0, 10).apply(frame, 5);
    ASSERT_EQ(out.width(), w);
    ASSERT_EQ(out.height(), h);
    for (int y = 2; y < h - 2; y += 3) {
        for (int x = 2; x < w - 2; x += 3) {
            if (std::abs(x - w / 2) < 3 || std::abs(y - h / 2) < 3) continue;  // the seams blend
            const Colour expected = y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kYellow);
            ASSERT_TRUE(near(out.pixel(x, y), expected)) << x << "," << y << " " << describe(out.pixel(x, y));
        }
    }
    // Half-way up the ramp the crop is two thirds of the frame: grey shows again at the edges.
    const Image ramping = zoomed(2, 0, 10).apply(frame, 0.16);
    EXPECT_TRUE(near(ramping.pixel(1, 1), kGrey));
}

TEST_F(VideoTreatmentTest, FocusClampsTheCropInsideTheFrameAndReadsUpwards) {
    const int w = 160, h = 80;
    // Asymmetric on both axes: a magenta band on the left eighth, the top half red, the bottom
    // quarter green, blue between.
    const Image frame = drawn(w, h, [&](int x, int y) {
        if (x < w / 8) return kMagenta;
        if (y < h / 2) return kRed;
        return y >= 3 * h / 4 ? kGreen : kBlue;
    });
    struct Row {
        double focusX, focusY;
        Point probe;  // in the output, top-left pixels
        Colour expected;
        const char* why;
    } rows[] = {
        {0, 0.5, {double(w) / 8, double(h) / 2 - 4}, kMagenta, "focus 0 starts the crop at the left edge"},
        {0, 0.5, {3.0 * w / 8, double(h) / 2 - 4}, kRed, "the band covers only the left quarter after the zoom"},
        {0.5, 0, {double(w) / 2, 3.0 * h / 4}, kGreen, "focusY 0 is the bottom: the green quarter fills the lower half"},
        {0.5, 0, {double(w) / 2, double(h) / 4}, kBlue, "and blue the upper half, with no red"},
        {0.5, 1, {double(w) / 2, 3.0 * h / 4}, kRed, "focusY 1 is the top: red only"},
        {1, 0.5, {double(w) - 2, double(h) / 2 - 4}, kRed, "focus 1 clamps at the right edge"},
    };
    for (const Row& r : rows) {
        VideoTreatment t = zoomed(2, 0, 10);
        t.focusX = r.focusX;
        t.focusY = r.focusY;
        const Image out = t.apply(frame, 5);
        const Colour got = out.pixel(int(r.probe.x), int(r.probe.y));
        EXPECT_TRUE(near(got, r.expected)) << r.why << ": " << describe(got);
    }
    VideoTreatment left = zoomed(2, 0, 10);
    left.focusX = 0;
    EXPECT_EQ(left.zoomCrop(1920, 1080, 5), Rect(0, 270, 960, 540));
    left.focusX = 0.5;
    EXPECT_EQ(left.zoomCrop(1920, 1080, 5), Rect(480, 270, 960, 540));
}

TEST_F(VideoTreatmentTest, TheFramedPictureSitsAt88PercentWithRoundedCornersAndAShadowBelow) {
    const int w = 640, h = 360;
    const Image frame = solid(w, h, kRed);
    VideoTreatment t;
    t.backdrop = true;
    t.backdropStyle = 0;
    t.cornerRadius = 40;
    // Outside its range the treatment still frames the picture, but neither zooms nor captions.
    t.zoom = 2;
    t.caption = "보이지 않는 자막";
    t.start = 1;
    t.end = 2;
    const Image out = t.apply(frame, 5);
    const TreatmentLayer backdrop = VideoTreatment::backdropImage(0, Size{double(w), double(h)});
    const Image& bg = backdrop.bitmap;
    auto backdropAt = [&](int x, int y) { return bg.pixel(x * bg.width() / w, y * bg.height() / h); };

    EXPECT_TRUE(near(out.pixel(w / 2, h / 2), kRed)) << "the picture is not zoomed out of view";
    EXPECT_TRUE(near(out.pixel(int(0.07 * w), int(0.5 * h)), kRed)) << "the picture starts at 6 %";
    EXPECT_TRUE(near(out.pixel(int(0.93 * w), int(0.5 * h)), kRed)) << "and ends at 94 %";
    EXPECT_FALSE(near(out.pixel(int(0.05 * w), int(0.5 * h)), kRed, 80)) << "and not before";
    EXPECT_TRUE(near(out.pixel(5, 5), backdropAt(5, 5), 4)) << describe(out.pixel(5, 5));
    // The inner rectangle's very corner is cut away by the radius.
    const int cornerX = int(0.06 * w) + 2, cornerY = int(0.06 * h) + 2;
    EXPECT_FALSE(near(out.pixel(cornerX, cornerY), kRed, 60)) << describe(out.pixel(cornerX, cornerY));
    // A transparent picture shows what lies beneath it: the shadow's own black fill.
    const Image clear = t.apply(solid(w, h, Colour{0, 0, 0, 0}), 5);
    EXPECT_TRUE(near(clear.pixel(w / 2, h / 2), rgb(0, 0, 0), 2)) << describe(clear.pixel(w / 2, h / 2));
    EXPECT_TRUE(near(clear.pixel(5, 5), backdropAt(5, 5), 4));
    // Below the picture the shadow darkens the backdrop more than above it.
    const int belowY = int(0.94 * h) + 6, aboveY = int(0.06 * h) - 6;
    const Colour below = out.pixel(w / 2, belowY), above = out.pixel(w / 2, aboveY);
    const Colour bgBelow = backdropAt(w / 2, belowY);
    EXPECT_LT(below.r + below.g + below.b + 30, bgBelow.r + bgBelow.g + bgBelow.b) << describe(below);
    EXPECT_LT(int(below.r + below.g + below.b) - int(bgBelow.r + bgBelow.g + bgBelow.b),
              int(above.r + above.g + above.b) - int(backdropAt(w / 2, aboveY).r + backdropAt(w / 2, aboveY).g +
                                                     backdropAt(w / 2, aboveY).b));
}

TEST_F(VideoTreatmentTest, BackdropStylesMapToTheirGradientsAndClampOutOfRange) {
    struct Row {
        int64_t style;
        const char* name;
    } rows[] = {{0, "라벤더"}, {1, "밤"}, {2, "바다"}, {3, "노을"}, {4, "숲"}, {5, "모래"}, {9, "모래"}, {-1, "라벤더"}};
    for (const Row& r : rows) {
        const TreatmentLayer layer = VideoTreatment::backdropImage(r.style, Size{400, 300});
        const BackdropGradient* gradient = nullptr;
        for (const auto& g : backdropGradients)
            if (g.name == r.name) gradient = &g;
        ASSERT_NE(gradient, nullptr);
        const Image& b = layer.bitmap;
        EXPECT_TRUE(near(b.pixel(0, 0), gradientColour(gradient->start), 3)) << r.style << " " << describe(b.pixel(0, 0));
        EXPECT_TRUE(near(b.pixel(b.width() - 1, b.height() - 1), gradientColour(gradient->end), 3)) << r.style;
        EXPECT_EQ(layer.rect, Rect(0, 0, 400, 300));
    }
    // A 4K backdrop is drawn at 1920 × 1080 and stretched.
    const TreatmentLayer big = VideoTreatment::backdropImage(1, Size{3840, 2160});
    EXPECT_EQ(big.bitmap.width(), 1920);
    EXPECT_EQ(big.bitmap.height(), 1080);
    EXPECT_EQ(big.rect, Rect(0, 0, 3840, 2160));
}

TEST_F(VideoTreatmentTest, FrameMasksAreBoundedInSizeAndRefusedForTinyFrames) {
    EXPECT_FALSE(VideoTreatment::roundedFrameMask(Rect(0, 0, 3, 3), Rect(0, 0, 3, 10), 16));
    const auto masks = VideoTreatment::roundedFrameMask(Rect(230.4, 129.6, 3379.2, 1900.8), Rect(0, 0, 3840, 2160), 16);
    ASSERT_TRUE(masks);
    EXPECT_EQ(masks->mask.bitmap.width(), 960);
    EXPECT_EQ(masks->mask.bitmap.height(), 540);
    EXPECT_EQ(masks->mask.rect, Rect(0, 0, 3840, 2160));
    EXPECT_EQ(masks->mask.bitmap.pixel(480, 270).a, 255);
    EXPECT_EQ(masks->mask.bitmap.pixel(2, 2).a, 0);
}

TEST_F(VideoTreatmentTest, ALongCaptionWrapsAndStaysWithin90PercentOfTheWidthAnd82OfTheHeight) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "화면 녹화에 붙인 아주 긴 설명 문장 ";
    struct Row {
        double w, h;
    } rows[] = {{1920, 1080}, {640, 360}, {320, 180}, {200, 900}};
    for (const Row& r : rows) {
        const Image box = VideoTreatment::captionImage(text, r.w, r.h);
        ASSERT_FALSE(box.isNull()) << r.w;
        EXPECT_LE(box.width(), std::ceil(0.9 * r.w)) << r.w << "x" << r.h;
        EXPECT_LE(box.height(), std::ceil(0.82 * r.h)) << r.w << "x" << r.h;
        const double fontSize = std::max(std::min(r.w, r.h) * 0.044, 12.0);
        EXPECT_GT(box.height(), 0.9 * std::min(2 * 1.25 * fontSize, 0.82 * r.h)) << "more than one line";
    }
    // A short caption keeps its natural size, drawn centred above the bottom 8 %.
    const int w = 640, h = 360;
    VideoTreatment t;
    t.caption = "안녕하세요";
    t.end = 10;
    const Image box = VideoTreatment::captionImage(t.caption, w, h);
    ASSERT_FALSE(box.isNull());
    EXPECT_LT(box.width(), w / 2);
    const Image out = t.apply(solid(w, h, kYellow), 1);
    const int boxBottom = int(std::lround(h - 0.08 * h)) - 1;
    EXPECT_LT(out.pixel(w / 2 - box.width() / 2 + 3, boxBottom - 2).r, 120) << "the box is dark";
    EXPECT_TRUE(near(out.pixel(w / 2, boxBottom + 3), kYellow)) << "nothing below the box";
    EXPECT_TRUE(near(out.pixel(w / 2 - box.width() / 2 - 3, boxBottom - 2), kYellow)) << "nothing beside it";
    EXPECT_TRUE(near(t.apply(solid(w, h, kYellow), 11).pixel(w / 2, boxBottom - 2), kYellow)) << "only in range";
}

TEST_F(VideoTreatmentTest, WithoutEffectFramesPassUnchangedAndSpacesCountAsACaption) {
    const Image frame = solid(64, 36, kBlue);
    const VideoTreatment plain;
    EXPECT_FALSE(plain.hasEffect());
    EXPECT_TRUE(plain.apply(frame, 0).sharesStorageWith(frame));
    VideoTreatment spaces;
    spaces.caption = "   ";
    EXPECT_TRUE(spaces.hasEffect());
    EXPECT_TRUE(VideoTreatment::captionImage("", 64, 36).isNull());
    EXPECT_FALSE(VideoTreatment::captionImage("   ", 640, 360).isNull());
    // A zoom at or below 1 alone is no effect either.
    EXPECT_FALSE(zoomed(1, 0, 10).hasEffect());
}

TEST_F(VideoTreatmentTest, AMovieOfFramesBuildsOneBackdropMaskAndCaptionAndTheCaptionCacheIsBounded) {
    VideoTreatment t;
    t.backdrop = true;
    t.zoom = 1.5;
    t.end = 100;
    t.caption = "하나";
    const Image frame = solid(320, 180, kGreen);
    for (int i = 0; i < 10; ++i) t.apply(frame, i * 0.5);
    TreatmentCacheCounts c = VideoTreatment::cacheCounts();
    EXPECT_EQ(c.backdropBuilds, 1);
    EXPECT_EQ(c.maskBuilds, 1);
    EXPECT_EQ(c.captionBuilds, 1);
    EXPECT_EQ(c.backdropHits, 9);
    EXPECT_EQ(c.captionHits, 9);

    // 4K captions of a few megabytes each: the first is gone once the limit has been passed.
    std::string text;
    for (int i = 0; i < 40; ++i) text += "긴 자막 ";
    const Image first = VideoTreatment::captionImage(text + "0", 3840, 2160);
    ASSERT_FALSE(first.isNull());
    const int64_t bytes = int64_t(first.bytesPerRow()) * first.height();
    const int needed = int(VideoTreatment::kCaptionCacheLimit / bytes) + 2;
    for (int i = 1; i <= needed; ++i) VideoTreatment::captionImage(text + std::to_string(i), 3840, 2160);
    const int64_t builds = VideoTreatment::cacheCounts().captionBuilds;
    VideoTreatment::captionImage(text + "0", 3840, 2160);
    EXPECT_EQ(VideoTreatment::cacheCounts().captionBuilds, builds + 1);
    VideoTreatment::captionImage(text + std::to_string(needed), 3840, 2160);
    EXPECT_EQ(VideoTreatment::cacheCounts().captionBuilds, builds + 1) << "the newest is still kept";
}

TEST_F(VideoTreatmentTest, RenderThreadsApplyTheSameTreatmentAtOnceAndAgree) {
    VideoTreatment t;
    t.backdrop = true;
    t.backdropStyle = 3;
    t.zoom = 2;
    t.end = 10;
    t.caption = "동시에";
    const Image frame = drawn(320, 180, [](int x, int y) { return rgb(uint8_t(x), uint8_t(y), 90); });
    const Image reference = t.apply(frame, 3);
    VideoTreatment::clearCaches();
    std::vector<std::future<Image>> runs;
    for (int i = 0; i < 6; ++i) runs.push_back(std::async(std::launch::async, [&] { return t.apply(frame, 3); }));
    for (auto& run : runs) {
        const Image out = run.get();
        ASSERT_EQ(out.width(), reference.width());
        for (int y = 0; y < out.height(); y += 7)
            for (int x = 0; x < out.width(); x += 7) ASSERT_TRUE(near(out.pixel(x, y), reference.pixel(x, y), 0));
    }
}

TEST_F(VideoTreatmentTest, AMoviesRendererReusesTheFramesItLetGoAndGetsTheSamePictures) {
    VideoTreatment t;
    t.backdrop = true;
    t.zoom = 2;
    t.end = 10;
    t.caption = "다시 쓰는 메모리";
    const Image frame = drawn(200, 120, [](int x, int y) { return rgb(uint8_t(x), uint8_t(2 * y), 40); });
    auto pool = std::make_shared<ImageBufferPool>(2);
    const Image first = t.apply(frame, 0.1, pool);
    std::vector<uint8_t> firstBytes(first.row(0), first.row(0) + first.bytesPerRow() * size_t(first.height()));
    { const Image dropped = t.apply(frame, 4, pool); }
    EXPECT_EQ(pool->idle(), 1u) << "the dropped frame's memory came back";
    const Image reused = t.apply(frame, 0.1, pool);
    EXPECT_EQ(pool->idle(), 0u);
    const Image fresh = t.apply(frame, 0.1);
    ASSERT_EQ(reused.width(), fresh.width());
    for (int y = 0; y < fresh.height(); ++y)
        ASSERT_EQ(0, std::memcmp(reused.row(y), fresh.row(y), fresh.bytesPerRow())) << "row " << y;
    EXPECT_EQ(0, std::memcmp(firstBytes.data(), fresh.row(0), firstBytes.size()));
    EXPECT_EQ(reused.scale(), frame.scale());
}

TEST(VideoTreatmentJson, WritesEveryKeyAndReadsLenientlyKeyByKey) {
    VideoTreatment t;
    t.zoom = 2.5;
    t.focusY = 0.25;
    t.backdrop = true;
    t.backdropStyle = 9;
    t.caption = "자막";
    const Json j = t;
    EXPECT_EQ(j.size(), 10u);
    EXPECT_EQ(j.get<VideoTreatment>(), t);
    EXPECT_EQ(coding::serialize(Json(VideoTreatment{})),
              R"({"backdrop":false,"backdropStyle":0,"caption":"","cornerRadius":16,"end":0,"focusX":0.5,"focusY":0.5,"speed":1,"start":0,"zoom":1})");

    VideoTreatment expected;
    expected.caption = "남는 자막";
    EXPECT_EQ(coding::parse(R"({"zoom":"2","caption":"남는 자막","speed":null,"backdrop":1})").get<VideoTreatment>(),
              expected);
    // Not clamped: the renderers clamp where they must.
    EXPECT_EQ(coding::parse(R"({"backdropStyle":40,"zoom":-3})").get<VideoTreatment>().backdropStyle, 40);
    EXPECT_THROW(coding::parse("[]").get<VideoTreatment>(), DecodingError);
    EXPECT_THROW(coding::parse("\"x\"").get<VideoTreatment>(), DecodingError);
}

}  // namespace
