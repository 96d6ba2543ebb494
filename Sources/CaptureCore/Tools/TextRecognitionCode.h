#pragma once
// A barcode or QR code read from an image, classified by what its payload is. The reader fills
// it; the text result panel shows it and copies its payload.

#include <optional>
#include <string>
#include <string_view>

namespace capture::TextRecognition {

struct Code {
    enum class Kind { link, wifi, contact, email, phone, location, text };

    // The decoded text, exactly as read.
    std::string payload;
    // Set from the payload when the value is made.
    Kind kind = Kind::text;

    explicit Code(std::string payload);

    // Decides by the payload's beginning alone, in any letter case ("WIFI:", "BEGIN:VCARD", …);
    // leading spaces make a payload plain text.
    static Kind classify(std::string_view payload);
    static std::string_view rawValue(Kind kind);
    // Exactly the seven raw values, case-sensitive.
    static std::optional<Kind> kindFromRaw(std::string_view raw);

    // The Korean title of the kind ("링크", "Wi-Fi", …).
    std::string_view title() const;
    // The network name of a Wi-Fi code (the "S:" field, taken literally without unescaping);
    // none for other kinds or when no field names a network.
    std::optional<std::string> wifiName() const;

    friend bool operator==(const Code&, const Code&) = default;
};

}  // namespace capture::TextRecognition
