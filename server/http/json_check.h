#pragma once

// The linear-time check of JSON from clients: one SAX pass that counts depth, keys, elements,
// values and text lengths against JsonLimits and stops at the first one passed, before any
// document is built (an ordered object takes time that grows with the square of its keys).

#include "base/json.h"
#include "server/limits.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace tav::server {

enum class JsonFault {
    None,
    Invalid, // not JSON (or a number too large for a double)
    TooDeep,
    TooManyKeys,
    TooManyElements,
    TooManyValues,
    TextTooLong,
};

// The counting part of the check, for SAX handlers of their own (the push reader) to call from
// each of their events. Every call returns false once a limit is passed; fault() says which.
class JsonLimitCounter
{
public:
    explicit JsonLimitCounter(const JsonLimits &limits)
        : m_limits(limits)
    { }

    // A scalar value (null, bool, number, text).
    bool value();
    bool text(size_t bytes);
    bool openObject();
    bool key(size_t bytes);
    bool openArray();
    void close();
    int depth() const { return static_cast<int>(m_open.size()); }
    JsonFault fault() const { return m_fault; }
    void invalid() { m_fault = JsonFault::Invalid; }

private:
    bool element();
    bool fail(JsonFault fault);

    struct Open
    {
        bool array = false;
        qint64 count = 0;
    };
    JsonLimits m_limits;
    std::vector<Open> m_open;
    qint64 m_values = 0;
    JsonFault m_fault = JsonFault::None;
};

// Checks the text against the limits; None when it is JSON within them.
JsonFault checkJson(std::string_view text, const JsonLimits &limits);

// The text a client is given for a refused body.
QString jsonFaultText(JsonFault fault);

// Checks and then parses; throws RequestError 400 with jsonFaultText when the check fails.
Json parseCheckedJson(std::string_view text, const JsonLimits &limits);

} // namespace tav::server
