#pragma once
// The one JSON coding module of the system. Stored values are read the way the original coder
// reads them: strictly typed (no bool<->number, no 3.5 as an integer), dates as seconds since
// 2001-01-01 UTC, UUIDs upper-case, file URLs as absolute "file://" strings, bytes as Base64.
// Settings are read leniently on top of that: a missing or malformed key takes its default,
// numbers are clamped, a list element that fails is dropped. Every type of the system codes
// through to_json/from_json beside it, built from these helpers.

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "CaptureCore/Shared/Date.h"
#include "CaptureCore/Shared/Geometry.h"
#include "CaptureCore/Shared/Url.h"
#include "CaptureCore/Shared/Uuid.h"

namespace capture {

using Json = nlohmann::json;

struct DecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct EncodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void to_json(Json& j, const Date& d);
void from_json(const Json& j, Date& d);
void to_json(Json& j, const Uuid& u);
void from_json(const Json& j, Uuid& u);
void to_json(Json& j, const Url& u);
void from_json(const Json& j, Url& u);
void to_json(Json& j, const Point& p);
void from_json(const Json& j, Point& p);
void to_json(Json& j, const Size& s);
void from_json(const Json& j, Size& s);
void to_json(Json& j, const Rect& r);
void from_json(const Json& j, Rect& r);

namespace coding {

std::string base64Encode(const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

// Compact JSON with numbers as the original coder writes them: shortest round-trip form and no
// ".0" on whole numbers. Throws EncodingError on a non-finite number.
std::string serialize(const Json& value);
// Strict parse of a whole document; throws DecodingError. A member of the document (a key of the
// top object, an element of the top array) that nests arrays or objects 256 deep or more is
// dropped whole, so one damaged value never makes a reader, or a writer that serializes it
// again, run out of stack, and the other members stay readable.
Json parse(std::string_view text);
inline constexpr int kMaxNesting = 256;
Json parse(const std::vector<uint8_t>& bytes);
// The same, telling whether a member was dropped, so a store that writes the document back can
// keep the file as it was first.
Json parse(const std::vector<uint8_t>& bytes, bool& droppedMember);
// The text serialize writes for a number (EncodingError when not finite) and for a string;
// formatNumber writes the number into `buf` (32 bytes are enough) and returns its end.
char* formatNumber(char* buf, size_t size, double v);
void appendNumber(std::string& out, double v);
void appendString(std::string& out, std::string_view s);

double decodeDouble(const Json& j);
int64_t decodeInt64(const Json& j);
bool decodeBool(const Json& j);
std::string decodeString(const Json& j);
Json encodeDouble(double value);  // refuses non-finite numbers

template <class T, class = void>
struct Coder {
    static T decode(const Json& j) {
        T value{};
        from_json(j, value);
        return value;
    }
    static Json encode(const T& value) {
        Json j;
        to_json(j, value);
        return j;
    }
};

template <>
struct Coder<bool> {
    static bool decode(const Json& j) { return decodeBool(j); }
    static Json encode(bool v) { return Json(v); }
};

template <class T>
struct Coder<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static T decode(const Json& j) {
        int64_t v = decodeInt64(j);
        if constexpr (std::is_unsigned_v<T>) {
            if (v < 0) throw DecodingError("number out of range");
        }
        if (static_cast<long double>(v) < static_cast<long double>(std::numeric_limits<T>::min()) ||
            static_cast<long double>(v) > static_cast<long double>(std::numeric_limits<T>::max()))
            throw DecodingError("number out of range");
        return static_cast<T>(v);
    }
    static Json encode(T v) { return Json(v); }
};

template <class T>
struct Coder<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static T decode(const Json& j) { return static_cast<T>(decodeDouble(j)); }
    static Json encode(T v) { return encodeDouble(static_cast<double>(v)); }
};

template <>
struct Coder<std::string> {
    static std::string decode(const Json& j) { return decodeString(j); }
    static Json encode(const std::string& v) { return Json(v); }
};

template <class T>
struct Coder<std::vector<T>> {
    static std::vector<T> decode(const Json& j) {
        if (!j.is_array()) throw DecodingError("expected an array");
        std::vector<T> out;
        out.reserve(j.size());
        for (const auto& e : j) out.push_back(Coder<T>::decode(e));
        return out;
    }
    static Json encode(const std::vector<T>& v) {
        Json j = Json::array();
        for (const auto& e : v) j.push_back(Coder<T>::encode(e));
        return j;
    }
};

template <class T>
struct Coder<std::map<std::string, T>> {
    static std::map<std::string, T> decode(const Json& j) {
        if (!j.is_object()) throw DecodingError("expected an object");
        std::map<std::string, T> out;
        for (auto it = j.begin(); it != j.end(); ++it) out.emplace(it.key(), Coder<T>::decode(it.value()));
        return out;
    }
    static Json encode(const std::map<std::string, T>& v) {
        Json j = Json::object();
        for (const auto& [k, e] : v) j[k] = Coder<T>::encode(e);
        return j;
    }
};

template <class T>
struct Coder<std::optional<T>> {
    static std::optional<T> decode(const Json& j) {
        if (j.is_null()) return std::nullopt;
        return Coder<T>::decode(j);
    }
    static Json encode(const std::optional<T>& v) { return v ? Coder<T>::encode(*v) : Json(nullptr); }
};

template <class T>
T decode(const Json& j) {
    return Coder<T>::decode(j);
}
template <class T>
Json encode(const T& v) {
    return Coder<T>::encode(v);
}

inline const Json& requireObject(const Json& j) {
    if (!j.is_object()) throw DecodingError("expected an object");
    return j;
}

// A required key: missing, null or of the wrong type throws DecodingError.
template <class T>
T require(const Json& obj, std::string_view key) {
    requireObject(obj);
    auto it = obj.find(key);
    if (it == obj.end()) throw DecodingError("missing key " + std::string(key));
    try {
        return Coder<T>::decode(*it);
    } catch (const DecodingError& e) {
        throw DecodingError(std::string(key) + ": " + e.what());
    }
}

// An optional key: missing or null gives nothing; a present value of the wrong type throws.
template <class T>
std::optional<T> optional(const Json& obj, std::string_view key) {
    requireObject(obj);
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    return Coder<T>::decode(*it);
}

// Writes the key only when the value is present.
template <class T>
void encodeIfPresent(Json& obj, std::string_view key, const std::optional<T>& value) {
    if (value) obj[std::string(key)] = Coder<T>::encode(*value);
}

// Settings reads: any failure gives the fallback.
template <class T>
T lenient(const Json& obj, std::string_view key, T fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    try {
        return Coder<T>::decode(*it);
    } catch (const std::exception&) {
        return fallback;
    }
}

template <class T>
T clamped(const Json& obj, std::string_view key, T fallback, T lo, T hi) {
    T v = lenient<T>(obj, key, fallback);
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v)) return fallback;
    }
    return v < lo ? lo : (v > hi ? hi : v);
}

// A list whose failing elements are dropped; a missing key or a value that is no list gives the fallback.
template <class T>
std::vector<T> lossyArray(const Json& obj, std::string_view key, std::vector<T> fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array()) return fallback;
    std::vector<T> out;
    for (const auto& e : *it) {
        try {
            out.push_back(Coder<T>::decode(e));
        } catch (const std::exception&) {
        }
    }
    return out;
}

// An enumeration stored as its raw string; `fromRaw` returns nothing for an unknown string.
template <class E, class FromRaw>
E decodeRaw(const Json& j, FromRaw fromRaw) {
    std::optional<E> v = fromRaw(decodeString(j));
    if (!v) throw DecodingError("unknown value " + j.get<std::string>());
    return *v;
}

}  // namespace coding
}  // namespace capture
