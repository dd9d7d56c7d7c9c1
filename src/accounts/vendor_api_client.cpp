/*
 * Posts the two e-mail code requests as JSON and turns each answer into nothing, for success, or a
 * sentence to show. The public methods only build a body and pass it with a path and a log prefix
 * to post(), which sends it and judges the reply. An answer that is not a clear success gets its
 * sentence from codeErrorText().
 */
#include "accounts/vendor_api_client.h"

#include "base/log.h"
#include "services/sync/client/reply_text.h"

namespace tav::accounts {

// An empty factory is replaced by the network one, so post() can call m_transports without a
// check.
VendorApiClient::VendorApiClient(QString baseUrl, sync::TransportFactory transports)
    : m_baseUrl(std::move(baseUrl))
    , m_transports(transports ? std::move(transports) : sync::networkTransportFactory())
{ }

void VendorApiClient::requestEmailCode(
    const QString &email, const QString &name, bool renew, Done done) const
{
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["name"] = name.toStdString();
    body["renew"] = renew;
    post(QStringLiteral("/signup.php"), body, QStringLiteral("Code anfordern fehlgeschlagen: "),
        std::move(done));
}

void VendorApiClient::verifyEmailCode(const QString &code, const QString &email, Done done) const
{
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["code"] = code.toStdString();
    post(QStringLiteral("/verify.php"), body, QStringLiteral("Code pruefen fehlgeschlagen: "),
        std::move(done));
}

void VendorApiClient::post(
    const QString &path, const Json &body, const QString &logPrefix, Done done) const
{
    sync::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_baseUrl + path);
    request.headers = {{"content-type", "application/json"}};
    request.body = QByteArray::fromStdString(dumpJson(body));
    request.timeoutMs = kTimeoutMs;
    // The handler captures the prefix and done but not this, so it does not touch the client when
    // the reply arrives.
    m_transports()->send(request, [logPrefix, done = std::move(done)](sync::HttpResponse response) {
        // The transport's own failure text goes to the log only; the user gets one fixed sentence.
        if (response.failure) {
            logInfo(logPrefix + *response.failure);
            done(QStringLiteral("No connection. Please try again."));
            return;
        }
        // Stays an empty object when the body does not parse or holds something else, such as a
        // list. No "ok" is found then, and codeErrorText() ends at its general sentence.
        Json reply = Json::object();
        try {
            const Json parsed = parseJson(
                sync::decodeReplyText(response.contentType, response.body).toStdString());
            if (parsed.is_object())
                reply = parsed;
        } catch (const std::exception &) { }
        const auto ok = reply.find("ok");
        // Both the status and a boolean true are required: status 201 with "ok": true, or status
        // 200 with "ok": 1, still counts as a failure.
        if (response.status == 200 && ok != reply.end() && ok->is_boolean() && ok->get<bool>()) {
            done(std::nullopt);
            return;
        }
        done(codeErrorText(reply));
    });
}

QString codeErrorText(const Json &reply)
{
    const auto errorIt = reply.is_object() ? reply.find("error") : reply.end();
    const std::string error
        = errorIt != reply.end() && errorIt->is_string() ? errorIt->get<std::string>() : "";
    if (error == "invalid") {
        const auto leftIt = reply.find("left");
        // A "left" of 1 gives "1 try left." and 3 gives "3 tries left."; zero, a negative number,
        // a text or no value at all gives the sentence without a count.
        if (leftIt != reply.end() && leftIt->is_number_integer() && leftIt->get<int64_t>() > 0) {
            const int64_t left = leftIt->get<int64_t>();
            return QStringLiteral("That code is not right. %1 %2 left.")
                .arg(left)
                .arg(left == 1 ? QStringLiteral("try") : QStringLiteral("tries"));
        }
        return QStringLiteral("That code is not right.");
    }
    if (error == "expired")
        return QStringLiteral("The code has expired. Ask for a new one.");
    if (error == "too_many")
        return QStringLiteral("Too many wrong codes. Ask for a new one.");
    // The service's limit on requests per network, which says nothing about the code typed.
    if (error == "rate_limited")
        return QStringLiteral("Too many requests. Try again in a minute.");
    if (error == "invalid_email")
        return QStringLiteral("That email address does not look right.");
    if (error == "unknown_domain")
        return QStringLiteral("We could not find that email domain.");
    if (error == "mail_failed")
        return QStringLiteral("We could not send the email. Please try again in a moment.");
    return QStringLiteral("Something went wrong. Please try again.");
}

} // namespace tav::accounts
