#pragma once

// The seam between the service clients and the network: one request out, one reply (or one
// transport failure) back, always later on the event loop. The real transport speaks HTTP
// through Qt Network; tests give a scripted one.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tav::sync {

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The whole exchange must end within this time; afterwards it is a transport failure.
    int timeoutMs = 10'000;
    // A reply body longer than this ends the exchange as a transport failure; 0: no cap.
    qint64 maxBodyBytes = 0;
};

struct HttpResponse
{
    // Set when no HTTP reply arrived (connection, name lookup, TLS, time-out): its text.
    std::optional<QString> failure;
    int status = 0;
    QByteArray contentType; // the Content-Type header as sent, empty when absent
    QByteArray body;
};

class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    // Sends the request; `done` runs exactly once, never before send() has returned.
    virtual void send(const HttpRequest &request, std::function<void(HttpResponse)> done) = 0;
};

using TransportFactory = std::function<std::shared_ptr<HttpTransport>()>;

// A transport over a network access manager of its own. A pending request keeps it alive, so a
// client may be dropped while its request runs. Redirects are followed within the same origin
// only; a redirect elsewhere comes back as the 3xx reply, so no header ever travels to another
// host.
std::shared_ptr<HttpTransport> makeNetworkTransport();

// The factory of network transports.
TransportFactory networkTransportFactory();

} // namespace tav::sync
