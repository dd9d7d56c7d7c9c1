#pragma once

#include "server/accounts/crypto.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tav {
class Clock;
}

namespace tav::server {

class Database;

struct User
{
    QString id;
    QString email;
    QString name;
    std::optional<QString> avatar; // SHA-256 of the picture
};

struct StoredBlob
{
    QString mime;
    QByteArray data;
};

// Accounts, their bearer tokens and their pictures.
class AccountStore
{
public:
    AccountStore(Database &db, const Clock &clock, HashCost cost);

    // The form under which e-mail addresses are compared: trimmed and lower-cased.
    static QString emailKey(const QString &email);

    HashCost hashCost() const { return m_cost; }

    // A new account with a password hash made by hashPassword, or none when the address
    // already has one.
    std::optional<User> createUser(const QString &email, const QString &name,
        const QString &passwordHash, const QString &termsVersion);
    std::optional<User> userById(const QString &id);
    std::optional<User> userByEmail(const QString &email);
    // What a sign-in checks the password against: the account of the address with its hash,
    // or no account and a stand-in hash of the same cost, so that checking takes about as long
    // for an unknown address as for a wrong password and answers do not tell which exist.
    struct Credentials
    {
        std::optional<User> user;
        QString passwordHash;
    };
    Credentials credentials(const QString &email);
    // The password hash of the account; empty when there is none.
    QString passwordHash(const QString &userId);

    // A new token for the account; only its SHA-256 is stored.
    QString issueToken(const QString &userId);
    std::optional<User> userForToken(const QString &token);

    // Removes the account, its tokens, memberships and picture. A space it was the only owner of
    // passes to its longest-standing remaining member; spaces left without members go.
    void deleteUser(const QString &userId);

    // Stores the picture and makes it the account's; returns its SHA-256. A picture that no
    // account uses any more is deleted.
    QString setAvatar(const QString &userId, const QString &mime, const QByteArray &bytes);
    std::optional<StoredBlob> avatarOf(const QString &userId);
    // True when both are the same account or members of one space.
    bool canSeeEachOther(const QString &userA, const QString &userB);

private:
    std::optional<User> readUser(const QString &sql, const QString &key);
    void dropUnusedAvatar(const QVariant &hash);

    Database &m_db;
    const Clock &m_clock;
    HashCost m_cost;
};

} // namespace tav::server
