#pragma once

// The Ed25519 signature of an update package, made by the vendor over the whole file.

#include <QByteArray>
#include <QString>

#include <optional>

namespace tav::update {

// The 32-byte public key of a standard base64 text, or none when it is no such key.
std::optional<QByteArray> decodePublicKey(const QString &base64);

// True when `signature` (standard base64 of exactly 64 bytes, blanks around it ignored) is a
// valid Ed25519 signature of the file's complete bytes under `publicKey`. The file is mapped,
// not read into memory. Never throws.
bool verifyPackageSignature(
    const QString &filePath, const QString &signature, const QByteArray &publicKey);

// The same over bytes in memory.
bool verifySignature(
    const QByteArray &bytes, const QString &signature, const QByteArray &publicKey);

} // namespace tav::update
