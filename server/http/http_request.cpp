/*
 * Reads the bearer token out of an Authorization header and works out the client's address from
 * the peer and X-Forwarded-For.
 */
#include "server/http/http_request.h"

namespace tav::server {

QString HttpRequest::bearerToken() const
{
    static const QByteArray prefix = "bearer ";
    if (authorization.size() <= prefix.size()
        || authorization.left(prefix.size()).toLower() != prefix)
        return {};
    return QString::fromLatin1(authorization.mid(prefix.size()).trimmed());
}

namespace {

bool isOneOf(const QHostAddress &address, const QList<QHostAddress> &list)
{
    for (const QHostAddress &entry : list) {
        if (entry.isEqual(address, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

} // namespace

QHostAddress clientAddress(const QHostAddress &peer, const QByteArray &forwardedFor,
    const QList<QHostAddress> &trustedProxies)
{
    if (!isOneOf(peer, trustedProxies))
        return peer;
    const QList<QByteArray> hops = forwardedFor.split(',');
    // Walks from the right because each proxy appends the peer it saw: with P trusted, "X, C, P"
    // gives C, and X, which the client may have sent itself, is not looked at. An empty header
    // fails to parse and gives the peer.
    for (qsizetype i = hops.size() - 1; i >= 0; --i) {
        QHostAddress hop;
        if (!hop.setAddress(QString::fromLatin1(hops[i].trimmed())))
            return peer; // an unreadable entry: nothing before it can be trusted
        if (!isOneOf(hop, trustedProxies))
            return hop;
    }
    return peer;
}

} // namespace tav::server
