#pragma once

// Reading request bodies that nobody vouches for: every helper checks the kind and size of a
// value and throws RequestError (400) with a text that names the key.

#include "base/json.h"
#include "server/http/request_error.h"
#include "server/limits.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tav::server {

// The deepest nesting of arrays and objects in a JSON text (strings are skipped), found without
// parsing. Texts nested deeper than kMaxJsonDepth are refused before they reach the parser,
// whose writer and comparisons recurse.
int jsonNestingDepth(const QByteArray &text);
constexpr int kMaxJsonDepth = 64;

// The body as a JSON object, checked against the limits before it is parsed; anything else is
// a 400.
Json parseJsonObject(const QByteArray &body, const JsonLimits &limits = kSmallBodyJson);

QString requireText(const Json &object, const char *key, qsizetype maxLength);
// The text under key, the fallback when the key is missing or null.
QString optionalText(
    const Json &object, const char *key, const QString &fallback, qsizetype maxLength);
bool optionalBool(const Json &object, const char *key, bool fallback);
// A whole number (reals are refused) within [min, max].
qint64 requireInteger(const Json &object, const char *key, qint64 min, qint64 max);
std::optional<qint64> optionalInteger(const Json &object, const char *key, qint64 min, qint64 max);

// A text as a JSON value, with the same UTF-8 conversion everywhere.
inline Json jsonText(const QString &text)
{
    return Json(text.toStdString());
}

} // namespace tav::server
