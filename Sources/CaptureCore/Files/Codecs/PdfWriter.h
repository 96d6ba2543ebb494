#pragma once
// A one-page PDF holding one image, written by hand: catalog, page tree, page, a content stream
// that draws the image over the whole page, the image as a Flate stream (PNG row predictors),
// its alpha as a soft mask, and the colour profile when the image is not sRGB.

#include <cstdint>
#include <vector>

#include "CaptureCore/Shared/Imaging/Image.h"

namespace capture::PdfWriter {

// Page size in points. Throws CaptureFileError::encodingFailed for a null image or a page size
// that is not positive and finite.
std::vector<uint8_t> onePage(const Image& image, double pageWidth, double pageHeight);

}  // namespace capture::PdfWriter
