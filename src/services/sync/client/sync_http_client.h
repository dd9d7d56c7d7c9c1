#pragma once

#include "services/sync/client/http_transport.h"
#include "services/sync/client/json_result.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tav::sync {

using JsonHandler = std::function<void(JsonResult)>;

// The one client of the sync server: joins the base URL with a path, adds the JSON and bearer
// headers, applies the time-out, and turns transport failures and error statuses into
// SyncError, writing the matching WARN line. It holds nothing beyond what it is made with;
// make a fresh one for every use (createServerClient of the sync controller). Every handler
// runs later on the event loop, exactly once.
class SyncHttpClient
{
public:
    static constexpr int kDefaultTimeoutMs = 10'000;
    static constexpr int kHealthTimeoutMs = 3'000;

    SyncHttpClient(QString serverUrl, std::optional<QString> token,
        std::shared_ptr<HttpTransport> transport = makeNetworkTransport());

    const QString &serverUrl() const { return m_serverUrl; }
    const std::optional<QString> &token() const { return m_token; }

    // serverUrl followed directly by the path (nothing added or removed), with the query.
    QUrl buildRequestUri(const QString &path,
        const std::optional<QMap<QString, QString>> &query = std::nullopt) const;
    // "content-type: application/json" and, only with a token, "authorization: Bearer <token>".
    QList<QPair<QByteArray, QByteArray>> requestHeaders() const;

    void getJson(const QString &path, JsonHandler done,
        const std::optional<QMap<QString, QString>> &query = std::nullopt,
        int timeoutMs = kDefaultTimeoutMs) const;
    void postJson(const QString &path, const Json &body, JsonHandler done) const;
    void deleteJson(const QString &path, const Json &body, JsonHandler done) const;

    // Runs one request and interprets its reply; the path serves the log lines only. Passwords
    // and tokens go only over HTTPS or to a loopback host: any other plain-HTTP address fails
    // with a SyncError and sends nothing.
    void sendServerRequest(HttpRequest request, const QString &path, JsonHandler done) const;

    // GET /health without headers, 3 seconds: true only for status 200. Never fails, never logs.
    void checkServerHealth(std::function<void(bool)> done) const;

private:
    QString m_serverUrl;
    std::optional<QString> m_token;
    std::shared_ptr<HttpTransport> m_transport;
};

// The reply of the sync server as the client reads it: the body decoded by its charset; empty
// text is an empty object; other text must be a JSON object (else the parse or type error is
// thrown); a status of 400 or more throws a SyncError with the reply's "error" text ("Request
// failed" without one), unauthorized for 401, after the WARN line "Server meldet <path>:
// <status> <message>". A redirect that was not followed (3xx) is a SyncError too.
Json interpretServerReply(const HttpResponse &response, const QString &path);

} // namespace tav::sync
