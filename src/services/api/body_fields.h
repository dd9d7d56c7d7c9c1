#pragma once

#include "base/json.h"
#include "services/sync/client/reply_limits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <stdexcept>

namespace tav::api {

// A request value that is not what its route takes: answered 400 with the text, nothing written.
class BadRequest : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The fields of one JSON object of a request body. A key that is missing or null counts as
// absent; a value of another kind than asked for throws BadRequest "<key> must be <kind>".
// `path` names the object inside the body ("checklists[0]") in those texts.
class BodyFields
{
public:
    explicit BodyFields(const Json &object, QString path = {});

    // Reads a request body: the whole text, decoded by the charset the content type names
    // (UTF-8 when none), checked against the limits before it is parsed. An empty body is an
    // empty object; anything but a JSON object throws BadRequest.
    static Json parseBody(
        const QByteArray &body, const QByteArray &contentType, const sync::JsonLimits &limits);

    bool has(const char *key) const;
    std::optional<QString> text(const char *key) const;
    // A number taken as an integer (fractions cut off) that must lie within the range.
    std::optional<qint64> integer(const char *key, qint64 min, qint64 max) const;
    std::optional<double> number(const char *key) const;
    std::optional<bool> boolean(const char *key) const;
    std::optional<QStringList> texts(const char *key) const;
    // An array of objects.
    std::optional<QList<BodyFields>> objects(const char *key) const;

    // "<path>.<key>" or the key alone.
    QString name(const char *key) const;
    [[noreturn]] void fail(const char *key, const char *kind) const;

private:
    const Json *value(const char *key) const;

    Json m_object;
    QString m_path;
};

// The full range of a stored integer field.
inline constexpr qint64 kAnyInteger = std::numeric_limits<qint64>::max();

} // namespace tav::api
