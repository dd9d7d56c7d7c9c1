/*
 * Splits a request head into method, path and trimmed header fields in one pass, noting the body
 * length facts on the way.
 */
#include "base/http_head.h"

namespace tav {

QByteArray HttpHead::header(const QByteArray &name) const
{
    // Searched from the back, so of a repeated field the value that came last wins.
    for (auto it = headers.crbegin(); it != headers.crend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return {};
}

HttpHead readHttpHead(const QByteArray &head)
{
    HttpHead facts;
    const QList<QByteArray> lines = head.split('\n');
    if (!lines.isEmpty()) {
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        facts.method = requestLine.value(0);
        // "GET /a?x=1 HTTP/1.1" gives "/a"; value(1) yields an empty path when the line has one
        // word.
        facts.path = requestLine.value(1).split('?').first();
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        // Counted before the colon is looked for, so a line without one counts too, though it
        // never reaches headers.
        ++facts.fields;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            facts.contentLength = value.toLongLong(&ok);
            facts.badLength = !ok || facts.contentLength < 0;
        } else if (name == "transfer-encoding") {
            facts.chunked = value.toLower().contains("chunked");
        }
        facts.headers.append({name, value});
    }
    return facts;
}

} // namespace tav
