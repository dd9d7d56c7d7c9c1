/*
 * Wraps libsodium to hash passwords and data and to draw random secrets as printable text.
 * hashPassword and verifyPassword are joined by the text form of the hash, which is all that has
 * to be stored between them. initCrypto has to succeed before the other functions are used,
 * because libsodium expects sodium_init first.
 */
#include "server/accounts/crypto.h"

#include <sodium.h>

#include <stdexcept>

namespace tav::server {

namespace {

// alphabetSize must match the number of characters in alphabet. randombytes_uniform avoids the
// bias a plain remainder would give, so each character is equally likely.
QString randomText(const char *alphabet, uint32_t alphabetSize, int length)
{
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(alphabet[randombytes_uniform(alphabetSize)]));
    return out;
}

} // namespace

bool initCrypto()
{
    // sodium_init gives 0 on the first call, 1 when already initialised and -1 on failure.
    return sodium_init() >= 0;
}

QString hashPassword(const QString &password, HashCost cost)
{
    const QByteArray utf8 = password.toUtf8();
    // Normal: the memory-hard setting recommended for interactive logins, kept small enough
    // (19 MiB, two passes) that one hash does not stall the event loop for long.
    const unsigned long long ops = cost == HashCost::Fast ? crypto_pwhash_OPSLIMIT_MIN : 2ULL;
    const size_t mem = cost == HashCost::Fast ? crypto_pwhash_MEMLIMIT_MIN : 19U * 1024U * 1024U;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
            ops, mem, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &password, const QString &hash)
{
    const QByteArray utf8 = password.toUtf8();
    const QByteArray stored = hash.toLatin1();
    // Salt and cost are read from the stored text, so no HashCost is needed here.
    return crypto_pwhash_str_verify(
               stored.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size()))
        == 0;
}

QString sha256Hex(const QByteArray &bytes)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(bytes.constData()),
        static_cast<unsigned long long>(bytes.size()));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex());
}

bool isSha256Hex(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

QString newToken()
{
    QByteArray bytes(32, '\0');
    randombytes_buf(bytes.data(), static_cast<size_t>(bytes.size()));
    // 32 bytes make 44 base64 characters, one of them padding, so a token has 43.
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString newId()
{
    QByteArray bytes(16, '\0');
    randombytes_buf(bytes.data(), static_cast<size_t>(bytes.size()));
    return QString::fromLatin1(bytes.toHex());
}

QString newInviteCode()
{
    return randomText("abcdefghijklmnopqrstuvwxyz0123456789", 36, 8);
}

QString newEmailCode()
{
    return randomText("0123456789", 10, 6);
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // sodium_memcmp needs equal lengths. A length mismatch returns at once, so only the contents
    // are hidden from timing.
    if (a.size() != b.size())
        return false;
    return sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

} // namespace tav::server
