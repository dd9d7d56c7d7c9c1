#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>

#include <optional>

namespace tav::api {

// What the guards and the routes need of one request, copied out of the HTTP server's request.
struct ApiRequest
{
    QByteArray method; // "GET", "HEAD", "POST", "PATCH", "DELETE", ...
    QStringList segments; // the decoded path split at "/", without empty pieces
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
    QByteArray body;

    // The value of the header field (name lower-cased); none when it is missing.
    std::optional<QByteArray> header(const QByteArray &name) const
    {
        for (const auto &field : headers) {
            if (field.first == name)
                return field.second;
        }
        return std::nullopt;
    }
};

} // namespace tav::api
