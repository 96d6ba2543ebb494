#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CaptureCore/Files/Codecs/PixelConversion.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Files/Codecs/TiffCodec.h"
#include "CaptureCore/Shared/Imaging/Image.h"

using namespace capture;

namespace {

Image greyWith(PixelBGRA odd, ColorSpace space) {
    ImageBuffer b(5, 3);
    b.fill(PixelBGRA{90, 90, 90, 255});
    b.setPixel(4, 2, odd);
    return Image(std::move(b), space);
}

}  // namespace

TEST(GraySamples, LosslessWritersStoreOneSampleOnlyWhenNothingIsLost) {
    struct Writer {
        const char* name;
        std::function<std::optional<DecodedImage>(const Image&)> roundTrip;
    };
    const Writer writers[] = {
        {"png", [](const Image& i) { auto d = PngCodec::encode(i); return PngCodec::decode(d.data(), d.size()); }},
        {"tiff", [](const Image& i) { auto d = TiffCodec::encode(i); return TiffCodec::decode(d.data(), d.size()); }},
    };
    const PixelBGRA red{0, 0, 200, 255}, lightGrey{150, 150, 150, 255};
    for (const Writer& w : writers) {
        // Tagged grey and grey throughout: written and read back as grey.
        Image grey = greyWith(lightGrey, ColorSpace::gray());
        EXPECT_TRUE(PixelConversion::isGrayImage(grey));
        auto g = w.roundTrip(grey);
        ASSERT_TRUE(g) << w.name;
        EXPECT_EQ(g->image.colorSpace(), ColorSpace::gray()) << w.name;
        EXPECT_EQ(g->image.pixel(4, 2), lightGrey) << w.name;

        // Tagged grey but one pixel in colour: that pixel must survive, so the colour goes too.
        Image tinted = greyWith(red, ColorSpace::gray());
        EXPECT_FALSE(PixelConversion::isGrayImage(tinted));
        auto t = w.roundTrip(tinted);
        ASSERT_TRUE(t) << w.name;
        EXPECT_EQ(t->image.pixel(4, 2), red) << w.name;
        EXPECT_EQ(t->image.pixel(0, 0), (PixelBGRA{90, 90, 90, 255})) << w.name;
    }
    // Grey pixels in an RGB space stay in that space.
    EXPECT_FALSE(PixelConversion::isGrayImage(greyWith(lightGrey, ColorSpace::sRGB())));
}
