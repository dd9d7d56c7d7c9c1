#pragma once

// The Ed25519 signature of an update package, made by the vendor over the whole file.

#include <QByteArray>
#include <QString>

#include <memory>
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

// The same check fed piece by piece as a download comes in, so that the hashing of a large
// package is done while it arrives and not after it. An Ed25519 signature hashes the first half
// of the signature, the public key and then the bytes, so the hash can start before the first
// byte; what is left once the last byte is in is the curve arithmetic (well under a millisecond).
// Its verdict is the one `verifySignature` gives over all the bytes fed, in order, except that a
// key or a signature point outside the curve's prime-order group (which no honest key or
// signature is) is refused as well.
class PackageSignatureCheck
{
public:
    PackageSignatureCheck(const QString &signature, const QByteArray &publicKey);
    ~PackageSignatureCheck();
    PackageSignatureCheck(const PackageSignatureCheck &) = delete;
    PackageSignatureCheck &operator=(const PackageSignatureCheck &) = delete;

    void add(const char *data, qsizetype size);
    void add(const QByteArray &bytes) { add(bytes.constData(), bytes.size()); }
    // True when the signature holds for everything fed. Ends the check: nothing may be fed
    // after it, and a second call answers false.
    bool verified();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tav::update
