#pragma once

// The rules of the Profile page: which picture shows, what is sent, what is refused before
// sending, and the about line.

#include "base/json.h"
#include "model/records/space.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tav::settings {

// The largest picture the sync server takes (its maxAvatarBytes), 5 MiB.
inline constexpr qint64 kMaxPictureBytes = 5LL * 1024 * 1024;

// The first avatar set among the members whose e-mail equals the account's, ignoring case,
// spaces in list order and members in order; none without one (or without an e-mail).
std::optional<QString> profileAvatar(const QList<model::Space> &spaces, const QString &email);

// The MIME type by the path's extension, compared lower-cased: jpg and jpeg image/jpeg, gif
// image/gif, webp image/webp, bmp image/bmp, heic and heif image/heic, anything else image/png.
QString imageMimeType(const QString &path);

// Why the file's bytes are not sent: larger than the server takes, or not a picture this
// computer can read. None when they may go.
std::optional<QString> pictureRefusal(const QByteArray &bytes);

// The body of POST /me/avatar: {"typ": <MIME type>, "data": <standard base64 of the bytes>}.
Json avatarUploadBody(const QByteArray &bytes, const QString &mimeType);

// "Tavrino <version> (<build>)".
QString aboutLineText(const QString &version, const QString &build);

} // namespace tav::settings
