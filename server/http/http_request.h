#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

namespace tav::server {

// What a handler needs of one request, copied out of the HTTP server's own request object
// (which the server reuses for the next request on the same connection).
struct HttpRequest
{
    enum class Method { Get, Head, Post, Put, Delete, Other };

    Method method = Method::Other;
    QStringList segments; // the decoded path split at "/", without empty pieces
    QUrlQuery query;
    QByteArray body;
    QByteArray authorization; // the Authorization header as sent
    QHostAddress remoteAddress; // the peer of the connection
    QHostAddress clientAddress; // the client: the peer, or whom a trusted proxy names

    // The bearer token of the Authorization header; empty when there is none.
    QString bearerToken() const;
};

// The client behind a connection: the peer itself, or, when the peer is one of the trusted
// proxies, the last address of X-Forwarded-For that is not a trusted proxy.
QHostAddress clientAddress(const QHostAddress &peer, const QByteArray &forwardedFor,
    const QList<QHostAddress> &trustedProxies);

} // namespace tav::server
