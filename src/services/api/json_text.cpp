/*
 * Appends JSON to one string as the calls come in, with m_comma as the only state about position.
 * Opening a container or writing a key clears the flag, finishing a value or closing a container
 * sets it, and separate() reads it before the next piece. No stack is needed, since a closed
 * container is simply a finished value of its parent. Nesting is not checked: the caller must pair
 * begin with end and follow each key with one value.
 */
#include "services/api/json_text.h"

#include "base/json.h"

#include <algorithm>
#include <cmath>

namespace tav::api {

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF): the document's writer replaces what is not, so such text takes its way.
bool isValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more;
        // A lead byte fixes how many bytes follow. Four of them also narrow the second byte: E0
        // and F0 to shut out overlong forms, ED the surrogates from U+D800, F4 what lies past
        // U+10FFFF.
        unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            // A stray continuation byte (80 to BF), C0 or C1, which could only begin overlong
            // forms, or F5 and above.
            return false;
        }
        // i + more is the index of the last byte needed: E2 82 at the end of the text has more = 2
        // but only index 1.
        if (i + size_t(more) >= bytes.size())
            return false; // cut short
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < low || second > high)
            return false;
        for (int k = 2; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + size_t(k)]);
            if (next < 0x80 || next > 0xBF)
                return false;
        }
        i += size_t(more) + 1;
    }
    return true;
}

} // namespace

JsonText::JsonText(qsizetype reserve)
{
    // A negative size would become a huge size_t and make reserve() throw.
    m_text.reserve(size_t(std::max<qsizetype>(reserve, 0)));
}

QByteArray JsonText::take() const
{
    // A copy: the text stays here and can be written on.
    return QByteArray(m_text.data(), qsizetype(m_text.size()));
}

void JsonText::separate()
{
    if (m_comma)
        m_text += ',';
}

JsonText &JsonText::beginObject()
{
    separate();
    m_text += '{';
    m_comma = false;
    return *this;
}

JsonText &JsonText::endObject()
{
    // No separate() before a closing bracket, so neither an empty object nor a last member gets a
    // stray comma.
    m_text += '}';
    m_comma = true;
    return *this;
}

JsonText &JsonText::beginArray()
{
    separate();
    m_text += '[';
    m_comma = false;
    return *this;
}

JsonText &JsonText::endArray()
{
    m_text += ']';
    m_comma = true;
    return *this;
}

JsonText &JsonText::key(std::string_view name)
{
    separate();
    m_text += '"';
    m_text.append(name);
    m_text += "\":";
    // The value must follow the colon directly, without a comma.
    m_comma = false;
    return *this;
}

JsonText &JsonText::value(const QString &text)
{
    // Held in a variable because the string_view only borrows its bytes. A null QString is written
    // as "", not as null.
    const QByteArray utf8 = text.toUtf8();
    return value(std::string_view(utf8.constData(), size_t(utf8.size())));
}

JsonText &JsonText::value(std::string_view utf8)
{
    separate();
    appendString(utf8);
    m_comma = true;
    return *this;
}

JsonText &JsonText::value(const std::optional<QString> &text)
{
    return text ? value(*text) : null();
}

JsonText &JsonText::value(qint64 number)
{
    separate();
    m_text += std::to_string(number);
    m_comma = true;
    return *this;
}

JsonText &JsonText::value(double number)
{
    separate();
    // Whole numbers below 10^15 are written as digits and ".0", as the document's writer does;
    // every other number (fractions, large ones, NaN and infinities as null) by that writer.
    if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 1e15) {
        if (number == 0 && std::signbit(number))
            m_text += "-0.0";
        else
            m_text.append(std::to_string(qint64(number))).append(".0");
    } else {
        m_text += dumpJson(Json(number));
    }
    m_comma = true;
    return *this;
}

// String literals would convert to bool before string_view, so the const char * overload in the
// class must stay.
JsonText &JsonText::value(bool flag)
{
    separate();
    m_text += flag ? "true" : "false";
    m_comma = true;
    return *this;
}

JsonText &JsonText::null()
{
    separate();
    m_text += "null";
    m_comma = true;
    return *this;
}

void JsonText::appendString(std::string_view utf8)
{
    // dumpJson() adds the quotes and escapes itself, so nothing more is appended.
    if (!isValidUtf8(utf8)) {
        m_text += dumpJson(Json(std::string(utf8)));
        return;
    }
    static const char kHex[] = "0123456789abcdef";
    m_text += '"';
    // Unescaped stretches are copied in one go. For a"b the quote at index 1 flushes a, sets run
    // to 2 and writes \"; the b follows after the loop.
    size_t run = 0; // start of the bytes not yet copied
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Without the unsigned cast, bytes from 0x80 could be negative and be escaped as control
        // characters; they are to pass unchanged.
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        m_text.append(utf8.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            m_text += "\\\"";
            break;
        case '\\':
            m_text += "\\\\";
            break;
        case '\b':
            m_text += "\\b";
            break;
        case '\f':
            m_text += "\\f";
            break;
        case '\n':
            m_text += "\\n";
            break;
        case '\r':
            m_text += "\\r";
            break;
        case '\t':
            m_text += "\\t";
            break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            m_text.append(escape, 6);
        }
        }
    }
    // The rest after the last escape, or the whole text when there was none.
    m_text.append(utf8.data() + run, utf8.size() - run);
    m_text += '"';
}

} // namespace tav::api
