#pragma once

// A scripted transport: records every request and answers it with the next reply in line, on
// a later turn of the event loop, or holds it until the test answers it.

#include "services/sync/client/http_transport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tav::sync::testing {

class FakeTransport final : public HttpTransport
{
public:
    struct Pending
    {
        HttpRequest request;
        std::function<void(HttpResponse)> done;
    };

    void send(const HttpRequest &request, std::function<void(HttpResponse)> done) override
    {
        requests.push_back(request);
        if (route) {
            std::optional<HttpResponse> response = route(request);
            if (!response) {
                pending.push_back({request, std::move(done)});
                return;
            }
            QTimer::singleShot(0, [done = std::move(done), r = *response] { done(r); });
            return;
        }
        if (replies.empty()) {
            pending.push_back({request, std::move(done)});
            return;
        }
        HttpResponse response = replies.front();
        replies.pop_front();
        QTimer::singleShot(0, [done = std::move(done), response] { done(response); });
    }

    // Queues a reply for the next request.
    void reply(int status, QByteArray body = {}, QByteArray contentType = "application/json")
    {
        HttpResponse r;
        r.status = status;
        r.body = std::move(body);
        r.contentType = std::move(contentType);
        replies.push_back(r);
    }
    void fail(const QString &failure)
    {
        HttpResponse r;
        r.failure = failure;
        replies.push_back(r);
    }

    static HttpResponse json(int status, QByteArray body)
    {
        HttpResponse r;
        r.status = status;
        r.body = std::move(body);
        r.contentType = "application/json";
        return r;
    }
    static HttpResponse failure(const QString &text)
    {
        HttpResponse r;
        r.failure = text;
        return r;
    }
    // Paths of the requests so far ("POST /auth/login"), with the base URL's path left out.
    QStringList log(const QString &base) const
    {
        QStringList out;
        for (const HttpRequest &r : requests)
            out.append(QString::fromLatin1(r.method) + u' ' + r.url.toString().mid(base.size()));
        return out;
    }

    // When set, answers every request (none: the request is held in `pending`).
    std::function<std::optional<HttpResponse>(const HttpRequest &)> route;
    std::deque<HttpResponse> replies;
    std::deque<Pending> pending;
    QList<HttpRequest> requests;
};

// A factory that hands out one shared fake transport.
inline TransportFactory factoryOf(const std::shared_ptr<FakeTransport> &transport)
{
    return [transport] { return transport; };
}

// Runs the event loop until pred() holds or the time is up.
inline bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    // A precise timer: a coarse one may fire a little early, and the loop would then wait for
    // whatever event comes next.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        wake.start(int(std::max<qint64>(1, deadline.remainingTime())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace tav::sync::testing
