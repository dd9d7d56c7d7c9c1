/*
 * Reads the token behind a "Bearer " scheme, in any letter case; any other header gives an empty
 * string.
 */
#include "server/http_request.h"

namespace tav::server {

QString HttpRequest::bearerToken() const
{
    static const QByteArray prefix = "bearer ";
    if (authorization.size() <= prefix.size()
        || authorization.left(prefix.size()).toLower() != prefix)
        return {};
    return QString::fromLatin1(authorization.mid(prefix.size()).trimmed());
}

} // namespace tav::server
