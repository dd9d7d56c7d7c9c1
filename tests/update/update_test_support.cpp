/*
 * Builds the material the updater tests work on: zip files, an installed folder, and Ed25519 keys
 * and signatures. folderEntries is the common source, as the same list can go into a zip through
 * writeZip or onto disk through writeInstalledFolder, and runInstalled then tells which version a
 * folder holds. Failures come back as false or as empty values, so the tests have to check them.
 */
#include "update_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sodium.h>
#include <zip.h>

namespace tav::update::testing {

bool writeZip(const QString &path, const QList<ZipEntry> &entries)
{
    int error = 0;
    // An existing file at the path is emptied first, so nothing of an older archive remains.
    zip_t *archive
        = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    // The sources read the data when the archive is closed.
    QList<QByteArray> kept;
    for (const ZipEntry &entry : entries) {
        // The list may move its elements as it grows, but the bytes of each array stay where they
        // are, so pointers given to earlier sources remain valid.
        kept.append(entry.data);
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index = -1;
        if (entry.name.endsWith(u'/')) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t *source = zip_source_buffer(
                archive, kept.last().constData(), zip_uint64_t(kept.last().size()), 0);
            // After a successful add the archive owns the source; only after a failed one must it
            // be freed here.
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0)
                zip_source_free(source);
        }
        // The Unix mode sits in the upper 16 bits of the attributes: 0100644 becomes 0x81A40000.
        if (index < 0
            || zip_file_set_external_attributes(
                   archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(entry.mode) << 16)
                != 0) {
            // Frees the archive without writing anything.
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

QList<ZipEntry> folderEntries(const QString &version, const QString &top)
{
    return {
        {top + QStringLiteral("/tavrino-install.json"),
            QStringLiteral(R"({"version":"%1"})").arg(version).toUtf8()},
        {top + QStringLiteral("/bin/tavrino"),
            QStringLiteral("#!/bin/sh\necho %1\n").arg(version).toUtf8(), 0100755},
        {top + QStringLiteral("/assets/readme.txt"), QByteArray("assets\n")},
    };
}

void writeInstalledFolder(const QString &folder, const QString &version)
{
    QDir().mkpath(folder + QStringLiteral("/bin"));
    QDir().mkpath(folder + QStringLiteral("/assets"));
    for (const ZipEntry &entry : folderEntries(version)) {
        // Cuts off the top folder but keeps the slash: "Tavrino/bin/tavrino" becomes
        // "/bin/tavrino".
        QFile file(folder + entry.name.mid(entry.name.indexOf(u'/')));
        if (file.open(QIODevice::WriteOnly))
            file.write(entry.data);
        file.close();
        // 0100 is the owner's execute bit, set in 0100755 and not in 0100644.
        if (entry.mode & 0100)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
}

QString runInstalled(const QString &folder)
{
    QProcess process;
    process.start(folder + QStringLiteral("/bin/tavrino"), {});
    if (!process.waitForFinished(10'000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

KeyPair makeKeyPair()
{
    // A repeated call returns 1, so only a negative result is a failure.
    if (sodium_init() < 0)
        return {};
    KeyPair pair;
    pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
        reinterpret_cast<unsigned char *>(pair.secretKey.data()));
    return pair;
}

QString sign(const QByteArray &bytes, const KeyPair &key)
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    // libsodium reads 64 bytes of the secret key without being told its size, so an empty pair
    // must not be passed. The length pointer may be null because a signature always has 64 bytes.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
        reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()),
        reinterpret_cast<const unsigned char *>(key.secretKey.constData()));
    return QString::fromLatin1(signature.toBase64());
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tav::update::testing
