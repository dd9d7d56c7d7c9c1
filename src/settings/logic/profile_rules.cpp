/*
 * Finds the account's picture among the members of its spaces, checks and packs a new picture for
 * sending, and formats the about line. The functions keep no state. pictureRefusal runs from the
 * cheapest test to the dearest (size, first bytes, image header, decoding), and avatarUploadBody
 * does no checking of its own, so the refusal has to be asked for first.
 */
#include "settings/logic/profile_rules.h"

#include "base/picture_kind.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace tav::settings {

std::optional<QString> profileAvatar(const QList<model::Space> &spaces, const QString &email)
{
    if (email.isEmpty())
        return std::nullopt;
    // A matching member without a picture does not end the search; a later space may hold the same
    // person with one.
    for (const model::Space &space : spaces)
        for (const model::SpaceMember &member : space.members)
            if (!member.email.isEmpty() && member.email.compare(email, Qt::CaseInsensitive) == 0
                && member.avatar && !member.avatar->isEmpty())
                return member.avatar;
    return std::nullopt;
}

QString imageMimeType(const QString &path)
{
    // Only what follows the last dot counts, so "a.png.JPG" gives jpg.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (extension == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (extension == QLatin1String("bmp"))
        return QStringLiteral("image/bmp");
    if (extension == QLatin1String("heic") || extension == QLatin1String("heif"))
        return QStringLiteral("image/heic");
    return QStringLiteral("image/png");
}

std::optional<QString> pictureRefusal(const QByteArray &bytes)
{
    // Exactly 5 MiB still passes; a caller that reads one byte more than the limit gets its
    // refusal here.
    if (bytes.size() > kMaxPictureBytes)
        return QStringLiteral("Pictures can be at most 5 MB.");
    // Only the kinds the server keeps (told by the first bytes), even when Qt could read more.
    if (pictureKind(bytes).isEmpty())
        return QStringLiteral("This file is not a picture.");
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asked before decoding, because the scaled size is derived from it: 4000x3000 becomes
    // 256x192, and a 10000x10 strip would become 256x0, which expandedTo raises to 256x1.
    const QSize size = reader.size();
    if (!reader.canRead() || size.isEmpty())
        return QStringLiteral("This file is not a picture.");
    // Decoded small: the whole picture is read, without holding all its pixels.
    reader.setScaledSize(size.scaled(QSize(256, 256), Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    // A file can have a readable header and still fail to decode; only reading the pixels shows
    // that.
    if (reader.read().isNull())
        return QStringLiteral("This file is not a picture.");
    return std::nullopt;
}

Json avatarUploadBody(const QByteArray &bytes, const QString &mimeType)
{
    Json body = Json::object();
    body["typ"] = mimeType.toStdString();
    body["data"] = bytes.toBase64().toStdString();
    return body;
}

QString aboutLineText(const QString &version, const QString &build)
{
    return QStringLiteral("Tavrino %1 (%2)").arg(version, build);
}

} // namespace tav::settings
