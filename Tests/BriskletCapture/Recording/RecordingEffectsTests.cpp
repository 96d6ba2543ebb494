// The recording effects drawn into frames, probed pixel by pixel: ring strokes and label margins
// that follow the frame's scale, when a frame stops needing the effects, the mirrored camera
// bubble and its shape, overlays that stay on a letterboxed picture, frames drawn on in place only
// when nobody else holds them, and the writer burning them into a movie.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "BriskletCapture/Recording/RecordingEffects.h"
#include "BriskletCapture/Recording/RecordingWriter.h"
#include "Platform/FFmpeg/FFmpegMovieReader.h"
#include "Support/TempDir.h"

using namespace capture;
using capture::app::RecordingEffects;
using capture::app::RecordingWriter;

namespace {

constexpr uint8_t kGrey = 128;

Image solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    ImageBuffer buffer(w, h);
    buffer.fill(PixelBGRA{b, g, r, 255});
    return Image(std::move(buffer));
}

// Left half red, right half blue.
Image halves(int w, int h) {
    ImageBuffer buffer(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            buffer.setPixel(x, y, x < w / 2 ? PixelBGRA{0, 0, 255, 255} : PixelBGRA{255, 0, 0, 255});
    return Image(std::move(buffer));
}

int deviation(PixelBGRA p, uint8_t grey = kGrey) {
    return std::abs(p.r - grey) + std::abs(p.g - grey) + std::abs(p.b - grey);
}

bool reddish(PixelBGRA p) { return p.r > 200 && p.b < 60; }
bool bluish(PixelBGRA p) { return p.b > 200 && p.r < 60; }

// A clock the test sets by hand.
struct HandClock {
    std::shared_ptr<double> t = std::make_shared<double>(0);
    void set(double v) const { *t = v; }
    std::function<double()> source() const {
        return [t = t] { return *t; };
    }
};

RecordingEffects::Options clicks(int count = 1, double duration = 2.0, double size = 100, double opacity = 1) {
    RecordingEffects::Options o;
    o.clicks = true;
    o.style = ClickEffectStyle(count, duration, size, opacity);
    o.color = RecordingColor{1, 0, 0};
    return o;
}

RecordingEffects::Options keys(KeyDisplayPosition position = KeyDisplayPosition::bottomCenter) {
    RecordingEffects::Options o;
    o.keys = true;
    o.keyPosition = position;
    return o;
}

RecordingEffects::Services services(const HandClock& clock, std::function<Image()> camera = {}) {
    RecordingEffects::Services s;
    s.now = clock.source();
    s.cameraFrame = std::move(camera);
    return s;
}

KeyModifiers ctrl() { return KeyModifiers{KeyModifiers::command}; }

struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool empty() const { return maxX < 0; }
};

// Bounds of the pixels at least half as far from the grey background as the farthest one.
Box strongPixels(const Image& frame) {
    int most = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) most = std::max(most, deviation(frame.pixel(x, y)));
    Box box;
    if (most == 0) return box;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (2 * deviation(frame.pixel(x, y)) >= most) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

}  // namespace

TEST(RecordingEffects, RingStrokeAndCentreFollowTheFrameScale) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        HandClock clock;
        RecordingEffects effects(clicks(), Rect(0, 0, 200, 100), services(clock));
        const int w = int(200 * scale), h = int(100 * scale);
        effects.pressed(Point{100, 50});  // the area's centre
        effects.released(false);
        clock.set(1.0);
        const Image frame = effects.render(solid(w, h, kGrey, kGrey, kGrey), Size{double(w), double(h)}, 1.0);
        ASSERT_EQ(frame.width(), w);

        // Along the row through the centre: each stroke's coverage adds up to its width, whatever
        // its alignment to the pixels, and its coverage-weighted middle lies on the ring.
        const int row = h / 2;
        int most = 0;
        for (int x = 0; x < w; ++x) most = std::max(most, deviation(frame.pixel(x, row)));
        ASSERT_GT(most, 60);
        double width[2] = {0, 0}, middle[2] = {0, 0};
        for (int x = 0; x < w; ++x) {
            const double coverage = double(deviation(frame.pixel(x, row))) / most;
            const int side = x < w / 2 ? 0 : 1;
            width[side] += coverage;
            middle[side] += coverage * (x + 0.5);
        }
        for (int side : {0, 1}) {
            ASSERT_GT(width[side], 0);
            middle[side] /= width[side];
            EXPECT_NEAR(width[side], 2 * scale, 0.3) << "stroke width in pixels";
        }
        EXPECT_NEAR((middle[0] + middle[1]) / 2, w / 2.0, 0.5) << "centred on the press";
        const PixelBGRA onStroke = frame.pixel(int(middle[0]), row);
        EXPECT_GT(onStroke.r, onStroke.g + 60) << "in the ring's colour";
        EXPECT_EQ(frame.pixel(w / 2, row), (PixelBGRA{kGrey, kGrey, kGrey, 255})) << "a ring, not a disc";
    }
}

TEST(RecordingEffects, KeyLabelKeepsItsScaledMarginFromTheEdges) {
    struct Case {
        KeyDisplayPosition position;
        double scale;
        bool bottom, right;  // which edges the label keeps its margin from
    };
    for (const Case& c : {Case{KeyDisplayPosition::bottomCenter, 1, true, false},
                          Case{KeyDisplayPosition::bottomCenter, 2, true, false},
                          Case{KeyDisplayPosition::topRight, 2, false, true},
                          Case{KeyDisplayPosition::bottomLeft, 2, true, false}}) {
        SCOPED_TRACE(std::string(rawValue(c.position)) + " at " + std::to_string(c.scale));
        HandClock clock;
        RecordingEffects effects(keys(c.position), Rect(0, 0, 400, 200), services(clock));
        const int w = int(400 * c.scale), h = int(200 * c.scale);
        const int margin = int(40 * c.scale);
        effects.keyPressed(0, "a", ctrl(), false);
        ASSERT_EQ(effects.keyLabel(), std::optional<std::string>("Ctrl A"));
        const Image frame = effects.render(solid(w, h, kGrey, kGrey, kGrey), Size{double(w), double(h)}, 0.1);
        const Box box = strongPixels(frame);
        ASSERT_FALSE(box.empty());
        if (c.bottom) {
            EXPECT_EQ(h - 1 - box.maxY, margin) << "bottom margin";
        } else {
            EXPECT_EQ(box.minY, margin) << "top margin";
        }
        if (c.right) {
            EXPECT_EQ(w - 1 - box.maxX, margin) << "right margin";
        } else if (c.position == KeyDisplayPosition::bottomLeft) {
            EXPECT_EQ(box.minX, margin) << "left margin";
        } else {
            EXPECT_NEAR((box.minX + box.maxX + 1) / 2.0, w / 2.0, 1.0) << "centred";
        }
        // The label is a dark plate with white text on it, as high as the scaled font and padding.
        EXPECT_GE(box.maxY - box.minY + 1, int((16 + 16) * c.scale));
        bool white = false;
        for (int y = box.minY; y <= box.maxY && !white; ++y)
            for (int x = box.minX; x <= box.maxX && !white; ++x) white = frame.pixel(x, y).r > 230;
        EXPECT_TRUE(white) << "the label's text";
        EXPECT_LT(frame.pixel(box.minX + 2, (box.minY + box.maxY) / 2).r, 60) << "the plate";
    }
}

TEST(RecordingEffects, FramesNeedCompositingOnlyWhileSomethingShows) {
    HandClock clock;
    RecordingEffects::Options options = clicks(3, 0.7, 50, 0.5);
    options.keys = true;
    options.keyDuration = 1.5;
    RecordingEffects effects(options, Rect(0, 0, 200, 100), services(clock));
    EXPECT_FALSE(effects.needsCompositing(0));

    clock.set(2.0);
    effects.pressed(Point{10, 10});
    EXPECT_TRUE(effects.needsCompositing(4.0)) << "a held button keeps the dot";
    effects.released(false);
    EXPECT_TRUE(effects.needsCompositing(2.69));
    EXPECT_FALSE(effects.needsCompositing(2.7)) << "the press's rings are over after its duration";

    // Typing without a modifier never shows, and leaves nothing to draw.
    clock.set(10.0);
    effects.keyPressed(4, "h", KeyModifiers{}, false);
    effects.keyPressed(0, "a", KeyModifiers{KeyModifiers::shift}, false);
    EXPECT_EQ(effects.keyLabel(), std::nullopt);
    EXPECT_FALSE(effects.needsCompositing(10.1));

    effects.keyPressed(0, "a", ctrl(), false);
    EXPECT_TRUE(effects.needsCompositing(11.4));
    EXPECT_FALSE(effects.needsCompositing(11.5));
    // A repeat keeps the label's first time.
    clock.set(11.0);
    effects.keyPressed(0, "a", ctrl(), true);
    EXPECT_FALSE(effects.needsCompositing(11.5));
}

TEST(RecordingEffects, OptionsOffIgnoreTheirEvents) {
    HandClock clock;
    RecordingEffects effects(RecordingEffects::Options{}, Rect(0, 0, 200, 100), services(clock));
    effects.pressed(Point{50, 50});
    effects.keyPressed(0, "a", ctrl(), false);
    EXPECT_FALSE(effects.needsCompositing(0.1));
    EXPECT_EQ(effects.keyLabel(), std::nullopt);
}

TEST(RecordingEffects, CameraBubbleIsMirroredAndShaped) {
    struct Case {
        bool mirror;
        CameraShape shape;
    };
    for (const Case& c : {Case{false, CameraShape::rectangle}, Case{true, CameraShape::rectangle},
                          Case{true, CameraShape::circle}}) {
        SCOPED_TRACE(std::string(c.mirror ? "mirrored " : "") + std::string(rawValue(c.shape)));
        HandClock clock;
        RecordingEffects::Options options;
        options.cameraMirror = c.mirror;
        options.cameraShape = c.shape;
        const Image camera = halves(64, 48);
        RecordingEffects effects(options, Rect(0, 0, 200, 100), services(clock, [camera] { return camera; }));
        EXPECT_FALSE(effects.needsCompositing(0)) << "no bubble before its rectangle is set";
        // Global y up: the bubble's frame rectangle is x 50…150, rows 25…75 either way.
        effects.setCameraRect(Rect(50, 25, 100, 50));
        EXPECT_TRUE(effects.needsCompositing(0));
        const Image frame = effects.render(solid(200, 100, kGrey, kGrey, kGrey), Size{200, 100}, 0);
        const PixelBGRA leftPart = frame.pixel(70, 50), rightPart = frame.pixel(130, 50);
        if (c.mirror) {
            EXPECT_TRUE(bluish(leftPart));
            EXPECT_TRUE(reddish(rightPart)) << "the left half of the picture shows on the right";
        } else {
            EXPECT_TRUE(reddish(leftPart));
            EXPECT_TRUE(bluish(rightPart));
        }
        EXPECT_EQ(frame.pixel(40, 50), (PixelBGRA{kGrey, kGrey, kGrey, 255})) << "outside the bubble";
        const PixelBGRA corner = frame.pixel(51, 26);
        if (c.shape == CameraShape::circle) {
            EXPECT_EQ(corner, (PixelBGRA{kGrey, kGrey, kGrey, 255})) << "an ellipse leaves the corners";
        } else {
            EXPECT_EQ(corner, (PixelBGRA{kGrey, kGrey, kGrey, 255})) << "rounded corners";
            EXPECT_TRUE(bluish(frame.pixel(52 + 10, 27)) || reddish(frame.pixel(52 + 10, 27))) << "but square edges";
        }
    }
}

TEST(RecordingEffects, CameraWithoutAFrameDrawsNoBubble) {
    HandClock clock;
    RecordingEffects effects(RecordingEffects::Options{}, Rect(0, 0, 200, 100),
                             services(clock, [] { return Image(); }));
    effects.setCameraRect(Rect(50, 25, 100, 50));
    EXPECT_FALSE(effects.needsCompositing(0));
}

TEST(RecordingEffects, LetterboxedFrameKeepsOverlaysOnThePicture) {
    HandClock clock;
    // A square source in a wide output: bars of 50 pixels left and right.
    RecordingEffects effects(clicks(1, 0.3, 50, 1), Rect(0, 0, 100, 100), services(clock));
    effects.pressed(Point{10, 50});  // held: the dot stays
    const Image frame = effects.render(solid(100, 100, kGrey, kGrey, kGrey), Size{200, 100}, 5);
    ASSERT_EQ(frame.width(), 200);
    EXPECT_EQ(frame.pixel(10, 10), (PixelBGRA{0, 0, 0, 255})) << "the bar";
    EXPECT_EQ(frame.pixel(100, 10), (PixelBGRA{kGrey, kGrey, kGrey, 255})) << "the fitted picture";
    // On the picture the press is 10 points from its left edge, and points are pixels there.
    EXPECT_TRUE(frame.pixel(60, 50).r > 200 && frame.pixel(60, 50).g < 60) << "the dot on the picture";
    EXPECT_EQ(frame.pixel(40, 50), (PixelBGRA{0, 0, 0, 255})) << "nothing in the bar";
    EXPECT_EQ(frame.pixel(60 + 20, 50), (PixelBGRA{kGrey, kGrey, kGrey, 255})) << "a dot of 36 pixels";
}

TEST(RecordingEffects, PointerSamplesAreKeptOnlyWhileThePathRecords) {
    HandClock clock;
    RecordingEffects effects(RecordingEffects::Options{}, Rect(0, 0, 200, 100), services(clock));
    effects.pointerSampled(Point{1, 2}, false, MediaTime::seconds(1));
    effects.setRecordingPath(true);
    effects.pointerSampled(Point{3, 4}, true, MediaTime::seconds(2));
    effects.setArea(Rect(10, 10, 200, 100));
    effects.pointerSampled(Point{5, 6}, false, MediaTime::seconds(3));
    const auto samples = effects.takePathSamples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].point, (Point{3, 4}));
    EXPECT_TRUE(samples[0].down);
    EXPECT_EQ(samples[1].area, Rect(10, 10, 200, 100)) << "each sample keeps the area of its moment";
    EXPECT_TRUE(effects.takePathSamples().empty()) << "taking empties them";
}

TEST(RecordingEffects, TheWriterBurnsThemIntoTheMovie) {
    test::ScopedHome home;
    test::TempDir dir;
    HandClock clock;
    auto effects = std::make_shared<RecordingEffects>(clicks(1, 0.7, 100, 1), Rect(0, 0, 320, 240), services(clock));
    effects->pressed(Point{160, 120});  // held: the dot stays in every frame
    RecordingWriter::Configuration c;
    c.url = Url::fileURL(dir.file("dot.mp4"));
    c.width = 320;
    c.height = 240;
    c.fps = 30;
    c.codec = RecordingCodec::h264(H264Profile::high);
    RecordingWriter writer(c, effects);
    writer.queue().sync([&] {
        for (int i = 0; i < 5; ++i)
            writer.appendVideo(solid(320, 240, kGrey, kGrey, kGrey), MediaTime::seconds(1 + i / 30.0));
    });
    writer.finish(MediaTime::seconds(1.2)).get();
    platform::FFmpegMovieReader reader;
    const auto first = reader.firstFrame(dir.file("dot.mp4"), 320 * 240);
    ASSERT_TRUE(first.has_value());
    const PixelBGRA centre = first->pixel(160, 120), corner = first->pixel(10, 10);
    EXPECT_GT(centre.r, 180);
    EXPECT_LT(centre.g, 80) << "the dot, in the rings' colour";
    EXPECT_NEAR(corner.r, kGrey, 6) << "the frame around it";
}

// The writer hands each frame over as its only holder and the effects draw on its own pixels; a
// frame someone else still holds (the stream's last frame, a test's) must never change under them.
TEST(RecordingEffects, DrawsInPlaceOnlyOnAFrameNobodyElseHolds) {
    HandClock clock;
    RecordingEffects effects(clicks(), Rect(0, 0, 200, 100), services(clock));
    effects.pressed(Point{100, 50});
    clock.set(1.0);
    const auto ringed = [](const Image& frame) {
        for (int x = 0; x < frame.width(); ++x)
            if (deviation(frame.pixel(x, frame.height() / 2)) > 60) return true;
        return false;
    };

    const Image held = solid(200, 100, kGrey, kGrey, kGrey);
    const Image copied = effects.render(held, Size{200, 100}, 1.0);
    EXPECT_TRUE(ringed(copied));
    EXPECT_FALSE(ringed(held)) << "a frame still held elsewhere was drawn on";
    EXPECT_FALSE(copied.sharesStorageWith(held));

    Image handed = solid(200, 100, kGrey, kGrey, kGrey);
    const uint8_t* pixels = handed.row(0);
    const Image drawn = effects.render(std::move(handed), Size{200, 100}, 1.0);
    EXPECT_TRUE(ringed(drawn));
    EXPECT_EQ(drawn.row(0), pixels) << "the handed-over frame was copied";

    // A crop handed over alone still shows only part of its pixels: copied, the rest untouched.
    const Image wide = solid(400, 100, kGrey, kGrey, kGrey);
    Image left = wide.cropped(Rect(0, 0, 200, 100));
    const Image fromCrop = effects.render(std::move(left), Size{200, 100}, 1.0);
    EXPECT_TRUE(ringed(fromCrop));
    EXPECT_FALSE(ringed(wide));
}

// A screen's frame keeps whatever its server left in each pixel's fourth byte (zero on most).
// Whichever way the effects reach the pixels — drawing on the handed-over frame, copying one held
// elsewhere, fitting one of another size — the result has the colours the same frame gets with
// that byte at 255, and reads as opaque: nothing downstream may see the server's leftovers.
TEST(RecordingEffects, FramesWhoseAlphaIsPaddingComeOutWithTheColoursOfOpaqueOnes) {
    // A gradient with stripes (so the fitting's sampling shows), the fourth byte a pattern with zeros.
    const auto screen = [](int w, int h, bool padding) {
        ImageBuffer buffer(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = buffer.row(y) + size_t(x) * 4;
                p[0] = uint8_t(40 + x % 7 * 20);
                p[1] = uint8_t(60 + y % 5 * 30);
                p[2] = uint8_t((x + y) % 200);
                p[3] = padding ? uint8_t((x * 37 + y * 11) % 3 == 0 ? 0 : (x * 13 + y) % 256) : 255;
            }
        const Image image(std::move(buffer));
        return padding ? image.withPaddingAlpha() : image;
    };
    struct Case {
        const char* path;
        int sourceWidth, sourceHeight;
        bool handedOver;
    };
    for (const Case& c : {Case{"drawn in place", 200, 100, true}, Case{"copied", 200, 100, false},
                          Case{"fitted", 150, 100, true}}) {
        SCOPED_TRACE(c.path);
        HandClock clock;
        RecordingEffects::Options options = clicks();
        options.keys = true;
        const Image camera = halves(64, 48);
        RecordingEffects effects(options, Rect(0, 0, 200, 100), services(clock, [camera] { return camera; }));
        effects.setCameraRect(Rect(120, 10, 60, 40));
        effects.pressed(Point{60, 50});
        effects.keyPressed(0, "a", ctrl(), false);
        clock.set(0.3);
        ASSERT_TRUE(effects.needsCompositing(0.3));

        const auto render = [&](bool padding) {
            Image frame = screen(c.sourceWidth, c.sourceHeight, padding);
            const Image keep = c.handedOver ? Image() : frame;
            const uint8_t* pixels = frame.row(0);
            Image out = effects.render(std::move(frame), Size{200, 100}, 0.3);
            EXPECT_EQ(out.row(0) == pixels, c.handedOver && c.sourceWidth == 200) << "the path this case means";
            return out;
        };
        const Image opaque = render(false), padded = render(true);
        ASSERT_EQ(padded.width(), 200);
        ASSERT_EQ(padded.height(), 100);
        EXPECT_TRUE(padded.isOpaque());
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) differing += padded.pixel(x, y) != opaque.pixel(x, y);
        EXPECT_EQ(differing, 0) << "pixels whose colour depended on the padding";
        // And the effects did draw: no pixel of the screen is this red, the ring and the camera are.
        int red = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) red += reddish(padded.pixel(x, y));
        EXPECT_GT(red, 200);
    }
}
