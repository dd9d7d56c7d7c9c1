#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace tav {

// What a guard reads of an HTTP request head (request line and header fields, without the
// blank line) before the HTTP server parses the request: the method, the path, how many header
// fields there are, and how long the body will be.
struct HttpHead
{
    QByteArray method;
    QByteArray path; // without the query
    int fields = 0;
    qint64 contentLength = 0;
    bool chunked = false;
    bool badLength = false; // a Content-Length that is no number or negative
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased, values trimmed

    // The last value of the header field (name lower-cased); empty when there is none.
    QByteArray header(const QByteArray &name) const;
};

HttpHead readHttpHead(const QByteArray &head);

} // namespace tav
