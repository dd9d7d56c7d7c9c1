#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QString>

namespace tav::api {

// One answer of the local API: status, content type and body.
struct ApiReply
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;

    // The JSON text of the value.
    static ApiReply json(const Json &value, int status = 200);
    // {"error": text}
    static ApiReply error(int status, const QString &text);
    static ApiReply plain(int status, const QByteArray &text);
};

// The answer as it goes on the wire. headOnly: the answer to HEAD, the head alone with the body's
// Content-Length. close: the connection ends after it.
QByteArray answerBytes(const ApiReply &reply, bool headOnly, bool close);

} // namespace tav::api
