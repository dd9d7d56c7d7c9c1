#pragma once

// A short message to the vendor, posted to the sync server's /feedback. Sent without a name,
// the request carries no token at all, so the server cannot tie it to an account.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tav::sync {
class HttpTransport;
}

namespace tav::update {

struct FeedbackMessage
{
    QString text; // trimmed before it is sent
    bool reply = true; // the user allows a reply
    QString version; // the application's version, empty when unknown
};

// {"text": …, "reply": …, "version": …, "platform": "linux"}
QByteArray feedbackBody(const FeedbackMessage &message);

// Posts the message to <serverUrl>/feedback through the server client (with the bearer token
// only when a reply is allowed; a token never goes over plain HTTP to another computer); `done`
// gets true for an accepted post, else false after the INFO line "Rueckmeldung nicht
// angekommen: <error>".
void sendFeedback(std::shared_ptr<sync::HttpTransport> transport, const QString &serverUrl,
    const std::optional<QString> &token, const FeedbackMessage &message,
    std::function<void(bool)> done);

} // namespace tav::update
