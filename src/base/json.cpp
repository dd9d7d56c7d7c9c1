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

// Appends the compact text of a value to out, stopping once out holds more than limit bytes:
// the text of a huge or deeply nested value is never built whole, and the walk goes no deeper
// than the limit (each level writes at least one byte).
void dumpPrefix(const Json &value, std::string &out, size_t limit)
{
    if (out.size() > limit)
        return;
    if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const Json &item : value) {
            if (out.size() > limit)
                return;
            if (!first)
                out += ',';
            first = false;
            dumpPrefix(item, out, limit);
        }
        out += ']';
    } else if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto &[key, item] : value.items()) {
            if (out.size() > limit)
                return;
            if (!first)
                out += ',';
            first = false;
            out += dumpJson(Json(key));
            out += ':';
            dumpPrefix(item, out, limit);
        }
        out += '}';
    } else {
        out += dumpJson(value);
    }
}

// At most 80 characters of a value's text: error texts quote values from untrusted input, which
// may be megabytes long or nested millions deep.
std::string shortDump(const Json &value)
{
    constexpr size_t kChars = 80;
    std::string text;
    dumpPrefix(value, text, 4 * kChars); // enough bytes for 80 characters of UTF-8
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == kChars)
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
