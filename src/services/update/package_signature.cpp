/*
 * Verifies Ed25519 signatures over bytes in memory, over a file, or over data arriving in pieces.
 * The first two hand the whole message to libsodium; PackageSignatureCheck hashes pieces in order
 * and does the curve arithmetic at the end. BackgroundSignatureCheck moves the hashing to a worker
 * thread: takeBuffer lends a buffer, add queues it filled, and the worker hashes it and frees it
 * for reuse. Add every piece before calling verified, which gives its answer once.
 */
#include "services/update/package_signature.h"

#include <QFile>

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tav::update {

namespace {

std::optional<QByteArray> decodeBase64(const QString &text, qsizetype expectedSize)
{
    // toLatin1 turns characters outside Latin-1 into "?", which strict decoding then refuses. The
    // exact size matters because the result is later read as a fixed array: 64 bytes for a
    // signature, 32 for a key.
    const auto decoded = QByteArray::fromBase64Encoding(
        text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedSize)
        return std::nullopt;
    return decoded.decoded;
}

bool verifyBytes(const unsigned char *data, size_t size, const QByteArray &signature,
    const QByteArray &publicKey)
{
    // sodium_init returns 1 when already initialised, so only a negative value is a failure.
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
    // Type and size come from the open descriptor, so they describe the file that is mapped even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const size_t size = size_t(info.st_size);
        if (size == 0) {
            // mmap refuses a length of 0, so an empty file is checked as an empty message.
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

struct PackageSignatureCheck::State
{
    crypto_hash_sha512_state hash {};
    unsigned char signature[crypto_sign_BYTES] {};
    unsigned char key[crypto_sign_PUBLICKEYBYTES] {};
    bool usable = false;
};

PackageSignatureCheck::PackageSignatureCheck(const QString &signature, const QByteArray &publicKey)
    : m_state(std::make_unique<State>())
{
    const std::optional<QByteArray> raw = decodeBase64(signature, crypto_sign_BYTES);
    if (!raw || publicKey.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0)
        return;
    std::memcpy(m_state->signature, raw->constData(), crypto_sign_BYTES);
    std::memcpy(m_state->key, publicKey.constData(), crypto_sign_PUBLICKEYBYTES);
    // The hashed message of Ed25519: R (the signature's first half), the key, the bytes.
    crypto_hash_sha512_init(&m_state->hash);
    crypto_hash_sha512_update(&m_state->hash, m_state->signature, 32);
    crypto_hash_sha512_update(&m_state->hash, m_state->key, crypto_sign_PUBLICKEYBYTES);
    m_state->usable = true;
}

PackageSignatureCheck::~PackageSignatureCheck() = default;

void PackageSignatureCheck::add(const char *data, qsizetype size)
{
    if (m_state->usable && size > 0)
        crypto_hash_sha512_update(
            &m_state->hash, reinterpret_cast<const unsigned char *>(data), size_t(size));
}

bool PackageSignatureCheck::verified()
{
    State &state = *m_state;
    if (!state.usable)
        return false;
    // Finalising consumes the hash state, so a second call returns false even after a success.
    state.usable = false;
    unsigned char digest[crypto_hash_sha512_BYTES];
    crypto_hash_sha512_final(&state.hash, digest);
    const unsigned char *r = state.signature;
    const unsigned char *s = state.signature + 32;

    // S must be below the group order (S plus the order satisfies the same equation): refused,
    // as libsodium's own check refuses it.
    unsigned char wide[64] {};
    // The reduction takes 64 little-endian bytes, so S fills the low half and the rest stays zero.
    // With L as the group order, S = 5 stays 5, while S = L + 5 becomes 5, differs and is refused.
    std::memcpy(wide, s, 32);
    unsigned char reduced[32];
    crypto_core_ed25519_scalar_reduce(reduced, wide);
    if (sodium_memcmp(reduced, s, 32) != 0)
        return false;
    // R and the key: canonical points of the prime-order group, never of small order.
    if (!crypto_core_ed25519_is_valid_point(r) || !crypto_core_ed25519_is_valid_point(state.key))
        return false;
    // [S]B - [h]A must be R, with h the digest reduced modulo the group order.
    unsigned char h[32];
    crypto_core_ed25519_scalar_reduce(h, digest);
    unsigned char sb[32];
    unsigned char ha[32];
    unsigned char check[32];
    // The noclamp variants multiply by the scalars as they are; clamping would change bits of S
    // and h and break the equation.
    if (crypto_scalarmult_ed25519_base_noclamp(sb, s) != 0
        || crypto_scalarmult_ed25519_noclamp(ha, h, state.key) != 0
        || crypto_core_ed25519_sub(check, sb, ha) != 0)
        return false;
    return sodium_memcmp(check, r, 32) == 0;
}

// m_thread must be declared after the members run() uses, since the thread starts during
// construction. At least one buffer is allowed, or takeBuffer could never lend any.
BackgroundSignatureCheck::BackgroundSignatureCheck(const QString &signature,
    const QByteArray &publicKey, int buffers, qsizetype bufferBytes, std::function<void()> drained)
    : m_check(signature, publicKey)
    , m_buffers(std::max(1, buffers))
    , m_bufferBytes(bufferBytes)
    , m_drained(std::move(drained))
    , m_thread([this] { run(); })
{ }

// Pieces still queued are dropped, while a piece being hashed is finished. Because of the join,
// the object must not be destroyed from within m_drained, which runs on the worker.
BackgroundSignatureCheck::~BackgroundSignatureCheck()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

QByteArray BackgroundSignatureCheck::takeBuffer()
{
    const std::lock_guard lock(m_mutex);
    if (!m_free.isEmpty())
        return m_free.takeLast();
    if (m_made < m_buffers) {
        ++m_made;
        return QByteArray(m_bufferBytes, Qt::Uninitialized);
    }
    // With two buffers both lent, a third request gets an empty array and sets this flag; the
    // worker clears it and calls m_drained after its next piece, when a buffer is free again.
    m_starved = true;
    return {};
}

void BackgroundSignatureCheck::add(QByteArray buffer, qsizetype used)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pieces.emplace_back(std::move(buffer), used);
    }
    m_wake.notify_one();
}

bool BackgroundSignatureCheck::verified()
{
    std::unique_lock lock(m_mutex);
    // The queue can be empty while the last piece is still being hashed, hence m_hashing; the
    // worker uses m_check without the lock, so it may be touched here only after this wait.
    m_idle.wait(lock, [this] { return m_pieces.empty() && !m_hashing; });
    return m_check.verified();
}

void BackgroundSignatureCheck::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_pieces.empty(); });
        if (m_stop)
            return;
        auto [buffer, used] = std::move(m_pieces.front());
        m_pieces.pop_front();
        m_hashing = true;
        lock.unlock();
        // Hashing runs unlocked so that takeBuffer and add need not wait for it; min keeps the
        // read inside the buffer.
        m_check.add(buffer.constData(), std::min(used, buffer.size()));
        lock.lock();
        m_hashing = false;
        m_free.append(std::move(buffer));
        const bool drained = m_starved;
        m_starved = false;
        if (m_pieces.empty())
            m_idle.notify_all();
        if (drained && m_drained) {
            // The lock is released because m_drained may call takeBuffer, which takes the same
            // mutex.
            lock.unlock();
            m_drained();
            lock.lock();
        }
    }
}

} // namespace tav::update
