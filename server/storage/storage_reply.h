#pragma once

#include "base/json.h"
#include "server/http/http_responder.h"
#include "server/live/notice.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace tav::server {

class StorageWorkers;

struct Storage;

// An answer made on a storage worker, with the notices the event loop passes on once it is sent.
struct Answer
{
    int status = 200;
    QByteArray mimeType = "application/json";
    QByteArray body;
    HttpResponder::Headers headers;
    std::vector<Notice> notices; // for the event loop to pass on
    QString userId; // the account the request was signed in with, when it was

    static Answer json(int status, const Json &body);
    // {"error": text}
    static Answer error(int status, const QString &text, HttpResponder::Headers headers = {});
    static Answer bytes(
        int status, QByteArray mimeType, QByteArray body, HttpResponder::Headers headers = {});
};

// The answer for an exception of a request's work: a RequestError as it says, anything else 500
// with an ERROR line in the log.
Answer answerForError(std::exception_ptr error);

using SharedResponder = std::shared_ptr<HttpResponder>;

inline SharedResponder share(HttpResponder &responder)
{
    return std::make_shared<HttpResponder>(std::move(responder));
}

// Runs work on the storage workers in the order of orderKey and answers the request with what
// it returns, or with the error it threw. `then` runs on the event loop before the answer is
// sent, with the answer (it may change it, or take the responder for a later answer). When the
// workers are full the request is answered 503 with Retry-After.
void answerFromStorage(StorageWorkers &workers, const SharedResponder &responder,
    const QString &orderKey, std::function<Answer(Storage &)> work,
    std::function<void(Answer &)> then = {}, bool anonymous = false);

} // namespace tav::server
