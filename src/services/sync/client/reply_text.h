#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace tav::sync {

// The text of a reply body by the charset of its content type: UTF-8 for application/json
// without a charset, the named charset when one is given, ISO-8859-1 otherwise (also for a
// charset this program does not know).
QString decodeReplyText(const QByteArray &contentType, const QByteArray &body);
// The same text in UTF-8.
std::string decodeReplyUtf8(const QByteArray &contentType, const QByteArray &body);

} // namespace tav::sync
