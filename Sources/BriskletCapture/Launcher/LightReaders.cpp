#include <optional>

#include "BriskletCapture/Tools/CommandLine.h"
#include "CaptureCore/Files/Codecs/ImageDecoder.h"
#include "CaptureCore/Files/Codecs/JpegCodec.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"
#include "CaptureCore/Shared/FileSystem.h"
#include "CaptureCore/Tools/TextRecognition.h"
#include "Platform/Recognition/ZXingBarcodeReader.h"

namespace capture::app::CommandLine {

namespace {

// Only the two decoders whose libraries are small: the others (HEIF with its codecs, TIFF, WebP,
// GIF) would load as much as the whole application saves.
std::optional<DecodedImage> decodedLightly(const Url& file) {
    const auto bytes = readFileBytes(file.path(), ImageDecoder::kMaxFileBytes);
    if (!bytes) return std::nullopt;
    const auto container = ImageDecoder::sniff(bytes->data(), bytes->size());
    try {
        if (container == ImageDecoder::Container::png) return PngCodec::decode(bytes->data(), bytes->size());
        if (container == ImageDecoder::Container::jpeg) return JpegCodec::decode(bytes->data(), bytes->size());
    } catch (const std::bad_alloc&) {
    }
    return std::nullopt;
}

}  // namespace

Readers lightReaders() {
    Readers readers;
    readers.text = [](const Url&) -> std::vector<std::string> { throw HandOver(); };
    readers.codes = [](const Url& file) {
        // A refusal (not an image, too large, damaged) is the whole application's to word.
        std::optional<DecodedImage> decoded = decodedLightly(file);
        if (!decoded) throw HandOver();
        // Drawn on white as the application draws it; an opaque picture (most screenshots) would
        // come out of that copy unchanged, so it is read as it is.
        const Image& image = decoded->image;
        std::optional<Image> onWhite;
        if (!image.isOpaque()) onWhite = TextRecognition::redraw(image);
        platform::ZXingBarcodeReader reader(platform::ZXingBarcodeReader::Codes::qrOnly);
        return reader.payloads(onWhite ? *onWhite : image);
    };
    return readers;
}

}  // namespace capture::app::CommandLine
