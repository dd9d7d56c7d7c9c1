#pragma once

// Small fixtures of the updater's tests: zip files built entry by entry, a signing key pair,
// and an installed folder whose bin/tavrino prints its version.

#include <QByteArray>
#include <QList>
#include <QString>

namespace tav::update::testing {

struct ZipEntry
{
    QString name;
    QByteArray data;
    unsigned mode = 0100644; // the Unix mode stored with the entry (type and permissions)
};

// Writes a zip of the entries; false when libzip refused.
bool writeZip(const QString &path, const QList<ZipEntry> &entries);

// The entries of an installed folder of the version: the manifest and an executable
// bin/tavrino that prints the version.
QList<ZipEntry> folderEntries(
    const QString &version, const QString &top = QStringLiteral("Tavrino"));

// Writes such a folder to disk.
void writeInstalledFolder(const QString &folder, const QString &version);

// Runs <folder>/bin/tavrino and gives what it printed, trimmed (empty when it did not run).
QString runInstalled(const QString &folder);

struct KeyPair
{
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes
};
KeyPair makeKeyPair();
// The standard base64 of the Ed25519 signature of the bytes.
QString sign(const QByteArray &bytes, const KeyPair &key);
QByteArray readAll(const QString &path);

} // namespace tav::update::testing
