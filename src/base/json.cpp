#include "base/json.h"

#include "base/errors.h"

namespace tav {

Json parseJson(std::string_view text)
{
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error &e) {
        throw FormatError(e.what());
    }
}

std::string dumpJson(const Json &value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string jsonKindName(const Json &value)
{
    return value.type_name();
}

namespace detail {

void throwJsonType(std::string_view what, const Json &value)
{
    throw TypeError("Expected " + std::string(what) + " of another type, got " + jsonKindName(value)
        + ": " + dumpJson(value));
}

void throwJsonRange(std::string_view what, const Json &value)
{
    throw TypeError("Number out of range for " + std::string(what) + ": " + dumpJson(value));
}

} // namespace detail

double jsonNumber(const Json &value, std::string_view what)
{
    if (!value.is_number())
        detail::throwJsonType(what, value);
    return value.get<double>();
}

std::string jsonString(const Json &value, std::string_view what)
{
    if (!value.is_string())
        detail::throwJsonType(what, value);
    return value.get<std::string>();
}

bool jsonBool(const Json &value, std::string_view what)
{
    if (!value.is_boolean())
        detail::throwJsonType(what, value);
    return value.get<bool>();
}

} // namespace tav
