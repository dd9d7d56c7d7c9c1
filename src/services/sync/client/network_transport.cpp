/*
 * Carries one HttpRequest over Qt Network and hands back one HttpResponse. send() starts the
 * reply, then attaches a timer and, when a cap is given, a progress check; both stop the exchange
 * by setting a shared flag and aborting. The finished handler is the one place where the outcome
 * is decided, from those flags and the HTTP status. All of this runs through signals, so the
 * calling thread needs an event loop.
 */
#include "services/sync/client/http_transport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace tav::sync {

namespace {

class NetworkTransport final : public HttpTransport
{
public:
    void send(const HttpRequest &request, std::function<void(HttpResponse)> done) override;

private:
    // Shared with every pending request, and deleted through the event loop: the last owner
    // may let go while one of the manager's replies is being destroyed.
    std::shared_ptr<QNetworkAccessManager> m_manager {
        new QNetworkAccessManager, [](QNetworkAccessManager *m) { m->deleteLater(); }};
};

void NetworkTransport::send(const HttpRequest &request, std::function<void(HttpResponse)> done)
{
    QNetworkRequest qrequest(request.url);
    for (const auto &[name, value] : request.headers)
        qrequest.setRawHeader(name, value);
    qrequest.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = request.method == "GET" && request.body.isEmpty()
        ? m_manager->get(qrequest)
        : m_manager->sendCustomRequest(qrequest, request.method, request.body);

    // The time limit covers the whole exchange, not only a pause in the transfer.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    auto timedOut = std::make_shared<bool>(false);
    // The flag is set before abort(), because abort() emits finished and the handler reads the
    // flag there.
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    timer->start(request.timeoutMs);

    // A body past the cap is not read to its end.
    auto tooLarge = std::make_shared<bool>(false);
    if (request.maxBodyBytes > 0) {
        const qint64 cap = request.maxBodyBytes;
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
            [reply, tooLarge, cap](qint64 received, qint64) {
                // A body of exactly the cap passes: with a cap of 100, 100 bytes go on and 101
                // abort.
                if (received > cap && !*tooLarge) {
                    *tooLarge = true;
                    reply->abort();
                }
            });
    }

    auto manager = m_manager;
    const int timeoutMs = request.timeoutMs;
    const qint64 cap = request.maxBodyBytes;
    QObject::connect(reply, &QNetworkReply::finished, reply,
        [manager, reply, timedOut, tooLarge, timeoutMs, cap, done = std::move(done)] {
            HttpResponse response;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // The flags come before the status: an aborted reply may already have status 200, and
            // testing that first would pass a cut-off body as a full one. The cap is checked again
            // on the bytes held, for a surplus that no progress signal reported.
            if (*tooLarge || (cap > 0 && reply->bytesAvailable() > cap)) {
                response.failure = QStringLiteral("Antwort größer als %1 Bytes").arg(cap);
            } else if (*timedOut) {
                response.failure = QStringLiteral("Zeitüberschreitung nach %1 ms").arg(timeoutMs);
            } else if (!status.isValid() || status.toInt() == 0) {
                response.failure = reply->errorString();
            } else {
                // A 404 or 500 also lands here: Qt counts it as an error, but it has a status, so
                // it is a reply and not a transport failure.
                response.status = status.toInt();
                response.contentType = reply->rawHeader("Content-Type");
                response.body = reply->readAll();
            }
            reply->deleteLater();
            done(std::move(response));
        });
}

} // namespace

std::shared_ptr<HttpTransport> makeNetworkTransport()
{
    return std::make_shared<NetworkTransport>();
}

TransportFactory networkTransportFactory()
{
    return [] { return makeNetworkTransport(); };
}

} // namespace tav::sync
