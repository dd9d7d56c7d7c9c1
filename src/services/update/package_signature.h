#pragma once

// The Ed25519 signature of an update package, made by the vendor over the whole file.

#include <QByteArray>
#include <QList>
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
// package only hands its pieces over and the hashing runs beside it. The pieces are hashed in
// the order given. They travel in a fixed set of buffers that go back and forth, so that the
// memory a download passes through is touched once, not allocated and faulted in anew for
// every piece.
class BackgroundSignatureCheck
{
public:
    // At most `buffers` pieces of `bufferBytes` wait at once. `drained` is called on the check's
    // thread when a buffer came back after none was free: whoever stopped feeding may go on.
    BackgroundSignatureCheck(const QString &signature, const QByteArray &publicKey, int buffers,
        qsizetype bufferBytes, std::function<void()> drained);
    // Stops the thread; what waits is dropped.
    ~BackgroundSignatureCheck();
    BackgroundSignatureCheck(const BackgroundSignatureCheck &) = delete;
    BackgroundSignatureCheck &operator=(const BackgroundSignatureCheck &) = delete;

    // A free buffer of `bufferBytes` to fill, or a null one while all wait to be hashed.
    QByteArray takeBuffer();
    // Hands over the first `used` bytes of a buffer from takeBuffer (which comes back to the
    // set once they are hashed).
    void add(QByteArray buffer, qsizetype used);
    // Waits until everything handed over is hashed, then ends the check (once).
    bool verified();

private:
    void run();

    PackageSignatureCheck m_check;
    const int m_buffers;
    const qsizetype m_bufferBytes;
    std::function<void()> m_drained;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::pair<QByteArray, qsizetype>> m_pieces;
    QList<QByteArray> m_free;
    int m_made = 0;
    bool m_hashing = false;
    bool m_stop = false;
    bool m_starved = false; // a buffer was asked for while none was free
    std::thread m_thread;
};

} // namespace tav::update
