#pragma once

#include "accounts/account.h"
#include "accounts/password_record.h"
#include "base/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace tav {
class Clock;
}

namespace tav::accounts {

// The local accounts ("accounts.json", a JSON array of records: the account's JSON form plus
// salt, hash and iterations) and the session file ("session.json": userId, since and, when
// known, verifiedAt) in the data directory. Every operation reads the files afresh; both files
// are written readable by the user only, and the accounts file is replaced through
// "accounts.json.tmp" so that a failed write keeps the old file.
//
// Expected failures are AuthError with the text to show; anything else (file system errors,
// malformed records) is passed on unchanged.
class AccountStore
{
public:
    explicit AccountStore(
        QString dataDirectory, const Clock &clock, int passwordIterations = kPasswordIterations);

    const QString &dataDirectory() const { return m_dataDirectory; }
    QString accountsFile() const;
    QString sessionFile() const;

    // Missing file: empty list; text that is not JSON: AuthError "Could not read your
    // accounts."; JSON that is not an array: TypeError.
    std::vector<Json> loadAccountRecords() const;
    // Every record as an Account, sorted by lower-cased name.
    QList<Account> loadAccounts() const;
    void writeAccounts(const std::vector<Json> &records) const;

    // The account named by session.json; none when there is none or anything fails.
    std::optional<Account> readSessionAccount() const;
    // The session's verifiedAt; none when missing, unreadable or anything fails.
    std::optional<DateTime> readSessionVerifiedAt() const;
    void writeSession(
        const QString &accountId, const std::optional<DateTime> &verifiedAt = std::nullopt) const;
    void markSessionVerified(const QString &accountId) const;
    void deleteSession() const;

    // Sign-up on this computer: checks name, e-mail, password length and that neither name nor
    // e-mail is taken (ignoring case), then appends an unconfirmed account.
    Account createLocalAccount(
        const QString &email, const QString &name, const QString &password, bool stay) const;
    // The account whose e-mail equals the identifier (trimmed, lower-cased) with this password.
    Account verifyLocalPassword(
        const QString &identifier, const QString &password, bool stay) const;
    // Keeps the local record of an account the server has just accepted (made when missing,
    // confirmed; else renamed to the server's name when it has one), with the new password, and
    // marks it as vouched for by the server. An empty e-mail is refused.
    Account upsertAccountFromServer(
        const QString &email, const QString &name, const QString &password, bool stay = true) const;
    void updateLocalPassword(
        const QString &currentPassword, const QString &newPassword, const QString &accountId) const;
    void removeLocalAccount(const QString &password, const QString &accountId) const;
    void markAccountConfirmed(const QString &accountId) const;
    // Marks the records of the id as vouched for by the server.
    void markServerVerified(const QString &accountId) const;

    QString hashPassword(const QString &password, const QString &salt) const;
    static QString newPasswordSalt();

    // Renames the account's profile directory to "<dir>-broken-<local time, ':' as '-'>" and
    // returns the new path; returns the unchanged path when the directory does not exist.
    QString setProfileAside(const QString &accountId) const;

private:
    Json passwordFields(Json record, const QString &password) const;
    bool passwordMatches(const Json &record, const QString &password) const;
    void keepSession(const QString &accountId, bool stay) const;

    QString m_dataDirectory;
    const Clock &m_clock;
    int m_iterations;
};

} // namespace tav::accounts
