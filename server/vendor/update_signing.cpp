/*
 * Makes Ed25519 keys and signs whole update packages with libsodium, and decides which package
 * names are acceptable. The base64 line that makeUpdateKey writes is what signUpdate reads back as
 * its key. Both report failure by throwing through fail, while the name check just returns false.
 */
#include "server/vendor/update_signing.h"

#include <QFile>

#include <sodium.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace tav::server {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

} // namespace

void makeUpdateKey(const QString &keyFile, QTextStream &out)
{
    if (keyFile.isEmpty())
        fail(QStringLiteral("this command needs --key FILE"));
    if (sodium_init() < 0)
        fail(QStringLiteral("libsodium cannot be used"));
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    QByteArray secret(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(publicKey, reinterpret_cast<unsigned char *>(secret.data()));
    const QByteArray text = secret.toBase64() + '\n';
    sodium_memzero(secret.data(), size_t(secret.size()));
    // O_EXCL makes this fail when the file exists, so a key already in use is not overwritten. The
    // mode applies from the moment of creation.
    const int fd = ::open(QFile::encodeName(keyFile).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(QStringLiteral("%1 cannot be made (it must not exist yet)").arg(keyFile));
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    // close comes first in the condition so that the descriptor is released even after a short
    // write.
    if (::close(fd) != 0 || !written)
        fail(QStringLiteral("%1 cannot be written").arg(keyFile));
    out << "Secret key written to " << keyFile << " (keep it off the server).\n";
    out << "Public key (the application's update key): "
        << QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey).toBase64()
        << "\n";
}

void signUpdate(const QString &keyFile, const QString &package, QTextStream &out)
{
    if (keyFile.isEmpty() || package.isEmpty())
        fail(QStringLiteral("this command needs --key FILE and --file PACKAGE"));
    if (sodium_init() < 0)
        fail(QStringLiteral("libsodium cannot be used"));
    QFile key(keyFile);
    if (!key.open(QIODevice::ReadOnly))
        fail(QStringLiteral("%1 cannot be read").arg(keyFile));
    // Decoding is strict, so the newline at the end of the key file has to be trimmed first. A key
    // of 64 bytes is 88 base64 characters.
    const auto secret = QByteArray::fromBase64Encoding(
        key.readAll().trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!secret || secret.decoded.size() != crypto_sign_SECRETKEYBYTES)
        fail(QStringLiteral("%1 holds no secret key of update-key").arg(keyFile));
    const int fd = ::open(QFile::encodeName(package).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info
    {
    };
    // Only a regular file has a size that can serve as the length of the mapping, and mmap refuses
    // a length of zero.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
        if (fd >= 0)
            ::close(fd);
        fail(QStringLiteral("%1 is no readable file").arg(package));
    }
    const size_t size = size_t(info.st_size);
    // The mapping stays valid after its descriptor is closed.
    void *map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        fail(QStringLiteral("%1 cannot be read").arg(package));
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, static_cast<const unsigned char *>(map), size,
        reinterpret_cast<const unsigned char *>(secret.decoded.constData()));
    ::munmap(map, size);
    // Base64 contains no character that JSON would need escaped.
    out << "{\"groesse\":" << qint64(size) << ",\"ed25519\":\""
        << QByteArray(reinterpret_cast<const char *>(signature), sizeof signature).toBase64()
        << "\"}\n";
}

// Compares ASCII ranges, so letters such as "ä" are refused. "app-1.2.zip" passes, "../app.zip"
// fails at the leading dot and "a/b.zip" at the slash.
bool isUpdatePackageName(const QString &name)
{
    if (name.isEmpty() || name.size() > 100 || name.startsWith(u'.'))
        return false;
    for (const QChar c : name) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                || c == u'.' || c == u'_' || c == u'-'))
            return false;
    }
    return true;
}

} // namespace tav::server
