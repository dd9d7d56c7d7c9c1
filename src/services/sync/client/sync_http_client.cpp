/*
 * Sends JSON requests to the sync server and turns the replies into JsonResults. getJson, postJson
 * and deleteJson fill in an HttpRequest and pass it to sendServerRequest, which checks the
 * address, hands the request to the transport and has interpretServerReply judge what comes back.
 * That function reports trouble by throwing, and the exception is stored in the result for the
 * handler. checkServerHealth goes to the transport directly and reads only the status.
 */
#include "services/sync/client/sync_http_client.h"

#include "base/errors.h"
#include "base/log.h"
#include "services/sync/client/reply_limits.h"
#include "services/sync/client/reply_text.h"
#include "services/sync/client/service_endpoints.h"
#include "services/sync/client/sync_error.h"

#include <QTimer>
#include <QUrlQuery>

namespace tav::sync {

namespace {

// Runs the handler on a later turn of the event loop, as a network reply would.
void later(JsonHandler done, JsonResult result)
{
    // The lambda owns both handler and result, since the caller's copies are gone when the timer
    // fires.
    QTimer::singleShot(0, [done = std::move(done), result = std::move(result)] { done(result); });
}

} // namespace

// A null transport passed explicitly is replaced by a network one, so the request methods can use
// m_transport without a test.
SyncHttpClient::SyncHttpClient(
    QString serverUrl, std::optional<QString> token, std::shared_ptr<HttpTransport> transport)
    : m_serverUrl(std::move(serverUrl))
    , m_token(std::move(token))
    , m_transport(transport ? std::move(transport) : makeNetworkTransport())
{ }

QUrl SyncHttpClient::buildRequestUri(
    const QString &path, const std::optional<QMap<QString, QString>> &query) const
{
    QUrl url(m_serverUrl + path);
    if (query) {
        QUrlQuery q;
        for (auto it = query->cbegin(); it != query->cend(); ++it)
            q.addQueryItem(it.key(), it.value());
        url.setQuery(q);
    }
    return url;
}

QList<QPair<QByteArray, QByteArray>> SyncHttpClient::requestHeaders() const
{
    QList<QPair<QByteArray, QByteArray>> headers = {{"content-type", "application/json"}};
    if (m_token)
        headers.append({"authorization", "Bearer " + m_token->toUtf8()});
    return headers;
}

void SyncHttpClient::getJson(const QString &path, JsonHandler done,
    const std::optional<QMap<QString, QString>> &query, int timeoutMs) const
{
    HttpRequest request;
    request.method = "GET";
    request.url = buildRequestUri(path, query);
    request.headers = requestHeaders();
    request.timeoutMs = timeoutMs;
    sendServerRequest(std::move(request), path, std::move(done));
}

void SyncHttpClient::postJson(const QString &path, const Json &body, JsonHandler done) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = buildRequestUri(path);
    request.headers = requestHeaders();
    request.body = QByteArray::fromStdString(dumpJson(body));
    sendServerRequest(std::move(request), path, std::move(done));
}

void SyncHttpClient::deleteJson(const QString &path, const Json &body, JsonHandler done) const
{
    HttpRequest request;
    request.method = "DELETE";
    request.url = buildRequestUri(path);
    request.headers = requestHeaders();
    request.body = QByteArray::fromStdString(dumpJson(body));
    sendServerRequest(std::move(request), path, std::move(done));
}

void SyncHttpClient::sendServerRequest(
    HttpRequest request, const QString &path, JsonHandler done) const
{
    // The check comes before the transport sees the request, because the headers may hold the
    // bearer token. The failure goes through later() so that the handler does not run inside this
    // call, and the address is shown without user info and query, which could hold private data.
    if (!mayCarryCredentials(request.url)) {
        later(std::move(done),
            JsonResult::failure(std::make_exception_ptr(SyncError(
                QStringLiteral("The server address must start with https:// (plain http is "
                               "only allowed for this computer): ")
                    + request.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery),
                false))));
        return;
    }
    // The lambda does not capture this, so the client may be destroyed while the request runs.
    m_transport->send(request, [path, done = std::move(done)](HttpResponse response) {
        if (response.failure) {
            logWarn(
                QStringLiteral("Server nicht erreichbar (%1): %2").arg(path, *response.failure));
            done(JsonResult::failure(std::make_exception_ptr(SyncError::unreachable())));
            return;
        }
        try {
            done(JsonResult::success(interpretServerReply(response, path)));
        } catch (...) {
            done(JsonResult::failure(std::current_exception()));
        }
    });
}

Json interpretServerReply(const HttpResponse &response, const QString &path)
{
    const std::string text = decodeReplyUtf8(response.contentType, response.body);
    Json object = Json::object();
    // The body is read before the status is judged, so an error reply whose body is not JSON ends
    // as a FormatError rather than a SyncError. An empty body stands for {}, so a 204 gives an
    // empty object.
    if (!text.empty()) {
        object = parseJsonWithinLimits(text);
        if (!object.is_object())
            throw TypeError(
                "the server's reply is a JSON " + jsonKindName(object) + ", not an object");
    }
    if (response.status >= 300 && response.status < 400) {
        const QString message
            = QStringLiteral("The server sent this request elsewhere (status %1).")
                  .arg(response.status);
        logWarn(
            QStringLiteral("Server meldet %1: %2 %3").arg(path).arg(response.status).arg(message));
        throw SyncError(message, false, response.status);
    }
    if (response.status < 400)
        return object;
    QString message = QStringLiteral("Request failed");
    // A text error is used as it is, another kind is dumped as JSON, and a null or absent one
    // leaves the default message.
    if (auto it = object.find("error"); it != object.end() && !it->is_null())
        message = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                  : QString::fromStdString(dumpJson(*it));
    logWarn(QStringLiteral("Server meldet %1: %2 %3").arg(path).arg(response.status).arg(message));
    throw SyncError(message, response.status == 401, response.status);
}

void SyncHttpClient::checkServerHealth(std::function<void(bool)> done) const
{
    HttpRequest request;
    request.method = "GET";
    request.url = buildRequestUri(QStringLiteral("/health"));
    request.timeoutMs = kHealthTimeoutMs;
    // The address check is not needed here, as the request carries no token. Only 200 counts as
    // healthy; a 204 or an unfollowed redirect gives false.
    m_transport->send(request, [done = std::move(done)](HttpResponse response) {
        done(!response.failure && response.status == 200);
    });
}

} // namespace tav::sync
