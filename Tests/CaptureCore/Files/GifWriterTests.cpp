// The GIF writer's files read back by giflib itself and checked by gifsicle.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CaptureCore/Files/Codecs/GifAnimation.h"
#include "CaptureCore/Files/Codecs/GifWriter.h"
#include "Support/TempDir.h"
#include "Support/CommandOutput.h"

using namespace capture;

namespace {

Image filled(int w, int h, PixelBGRA p) {
    ImageBuffer b(w, h);
    b.fill(p);
    return Image(std::move(b));
}

struct Read {
    int frames = 0;
    std::vector<int> delays;
    std::optional<int> loops;
    std::vector<std::vector<uint8_t>> rgba;  // each frame composited on the screen
    std::vector<int> tables;                 // each frame's own colour table size, 0 for none
    int width = 0, height = 0;
};

// Composites every frame the way a viewer does (disposal, offsets, transparency).
Read read(const std::string& path) {
    Read out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return out;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    std::vector<uint8_t> screen(size_t(out.width) * out.height * 4, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::string(reinterpret_cast<char*>(block.Bytes), 11) == "NETSCAPE2.0" && e + 1 < image.ExtensionBlockCount)
                out.loops = image.ExtensionBlocks[e + 1].Bytes[1] | (image.ExtensionBlocks[e + 1].Bytes[2] << 8);
        }
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(gif, i, &gcb);
        out.delays.push_back(gcb.DelayTime);
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        out.tables.push_back(d.ColorMap ? d.ColorMap->ColorCount : 0);
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == gcb.TransparentColor) continue;
                uint8_t* p = &screen[(size_t(d.Top + y) * out.width + d.Left + x) * 4];
                p[0] = map->Colors[index].Red;
                p[1] = map->Colors[index].Green;
                p[2] = map->Colors[index].Blue;
                p[3] = 255;
            }
        out.rgba.push_back(screen);
        if (gcb.DisposalMode == DISPOSE_BACKGROUND)
            for (int y = 0; y < d.Height; ++y)
                std::fill_n(&screen[(size_t(d.Top + y) * out.width + d.Left) * 4], size_t(d.Width) * 4, 0);
    }
    out.frames = gif->ImageCount;
    DGifCloseFile(gif, &error);
    return out;
}

std::string output(const std::string& command) { return capture::test::commandOutput(command); }

}  // namespace

TEST(GifWriter, FramesTransparencyDelaysAndTheLoopSurviveARoundTrip) {
    test::TempDir dir;
    const std::string path = dir.file("three.gif");
    {
        GifWriter gif(path, 40, 30, 0);
        gif.addFrame(filled(40, 30, PixelBGRA{0, 0, 255, 255}), 0.1);  // red
        ImageBuffer half(40, 30);
        half.fill(PixelBGRA{0, 0, 0, 0});
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 20; ++x) half.setPixel(x, y, PixelBGRA{255, 0, 0, 255});  // blue left half
        gif.addFrame(Image(std::move(half)), 0.25);
        gif.addFrame(filled(40, 30, PixelBGRA{0, 255, 0, 255}), 0.5);  // green
        gif.finish();
    }
    const Read r = read(path);
    ASSERT_EQ(r.frames, 3);
    EXPECT_EQ(r.delays, (std::vector<int>{10, 25, 50}));
    EXPECT_EQ(r.loops, 0);
    auto at = [&](int frame, int x, int y) { return &r.rgba[size_t(frame)][(size_t(y) * r.width + x) * 4]; };
    EXPECT_EQ(at(0, 5, 5)[0], 255);
    EXPECT_EQ(at(1, 5, 5)[2], 255) << "blue where the second frame is opaque";
    EXPECT_EQ(at(1, 30, 5)[3], 0) << "see-through where it is transparent: the red frame does not show through";
    EXPECT_EQ(at(2, 30, 5)[1], 255);

    const std::string once = dir.file("once.gif");
    {
        GifWriter gif(once, 8, 8, std::nullopt);
        gif.addFrame(filled(8, 8, PixelBGRA{1, 2, 3, 255}), 0.1);
        gif.finish();
    }
    EXPECT_FALSE(read(once).loops.has_value()) << "no loop count stays absent, apart from 0";
}

TEST(GifWriter, DelaysAddUpExactlyAndNoisyFramesDecodeEverywhere) {
    test::TempDir dir;
    const std::string path = dir.file("noise.gif");
    std::mt19937 random(7);
    {
        GifWriter gif(path, 320, 240, 0);
        for (int i = 0; i < 30; ++i) {
            ImageBuffer b(320, 240);
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x) {
                    const uint32_t v = random();
                    b.setPixel(x, y, PixelBGRA{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 255});
                }
            gif.addFrame(Image(std::move(b)), 1.0 / 15);
        }
        gif.finish();
    }
    const Read r = read(path);
    ASSERT_EQ(r.frames, 30);
    int total = 0;
    for (int d : r.delays) total += d;
    EXPECT_EQ(total, 200) << "thirty frames of 1/15 s are two seconds exactly";
    const std::string info = output("gifsicle --info '" + path + "' 2>&1");
    EXPECT_NE(info.find("30 images"), std::string::npos) << info;
    const std::string probe = output("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + path + "'");
    EXPECT_EQ(probe, "30\n");
}

TEST(GifWriter, RefusesWhatItCannotWrite) {
    test::TempDir dir;
    EXPECT_THROW(GifWriter(dir.file("missing/folder/x.gif"), 10, 10), GifWriteError);
    EXPECT_THROW(GifWriter(dir.file("x.gif"), 0, 10), GifWriteError);
    GifWriter gif(dir.file("y.gif"), 10, 10);
    EXPECT_THROW(gif.addFrame(filled(11, 10, PixelBGRA{0, 0, 0, 255}), 0.1), GifWriteError);
}

TEST(GifAnimation, ReadsBackWhatTheWriterWroteFrameByFrame) {
    test::TempDir dir;
    const std::string path = dir.file("anim.gif");
    {
        GifWriter gif(path, 40, 30, std::nullopt);
        gif.addFrame(filled(40, 30, PixelBGRA{0, 0, 255, 255}), 0.1);
        ImageBuffer half(40, 30);
        half.fill(PixelBGRA{0, 0, 0, 0});
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 20; ++x) half.setPixel(x, y, PixelBGRA{255, 0, 0, 255});
        gif.addFrame(Image(std::move(half)), 0.3);
        gif.addFrame(filled(40, 30, PixelBGRA{0, 255, 0, 255}), 0.05);
        gif.finish();
    }
    const auto info = GifAnimation::info(path);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(*info, (GifAnimation::Info{40, 30, 3, std::nullopt}));
    auto animation = GifAnimation::open(path);
    ASSERT_TRUE(animation);
    Image frame;
    double delay = 0;
    std::vector<double> delays;
    std::vector<Image> frames;
    while (animation->next(frame, delay)) {
        delays.push_back(delay);
        frames.push_back(frame);
    }
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(delays, (std::vector<double>{0.1, 0.3, 0.05}));
    EXPECT_EQ(frames[0].pixel(5, 5).r, 255);
    EXPECT_EQ(frames[1].pixel(5, 5).b, 255);
    EXPECT_EQ(frames[1].pixel(30, 5).a, 0) << "the cleared red frame does not show through";
    EXPECT_EQ(frames[2].pixel(30, 5).g, 255);

    EXPECT_FALSE(GifAnimation::info(dir.file("nothing.gif")).has_value());
    const std::string text = dir.file("text.gif");
    std::FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("GIF89a but not really", f);
    std::fclose(f);
    EXPECT_FALSE(GifAnimation::info(text).has_value());
}

// Frames that lie wholly off the 4 × 4 screen (left 131 and 132), asking to restore what was
// under them: nothing is saved or put back, and every frame still comes out at the screen's size
// (the sanitizer build once found a reference into an empty saved area here).
TEST(GifAnimation, FramesWhollyOffTheScreenKeepAndRestoreNothing) {
    static const uint8_t kBytes[] = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x00, 0x04, 0x00, 0xf0, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00,
        0x00, 0x21, 0xff, 0x0b, 0x4e, 0x5b, 0x54, 0x53, 0x43, 0x41, 0x50, 0x45, 0x31, 0x2e, 0x30, 0x03, 0x01, 0x00,
        0x00, 0x00, 0x21, 0xf9, 0x04, 0x04, 0x0a, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x83, 0x00, 0x00, 0x04, 0x00, 0x04,
        0x00, 0x00, 0x02, 0x0a, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0x02, 0x00, 0x21, 0xf9, 0x04,
        0x4e, 0x0a, 0x00, 0x00, 0x00, 0x2c, 0x84, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x00,
        0x2c, 0x00, 0x00, 0x00, 0x42, 0x08, 0x21, 0x84, 0x02, 0x00, 0x3b};
    test::TempDir dir;
    const std::string path = dir.file("off.gif");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(kBytes, 1, sizeof kBytes, f), sizeof kBytes);
    std::fclose(f);
    const auto info = GifAnimation::info(path);
    auto animation = GifAnimation::open(path);
    ASSERT_EQ(bool(info), bool(animation));
    if (!animation) return;
    Image frame;
    double delay = 0;
    int frames = 0;
    while (animation->next(frame, delay)) {
        EXPECT_EQ(frame.width(), info->width);
        EXPECT_EQ(frame.height(), info->height);
        ++frames;
    }
    EXPECT_LE(frames, info->frames);
}

namespace {
int largestDifference(const std::vector<uint8_t>& rgba, int r, int g, int b) {
    int worst = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        worst = std::max({worst, std::abs(rgba[i] - r), std::abs(rgba[i + 1] - g), std::abs(rgba[i + 2] - b)});
    return worst;
}
}  // namespace

TEST(GifWriter, ManyFramesKeepTheirOrderThoughQuantisedTogether) {
    test::TempDir dir;
    const std::string path = dir.file("order.gif");
    constexpr int kFrames = 48;
    auto colour = [](int i) { return std::array<int, 3>{(i * 37) % 256, (i * 91 + 40) % 256, 255 - i * 5}; };
    {
        GifWriter gif(path, 64, 48, 0);
        for (int i = 0; i < kFrames; ++i) {
            const auto c = colour(i);
            gif.addFrame(filled(64, 48, PixelBGRA{uint8_t(c[2]), uint8_t(c[1]), uint8_t(c[0]), 255}), 0.05);
        }
        gif.finish();
    }
    const Read r = read(path);
    ASSERT_EQ(r.frames, kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const auto c = colour(i);
        EXPECT_LE(largestDifference(r.rgba[size_t(i)], c[0], c[1], c[2]), 2) << "frame " << i;
        EXPECT_LE(r.tables[size_t(i)], 4) << "a frame of one colour needs no table of 256";
    }
}

TEST(GifWriter, NearlyUnchangedPixelsAreLeftYetNeverDriftFar) {
    test::TempDir dir;
    // A picture whose pixels jitter by a step or two from frame to frame, as a movie's do: the
    // later frames must cost little, not a whole picture each.
    std::mt19937 random(3);
    ImageBuffer base(160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) base.setPixel(x, y, PixelBGRA{uint8_t(x), uint8_t(y * 2), uint8_t(x + y), 255});
    auto jittered = [&] {
        ImageBuffer b(160, 120);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                const PixelBGRA p = base.pixel(x, y);
                auto j = [&](uint8_t v) { return uint8_t(std::clamp(int(v) + int(random() % 5) - 2, 0, 255)); };
                b.setPixel(x, y, PixelBGRA{j(p.b), j(p.g), j(p.r), 255});
            }
        return Image(std::move(b));
    };
    const std::string one = dir.file("one.gif"), many = dir.file("many.gif");
    {
        GifWriter gif(one, 160, 120, 0);
        gif.addFrame(jittered(), 0.1);
        gif.finish();
    }
    {
        GifWriter gif(many, 160, 120, 0);
        for (int i = 0; i < 10; ++i) gif.addFrame(jittered(), 0.1);
        gif.finish();
    }
    EXPECT_EQ(read(many).frames, 10);
    EXPECT_LT(std::filesystem::file_size(many), 2 * std::filesystem::file_size(one));

    // A slow fade, one step a frame: each step alone is too small to store, but what is shown
    // must follow the fade within those few steps rather than stay at the first frame.
    const std::string fade = dir.file("fade.gif");
    {
        GifWriter gif(fade, 32, 32, 0);
        for (int i = 0; i < 30; ++i) gif.addFrame(filled(32, 32, PixelBGRA{uint8_t(60 + i), uint8_t(80 + i), uint8_t(100 + i), 255}), 0.1);
        gif.finish();
    }
    const Read r = read(fade);
    ASSERT_EQ(r.frames, 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_LE(largestDifference(r.rgba[size_t(i)], 100 + i, 80 + i, 60 + i), 5) << "frame " << i;
}

TEST(GifWriter, ASharedPaletteIsStoredOnceAndEveryPixelTakesItsNearestColour) {
    test::TempDir dir;
    const std::vector<GifWriter::Colour> palette{{0, 0, 0}, {250, 10, 10}, {10, 250, 10}, {128, 128, 128}};
    const std::string path = dir.file("shared.gif");
    {
        GifWriter gif(path, 40, 30, 0, palette);
        gif.addFrame(filled(40, 30, PixelBGRA{5, 5, 240, 255}), 0.1);  // reddish: nearest is the red
        ImageBuffer changed(40, 30);
        changed.fill(PixelBGRA{5, 5, 240, 255});
        for (int y = 10; y < 14; ++y)
            for (int x = 20; x < 26; ++x) changed.setPixel(x, y, PixelBGRA{120, 140, 120, 255});  // greyish
        gif.addFrame(Image(std::move(changed)), 0.1);
        ImageBuffer holed(40, 30);
        holed.fill(PixelBGRA{0, 0, 0, 0});
        holed.setPixel(3, 3, PixelBGRA{20, 230, 0, 255});  // greenish on nothing: the frames before are cleared
        gif.addFrame(Image(std::move(holed)), 0.1);
        gif.finish();
    }
    const Read r = read(path);
    ASSERT_EQ(r.frames, 3);
    EXPECT_EQ(r.tables, (std::vector<int>{0, 0, 0})) << "no frame carries its own table";
    auto at = [&](int frame, int x, int y) {
        const uint8_t* p = &r.rgba[size_t(frame)][(size_t(y) * 40 + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(0, 0, 0), (std::array<int, 4>{250, 10, 10, 255}));
    EXPECT_EQ(at(1, 0, 0), (std::array<int, 4>{250, 10, 10, 255}));
    EXPECT_EQ(at(1, 22, 11), (std::array<int, 4>{128, 128, 128, 255}));
    EXPECT_EQ(at(2, 3, 3), (std::array<int, 4>{10, 250, 10, 255}));
    EXPECT_EQ(at(2, 22, 11)[3], 0);
    EXPECT_NE(output("gifsicle --info '" + path + "' 2>&1").find("global color table [8]"), std::string::npos)
        << "four colours and the see-through index";

    // Read back, a file drawn from one table offers it, less the see-through index; one whose
    // frames have tables of their own offers none.
    auto animation = GifAnimation::open(path);
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->palette(), palette) << "the padding repeats black, which is offered once";
    const std::string own = dir.file("own.gif");
    {
        GifWriter gif(own, 40, 30, 0);
        gif.addFrame(filled(40, 30, PixelBGRA{0, 0, 255, 255}), 0.1);
        gif.addFrame(filled(40, 30, PixelBGRA{255, 0, 0, 255}), 0.1);
        gif.finish();
    }
    auto separate = GifAnimation::open(own);
    ASSERT_TRUE(separate);
    EXPECT_TRUE(separate->palette().empty());
    EXPECT_THROW(GifWriter(dir.file("many.gif"), 4, 4, 0, std::vector<GifWriter::Colour>(256)), GifWriteError);
}

namespace {
// A 24 × 16 picture of its own on every pixel, the same for the same seed.
ImageBuffer patterned(int seed) {
    ImageBuffer b(24, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            b.setPixel(x, y, PixelBGRA{uint8_t(x * 10 + seed), uint8_t(y * 15), uint8_t((x + y) * 5), 255});
    return b;
}
}  // namespace

TEST(GifWriter, ChangedAreaIsTheSmallestRectangleOfDifferingBytes) {
    const Image before(patterned(0));
    struct Case {
        const char* what;
        std::vector<std::array<int, 2>> changed;  // pixels given another blue
        std::optional<GifWriter::Area> area;
    } cases[] = {
        {"nothing", {}, std::nullopt},
        {"top-left pixel", {{0, 0}}, GifWriter::Area{0, 0, 1, 1}},
        {"bottom-right pixel", {{23, 15}}, GifWriter::Area{23, 15, 1, 1}},
        {"two corners apart", {{3, 12}, {20, 2}}, GifWriter::Area{3, 2, 18, 11}},
        {"a middle row only at its ends", {{0, 7}, {23, 7}}, GifWriter::Area{0, 7, 24, 1}},
        {"a narrow column", {{11, 1}, {11, 9}, {11, 14}}, GifWriter::Area{11, 1, 1, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuffer after = patterned(0);
        for (const auto& [x, y] : c.changed) {
            PixelBGRA p = after.pixel(x, y);
            p.b = uint8_t(p.b ^ 1);
            after.setPixel(x, y, p);
        }
        EXPECT_EQ(GifWriter::changedArea(before, Image(std::move(after))), c.area);
    }
    // Only alpha differs: other bytes, so the pixel is changed (the writer decides what shows).
    ImageBuffer faded = patterned(0);
    faded.setPixel(5, 6, PixelBGRA{0, 0, 0, 0});
    EXPECT_EQ(GifWriter::changedArea(before, Image(std::move(faded))), (GifWriter::Area{5, 6, 1, 1}));
    EXPECT_THROW(GifWriter::changedArea(before, filled(24, 15, PixelBGRA{0, 0, 0, 255})), GifWriteError);
}

// Handing each frame on as the part where it differs from the one before gives the same pictures
// as handing on whole frames, for a box that moves, stops, and a picture that changes whole.
TEST(GifWriter, ChangedPartsDecodeToTheSamePicturesAsWholeFrames) {
    test::TempDir dir;
    std::vector<Image> frames;
    for (int i = 0; i < 12; ++i) {
        ImageBuffer b = patterned(i < 8 ? 0 : 40);  // the whole picture changes at frame 8
        const int left = std::min(i, 6) * 3;        // the box stops after frame 6
        for (int y = 4; y < 9; ++y)
            for (int x = left; x < left + 5; ++x) b.setPixel(x, y, PixelBGRA{20, 200, 240, 255});
        frames.emplace_back(std::move(b));
    }
    const std::string whole = dir.file("whole.gif"), parts = dir.file("parts.gif");
    {
        GifWriter gif(whole, 24, 16, 0);
        for (const Image& f : frames) gif.addFrame(f, 0.1);
        gif.finish();
    }
    std::vector<GifWriter::Area> handed;
    {
        GifWriter gif(parts, 24, 16, 0);
        gif.addFrame(frames[0], 0.1);
        for (size_t i = 1; i < frames.size(); ++i) {
            const auto a = GifWriter::changedArea(frames[i - 1], frames[i]).value_or(GifWriter::Area{0, 0, 1, 1});
            handed.push_back(a);
            gif.addFrame(frames[i].cropped(Rect(a.left, a.top, a.width, a.height)), 0.1, a.left, a.top);
        }
        gif.finish();
    }
    EXPECT_EQ(handed[0], (GifWriter::Area{0, 4, 8, 5})) << "the box's old and new place";
    EXPECT_EQ(handed[6], (GifWriter::Area{0, 0, 1, 1})) << "nothing moved";
    EXPECT_EQ(handed[7], (GifWriter::Area{0, 0, 24, 16}));
    const Read a = read(whole), b = read(parts);
    ASSERT_EQ(a.frames, 12);
    EXPECT_EQ(b.frames, a.frames);
    EXPECT_EQ(b.delays, a.delays);
    for (int i = 0; i < std::min(a.frames, b.frames); ++i) EXPECT_EQ(b.rgba[size_t(i)], a.rgba[size_t(i)]) << "frame " << i;
}
