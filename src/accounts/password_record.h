#pragma once

#include <QString>

namespace tav::accounts {

// The iteration count of every stored password.
inline constexpr int kPasswordIterations = 150'000;

// PBKDF2 with HMAC-SHA-256 over the UTF-8 password as typed and the base64-decoded salt bytes;
// one 32-byte block, as standard base64 with padding (44 characters).
QString hashPassword(
    const QString &password, const QString &saltText, int iterations = kPasswordIterations);

// 16 bytes from the system's secure random source, as standard base64 (24 characters).
QString newPasswordSalt();

// Equal only when the lengths are equal and every pair of code units is; the loop always runs
// over the whole length.
bool constantTimeEquals(const QString &a, const QString &b);

} // namespace tav::accounts
