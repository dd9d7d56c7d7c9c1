#include "services/update/feedback_sender.h"

#include "base/json.h"
#include "base/log.h"
#include "services/sync/http_transport.h"

#include <QUrl>

namespace tav::update {

QByteArray feedbackBody(const FeedbackMessage &message)
{
    Json body = Json::object();
    body["text"] = message.text.trimmed().toStdString();
    body["reply"] = message.reply;
    body["version"] = message.version.toStdString();
    body["platform"] = "linux";
    return QByteArray::fromStdString(dumpJson(body));
}

void sendFeedback(sync::HttpTransport &transport, const QString &serverUrl,
    const std::optional<QString> &token, const FeedbackMessage &message,
    std::function<void(bool)> done)
{
    QString base = serverUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    sync::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(base + QStringLiteral("/feedback"));
    request.headers = {{"content-type", "application/json"}};
    if (message.reply && token && !token->isEmpty())
        request.headers.append({"authorization", "Bearer " + token->toUtf8()});
    request.body = feedbackBody(message);
    request.timeoutMs = 15'000;
    transport.send(request, [done = std::move(done)](const sync::HttpResponse &response) {
        if (response.failure) {
            logInfo(QStringLiteral("Rueckmeldung nicht angekommen: %1").arg(*response.failure));
            done(false);
        } else if (response.status != 200) {
            logInfo(
                QStringLiteral("Rueckmeldung nicht angekommen: Status %1").arg(response.status));
            done(false);
        } else {
            done(true);
        }
    });
}

} // namespace tav::update
