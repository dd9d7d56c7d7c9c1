#include "services/sync/client/reply_text.h"

#include <QList>
#include <QStringDecoder>

namespace tav::sync {

namespace {

struct ContentType
{
    QByteArray mediaType; // lower case
    QByteArray charset; // as given, without quotes; empty when none
};

ContentType readContentType(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    ContentType result;
    result.mediaType = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray charset = param.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
        result.charset = charset;
        break;
    }
    return result;
}

} // namespace

QString decodeReplyText(const QByteArray &contentType, const QByteArray &body)
{
    const auto [mediaType, charset] = readContentType(contentType);
    if (charset.isEmpty()) {
        if (mediaType == "application/json")
            return QString::fromUtf8(body);
        return QString::fromLatin1(body);
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(body);
    return decoder.decode(body);
}

std::string decodeReplyUtf8(const QByteArray &contentType, const QByteArray &body)
{
    // A reply in UTF-8 that is valid and has no byte order mark decodes to itself: its bytes
    // are taken as they are, without the way through UTF-16.
    const auto [mediaType, charset] = readContentType(contentType);
    const bool utf8
        = charset.isEmpty() ? mediaType == "application/json" : charset.toLower() == "utf-8";
    if (utf8 && !body.startsWith("\xef\xbb\xbf") && body.isValidUtf8())
        return body.toStdString();
    return decodeReplyText(contentType, body).toStdString();
}

} // namespace tav::sync
