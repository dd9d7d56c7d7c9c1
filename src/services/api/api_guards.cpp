/*
 * Each check returns the reply to send, or nullopt when the request may go on, so a caller stops
 * at the first reply it gets. Neither keeps state or changes the request.
 */
#include "services/api/api_guards.h"

namespace tav::api {

std::optional<ApiReply> guardApiCaller(const ApiRequest &request)
{
    for (const QByteArray name : {"origin", "sec-fetch-site", "sec-fetch-mode"}) {
        if (!request.header(name).value_or(QByteArray()).isEmpty())
            return ApiReply::error(
                403, QStringLiteral("Diese Schnittstelle ist nicht für Webseiten."));
    }
    const QByteArray host = request.header("host").value_or(QByteArray());
    const qsizetype colon = host.indexOf(':');
    // Cuts the port off: "LocalHost:8788" becomes "localhost" and passes. A missing or empty Host
    // passes too.
    const QByteArray name = (colon < 0 ? host : host.left(colon)).toLower();
    if (!name.isEmpty() && name != "127.0.0.1" && name != "localhost")
        return ApiReply::error(403, QStringLiteral("Unerwarteter Host."));
    return std::nullopt;
}

std::optional<ApiReply> guardSignedIn(const ApiRequest &request, bool profileOpen)
{
    // The path must be exactly this one segment; "/health/x" gets the 503.
    if (profileOpen || request.segments == QStringList {QStringLiteral("health")})
        return std::nullopt;
    return ApiReply::error(503, QStringLiteral("Niemand angemeldet"));
}

} // namespace tav::api
