/*
 * Builds the feedback JSON and posts it through a SyncHttpClient, reporting the outcome through
 * done. feedbackBody gives the same object as bytes; both take it from feedbackJson, so their
 * fields cannot differ.
 */
#include "services/update/feedback_sender.h"

#include "base/json.h"
#include "base/log.h"
#include "services/sync/client/sync_error.h"
#include "services/sync/client/sync_http_client.h"

namespace tav::update {

namespace {

Json feedbackJson(const FeedbackMessage &message)
{
    Json body = Json::object();
    body["text"] = message.text.trimmed().toStdString();
    body["reply"] = message.reply;
    body["version"] = message.version.toStdString();
    body["platform"] = "linux";
    return body;
}

} // namespace

QByteArray feedbackBody(const FeedbackMessage &message)
{
    return QByteArray::fromStdString(dumpJson(feedbackJson(message)));
}

void sendFeedback(std::shared_ptr<sync::HttpTransport> transport, const QString &serverUrl,
    const std::optional<QString> &token, const FeedbackMessage &message,
    std::function<void(bool)> done)
{
    QString base = serverUrl;
    // All trailing slashes go, since the path passed below begins with one: a base ending in "//"
    // ends in none.
    while (base.endsWith(u'/'))
        base.chop(1);
    // An empty token counts as none, so it too leads to a client without a token.
    const std::optional<QString> sentToken
        = message.reply && token && !token->isEmpty() ? token : std::nullopt;
    const sync::SyncHttpClient client(base, sentToken, std::move(transport));
    client.postJson(QStringLiteral("/feedback"), feedbackJson(message),
        [done = std::move(done)](sync::JsonResult result) {
            if (!result.ok()) {
                logInfo(QStringLiteral("Rueckmeldung nicht angekommen: %1")
                            .arg(sync::failureText(result.error())));
                done(false);
                return;
            }
            done(true);
        });
}

} // namespace tav::update
