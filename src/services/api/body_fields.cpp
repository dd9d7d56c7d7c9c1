/*
 * Turns a request body into typed, optional fields. parseBody() makes the JSON object, a
 * BodyFields is built over it, and the typed readers all go through value(), which folds missing
 * and null into one case. A reader thus has three outcomes: no value, the converted value, or a
 * BadRequest thrown by fail() with the field's full name. objects() returns further BodyFields
 * whose paths extend this one, so errors deep in the body still name their place.
 */
#include "services/api/body_fields.h"

#include "base/errors.h"

#include <QStringDecoder>

#include <cmath>

namespace tav::api {

// Keeps its own copy of the object, so it may outlive the parsed body it came from.
BodyFields::BodyFields(const Json &object, QString path)
    : m_object(object)
    , m_path(std::move(path))
{ }

Json BodyFields::parseBody(
    const QByteArray &body, const QByteArray &contentType, const sync::JsonLimits &limits)
{
    std::string text = body.toStdString();
    const qsizetype at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        // Skips the 8 characters of "charset=" and stops at the next parameter:
        // charset="ISO-8859-1"; x=1 gives ISO-8859-1 once the quotes are gone.
        QByteArray charset = contentType.mid(at + 8).split(';').first().trimmed();
        charset.replace('"', QByteArray());
        const QByteArray lower = charset.toLower();
        if (lower != "utf-8" && lower != "utf8") {
            QStringDecoder decoder(charset.constData());
            if (!decoder.isValid())
                throw BadRequest("charset must be UTF-8 or another known charset");
            // The conversion to QString does the decoding, so hasError() can only be asked after
            // it.
            const QString decoded = decoder.decode(body);
            if (decoder.hasError())
                throw BadRequest("body must be a JSON object");
            text = decoded.toStdString();
        }
    }
    // A body of nothing but whitespace counts as empty too.
    if (QByteArray::fromStdString(text).trimmed().isEmpty())
        return Json::object();
    Json value;
    try {
        sync::checkJsonLimits(text, limits);
        value = parseJson(text);
    } catch (const FormatError &) {
        throw BadRequest("body must be a JSON object");
    }
    // Valid JSON such as [1] or 5 ends here.
    if (!value.is_object())
        throw BadRequest("body must be a JSON object");
    return value;
}

// The pointer leads into m_object and is good only as long as this BodyFields.
const Json *BodyFields::value(const char *key) const
{
    const auto it = m_object.find(key);
    if (it == m_object.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool BodyFields::has(const char *key) const
{
    return value(key) != nullptr;
}

QString BodyFields::name(const char *key) const
{
    return m_path.isEmpty() ? QString::fromUtf8(key)
                            : m_path + QLatin1Char('.') + QString::fromUtf8(key);
}

// With path "checklists[0]", key "title" and kind "text" the message is "checklists[0].title must
// be text". It never returns, so the readers go on without a check of their own.
void BodyFields::fail(const char *key, const char *kind) const
{
    throw BadRequest(
        (name(key) + QStringLiteral(" must be ") + QString::fromUtf8(kind)).toStdString());
}

std::optional<QString> BodyFields::text(const char *key) const
{
    const Json *v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        fail(key, "text");
    return QString::fromStdString(v->get<std::string>());
}

std::optional<qint64> BodyFields::integer(const char *key, qint64 min, qint64 max) const
{
    const Json *v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        fail(key, "a number");
    // Must come before the signed case: is_number_integer() is also true for unsigned values, and
    // one of 2^63 or more read as int64_t would turn negative.
    if (v->is_number_unsigned()) {
        const auto u = v->get<uint64_t>();
        if (u > uint64_t(max))
            fail(key, "an integer in range");
        return qint64(u);
    }
    if (v->is_number_integer()) {
        const auto i = v->get<int64_t>();
        if (i < min || i > max)
            fail(key, "an integer in range");
        return i;
    }
    // 3.9 becomes 3 and -0.5 becomes 0 before the range is checked. double(max) rounds up to 2^63
    // for the largest qint64, so the separate bound below is what keeps the final cast defined.
    const double d = std::trunc(v->get<double>());
    // 2^63 is the first double past the 64-bit range.
    if (!std::isfinite(d) || d < double(min) || d > double(max) || d >= 9223372036854775808.0)
        fail(key, "an integer in range");
    return qint64(d);
}

std::optional<double> BodyFields::number(const char *key) const
{
    const Json *v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        fail(key, "a number");
    // Integers are taken as well; past 2^53 they may be rounded.
    return v->get<double>();
}

std::optional<bool> BodyFields::boolean(const char *key) const
{
    const Json *v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        fail(key, "a boolean");
    return v->get<bool>();
}

std::optional<QStringList> BodyFields::texts(const char *key) const
{
    const Json *v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->is_array())
        fail(key, "an array of texts");
    // An empty array gives an empty list, not an absent value. Unlike a null field, a null item is
    // refused.
    QStringList out;
    for (const Json &item : *v) {
        if (!item.is_string())
            fail(key, "an array of texts");
        out.append(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

std::optional<QList<BodyFields>> BodyFields::objects(const char *key) const
{
    const Json *v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->is_array())
        fail(key, "an array of objects");
    QList<BodyFields> out;
    qsizetype index = 0;
    for (const Json &item : *v) {
        if (!item.is_object())
            fail(key, "an array of objects");
        // The second item of "checklists" gets the path "checklists[1]".
        out.append(BodyFields(item, QStringLiteral("%1[%2]").arg(name(key)).arg(index++)));
    }
    return out;
}

} // namespace tav::api
