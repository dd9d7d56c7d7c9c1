#include "base/json.h"

#include "base/errors.h"

namespace tav {

Json parseJson(std::string_view text)
{
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error &e) {
        throw FormatError(e.what());
    } catch (const Json::out_of_range &e) {
        // A number too large for a double (1e400) is bad input like any other.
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

namespace {

// At most 80 characters of a value's text: error texts quote values from untrusted input, which
// may be megabytes long.
std::string shortDump(const Json &value)
{
    const std::string text = dumpJson(value);
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == 80)
            return text.substr(0, i) + "…";
    }
    return text;
}

} // namespace

namespace detail {

void throwJsonType(std::string_view what, const Json &value)
{
    throw TypeError("Expected " + std::string(what) + " of another type, got " + jsonKindName(value)
        + ": " + shortDump(value));
}

void throwJsonRange(std::string_view what, const Json &value)
{
    throw TypeError("Number out of range for " + std::string(what) + ": " + shortDump(value));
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
