#include "CaptureCore/Tools/TextRecognitionCode.h"

namespace capture::TextRecognition {

namespace {

// Characters here are whole code points, as a payload is read by the person who scanned it.
size_t dropCodePoints(std::string_view s, size_t count) {
    size_t i = 0;
    while (count > 0 && i < s.size()) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --count;
    }
    return i;
}

}  // namespace

std::optional<std::string> Code::wifiName() const {
    if (kind != Kind::wifi) return std::nullopt;
    std::string_view rest = std::string_view(payload).substr(dropCodePoints(payload, 5));
    while (!rest.empty()) {
        size_t end = rest.find(';');
        std::string_view piece = rest.substr(0, end);
        if (piece.size() >= 2 && piece.substr(0, 2) == "S:") return std::string(piece.substr(2));
        if (end == std::string_view::npos) break;
        rest = rest.substr(end + 1);
    }
    return std::nullopt;
}

}  // namespace capture::TextRecognition
