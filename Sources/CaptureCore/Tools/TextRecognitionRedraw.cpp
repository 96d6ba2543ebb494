#include "CaptureCore/Tools/TextRecognition.h"

#include <algorithm>

// Kept apart from the rest of text recognition: the command line's code reader draws on white
// too, and this file brings in no text library with it.

namespace capture::TextRecognition {

std::optional<Image> redraw(const Image& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    ImageBuffer out(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* from = image.row(y);
        uint8_t* to = out.row(y);
        for (int x = 0; x < image.width(); ++x, from += 4, to += 4) {
            // Premultiplied over white: the colour plus the white that shows through.
            const int clear = 255 - from[3];
            to[0] = static_cast<uint8_t>(std::min(255, from[0] + clear));
            to[1] = static_cast<uint8_t>(std::min(255, from[1] + clear));
            to[2] = static_cast<uint8_t>(std::min(255, from[2] + clear));
            to[3] = 255;
        }
    }
    return Image(std::move(out), ColorSpace::sRGB(), image.scale());
}

}  // namespace capture::TextRecognition
