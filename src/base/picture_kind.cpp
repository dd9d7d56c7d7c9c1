#include "base/picture_kind.h"

namespace tav {

namespace {

bool startsWith(const QByteArray &bytes, qsizetype at, const char *magic, qsizetype length)
{
    return bytes.size() >= at + length && bytes.mid(at, length) == QByteArray(magic, length);
}

} // namespace

QString pictureKind(const QByteArray &bytes)
{
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1a\n", 8))
        return QStringLiteral("image/png");
    if (startsWith(bytes, 0, "\xff\xd8\xff", 3))
        return QStringLiteral("image/jpeg");
    if (startsWith(bytes, 0, "GIF87a", 6) || startsWith(bytes, 0, "GIF89a", 6))
        return QStringLiteral("image/gif");
    if (startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4))
        return QStringLiteral("image/webp");
    // BM, then the file size and two reserved words; the header is at least 26 bytes.
    if (startsWith(bytes, 0, "BM", 2) && bytes.size() >= 26)
        return QStringLiteral("image/bmp");
    // An ISO media file whose major brand is one of the HEIF brands.
    if (startsWith(bytes, 4, "ftyp", 4) && bytes.size() >= 12) {
        static const QByteArray brands[]
            = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
        const QByteArray brand = bytes.mid(8, 4);
        for (const QByteArray &b : brands) {
            if (brand == b)
                return QStringLiteral("image/heic");
        }
    }
    return {};
}

} // namespace tav
