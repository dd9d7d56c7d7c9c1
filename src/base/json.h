#pragma once

// Helpers for the JSON forms. Every JSON text of the application is an ordered_json: keys keep
// their insertion order, and reals and integers stay distinct (140.0 is written "140.0").

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace tav {

using Json = nlohmann::ordered_json;

// Parses JSON text; throws FormatError with the parser's reason on bad text.
Json parseJson(std::string_view text);
// Compact text: no spaces, keys in insertion order, reals always with a point or exponent.
std::string dumpJson(const Json &value);

// The name of a JSON value's kind for error texts ("string", "number", "object", ...).
std::string jsonKindName(const Json &value);

namespace detail {
[[noreturn]] void throwJsonType(std::string_view what, const Json &value);
[[noreturn]] void throwJsonRange(std::string_view what, const Json &value);
} // namespace detail

// An integer JSON value as T. A real, a value of another kind, or a number outside T's range
// is a TypeError (never a wrap-around). `what` names the value in the error text.
template <typename T> T jsonInteger(const Json &value, std::string_view what = "value")
{
    static_assert(std::numeric_limits<T>::is_integer);
    if (value.is_number_unsigned()) {
        auto u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<T>::max()))
            detail::throwJsonRange(what, value);
        return static_cast<T>(u);
    }
    if (value.is_number_integer()) {
        auto i = value.get<int64_t>();
        if constexpr (std::numeric_limits<T>::is_signed) {
            if (i < static_cast<int64_t>(std::numeric_limits<T>::min())
                || i > static_cast<int64_t>(std::numeric_limits<T>::max()))
                detail::throwJsonRange(what, value);
        } else if (i < 0) {
            detail::throwJsonRange(what, value);
        }
        return static_cast<T>(i);
    }
    detail::throwJsonType(what, value);
}

// Any JSON number as a double; other kinds are a TypeError.
double jsonNumber(const Json &value, std::string_view what = "value");
// A JSON string; other kinds are a TypeError.
std::string jsonString(const Json &value, std::string_view what = "value");
// A JSON bool; other kinds are a TypeError.
bool jsonBool(const Json &value, std::string_view what = "value");

} // namespace tav
