#pragma once

// The content-addressed store of node images and the cache of member pictures, both inside the
// data directory: "bilder/<hash>.<extension>" and "avatare/<key>". Files are written once,
// atomically, and never changed. Only valid references and avatar keys become file names; a
// plain path is read only when this profile picked it and it is a regular file within the
// size limit.

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tav::brainstorm {

// A failure to read or store an image; the text is fit for the user.
class ImageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The text of an image refused by its size.
inline constexpr char kImageTooLarge[] = "Image too large (at most 10 MB)";

class ImageStore
{
public:
    // root: the directory that holds "bilder" and "avatare" (the data directory).
    explicit ImageStore(QString root);

    QString imagesDirectory() const;
    QString avatarsDirectory() const;

    // The store file of a valid reference (whether it exists or not); none for anything else.
    std::optional<QString> imageFileFor(const QString &ref) const;
    // Stores the bytes under their reference (written only when missing) and returns it. Throws
    // ImageError for bytes over the limit or when the file cannot be written.
    QString storeImageBytes(const QByteArray &bytes, const QString &extension) const;
    // The existing local file an imagePath shows: the store file of a valid reference, or a
    // plain path that is among the picked ones and a regular file within the limit. None for
    // everything else, without touching any other file.
    std::optional<QString> resolveImageFile(
        const QString &imagePath, const QSet<QString> &pickedPaths) const;
    // The bytes of the image an imagePath shows, under the same rules; throws ImageError when
    // the file is too large or cannot be read, none when there is no such file.
    std::optional<QByteArray> readImage(
        const QString &imagePath, const QSet<QString> &pickedPaths) const;
    // Keeps bytes fetched for a reference only when they hash to its hash; the reference's file,
    // or none (the caller logs it).
    std::optional<QString> keepFetchedImage(const QString &ref, const QByteArray &bytes) const;

    // The cache file of an avatar key (64 lower-case hexadecimal digits); none for other keys.
    std::optional<QString> avatarFileFor(const QString &key) const;
    // The cache file when it exists.
    std::optional<QString> cachedAvatarFile(const QString &key) const;
    // Keeps fetched avatar bytes under the key only when they hash to it; the file or none.
    std::optional<QString> keepFetchedAvatar(const QString &key, const QByteArray &bytes) const;

private:
    QString m_root;
};

// Reads a file of at most kMaxImageBytes that is a regular file (a FIFO, a device or a folder
// is refused before it is opened). Throws ImageError with a text for the user.
QByteArray readImageFile(const QString &path);

} // namespace tav::brainstorm
