#pragma once
// Shared by the targets of stored JSON records: what a strict reader accepts must survive being
// written and read again unchanged, because the system saves what it reads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace fuzzing {

inline std::optional<capture::Json> parseJson(const uint8_t* data, size_t size) {
    try {
        return capture::coding::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const capture::DecodingError&) {
        return std::nullopt;
    }
}

// Decodes `T` strictly; an accepted value is encoded, serialized, parsed and decoded again and
// must come back equal.
template <class T>
std::optional<T> decodeAndRoundTrip(const capture::Json& json) {
    std::optional<T> value;
    try {
        value = capture::coding::decode<T>(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::string text = capture::coding::serialize(capture::coding::encode(*value));
    T again = capture::coding::decode<T>(capture::coding::parse(text));
    if (!(again == *value)) __builtin_trap();
    return value;
}

}  // namespace fuzzing
