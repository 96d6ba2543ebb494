#pragma once
// A recognised barcode as the rest of the system passes it around: its payload and what kind of
// content it holds. The recogniser itself lives with the capture tools and extends this namespace.

#include <optional>
#include <string>
#include <string_view>

namespace capture::TextRecognition {

struct Code {
    enum class Kind { link, wifi, contact, email, phone, location, text };

    std::string payload;
    Kind kind = Kind::text;

    // For a Wi-Fi code, the network name: the value of the first "S:" field after the scheme.
    std::optional<std::string> wifiName() const;

    friend bool operator==(const Code&, const Code&) = default;
};

}  // namespace capture::TextRecognition
