/*
 * Builds, recognises and takes apart the texts that name stored pictures by the hash of their
 * bytes, using string tests alone and never touching the disk. Checks go from loose to strict: the
 * prefix test, the cut that yields the hash part, then the full test of length, digits and
 * extension. Building hashes the bytes and normalises the extension, so its result passes the full
 * test.
 */
#include "brainstorm/images/image_ref.h"

#include <QCryptographicHash>

#include <array>

namespace tav::brainstorm {
namespace {

const QString kPrefix = QStringLiteral("bild:");
constexpr std::array kExtensions {"png", "jpg", "jpeg", "gif", "webp", "bmp", "heic", "heif"};

bool isKnownExtension(const QString &extension)
{
    for (const char *known : kExtensions) {
        if (extension == QLatin1String(known))
            return true;
    }
    return false;
}

} // namespace

bool isImageRef(const QString &text)
{
    return text.startsWith(kPrefix);
}

// Cuts without checking the digits: "bild:ab.png" gives "ab" and a bare "bild:" gives an empty
// text, so a caller that needs a real hash tests isValidImageRef first.
std::optional<QString> imageRefHash(const QString &text)
{
    if (!isImageRef(text))
        return std::nullopt;
    const QString rest = text.mid(kPrefix.size());
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    return dot < 0 ? rest : rest.left(dot);
}

bool isImageHash(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('a') && c <= QLatin1Char('f');
        if (!digit && !letter)
            return false;
    }
    return true;
}

bool isValidImageRef(const QString &text)
{
    // 66 is 64 digits, the dot and at least one character of extension; this minimum also keeps
    // the at() below in range.
    if (!isImageRef(text) || text.size() < kPrefix.size() + 66)
        return false;
    const QString hash = text.mid(kPrefix.size(), 64);
    if (!isImageHash(hash) || text.at(kPrefix.size() + 64) != QLatin1Char('.'))
        return false;
    // The whole rest must equal a known extension, so "PNG", "png.jpg" or "png/x" fail.
    return isKnownExtension(text.mid(kPrefix.size() + 65));
}

QString storeExtension(const QString &extension)
{
    QString e = extension;
    // Every dot goes, not just a leading one: ".JPG" becomes "jpg", while "tar.gz" becomes "targz"
    // and ends as png.
    e.remove(QLatin1Char('.'));
    e = e.toLower();
    return isKnownExtension(e) ? e : QStringLiteral("png");
}

std::optional<QString> pathExtension(const QString &path)
{
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading one (0), as in ".png"; "a." passes and gives an empty
    // extension.
    if (dot <= 0)
        return std::nullopt;
    return segment.mid(dot + 1);
}

QString imageMimeType(const QString &path)
{
    QString e = pathExtension(path).value_or(QString());
    e.remove(QLatin1Char('.'));
    e = e.toLower();
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (e == QLatin1String("gif") || e == QLatin1String("webp") || e == QLatin1String("bmp"))
        return QStringLiteral("image/") + e;
    if (e == QLatin1String("heic") || e == QLatin1String("heif"))
        return QStringLiteral("image/heic");
    return QStringLiteral("image/png");
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString imageRefFor(const QByteArray &bytes, const QString &extension)
{
    return kPrefix + sha256Hex(bytes) + QLatin1Char('.') + storeExtension(extension);
}

} // namespace tav::brainstorm
