#include "brainstorm/exchange/json_limit_check.h"

#include "base/errors.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tav::brainstorm::exchange {
namespace {

// The parser's id of a number past the range of a double (1e400).
constexpr int kNumberOverflow = 406;

// Counts as it goes and stops at the first limit passed. Given a root, it also builds the
// document, each value only after it has been counted.
class LimitedWalk final : public nlohmann::json_sax<Json>
{
public:
    LimitedWalk(const JsonLimits &limits, Json *root = nullptr, const MemberTextCheck *check = {})
        : m_limits(limits)
        , m_root(root)
        , m_check(check && *check ? check : nullptr)
    { }

    bool null() override { return value() && add(Json(nullptr)); }
    bool boolean(bool b) override { return value() && add(Json(b)); }
    bool number_integer(number_integer_t n) override { return value() && add(Json(n)); }
    bool number_unsigned(number_unsigned_t n) override { return value() && add(Json(n)); }
    bool number_float(number_float_t n, const string_t &) override
    {
        return value() && add(Json(n));
    }
    bool string(string_t &text) override
    {
        countText(text);
        // The parser's buffer is cleared before its next token: the text moves into the document.
        if (m_root)
            place(Json(std::move(text)));
        return true;
    }
    bool binary(binary_t &) override { return value(); }
    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t &text) override
    {
        countKey(text);
        if (m_root)
            m_slot = &(*m_stack.back())[text];
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string &,
        const nlohmann::detail::exception &error) override
    {
        // The parser's own text ("[json.exception.parse_error.101] ...") is no sentence for a
        // person; it names what went wrong in its terms and quotes what it read last.
        if (error.id == kNumberOverflow)
            throw FormatError("the JSON text has a number too large to read");
        const std::string_view what = error.what();
        if (what.find("end of input") != std::string_view::npos)
            throw FormatError(
                position <= 1 ? "the file holds no JSON text" : "the JSON text ends too early");
        throw FormatError("the JSON text is broken at byte " + std::to_string(position));
    }

    // The same steps for a document's values (see walkDocument).
    void countText(const string_t &text)
    {
        value();
        length(text);
        // A text directly inside an object that is a member of the top-level object.
        if (m_check && m_open.size() == 2 && !m_inArray[0] && !m_inArray[1])
            (*m_check)(m_member, text);
    }
    void countKey(const string_t &text)
    {
        if (++m_open.back() > m_limits.maxKeysPerObject)
            fail("more than " + std::to_string(m_limits.maxKeysPerObject) + " keys in one object");
        count();
        length(text);
        if (m_open.size() == 1)
            m_member = text;
    }
    bool open(bool array)
    {
        value();
        if (int(m_open.size()) >= m_limits.maxDepth)
            fail("more than " + std::to_string(m_limits.maxDepth) + " levels of nesting");
        m_open.push_back(0);
        m_inArray.push_back(array);
        if (m_root) {
            m_stack.push_back(place(array ? Json::array() : Json::object()));
            // An object's members move only when it grows, and then they are copied (their keys
            // are const): an object inside the top-level one (a file's pictures) gets room for
            // as many keys as the limits allow, so that its long texts are never copied.
            if (!array && m_open.size() == 2 && !m_inArray[0])
                m_stack.back()->get_ref<Json::object_t &>().reserve(
                    std::min<size_t>(m_limits.maxKeysPerObject, 1024));
        }
        return true;
    }
    bool close()
    {
        m_open.pop_back();
        m_inArray.pop_back();
        if (m_root)
            m_stack.pop_back();
        return true;
    }
    bool value()
    {
        if (!m_open.empty() && m_inArray.back() && ++m_open.back() > m_limits.maxArrayElements)
            fail("more than " + std::to_string(m_limits.maxArrayElements)
                + " elements in one array");
        return count();
    }

private:
    [[noreturn]] static void fail(const std::string &what)
    {
        throw FormatError("the JSON text has " + what);
    }
    bool count()
    {
        if (++m_values > m_limits.maxValues)
            fail("more than " + std::to_string(m_limits.maxValues) + " values");
        return true;
    }
    void length(const string_t &text)
    {
        if (text.size() > m_limits.maxStringBytes)
            fail("a string of more than " + std::to_string(m_limits.maxStringBytes) + " bytes");
    }
    // Puts a value where the parser stands: the root, the next element of the open array, or
    // the member whose key came last. Only the innermost open container grows, so the
    // containers on the stack never move.
    Json *place(Json &&v)
    {
        if (m_stack.empty()) {
            *m_root = std::move(v);
            return m_root;
        }
        Json &top = *m_stack.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        *m_slot = std::move(v);
        return m_slot;
    }
    bool add(Json &&v)
    {
        if (m_root)
            place(std::move(v));
        return true;
    }

    const JsonLimits &m_limits;
    Json *m_root;
    const MemberTextCheck *m_check;
    std::vector<size_t> m_open;
    std::vector<bool> m_inArray;
    size_t m_values = 0;
    std::string m_member; // the key of the top-level member being read
    std::vector<Json *> m_stack;
    Json *m_slot = nullptr;
};

// Feeds a document's values to the walk in the order a parser of its text would meet them.
void walkDocument(const Json &v, LimitedWalk &walk)
{
    if (v.is_object()) {
        walk.open(false);
        for (auto it = v.begin(); it != v.end(); ++it) {
            walk.countKey(it.key());
            walkDocument(it.value(), walk);
        }
        walk.close();
    } else if (v.is_array()) {
        walk.open(true);
        for (const Json &item : v)
            walkDocument(item, walk);
        walk.close();
    } else if (v.is_string()) {
        walk.countText(v.get_ref<const std::string &>());
    } else {
        walk.value();
    }
}

} // namespace

void checkJsonLimits(std::string_view text, const JsonLimits &limits)
{
    LimitedWalk walk(limits);
    Json::sax_parse(text, &walk);
}

void checkDocumentLimits(const Json &document, const JsonLimits &limits)
{
    LimitedWalk walk(limits);
    walkDocument(document, walk);
}

Json parseJsonWithLimits(
    std::string_view text, const JsonLimits &limits, const MemberTextCheck &check)
{
    Json root;
    LimitedWalk walk(limits, &root, &check);
    Json::sax_parse(text, &walk);
    return root;
}

std::string quoteText(std::string_view text)
{
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Count only lead bytes, so the cut never splits a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == size_t(kQuotedValueChars))
                return std::string(text.substr(0, i)) + "…";
            ++chars;
        }
    }
    return std::string(text);
}

} // namespace tav::brainstorm::exchange
