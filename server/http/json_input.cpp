/*
 * Turns a request body into a JSON object and reads typed members out of it, so that a handler
 * gets either a usable value or a RequestError that ends the request. The optional readers settle
 * a missing or null member themselves; the optional text and integer readers leave the other cases
 * to their strict counterparts, so both give the same refusals.
 */
#include "server/http/json_input.h"

#include "base/errors.h"
#include "server/http/json_check.h"

#include <algorithm>

namespace tav::server {

namespace {

// Being noreturn, it lets callers use the iterator right after their check without an else branch.
[[noreturn]] void refuse(const QString &text)
{
    throw RequestError(400, text);
}

QString keyName(const char *key)
{
    return QString::fromLatin1(key);
}

} // namespace

int jsonNestingDepth(const QByteArray &text)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

Json parseJsonObject(const QByteArray &body, const JsonLimits &limits)
{
    const Json json = parseCheckedJson(
        std::string_view(body.constData(), static_cast<size_t>(body.size())), limits);
    // A bare number, text or array is valid JSON and passes the check, so the kind is tested
    // separately.
    if (!json.is_object())
        refuse(QStringLiteral("The request body must be a JSON object."));
    return json;
}

QString requireText(const Json &object, const char *key, qsizetype maxLength)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        refuse(keyName(key) + QStringLiteral(" must be a text."));
    const QString text = QString::fromStdString(it->get<std::string>());
    // QString counts UTF-16 units, not bytes or characters: an emoji outside the basic plane takes
    // two of maxLength.
    if (text.size() > maxLength)
        refuse(keyName(key) + QStringLiteral(" is too long."));
    return text;
}

QString optionalText(
    const Json &object, const char *key, const QString &fallback, qsizetype maxLength)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    return requireText(object, key, maxLength);
}

bool optionalBool(const Json &object, const char *key, bool fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        refuse(keyName(key) + QStringLiteral(" must be true or false."));
    return it->get<bool>();
}

qint64 requireInteger(const Json &object, const char *key, qint64 min, qint64 max)
{
    const auto it = object.find(key);
    // The test is on how the number was parsed, so 1.0 is refused although its value is whole.
    if (it == object.end() || !(it->is_number_integer() || it->is_number_unsigned()))
        refuse(keyName(key) + QStringLiteral(" must be a whole number."));
    qint64 value = 0;
    // A number that the conversion rejects gets the same answer as one outside [min, max].
    try {
        value = jsonInteger<qint64>(*it);
    } catch (const TypeError &) {
        refuse(keyName(key) + QStringLiteral(" is out of range."));
    }
    if (value < min || value > max)
        refuse(keyName(key) + QStringLiteral(" is out of range."));
    return value;
}

std::optional<qint64> optionalInteger(const Json &object, const char *key, qint64 min, qint64 max)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return requireInteger(object, key, min, max);
}

} // namespace tav::server
