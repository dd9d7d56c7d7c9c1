/*
 * Reads JSON text through the SAX interface of nlohmann::json and throws FormatError as soon as a
 * count passes its limit. The parser reports each token to LimitCounter, which counts first and
 * then forwards the event to a document type given as template parameter. checkJsonLimits forwards
 * to a type that ignores everything, parseJsonWithinLimits to the library's DOM builder. Two
 * parallel stacks hold the state of the open containers, and one total runs over the whole text.
 */
#include "services/sync/client/reply_limits.h"

#include "base/errors.h"
#include "base/json.h"

#include <string>
#include <vector>

namespace tav::sync {

namespace {

// Builds nothing: the walk only counts.
struct NoDocument
{
    using Sax = nlohmann::json_sax<Json>;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Sax::number_integer_t) { return true; }
    bool number_unsigned(Sax::number_unsigned_t) { return true; }
    bool number_float(Sax::number_float_t, const Sax::string_t &) { return true; }
    bool string(Sax::string_t &) { return true; }
    bool binary(Sax::binary_t &) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(Sax::string_t &) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
};

// Counts as it goes and stops at the first limit passed; what passed the count goes on to
// `Document` (the parser's own document builder, or nothing), so that a text is checked and read
// in one walk and no document ever grows past the limits.
template <typename Document> class LimitCounter final : public nlohmann::json_sax<Json>
{
public:
    LimitCounter(const JsonLimits &limits, Document &document)
        : m_limits(limits)
        , m_document(document)
    { }

    bool null() override { return value() && m_document.null(); }
    bool boolean(bool v) override { return value() && m_document.boolean(v); }
    bool number_integer(number_integer_t v) override
    {
        return value() && m_document.number_integer(v);
    }
    bool number_unsigned(number_unsigned_t v) override
    {
        return value() && m_document.number_unsigned(v);
    }
    bool number_float(number_float_t v, const string_t &text) override
    {
        return value() && m_document.number_float(v, text);
    }
    bool string(string_t &text) override
    {
        return value() && length(text) && m_document.string(text);
    }
    bool binary(binary_t &v) override { return value() && m_document.binary(v); }
    bool start_object(std::size_t n) override { return open(false) && m_document.start_object(n); }
    bool key(string_t &text) override
    {
        // A repeated key counts each time it appears. With a limit of 1000 the 1001st key throws.
        // The stack cannot be empty here, since a key comes after its start_object.
        if (++m_open.back() > m_limits.maxKeysPerObject)
            return fail(
                "more than " + std::to_string(m_limits.maxKeysPerObject) + " keys in one object");
        return count() && length(text) && m_document.key(text);
    }
    bool end_object() override { return close() && m_document.end_object(); }
    bool start_array(std::size_t n) override { return open(true) && m_document.start_array(n); }
    bool end_array() override { return close() && m_document.end_array(); }
    bool parse_error(
        std::size_t, const std::string &, const nlohmann::detail::exception &error) override
    {
        // Throwing here turns the library's error into FormatError, for broken syntax as well as
        // for a number beyond the range of double, such as 1e999.
        throw FormatError(error.what());
    }

private:
    // Never returns; the bool result only lets callers write it in a return statement.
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
        // For [[1,2],3] the outer array counts 2 elements, the inner array being the first, and
        // the inner array counts 2 of its own.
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
        // The container is counted in its parent before its own counter is pushed; afterwards
        // back() would be the new container. The depth test also precedes the push, so with a
        // limit of 64 the 64th level opens and the 65th throws.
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
    Document &m_document;
    std::vector<size_t> m_open; // per open container: its keys or elements so far
    std::vector<bool> m_inArray;
    // Total over the text: {"a":[1,2]} gives 5, for the object, the key, the array and the two
    // numbers.
    size_t m_values = 0;
};

} // namespace

void checkJsonLimits(std::string_view text, const JsonLimits &limits)
{
    NoDocument nothing;
    LimitCounter<NoDocument> counter(limits, nothing);
    Json::sax_parse(text, &counter);
}

Json parseJsonWithinLimits(std::string_view text, const JsonLimits &limits)
{
    Json result;
    nlohmann::detail::json_sax_dom_parser<Json> document(result);
    // The counter keeps references to the limits and the builder, so both must outlive the parse;
    // the builder in turn writes into result.
    LimitCounter<nlohmann::detail::json_sax_dom_parser<Json>> counter(limits, document);
    Json::sax_parse(text, &counter);
    return result;
}

} // namespace tav::sync
