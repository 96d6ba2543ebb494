#pragma once
// The image file formats the user can choose for captures. Availability is asked of the linked
// codec libraries afresh on every call, so settings and save panels only offer what this machine
// can write.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture {

class CaptureImageFormat {
public:
    enum Value : unsigned char { png, jpeg, heic, avif, webp, tiff };

    constexpr CaptureImageFormat() = default;
    constexpr CaptureImageFormat(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    std::string_view label() const;
    // Without the point; "jpg" for JPEG.
    std::string_view fileExtension() const;
    bool isLossy() const;
    bool supportsAlpha() const;
    std::string_view typeIdentifier() const;
    std::string_view mimeType() const;
    // webp always (the system writes it itself); the others when their encoder is present.
    bool isAvailable() const;

    static std::optional<CaptureImageFormat> fromRawValue(std::string_view raw);
    static const std::array<CaptureImageFormat, 6>& allCases();
    // allCases() filtered by isAvailable(), in declaration order.
    static std::vector<CaptureImageFormat> supported();

    static constexpr double defaultQuality = 0.9;

private:
    Value value_ = png;
};

// The type identifiers of the formats the linked libraries can write right now.
std::vector<std::string> writableImageTypeIdentifiers();
// Replaces that answer for the whole process (a test simulating a machine without a HEIC encoder);
// an empty function restores the libraries' own answer.
void setWritableImageTypeIdentifiersForTesting(std::function<std::vector<std::string>()> provider);

void to_json(Json& j, const CaptureImageFormat& format);
void from_json(const Json& j, CaptureImageFormat& format);

}  // namespace capture
