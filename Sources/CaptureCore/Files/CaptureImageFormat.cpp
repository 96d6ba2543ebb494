#include "CaptureCore/Files/CaptureImageFormat.h"

#include "CaptureCore/Files/Codecs/HeifCodec.h"

#include <algorithm>
#include <mutex>

namespace capture {

namespace {

struct FormatInfo {
    std::string_view raw, label, extension, typeIdentifier, mime;
    bool lossy, alpha;
};

constexpr std::array<FormatInfo, 6> kInfo = {{
    {"png", "PNG", "png", "public.png", "image/png", false, true},
    {"jpeg", "JPEG", "jpg", "public.jpeg", "image/jpeg", true, false},
    {"heic", "HEIC", "heic", "public.heic", "image/heic", true, true},
    {"avif", "AVIF", "avif", "public.avif", "image/avif", true, true},
    {"webp", "WebP", "webp", "org.webmproject.webp", "image/webp", false, true},
    {"tiff", "TIFF", "tiff", "public.tiff", "image/tiff", false, true},
}};

std::mutex& providerMutex() {
    static std::mutex m;
    return m;
}

std::function<std::vector<std::string>()>& provider() {
    static std::function<std::vector<std::string>()> p;
    return p;
}

}  // namespace

std::string_view CaptureImageFormat::rawValue() const { return kInfo[value_].raw; }
std::string_view CaptureImageFormat::label() const { return kInfo[value_].label; }
std::string_view CaptureImageFormat::fileExtension() const { return kInfo[value_].extension; }
bool CaptureImageFormat::isLossy() const { return kInfo[value_].lossy; }
bool CaptureImageFormat::supportsAlpha() const { return kInfo[value_].alpha; }
std::string_view CaptureImageFormat::typeIdentifier() const { return kInfo[value_].typeIdentifier; }
std::string_view CaptureImageFormat::mimeType() const { return kInfo[value_].mime; }

bool CaptureImageFormat::isAvailable() const {
    if (value_ == webp) return true;
    auto writable = writableImageTypeIdentifiers();
    return std::find(writable.begin(), writable.end(), typeIdentifier()) != writable.end();
}

std::optional<CaptureImageFormat> CaptureImageFormat::fromRawValue(std::string_view raw) {
    for (auto f : allCases())
        if (f.rawValue() == raw) return f;
    return std::nullopt;
}

const std::array<CaptureImageFormat, 6>& CaptureImageFormat::allCases() {
    static constexpr std::array<CaptureImageFormat, 6> all = {png, jpeg, heic, avif, webp, tiff};
    return all;
}

std::vector<CaptureImageFormat> CaptureImageFormat::supported() {
    auto writable = writableImageTypeIdentifiers();
    std::vector<CaptureImageFormat> out;
    for (auto f : allCases()) {
        bool ok = f == webp ||
                  std::find(writable.begin(), writable.end(), f.typeIdentifier()) != writable.end();
        if (ok) out.push_back(f);
    }
    return out;
}

std::vector<std::string> writableImageTypeIdentifiers() {
    {
        std::lock_guard lock(providerMutex());
        if (provider()) return provider()();
    }
    // PNG, JPEG and TIFF are linked in; HEVC and AV1 depend on the encoders libheif was built with.
    std::vector<std::string> out = {"public.png", "public.jpeg", "public.tiff"};
    if (HeifCodec::encoderAvailable(HeifCodec::Compression::hevc)) out.push_back("public.heic");
    if (HeifCodec::encoderAvailable(HeifCodec::Compression::av1)) out.push_back("public.avif");
    return out;
}

void setWritableImageTypeIdentifiersForTesting(std::function<std::vector<std::string>()> p) {
    std::lock_guard lock(providerMutex());
    provider() = std::move(p);
}

void to_json(Json& j, const CaptureImageFormat& format) { j = std::string(format.rawValue()); }

void from_json(const Json& j, CaptureImageFormat& format) {
    auto f = CaptureImageFormat::fromRawValue(coding::decodeString(j));
    if (!f) throw DecodingError("unknown image format");
    format = *f;
}

}  // namespace capture
