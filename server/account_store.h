#pragma once

#include "server/crypto.h"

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

    // A new account, or none when the address already has one.
    std::optional<User> createUser(const QString &email, const QString &name,
        const QString &password, const QString &termsVersion);
    std::optional<User> userById(const QString &id);
    std::optional<User> userByEmail(const QString &email);
    // The account when the password is right, else none. Takes about as long for an unknown
    // address as for a wrong password, so that answers do not tell which addresses exist.
    std::optional<User> login(const QString &email, const QString &password);
    bool checkPassword(const QString &userId, const QString &password);

    // A new token for the account; only its SHA-256 is stored.
    QString issueToken(const QString &userId);
    std::optional<User> userForToken(const QString &token);

    // Removes the account, its tokens and memberships; spaces left without members go too.
    void deleteUser(const QString &userId);

    // Stores the picture and makes it the account's; returns its SHA-256.
    QString setAvatar(const QString &userId, const QString &mime, const QByteArray &bytes);
    std::optional<StoredBlob> avatarOf(const QString &userId);
    // True when both are the same account or members of one space.
    bool canSeeEachOther(const QString &userA, const QString &userB);

private:
    std::optional<User> readUser(const QString &sql, const QString &key);

    Database &m_db;
    const Clock &m_clock;
    HashCost m_cost;
    QString m_dummyHash;
};

} // namespace tav::server
