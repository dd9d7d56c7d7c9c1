/*
 * Keeps the local accounts and the current session as two small JSON files, with no copy held in
 * memory. A change to the accounts loads the raw records, edits them and writes the whole list
 * back through a temporary file and a rename. Working on raw records instead of Account values
 * matters, because salt, hash and iterations have no place in Account and would be lost. Session
 * changes come after the accounts are written, so that a failed write does not leave a session
 * naming an unsaved account. Lookups compare e-mails and names in lower case, and ids exactly.
 */
#include "accounts/account_store.h"

#include "accounts/auth_error.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/paths.h"
#include "model/repositories/profile_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <cerrno>
#include <unistd.h>

namespace tav::accounts {

namespace {

const QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Must be called while the QFile still holds the failure, since the text comes from its
// errorString().
[[noreturn]] void throwFileError(const QString &what, const QFile &file)
{
    throw std::runtime_error(
        QStringLiteral("%1 %2: %3").arg(what, file.fileName(), file.errorString()).toStdString());
}

// Writes the whole text to the file (created 0600), flushed to disk.
void writePrivateFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kPrivateFile))
        throwFileError(QStringLiteral("Cannot write"), file);
    // An older file keeps its mode on open; it becomes private too.
    file.setPermissions(kPrivateFile);
    // QFile buffers, so write() can report full success while the data is still in memory. The
    // flush hands it to the system, and its result counts as much as the byte count.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throwFileError(QStringLiteral("Cannot write"), file);
    // Runs after the flush, because fsync covers what the system has received and not Qt's own
    // buffer. For accounts.json this makes the content durable before the rename puts it in place.
    if (::fsync(file.handle()) != 0)
        throw std::system_error(errno, std::generic_category(), "fsync " + path.toStdString());
    file.close();
}

// A missing field and one of another type both read as empty text. Searches therefore cannot tell
// a record without the field from one with an empty value, which is why callers refuse an empty
// search text where that would matter.
QString textOf(const Json &record, const char *key)
{
    auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

const QString kWrongEmailOrPassword = QStringLiteral("Wrong email or password.");
const QString kShortPassword = QStringLiteral("Use at least 8 characters for your password.");
const QString kAccountNotFound = QStringLiteral("Account not found.");

} // namespace

AccountStore::AccountStore(QString dataDirectory, const Clock &clock, int passwordIterations)
    : m_dataDirectory(std::move(dataDirectory))
    , m_clock(clock)
    , m_iterations(passwordIterations)
{ }

QString AccountStore::accountsFile() const
{
    return m_dataDirectory + QStringLiteral("/accounts.json");
}

QString AccountStore::sessionFile() const
{
    return m_dataDirectory + QStringLiteral("/session.json");
}

// Returns the records as they stand in the file, in file order and unchecked. Fields unknown to
// Account survive a load, change and write.
std::vector<Json> AccountStore::loadAccountRecords() const
{
    QFile file(accountsFile());
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throwFileError(QStringLiteral("Cannot read"), file);
    const QByteArray text = file.readAll();
    Json json;
    try {
        json = parseJson(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    } catch (const FormatError &) {
        // Turned into an AuthError so that the user gets a readable sentence instead of a parser
        // message.
        throw AuthError(QStringLiteral("Could not read your accounts."));
    }
    if (!json.is_array())
        throw TypeError("accounts.json holds a " + jsonKindName(json) + ", not a list");
    return std::vector<Json>(json.begin(), json.end());
}

// One malformed record makes the whole call throw, since accountFromRecord is not caught here. The
// stable sort leaves accounts whose names differ only in case in file order.
QList<Account> AccountStore::loadAccounts() const
{
    QList<Account> accounts;
    for (const Json &record : loadAccountRecords())
        accounts.append(accountFromRecord(record));
    std::stable_sort(accounts.begin(), accounts.end(),
        [](const Account &a, const Account &b) { return a.name.toLower() < b.name.toLower(); });
    return accounts;
}

// Replaces the complete list, so callers pass the records they loaded plus their change. A record
// left out is deleted.
void AccountStore::writeAccounts(const std::vector<Json> &records) const
{
    if (!ensurePrivateDirectory(m_dataDirectory))
        throw std::runtime_error(
            "Cannot create the data directory " + m_dataDirectory.toStdString());
    Json list = Json::array();
    for (const Json &record : records)
        list.push_back(record);
    const QString tmp = accountsFile() + QStringLiteral(".tmp");
    writePrivateFile(tmp, QByteArray::fromStdString(dumpJson(list)));
    // The temporary file sits in the same directory, so the rename stays on one file system, where
    // POSIX replaces the target in one step. A reader sees either the old list or the new one.
    // encodeName gives the byte form of the path that the C call needs.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(accountsFile()).constData())
        != 0)
        throw std::system_error(
            errno, std::generic_category(), "rename onto " + accountsFile().toStdString());
}

// Follows the id in the session file to a record. An id without a record, for example after the
// account was removed, gives none, just as a missing session does.
std::optional<Account> AccountStore::readSessionAccount() const
{
    try {
        QFile file(sessionFile());
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const Json session = parseJson(file.readAll().toStdString());
        const QString userId = textOf(session, "userId");
        // Checked before the search: an empty id would equal the empty text that textOf gives for
        // a record without an id.
        if (userId.isEmpty())
            return std::nullopt;
        for (const Json &record : loadAccountRecords()) {
            if (textOf(record, "id") == userId)
                return accountFromRecord(record);
        }
    } catch (...) { }
    return std::nullopt;
}

// Reads the time without checking whose session it is or whether it lies in the future; the caller
// judges its age.
std::optional<DateTime> AccountStore::readSessionVerifiedAt() const
{
    try {
        QFile file(sessionFile());
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const Json session = parseJson(file.readAll().toStdString());
        auto it = session.find("verifiedAt");
        if (it == session.end() || !it->is_string())
            return std::nullopt;
        return DateTime::parse(it->get<std::string>());
    } catch (...) { }
    return std::nullopt;
}

// Writes the session file anew instead of merging. A call without verifiedAt therefore drops a
// time stored earlier, and "since" starts again with each write.
void AccountStore::writeSession(
    const QString &accountId, const std::optional<DateTime> &verifiedAt) const
{
    if (!ensurePrivateDirectory(m_dataDirectory))
        throw std::runtime_error(
            "Cannot create the data directory " + m_dataDirectory.toStdString());
    Json session = Json::object();
    session["userId"] = accountId.toStdString();
    session["since"] = m_clock.now().toLocal().toIsoString();
    if (verifiedAt)
        session["verifiedAt"] = verifiedAt->toLocal().toIsoString();
    writePrivateFile(sessionFile(), QByteArray::fromStdString(dumpJson(session)));
}

// Rewrites the whole session for this account with the current time as verifiedAt, which starts
// the permitted offline period afresh.
void AccountStore::markSessionVerified(const QString &accountId) const
{
    writeSession(accountId, m_clock.now());
}

// A session file that does not exist counts as deleted, so calling this twice does no harm. One
// that cannot be removed is an error.
void AccountStore::deleteSession() const
{
    QFile file(sessionFile());
    if (file.exists() && !file.remove())
        throwFileError(QStringLiteral("Cannot delete"), file);
}

QString AccountStore::hashPassword(const QString &password, const QString &salt) const
{
    // The namespace must be spelled out: inside the class the plain name finds this method and
    // hides the free function.
    return accounts::hashPassword(password, salt, m_iterations);
}

QString AccountStore::newPasswordSalt()
{
    return accounts::newPasswordSalt();
}

// Takes a copy of the record, replaces the three password fields and returns it, leaving the other
// fields as they were. It serves new records and password changes alike. Salt and hash have to
// change together, because the hash can be recomputed only with the salt it was made from.
Json AccountStore::passwordFields(Json record, const QString &password) const
{
    const QString salt = newPasswordSalt();
    record["salt"] = salt.toStdString();
    record["hash"] = hashPassword(password, salt).toStdString();
    record["iterations"] = m_iterations;
    return record;
}

// The stored hash cannot be turned back, so the given password is hashed with the record's own
// salt and the two results are compared.
bool AccountStore::passwordMatches(const Json &record, const QString &password) const
{
    return constantTimeEquals(
        hashPassword(password, textOf(record, "salt")), textOf(record, "hash"));
}

// Not staying is more than leaving the file alone: it removes a session left by an earlier
// sign-in, so the next start does not bring that account back.
void AccountStore::keepSession(const QString &accountId, bool stay) const
{
    if (stay)
        writeSession(accountId);
    else
        deleteSession();
}

// The cheap input checks come before the file is read, and nothing is written until the last check
// has passed. An AuthError therefore leaves both files as they were.
Account AccountStore::createLocalAccount(
    const QString &email, const QString &name, const QString &password, bool stay) const
{
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty())
        throw AuthError(QStringLiteral("Please enter a name."));
    const QString mail = email.trimmed().toLower();
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (!pattern.match(mail).hasMatch())
        throw AuthError(QStringLiteral("Please enter a valid email address."));
    // size() counts UTF-16 units, and the password is not trimmed, so spaces count too. Seven
    // letters are refused and eight are accepted.
    if (password.size() < 8)
        throw AuthError(kShortPassword);
    std::vector<Json> records = loadAccountRecords();
    const QString lowerName = trimmedName.toLower();
    for (const Json &record : records) {
        // Either match alone is enough to refuse. With "Ann" on record, a new "ann" is turned away
        // even with a different e-mail.
        if (textOf(record, "email").toLower() == mail
            || textOf(record, "name").toLower() == lowerName)
            throw AuthError(QStringLiteral("That name or email is already in use."));
    }
    Account account;
    // The id is decimal text in microseconds: midnight UTC on 1 January 2024 gives
    // "1704067200000000". It also names the profile directory, so it stays fixed for the life of
    // the account.
    account.id = QString::number(m_clock.now().microsecondsSinceEpoch());
    account.name = trimmedName;
    account.email = mail;
    account.createdAt = m_clock.now().toLocal();
    account.emailConfirmed = false;
    // accountJson leaves out serverVerified, so the new record reads back as not yet vouched for
    // and its local password stays usable.
    records.push_back(passwordFields(accountJson(account), password));
    writeAccounts(records);
    keepSession(account.id, stay);
    return account;
}

// Looks the account up by e-mail alone. The session is touched after the password has matched, so
// a failed attempt leaves an existing session in place.
Account AccountStore::verifyLocalPassword(
    const QString &identifier, const QString &password, bool stay) const
{
    const QString wanted = identifier.trimmed().toLower();
    const std::vector<Json> records = loadAccountRecords();
    const auto it = std::find_if(records.begin(), records.end(),
        [&](const Json &record) { return textOf(record, "email").toLower() == wanted; });
    if (it == records.end()) {
        // As much work as a real check, so that the time does not tell which e-mails exist.
        hashPassword(password, newPasswordSalt());
        throw AuthError(kWrongEmailOrPassword);
    }
    // Uses the same text as for an unknown e-mail, so the message does not show which of the two
    // was wrong.
    if (!passwordMatches(*it, password))
        throw AuthError(kWrongEmailOrPassword);
    const Account account = accountFromRecord(*it);
    keepSession(account.id, stay);
    return account;
}

// Finds the record by e-mail, not by a server id. Both branches end with a record whose password
// is the one the server has just accepted and whose serverVerified is true.
Account AccountStore::upsertAccountFromServer(
    const QString &email, const QString &name, const QString &password, bool stay) const
{
    const QString mail = email.trimmed().toLower();
    if (mail.isEmpty())
        throw AuthError(QStringLiteral("The server did not name the account's email address."));
    std::vector<Json> records = loadAccountRecords();
    const auto it = std::find_if(records.begin(), records.end(),
        [&](const Json &record) { return textOf(record, "email").toLower() == mail; });
    const QString serverName = name.trimmed();
    Account account;
    if (it == records.end()) {
        account.id = QString::number(m_clock.now().microsecondsSinceEpoch());
        // The e-mail stands in when the server sends no name, so a new account is not left with an
        // empty one.
        account.name = serverName.isEmpty() ? mail : serverName;
        account.email = mail;
        account.createdAt = m_clock.now().toLocal();
        account.emailConfirmed = true;
        Json record = passwordFields(accountJson(account), password);
        // Set on the record by hand because accountJson does not write it. The returned account
        // gets the same value below, so that both agree.
        record["serverVerified"] = true;
        records.push_back(std::move(record));
        account.serverVerified = true;
    } else {
        // Starts from the existing record, so id, createdAt and emailConfirmed are kept. An
        // account whose e-mail was unconfirmed stays so even after a server sign-in, and the
        // caller has to handle that case.
        Json record = passwordFields(*it, password);
        if (!serverName.isEmpty())
            record["name"] = serverName.toStdString();
        record["serverVerified"] = true;
        *it = record;
        // Read back from the changed record, so the returned account carries the new name and the
        // old id.
        account = accountFromRecord(record);
    }
    writeAccounts(records);
    if (stay)
        writeSession(account.id);
    return account;
}

// Checks in the order new length, account, current password, and writes after all three have
// passed. The new password gets a fresh salt, and serverVerified is left as it was.
void AccountStore::updateLocalPassword(
    const QString &currentPassword, const QString &newPassword, const QString &accountId) const
{
    if (newPassword.size() < 8)
        throw AuthError(kShortPassword);
    std::vector<Json> records = loadAccountRecords();
    const auto it = std::find_if(records.begin(), records.end(),
        [&](const Json &record) { return textOf(record, "id") == accountId; });
    if (it == records.end())
        throw AuthError(kAccountNotFound);
    if (!passwordMatches(*it, currentPassword))
        throw AuthError(QStringLiteral("Your current password is wrong."));
    *it = passwordFields(*it, newPassword);
    writeAccounts(records);
}

// Removes the record after a password check. The account's profile directory is not touched.
void AccountStore::removeLocalAccount(const QString &password, const QString &accountId) const
{
    std::vector<Json> records = loadAccountRecords();
    const auto it = std::find_if(records.begin(), records.end(),
        [&](const Json &record) { return textOf(record, "id") == accountId; });
    if (it == records.end())
        throw AuthError(kAccountNotFound);
    if (!passwordMatches(*it, password))
        throw AuthError(QStringLiteral("Wrong password."));
    records.erase(it);
    // Written before the session goes: if this throws, the account and its session both still
    // exist.
    writeAccounts(records);
    deleteSession();
}

// An unknown id is no error here; the list is then written back with the same content.
void AccountStore::markAccountConfirmed(const QString &accountId) const
{
    std::vector<Json> records = loadAccountRecords();
    for (Json &record : records) {
        if (textOf(record, "id") == accountId)
            record["emailConfirmed"] = true;
    }
    writeAccounts(records);
}

// Writes only when a flag really changes, so repeated server connections of the same account do
// not rewrite the file.
void AccountStore::markServerVerified(const QString &accountId) const
{
    std::vector<Json> records = loadAccountRecords();
    bool changed = false;
    for (Json &record : records) {
        if (textOf(record, "id") == accountId && record.value("serverVerified", false) != true) {
            record["serverVerified"] = true;
            changed = true;
        }
    }
    if (changed)
        writeAccounts(records);
}

QString AccountStore::setProfileAside(const QString &accountId) const
{
    // The id becomes part of a path, so it is checked before the path is built.
    if (!model::isValidAccountId(accountId))
        throw std::invalid_argument("not an account id: " + accountId.toStdString());
    const QString directory = m_dataDirectory + QStringLiteral("/profiles/") + accountId;
    if (!QFileInfo(directory).exists())
        return directory;
    QString stamp = QString::fromStdString(m_clock.now().toLocal().toIsoString());
    // Turns a time such as 10:15:30 into 10-15-30 for use in a file name. The time in the name
    // also keeps directories set aside at different moments apart.
    stamp.replace(u':', u'-');
    const QString aside = directory + QStringLiteral("-broken-") + stamp;
    // Source and target share the parent directory, so the profile moves as a whole without being
    // copied, and its content is kept.
    if (::rename(QFile::encodeName(directory).constData(), QFile::encodeName(aside).constData())
        != 0)
        throw std::system_error(
            errno, std::generic_category(), "rename " + directory.toStdString());
    return aside;
}

} // namespace tav::accounts
