#include "services/update/package_signature.h"

#include <QFile>

#include <sodium.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tav::update {

namespace {

std::optional<QByteArray> decodeBase64(const QString &text, qsizetype expectedSize)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedSize)
        return std::nullopt;
    return decoded.decoded;
}

bool verifyBytes(const unsigned char *data, size_t size, const QByteArray &signature,
    const QByteArray &publicKey)
{
    if (sodium_init() < 0 || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char *>(signature.constData()), data, size,
               reinterpret_cast<const unsigned char *>(publicKey.constData()))
        == 0;
}

} // namespace

std::optional<QByteArray> decodePublicKey(const QString &base64)
{
    return decodeBase64(base64, crypto_sign_PUBLICKEYBYTES);
}

bool verifySignature(const QByteArray &bytes, const QString &signature, const QByteArray &publicKey)
{
    const std::optional<QByteArray> raw = decodeBase64(signature, crypto_sign_BYTES);
    if (!raw)
        return false;
    return verifyBytes(reinterpret_cast<const unsigned char *>(bytes.constData()),
        size_t(bytes.size()), *raw, publicKey);
}

bool verifyPackageSignature(
    const QString &filePath, const QString &signature, const QByteArray &publicKey)
{
    const std::optional<QByteArray> raw = decodeBase64(signature, crypto_sign_BYTES);
    if (!raw)
        return false;
    const int fd
        = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    bool valid = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const size_t size = size_t(info.st_size);
        if (size == 0) {
            valid = verifyBytes(nullptr, 0, *raw, publicKey);
        } else {
            // Mapped pages belong to the file, not to the process's own memory, however large
            // the package.
            void *map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (map != MAP_FAILED) {
                ::madvise(map, size, MADV_SEQUENTIAL);
                valid = verifyBytes(static_cast<const unsigned char *>(map), size, *raw, publicKey);
                ::munmap(map, size);
            }
        }
    }
    ::close(fd);
    return valid;
}

} // namespace tav::update
