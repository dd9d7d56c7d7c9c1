#pragma once

#include <QByteArray>
#include <QString>

namespace tav {

// The MIME type of a picture of the kinds that travel to the sync server (PNG, JPEG, GIF, WebP,
// BMP, HEIC), told by its first bytes; empty for anything else. The file name and the type a
// sender names are not trusted: only the bytes decide.
QString pictureKind(const QByteArray &bytes);

} // namespace tav
