#pragma once

// The rules of image references. A node's imagePath holds either a reference into the image
// store, "bild:" + the SHA-256 of the bytes in 64 lower-case hexadecimal digits + "." + one of
// the known extensions, or a plain file path. Only a text of exactly that form ever becomes a
// file name or a request: anything else that begins with "bild:" names no file.

#include <QByteArray>
#include <QString>

#include <optional>

namespace tav::brainstorm {

// The largest image the store takes (the server's limit too): 10 MiB.
inline constexpr qint64 kMaxImageBytes = qint64 {10} * 1024 * 1024;

// True when the text begins with "bild:" (valid or not).
bool isImageRef(const QString &text);
// The text after "bild:" up to the first "." (the whole rest without one); none without the
// prefix.
std::optional<QString> imageRefHash(const QString &text);
// Exactly 64 lower-case hexadecimal digits.
bool isImageHash(const QString &text);
// A reference of the full form with a known extension.
bool isValidImageRef(const QString &text);
// The extension a stored image gets: lower-cased, dots removed, one of png, jpg, jpeg, gif,
// webp, bmp, heic, heif; anything else (and none) becomes png.
QString storeExtension(const QString &extension);
// The extension of the last path segment: the text after its last "."; none when there is no
// "." or the only one begins the segment.
std::optional<QString> pathExtension(const QString &path);
// The MIME type of a path or reference by its extension (image/png for anything unknown).
QString imageMimeType(const QString &path);
// The SHA-256 of the bytes in 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray &bytes);
// "bild:" + hash + "." + storeExtension(extension).
QString imageRefFor(const QByteArray &bytes, const QString &extension);

} // namespace tav::brainstorm
