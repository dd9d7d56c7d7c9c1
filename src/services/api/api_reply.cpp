/*
 * Builds the replies of the API and turns them into HTTP/1.1 bytes. The factories fix status,
 * content type and body, error going through json, and answerBytes adds the status line and header
 * fields.
 */
#include "services/api/api_reply.h"

namespace tav::api {

ApiReply ApiReply::json(const Json &value, int status)
{
    return {status, "application/json", QByteArray::fromStdString(dumpJson(value))};
}

ApiReply ApiReply::error(int status, const QString &text)
{
    Json body = Json::object();
    body["error"] = text.toStdString();
    return json(body, status);
}

ApiReply ApiReply::plain(int status, const QByteArray &text)
{
    return {status, "text/plain", text};
}

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        // A status not listed still gets a phrase: 502 reads "Internal Server Error", 409 reads
        // "Error".
        return status >= 500 ? "Internal Server Error" : "Error";
    }
}

} // namespace

QByteArray answerBytes(const ApiReply &reply, bool headOnly, bool close)
{
    QByteArray bytes;
    bytes.reserve(reply.body.size() + 160);
    bytes += "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    bytes += "Content-Type: " + reply.contentType + "\r\n";
    // Counts the body even when headOnly leaves it out. The size is in bytes, not characters, and
    // the client finds the end of the answer by it.
    bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (close)
        bytes += "Connection: close\r\n";
    bytes += "\r\n";
    if (!headOnly)
        bytes += reply.body;
    return bytes;
}

} // namespace tav::api
