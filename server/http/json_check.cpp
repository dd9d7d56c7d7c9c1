/*
 * Measures client JSON while a streaming parser walks it, and turns the outcome into a parsed
 * document or a 400 answer. The parser reports each event to a handler, which passes it to a
 * counter that keeps a stack of the open containers; a false return ends the pass. An accepted
 * body is therefore read twice, once to count and once to build the document.
 */
#include "server/http/json_check.h"

#include "base/errors.h"
#include "server/http/request_error.h"

namespace tav::server {

bool JsonLimitCounter::fail(JsonFault fault)
{
    // The first limit passed stays on record, even if a caller goes on reporting events after a
    // false.
    if (m_fault == JsonFault::None)
        m_fault = fault;
    return false;
}

bool JsonLimitCounter::element()
{
    // Counted before comparing, so with a limit of 3 the fourth value fails. Containers are values
    // too: [1,{}] makes three.
    if (++m_values > m_limits.values)
        return fail(JsonFault::TooManyValues);
    // Only an array on top of the stack counts here; the members of an object are counted by
    // key().
    if (!m_open.empty() && m_open.back().array && ++m_open.back().count > m_limits.elementsPerArray)
        return fail(JsonFault::TooManyElements);
    return true;
}

bool JsonLimitCounter::value()
{
    return element();
}

bool JsonLimitCounter::text(size_t bytes)
{
    if (static_cast<qint64>(bytes) > m_limits.textBytes)
        return fail(JsonFault::TextTooLong);
    return element();
}

bool JsonLimitCounter::openObject()
{
    // Must come before the push: the new object is an element of the container around it, not of
    // itself.
    if (!element())
        return false;
    // Tested before the push, so with a depth of 2 the text [[ passes and a third opening fails.
    if (static_cast<int>(m_open.size()) >= m_limits.depth)
        return fail(JsonFault::TooDeep);
    m_open.push_back(Open {false, 0});
    return true;
}

bool JsonLimitCounter::key(size_t bytes)
{
    if (static_cast<qint64>(bytes) > m_limits.textBytes)
        return fail(JsonFault::TextTooLong);
    // No names are remembered, so a key that is repeated counts each time.
    if (!m_open.empty() && ++m_open.back().count > m_limits.keysPerObject)
        return fail(JsonFault::TooManyKeys);
    return true;
}

bool JsonLimitCounter::openArray()
{
    if (!element())
        return false;
    if (static_cast<int>(m_open.size()) >= m_limits.depth)
        return fail(JsonFault::TooDeep);
    m_open.push_back(Open {true, 0});
    return true;
}

void JsonLimitCounter::close()
{
    // Popping an empty vector is undefined, so a close without an open does nothing.
    if (!m_open.empty())
        m_open.pop_back();
}

namespace {

// A SAX handler that only counts.
class CheckingHandler
{
public:
    explicit CheckingHandler(const JsonLimits &limits)
        : m_counter(limits)
    { }

    bool null() { return m_counter.value(); }
    bool boolean(bool) { return m_counter.value(); }
    bool number_integer(Json::number_integer_t) { return m_counter.value(); }
    bool number_unsigned(Json::number_unsigned_t) { return m_counter.value(); }
    bool number_float(Json::number_float_t, const std::string &) { return m_counter.value(); }
    bool string(std::string &text) { return m_counter.text(text.size()); }
    bool binary(Json::binary_t &)
    {
        m_counter.invalid();
        return false;
    }
    bool start_object(std::size_t) { return m_counter.openObject(); }
    bool key(std::string &text) { return m_counter.key(text.size()); }
    bool end_object()
    {
        m_counter.close();
        return true;
    }
    bool start_array(std::size_t) { return m_counter.openArray(); }
    bool end_array()
    {
        m_counter.close();
        return true;
    }
    // The parser comes here for malformed text, not when a callback returned false, so a limit
    // already on record is not overwritten by Invalid.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        m_counter.invalid();
        return false;
    }

    JsonFault fault() const { return m_counter.fault(); }

private:
    JsonLimitCounter m_counter;
};

} // namespace

JsonFault checkJson(std::string_view text, const JsonLimits &limits)
{
    CheckingHandler handler(limits);
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &handler);
    } catch (const std::exception &) {
        return JsonFault::Invalid;
    }
    if (ok)
        return JsonFault::None;
    // A failed pass without a recorded fault still has to be refused, so None is returned only
    // when the parser accepted the whole text.
    return handler.fault() == JsonFault::None ? JsonFault::Invalid : handler.fault();
}

QString jsonFaultText(JsonFault fault)
{
    switch (fault) {
    case JsonFault::None:
        return {};
    case JsonFault::Invalid:
        return QStringLiteral("The request body is not valid JSON.");
    case JsonFault::TooDeep:
        return QStringLiteral("The request body is nested too deeply.");
    case JsonFault::TooManyKeys:
        return QStringLiteral("The request body has an object with too many keys.");
    case JsonFault::TooManyElements:
        return QStringLiteral("The request body has a list with too many elements.");
    case JsonFault::TooManyValues:
        return QStringLiteral("The request body holds too many values.");
    case JsonFault::TextTooLong:
        return QStringLiteral("The request body has a text that is too long.");
    }
    // Reached only by a value outside the enum. Without a default label, compilers can warn when a
    // new fault has no text.
    return {};
}

Json parseCheckedJson(std::string_view text, const JsonLimits &limits)
{
    const JsonFault fault = checkJson(text, limits);
    if (fault != JsonFault::None)
        throw RequestError(400, jsonFaultText(fault));
    try {
        return parseJson(text);
    } catch (const FormatError &) {
        throw RequestError(400, jsonFaultText(JsonFault::Invalid));
    }
}

} // namespace tav::server
