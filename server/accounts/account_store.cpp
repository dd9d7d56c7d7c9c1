/*
 * Keeps accounts, token hashes and avatar pictures in SQL tables, with each call going straight to
 * the database. Lookups by id, address or token turn a row into a User through one shared column
 * order. An address is compared by its key, a password by its stored hash and a token by its
 * SHA-256. Pictures are stored under the hash of their bytes, so accounts can share one row, which
 * goes when the last account lets go of it. Changes that touch several tables run inside a
 * transaction that is committed as the last step.
 */
#include "server/accounts/account_store.h"

#include "base/clock.h"
#include "server/storage/database.h"

namespace tav::server {

namespace {

// The order matters: userFromRow() reads these columns by index, and credentials() appends the
// password hash as index 4.
const QString kUserColumns = QStringLiteral("id, email, name, avatar");

// A hash of no one's password, made once per cost (thread-safe: the first sign-in with an
// unknown address makes it on a worker thread).
const QString &standInHash(HashCost cost)
{
    static const QString normal = hashPassword(QStringLiteral("not a password"), HashCost::Normal);
    if (cost == HashCost::Normal)
        return normal;
    static const QString fast = hashPassword(QStringLiteral("not a password"), HashCost::Fast);
    return fast;
}

// Expects id, email, name and avatar at indexes 0 to 3; further columns are ignored. An invalid
// avatar value leaves the optional empty.
User userFromRow(const SqlRow &row)
{
    User user;
    user.id = row[0].toString();
    user.email = row[1].toString();
    user.name = row[2].toString();
    if (row[3].isValid())
        user.avatar = row[3].toString();
    return user;
}

} // namespace

AccountStore::AccountStore(Database &db, const Clock &clock, HashCost cost)
    : m_db(db)
    , m_clock(clock)
    , m_cost(cost)
{ }

QString AccountStore::emailKey(const QString &email)
{
    return email.trimmed().toLower();
}

// The condition becomes part of the SQL text, so it must be fixed text with exactly one
// placeholder; outside values belong in the key, which is bound.
std::optional<User> AccountStore::readUser(const QString &where, const QString &key)
{
    const auto row = m_db.selectOne(
        QStringLiteral("SELECT ") + kUserColumns + QStringLiteral(" FROM users WHERE ") + where,
        {key});
    if (!row)
        return std::nullopt;
    return userFromRow(*row);
}

std::optional<User> AccountStore::createUser(const QString &email, const QString &name,
    const QString &passwordHash, const QString &termsVersion)
{
    User user {newId(), email.trimmed(), name, std::nullopt};
    const QString &hash = passwordHash;
    // The conflict clause lets the database decide whether the address is taken, with no separate
    // lookup that another sign-up could slip past. A taken key inserts 0 rows, which becomes
    // nullopt below. The address is kept as typed apart from trimming, while its key is also
    // lower-cased: " ABC " is stored as "ABC" with the key "abc".
    const qint64 inserted = m_db.exec(
        QStringLiteral("INSERT INTO users (id, email, email_key, name, password_hash, avatar,"
                       " terms_version, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
                       " ON CONFLICT (email_key) DO NOTHING"),
        {user.id, user.email, emailKey(email), user.name, hash, sqlNull(), termsVersion,
            static_cast<qint64>(m_clock.now().millisecondsSinceEpoch())});
    if (inserted != 1)
        return std::nullopt;
    return user;
}

std::optional<User> AccountStore::userById(const QString &id)
{
    return readUser(QStringLiteral("id = ?"), id);
}

std::optional<User> AccountStore::userByEmail(const QString &email)
{
    return readUser(QStringLiteral("email_key = ?"), emailKey(email));
}

// An unknown address yields no user but still a hash of the configured cost, so the caller can do
// the same verification work either way. The caller must check the user as well as the hash.
AccountStore::Credentials AccountStore::credentials(const QString &email)
{
    const auto row = m_db.selectOne(QStringLiteral("SELECT ") + kUserColumns
            + QStringLiteral(", password_hash FROM users WHERE email_key = ?"),
        {emailKey(email)});
    if (!row)
        return Credentials {std::nullopt, standInHash(m_cost)};
    return Credentials {userFromRow(*row), (*row)[4].toString()};
}

// An unknown id gives a null string.
QString AccountStore::passwordHash(const QString &userId)
{
    const auto row
        = m_db.selectOne(QStringLiteral("SELECT password_hash FROM users WHERE id = ?"), {userId});
    return row ? (*row)[0].toString() : QString();
}

QString AccountStore::issueToken(const QString &userId)
{
    // The plain token exists just in the return value; the table gets its hash, so it cannot be
    // read back later.
    const QString token = newToken();
    m_db.exec(
        QStringLiteral("INSERT INTO tokens (token_hash, user_id, created_at) VALUES (?, ?, ?)"),
        {sha256Hex(token.toLatin1()), userId,
            static_cast<qint64>(m_clock.now().millisecondsSinceEpoch())});
    return token;
}

std::optional<User> AccountStore::userForToken(const QString &token)
{
    // Rejects overlong input before any hashing or query; 200 characters still pass, 201 do not.
    if (token.isEmpty() || token.size() > 200)
        return std::nullopt;
    const auto row
        = m_db.selectOne(QStringLiteral("SELECT u.id, u.email, u.name, u.avatar FROM tokens t"
                                        " JOIN users u ON u.id = t.user_id WHERE t.token_hash = ?"),
            {sha256Hex(token.toUtf8())});
    if (!row)
        return std::nullopt;
    return userFromRow(*row);
}

void AccountStore::deleteUser(const QString &userId)
{
    Database::Transaction transaction(m_db);
    // Read now, because the users row that names the picture is gone by the time the picture can
    // be dropped.
    const auto avatar
        = m_db.selectOne(QStringLiteral("SELECT avatar FROM users WHERE id = ?"), {userId});
    m_db.exec(QStringLiteral("DELETE FROM tokens WHERE user_id = ?"), {userId});
    // The list of spaces must be taken before the memberships are deleted, and the counts in the
    // loop after, so that they cover the remaining members alone.
    const auto spaces
        = m_db.select(QStringLiteral("SELECT space_id FROM members WHERE user_id = ?"), {userId});
    m_db.exec(QStringLiteral("DELETE FROM members WHERE user_id = ?"), {userId});
    for (const SqlRow &row : spaces) {
        const QVariant &spaceId = row[0];
        const auto left = m_db.selectOne(
            QStringLiteral("SELECT COUNT(*) FROM members WHERE space_id = ?"), {spaceId});
        if (left && (*left)[0].toLongLong() > 0) {
            // A space keeps an owner: without one left, the member who joined first is one.
            const auto owners
                = m_db.selectOne(QStringLiteral("SELECT COUNT(*) FROM members WHERE space_id = ?"
                                                " AND role = 'owner'"),
                    {spaceId});
            // With no owner left and members at positions 2 and 5, the one at 2 becomes owner.
            if (owners && (*owners)[0].toLongLong() == 0)
                m_db.exec(QStringLiteral("UPDATE members SET role = 'owner' WHERE space_id = ?"
                                         " AND position = (SELECT MIN(position) FROM members"
                                         " WHERE space_id = ?)"),
                    {spaceId, spaceId});
            continue;
        }
        // Reached when no member remains. Table names cannot be bound as parameters, so they are
        // put into the text from this fixed list.
        for (const char *table : {"records", "change_log", "images"})
            m_db.exec(QStringLiteral("DELETE FROM %1 WHERE space_id = ?").arg(QLatin1String(table)),
                {spaceId});
        m_db.exec(QStringLiteral("DELETE FROM spaces WHERE id = ?"), {spaceId});
    }
    m_db.exec(QStringLiteral("DELETE FROM users WHERE id = ?"), {userId});
    // Must follow the delete of the users row, which would otherwise still count as a use of the
    // picture.
    if (avatar && (*avatar)[0].isValid())
        dropUnusedAvatar((*avatar)[0]);
    transaction.commit();
}

// Keeps the picture while any account refers to it, so callers first remove or change their own
// reference.
void AccountStore::dropUnusedAvatar(const QVariant &hash)
{
    m_db.exec(QStringLiteral("DELETE FROM avatars WHERE hash = ?"
                             " AND NOT EXISTS (SELECT 1 FROM users WHERE avatar = ?)"),
        {hash, hash});
}

QString AccountStore::setAvatar(const QString &userId, const QString &mime, const QByteArray &bytes)
{
    const QString hash = sha256Hex(bytes);
    Database::Transaction transaction(m_db);
    const auto old
        = m_db.selectOne(QStringLiteral("SELECT avatar FROM users WHERE id = ?"), {userId});
    // A picture already stored keeps its row, including the mime type it was first stored with.
    m_db.exec(QStringLiteral("INSERT INTO avatars (hash, mime, data) VALUES (?, ?, ?)"
                             " ON CONFLICT (hash) DO NOTHING"),
        {hash, mime, bytes});
    m_db.exec(QStringLiteral("UPDATE users SET avatar = ? WHERE id = ?"), {hash, userId});
    // Setting the same picture again leaves nothing to drop. Otherwise the old one is checked
    // after the update, when this account no longer refers to it.
    if (old && (*old)[0].isValid() && (*old)[0].toString() != hash)
        dropUnusedAvatar((*old)[0]);
    transaction.commit();
    return hash;
}

std::optional<StoredBlob> AccountStore::avatarOf(const QString &userId)
{
    // The inner join gives no row for an unknown account and for one without a picture alike.
    const auto row = m_db.selectOne(
        QStringLiteral("SELECT a.mime, a.data FROM users u JOIN avatars a ON a.hash = u.avatar"
                       " WHERE u.id = ?"),
        {userId});
    if (!row)
        return std::nullopt;
    return StoredBlob {(*row)[0].toString(), (*row)[1].toByteArray()};
}

bool AccountStore::canSeeEachOther(const QString &userA, const QString &userB)
{
    // Answered without a query, so it holds even for an account that belongs to no space.
    if (userA == userB)
        return true;
    return m_db
        .selectOne(
            QStringLiteral("SELECT 1 FROM members a JOIN members b ON a.space_id = b.space_id"
                           " WHERE a.user_id = ? AND b.user_id = ?"),
            {userA, userB})
        .has_value();
}

} // namespace tav::server
