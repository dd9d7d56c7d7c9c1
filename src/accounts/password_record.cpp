/*
 * Derives a password hash from a password and salt, makes fresh salts and compares two texts
 * without an early exit. The hash text carries neither salt nor iteration count, so checking a
 * password later needs the same two values again.
 */
#include "accounts/password_record.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace tav::accounts {

QString hashPassword(const QString &password, const QString &saltText, int iterations)
{
    if (sodium_init() < 0)
        throw std::runtime_error("the cryptography library did not start");
    const QByteArray key = password.toUtf8();
    QByteArray salt = QByteArray::fromBase64(saltText.toLatin1());
    // The explicit length is needed because the literal itself contains zero bytes.
    salt.append("\x00\x00\x00\x01", 4); // block index 1

    // The keyed state is made once; every round continues from a copy of it.
    crypto_auth_hmacsha256_state keyed;
    crypto_auth_hmacsha256_init(&keyed, reinterpret_cast<const unsigned char *>(key.constData()),
        static_cast<size_t>(key.size()));
    std::array<unsigned char, 32> u {};
    crypto_auth_hmacsha256_state round = keyed;
    crypto_auth_hmacsha256_update(&round, reinterpret_cast<const unsigned char *>(salt.constData()),
        static_cast<unsigned long long>(salt.size()));
    crypto_auth_hmacsha256_final(&round, u.data());
    std::array<unsigned char, 32> out = u;
    // The first round ran above, so counting starts at 1; with iterations at 1 or below, the
    // result is that round alone.
    for (int i = 1; i < iterations; ++i) {
        round = keyed;
        crypto_auth_hmacsha256_update(&round, u.data(), u.size());
        crypto_auth_hmacsha256_final(&round, u.data());
        for (size_t j = 0; j < out.size(); ++j)
            out[j] ^= u[j];
    }
    // Both states derive from the password; unlike a plain memset, this wipe is not optimised
    // away.
    sodium_memzero(&keyed, sizeof keyed);
    sodium_memzero(&round, sizeof round);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(out.data()), out.size()).toBase64());
}

QString newPasswordSalt()
{
    QByteArray bytes(16, '\0');
    for (char &b : bytes)
        b = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toBase64());
}

bool constantTimeEquals(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    // Differences gather by OR, so one unequal pair keeps diff nonzero: 'a' against 'b' leaves 3.
    char16_t diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<char16_t>(a[i].unicode() ^ b[i].unicode());
    return diff == 0;
}

} // namespace tav::accounts
