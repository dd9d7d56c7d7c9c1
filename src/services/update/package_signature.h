#pragma once

// The Ed25519 signature of an update package, made by the vendor over the whole file.

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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

// A PackageSignatureCheck fed on a thread of its own, so that the thread that receives the
// package only hands its pieces over (they are shared, not copied) and the hashing runs beside
// it. The pieces are hashed in the order given.
class BackgroundSignatureCheck
{
public:
    // `drained` is called on the check's thread when the pieces waiting fell to nothing after
    // they had reached `highMark` bytes: whoever stopped feeding at the mark may go on.
    BackgroundSignatureCheck(const QString &signature, const QByteArray &publicKey, qint64 highMark,
        std::function<void()> drained);
    // Stops the thread; what waits is dropped.
    ~BackgroundSignatureCheck();
    BackgroundSignatureCheck(const BackgroundSignatureCheck &) = delete;
    BackgroundSignatureCheck &operator=(const BackgroundSignatureCheck &) = delete;

    void add(const QByteArray &piece);
    // The bytes handed over and not hashed yet.
    qint64 waiting() const;
    // True when `waiting` reached the high mark: the feeder holds back until `drained`.
    bool full() const { return waiting() >= m_highMark; }
    // Waits until everything handed over is hashed, then ends the check (once).
    bool verified();

private:
    void run();

    PackageSignatureCheck m_check;
    const qint64 m_highMark;
    std::function<void()> m_drained;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<QByteArray> m_pieces;
    qint64 m_waiting = 0;
    bool m_hashing = false;
    bool m_stop = false;
    bool m_reachedMark = false;
    std::thread m_thread;
};

} // namespace tav::update
