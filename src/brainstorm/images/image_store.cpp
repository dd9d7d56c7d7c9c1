/*
 * Maps references and avatar keys to files under one root directory, and reads and writes those
 * files. Names are checked by the rules of image_ref before a path is built from them, and bytes
 * are checked for size, and fetched ones also for their hash, before they are written. Writes go
 * through one helper that leaves an existing file alone, and reads of content go through
 * readImageFile. The object holds only the root path, so its copies work on the same files.
 */
#include "brainstorm/images/image_store.h"

#include "base/paths.h"
#include "brainstorm/images/image_ref.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tav::brainstorm {
namespace {

// Follows symbolic links, so a link to a regular file passes. The size is set only when the result
// is true.
bool isRegularFile(const QString &path, qint64 *size = nullptr)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (size)
        *size = st.st_size;
    return true;
}

// Writes the bytes under the path unless a file is already there; through a temporary file
// renamed into place, so a reader never sees half a picture.
void writeOnce(const QString &directory, const QString &path, const QByteArray &bytes)
{
    // The callers name the file by the hash of its bytes, so a file already there stands for the
    // same content.
    if (QFile::exists(path))
        return;
    if (!ensurePrivateDirectory(directory))
        throw ImageError("Could not create " + directory.toStdString());
    // The target appears only at commit(); if a step before it fails, QSaveFile drops the
    // temporary file and the target stays absent.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ImageError(
            "Could not write " + path.toStdString() + ": " + file.errorString().toStdString());
}

} // namespace

ImageStore::ImageStore(QString root)
    : m_root(std::move(root))
{ }

QString ImageStore::imagesDirectory() const
{
    return m_root + QStringLiteral("/bilder");
}

QString ImageStore::avatarsDirectory() const
{
    return m_root + QStringLiteral("/avatare");
}

std::optional<QString> ImageStore::imageFileFor(const QString &ref) const
{
    if (!isValidImageRef(ref))
        return std::nullopt;
    // Drops the five characters of "bild:"; what is left is 64 digits, a dot and a known
    // extension, so it holds no slash that could lead out of the directory.
    return imagesDirectory() + QLatin1Char('/') + ref.mid(5);
}

QString ImageStore::storeImageBytes(const QByteArray &bytes, const QString &extension) const
{
    if (bytes.size() > kMaxImageBytes)
        throw ImageError(kImageTooLarge);
    const QString ref = imageRefFor(bytes, extension);
    // Dereferenced without a test because imageRefFor always builds a reference that imageFileFor
    // accepts.
    writeOnce(imagesDirectory(), *imageFileFor(ref), bytes);
    return ref;
}

std::optional<QString> ImageStore::resolveImageFile(
    const QString &imagePath, const QSet<QString> &pickedPaths) const
{
    if (imagePath.isEmpty())
        return std::nullopt;
    std::optional<QString> file;
    // The prefix decides first: a malformed "bild:" text gives none and is never looked up among
    // the picked paths.
    if (isImageRef(imagePath))
        file = imageFileFor(imagePath);
    else if (pickedPaths.contains(imagePath))
        file = imagePath;
    qint64 size = 0;
    if (!file || !isRegularFile(*file, &size) || size > kMaxImageBytes)
        return std::nullopt;
    return file;
}

std::optional<QByteArray> ImageStore::readImage(
    const QString &imagePath, const QSet<QString> &pickedPaths) const
{
    std::optional<QString> file;
    if (isImageRef(imagePath))
        file = imageFileFor(imagePath);
    else if (pickedPaths.contains(imagePath))
        file = imagePath;
    // The size is left to readImageFile, so a file that is too large throws here, where
    // resolveImageFile gives none.
    if (!file || !isRegularFile(*file))
        return std::nullopt;
    return readImageFile(*file);
}

std::optional<QString> ImageStore::keepFetchedImage(
    const QString &ref, const QByteArray &bytes) const
{
    const std::optional<QString> file = imageFileFor(ref);
    // The size is tested before the hash, so oversized bytes are not hashed. Only the hash is
    // compared: the extension in the reference is not held against the content.
    if (!file || bytes.size() > kMaxImageBytes || sha256Hex(bytes) != imageRefHash(ref))
        return std::nullopt;
    // Can throw ImageError, so none means that the reference or the bytes were refused, not that
    // the disk failed.
    writeOnce(imagesDirectory(), *file, bytes);
    return file;
}

std::optional<QString> ImageStore::avatarFileFor(const QString &key) const
{
    if (!isImageHash(key))
        return std::nullopt;
    return avatarsDirectory() + QLatin1Char('/') + key;
}

std::optional<QString> ImageStore::cachedAvatarFile(const QString &key) const
{
    const std::optional<QString> file = avatarFileFor(key);
    if (!file || !isRegularFile(*file))
        return std::nullopt;
    return file;
}

std::optional<QString> ImageStore::keepFetchedAvatar(
    const QString &key, const QByteArray &bytes) const
{
    const std::optional<QString> file = avatarFileFor(key);
    // The key is itself the expected hash, and avatarFileFor has already made sure that it has the
    // form sha256Hex returns.
    if (!file || bytes.size() > kMaxImageBytes || sha256Hex(bytes) != key)
        return std::nullopt;
    writeOnce(avatarsDirectory(), *file, bytes);
    return file;
}

QByteArray readImageFile(const QString &path)
{
    qint64 size = 0;
    if (!isRegularFile(path, &size))
        throw ImageError("Not a file: " + path.toStdString());
    if (size > kMaxImageBytes)
        throw ImageError(kImageTooLarge);
    // Opened without blocking, so a file swapped for a pipe since the check cannot hang us.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw ImageError("Could not read " + path.toStdString());
    struct stat st
    {
    };
    // Looks at the file really opened, since the path may lead to another one than at the first
    // check. No QFile owns the descriptor yet, so it is closed by hand.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ImageError("Not a file: " + path.toStdString());
    }
    QFile file;
    // With AutoCloseHandle the QFile takes over the descriptor and closes it on the return and on
    // the throw below.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw ImageError("Could not read " + path.toStdString());
    }
    // Asks for one byte more than the limit: a file that grew after the check yields 10485761
    // bytes and is refused instead of being cut short.
    const QByteArray bytes = file.read(kMaxImageBytes + 1);
    if (bytes.size() > kMaxImageBytes)
        throw ImageError(kImageTooLarge);
    return bytes;
}

} // namespace tav::brainstorm
