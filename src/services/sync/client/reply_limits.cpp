#include "services/sync/client/reply_limits.h"

#include "base/errors.h"
#include "base/json.h"

#include <string>
#include <vector>

namespace tav::sync {

namespace {

// Counts as it goes and stops at the first limit passed.
class LimitCounter final : public nlohmann::json_sax<Json>
{
public:
    explicit LimitCounter(const JsonLimits &limits)
        : m_limits(limits)
    { }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t &) override { return value(); }
    bool string(string_t &text) override { return value() && length(text); }
    bool binary(binary_t &) override { return value(); }
    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t &text) override
    {
        if (++m_open.back() > m_limits.maxKeysPerObject)
            return fail(
                "more than " + std::to_string(m_limits.maxKeysPerObject) + " keys in one object");
        return count() && length(text);
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool parse_error(
        std::size_t, const std::string &, const nlohmann::detail::exception &error) override
    {
        throw FormatError(error.what());
    }

private:
    bool fail(const std::string &what) { throw FormatError("the JSON text has " + what); }
    bool count()
    {
        if (++m_values > m_limits.maxValues)
            return fail("more than " + std::to_string(m_limits.maxValues) + " values");
        return true;
    }
    // A value inside an array counts as one of its elements (an object's values are counted
    // by their keys).
    bool value()
    {
        if (!m_open.empty() && m_inArray.back() && ++m_open.back() > m_limits.maxArrayElements)
            return fail("more than " + std::to_string(m_limits.maxArrayElements)
                + " elements in one array");
        return count();
    }
    bool length(const string_t &text)
    {
        if (text.size() > m_limits.maxStringBytes)
            return fail(
                "a string of more than " + std::to_string(m_limits.maxStringBytes) + " bytes");
        return true;
    }
    bool open(bool array)
    {
        if (!value())
            return false;
        if (int(m_open.size()) >= m_limits.maxDepth)
            return fail("more than " + std::to_string(m_limits.maxDepth) + " levels of nesting");
        m_open.push_back(0);
        m_inArray.push_back(array);
        return true;
    }
    bool close()
    {
        m_open.pop_back();
        m_inArray.pop_back();
        return true;
    }

    const JsonLimits &m_limits;
    std::vector<size_t> m_open; // per open container: its keys or elements so far
    std::vector<bool> m_inArray;
    size_t m_values = 0;
};

} // namespace

void checkJsonLimits(std::string_view text, const JsonLimits &limits)
{
    LimitCounter counter(limits);
    Json::sax_parse(text, &counter);
}

} // namespace tav::sync
