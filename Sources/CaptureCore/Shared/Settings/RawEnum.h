#pragma once
// Enumerations stored by the name of their case. A type opts in by specialising RawEnumNames with
// its case names in declaration order; it then gets rawValue(), fromRawValue(), allCases() and
// JSON coding as that string (an unknown or non-string value does not decode).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "CaptureCore/Shared/Settings/JsonCoding.h"

namespace capture {

template <class E>
struct RawEnumNames;  // static constexpr std::array<std::string_view, N> names{...};

template <class E, class = void>
inline constexpr bool hasRawNames = false;
template <class E>
inline constexpr bool hasRawNames<E, std::void_t<decltype(RawEnumNames<E>::names)>> = true;

template <class E>
constexpr std::string_view rawValue(E value)
    requires hasRawNames<E>
{
    return RawEnumNames<E>::names[static_cast<size_t>(value)];
}

template <class E>
constexpr std::optional<E> fromRawValue(std::string_view raw)
    requires hasRawNames<E>
{
    const auto& names = RawEnumNames<E>::names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == raw) return static_cast<E>(i);
    return std::nullopt;
}

template <class E>
constexpr auto allCases()
    requires hasRawNames<E>
{
    constexpr size_t n = RawEnumNames<E>::names.size();
    std::array<E, n> out{};
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<E>(i);
    return out;
}

namespace coding {
template <class E>
struct Coder<E, std::enable_if_t<hasRawNames<E>>> {
    static E decode(const Json& j) {
        const std::string raw = decodeString(j);
        if (auto v = fromRawValue<E>(raw)) return *v;
        throw DecodingError("unknown value " + raw);
    }
    static Json encode(E v) { return Json(std::string(rawValue(v))); }
};
}  // namespace coding

}  // namespace capture
