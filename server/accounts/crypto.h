#pragma once

// Secrets of the server: password hashes, bearer tokens, ids, invite and e-mail codes.

#include <QByteArray>
#include <QString>

namespace tav::server {

// How much work a password hash costs. Production uses Normal; tests use Fast so that a suite
// that registers dozens of accounts stays quick.
enum class HashCost { Normal, Fast };

// Prepares libsodium; safe to call more than once. Returns false when it cannot be used.
bool initCrypto();

// An Argon2id hash in libsodium's self-describing text form (salt and parameters included).
QString hashPassword(const QString &password, HashCost cost);
// True when the password matches a hash made by hashPassword (of any cost).
bool verifyPassword(const QString &password, const QString &hash);

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray &bytes);
// True for exactly 64 lower-case hexadecimal digits.
bool isSha256Hex(const QString &text);

// A new bearer token: 32 random bytes, base64url without padding.
QString newToken();
// A new record id for users, spaces and feedback: 16 random bytes as hexadecimal digits.
QString newId();
// A new invite code: eight lower-case letters and digits.
QString newInviteCode();
// A new e-mail code: six decimal digits.
QString newEmailCode();

// Compares two byte strings in time that does not depend on where they differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace tav::server
