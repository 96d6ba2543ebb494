#pragma once
// A display frozen "on the window system's side" over known pixels: reads are counted, and the
// window it shows in is an image of its own, which starts as the frozen pixels once shown (as the
// server paints a background) and takes what is drawn.

#include <cstdint>
#include <cstring>

#include "CaptureCore/Files/CaptureFileError.h"
#include "Platform/ScreenService.h"

namespace capture::test {

class FakeFrozenScreen : public platform::FrozenScreen {
public:
    explicit FakeFrozenScreen(Image frozen) : pixels(std::move(frozen)) {}

    Image pixels;
    int64_t pixelsRead = 0;
    int reads = 0;
    uint64_t preparedFor = 0, shownIn = 0;
    bool refusesToShow = false;
    ImageBuffer window;  // empty until shown

    Size size() const override { return pixels.pixelSize(); }
    Image read(const Rect& area) override {
        const Rect clipped = area.intersection(Rect(0, 0, pixels.width(), pixels.height()));
        if (clipped.isNull() || clipped.isEmpty())
            throw CaptureFileError(CaptureFileError::noAvailableContent);
        ++reads;
        pixelsRead += int64_t(clipped.width() * clipped.height());
        return Image(pixels.cropped(clipped).copyPixels());
    }
    void prepare(uint64_t parent) override { preparedFor = parent; }
    bool show(uint64_t parent) override {
        if (refusesToShow) return false;
        shownIn = parent;
        window = pixels.copyPixels();
        return true;
    }
    void draw(const Image& image, int x, int y) override {
        if (shownIn == 0) return;
        for (int row = 0; row < image.height(); ++row) {
            if (y + row < 0 || y + row >= window.height()) continue;
            for (int col = 0; col < image.width(); ++col)
                if (x + col >= 0 && x + col < window.width())
                    window.setPixel(x + col, y + row, image.pixel(col, row));
        }
    }
};

}  // namespace capture::test
