/*
 * Turns the outcome of a storage job into the HTTP reply. The job returns its Answer on a worker
 * thread; the completion later replaces it with an error answer or lets the caller adjust it, then
 * writes it to the responder. Both closures share one heap-held Answer, which the worker has
 * finished writing before the completion reads it.
 */
#include "server/storage/storage_reply.h"

#include "server/http/request_error.h"
#include "server/server_log.h"
#include "server/storage/database.h"
#include "server/storage/storage_workers.h"

namespace tav::server {

Answer Answer::json(int status, const Json &body)
{
    Answer answer;
    answer.status = status;
    answer.body = QByteArray::fromStdString(dumpJson(body));
    return answer;
}

Answer Answer::error(int status, const QString &text, HttpResponder::Headers headers)
{
    Json body = Json::object();
    body["error"] = text.toStdString();
    Answer answer = json(status, body);
    answer.headers = std::move(headers);
    return answer;
}

Answer Answer::bytes(
    int status, QByteArray mimeType, QByteArray body, HttpResponder::Headers headers)
{
    Answer answer;
    answer.status = status;
    answer.mimeType = std::move(mimeType);
    answer.body = std::move(body);
    answer.headers = std::move(headers);
    return answer;
}

// Rethrows the exception to sort it by type. The handlers are tried from top to bottom, so the
// specific types must stay above std::exception. Only a RequestError's own text reaches the
// client; details of the others go to the log.
Answer answerForError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RequestError &e) {
        return Answer::error(e.status(), e.text(), e.headers());
    } catch (const StorageError &e) {
        serverError(QStringLiteral("Datenbankfehler: ") + QString::fromStdString(e.what()));
    } catch (const std::exception &e) {
        serverError(QStringLiteral("Fehler: ") + QString::fromStdString(e.what()));
    } catch (...) {
        serverError(QStringLiteral("Unbekannter Fehler"));
    }
    return Answer::error(500, QStringLiteral("Internal server error."));
}

void answerFromStorage(StorageWorkers &workers, const SharedResponder &responder,
    const QString &orderKey, std::function<Answer(Storage &)> work,
    std::function<void(Answer &)> then, bool anonymous)
{
    auto result = std::make_shared<Answer>();
    const bool started = workers.submit(
        orderKey, [result, work = std::move(work)](Storage &storage) { *result = work(storage); },
        [result, responder, then = std::move(then)](std::exception_ptr error) {
            // After an exception `then` is skipped, so it sees only an answer the work returned.
            if (error)
                *result = answerForError(error);
            else if (then)
                then(*result);
            responder->bytes(result->status, result->mimeType, result->body, result->headers);
        },
        anonymous ? StorageWorkers::Lane::Anonymous : StorageWorkers::Lane::SignedIn);
    // A refused job never reaches its completion, so this is its one reply.
    if (!started)
        responder->error(503, QStringLiteral("The server is busy. Please try again shortly."),
            {{"Retry-After", "2"}});
}

} // namespace tav::server
