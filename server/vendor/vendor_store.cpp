/*
 * Reads and writes the vendor tables for e-mail codes, wrong tries, feedback and usage counts. An
 * address has at most one code, and its wrong tries are kept in a table of their own, so deleting
 * or replacing the code does not reset them. Callers pass the times for codes and tries; only
 * feedback takes its time from the clock.
 */
#include "server/vendor/vendor_store.h"

#include "base/clock.h"
#include "server/accounts/crypto.h"
#include "server/storage/database.h"

namespace tav::server {

VendorStore::VendorStore(Database &db, const Clock &clock)
    : m_db(db)
    , m_clock(clock)
{ }

// The indexes follow the column order of the SELECT. Expired codes are returned too, so the caller
// must check expiresAt.
std::optional<EmailCode> VendorStore::emailCode(const QString &emailKey)
{
    const auto row = m_db.selectOne(QStringLiteral("SELECT code_hash, expires_at, tries_left,"
                                                   " sent_at FROM email_codes WHERE email_key = ?"),
        {emailKey});
    if (!row)
        return std::nullopt;
    return EmailCode {(*row)[0].toString(), (*row)[1].toLongLong(), (*row)[2].toLongLong(),
        (*row)[3].toLongLong()};
}

// Overwrites all fields of an existing code, so the old one stops working at once.
void VendorStore::putEmailCode(const QString &emailKey, const EmailCode &code)
{
    m_db.exec(
        QStringLiteral("INSERT INTO email_codes (email_key, code_hash, expires_at,"
                       " tries_left, sent_at) VALUES (?, ?, ?, ?, ?)"
                       " ON CONFLICT (email_key) DO UPDATE SET code_hash = excluded.code_hash,"
                       " expires_at = excluded.expires_at, tries_left = excluded.tries_left,"
                       " sent_at = excluded.sent_at"),
        {emailKey, code.codeHash, code.expiresAt, code.triesLeft, code.sentAt});
}

// Does nothing when the address has no code.
void VendorStore::setTriesLeft(const QString &emailKey, qint64 triesLeft)
{
    m_db.exec(QStringLiteral("UPDATE email_codes SET tries_left = ? WHERE email_key = ?"),
        {triesLeft, emailKey});
}

void VendorStore::deleteEmailCode(const QString &emailKey)
{
    m_db.exec(QStringLiteral("DELETE FROM email_codes WHERE email_key = ?"), {emailKey});
}

// window_start is the time of the first wrong try counted, not the latest. No row, or one that
// started earlier, gives 0.
qint64 VendorStore::wrongTriesSince(const QString &emailKey, qint64 windowStart)
{
    const auto row = m_db.selectOne(
        QStringLiteral("SELECT tries FROM email_tries WHERE email_key = ? AND window_start >= ?"),
        {emailKey, windowStart});
    return row ? (*row)[0].toLongLong() : 0;
}

// The window is fixed, not sliding, because a conflict raises tries but keeps window_start. With a
// window of one hour, wrong codes at minutes 0, 10 and 50 count 3; one at minute 61 removes that
// row and starts again at 1. At exactly minute 60 the row still counts, as it does in
// wrongTriesSince.
void VendorStore::noteWrongTry(const QString &emailKey, qint64 now, qint64 windowMs)
{
    Database::Transaction transaction(m_db);
    m_db.exec(QStringLiteral("DELETE FROM email_tries WHERE email_key = ? AND window_start < ?"),
        {emailKey, now - windowMs});
    m_db.exec(QStringLiteral("INSERT INTO email_tries (email_key, window_start, tries)"
                             " VALUES (?, ?, 1) ON CONFLICT (email_key)"
                             " DO UPDATE SET tries = email_tries.tries + 1"),
        {emailKey, now});
    transaction.commit();
}

void VendorStore::addFeedback(const std::optional<QString> &userId, const QString &text, bool reply,
    const QString &appVersion, const QString &platform)
{
    m_db.exec(QStringLiteral("INSERT INTO feedback (id, user_id, text, reply, app_version,"
                             " platform, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {newId(), sqlText(userId), text, reply ? 1 : 0, appVersion, platform,
            static_cast<qint64>(m_clock.now().millisecondsSinceEpoch())});
}

// A stored count of 3 and a new one of 2 give 5, and an event listed twice is added twice. The
// commit follows the last event, so the batch is stored together.
void VendorStore::addUsage(const QString &day, const QList<std::pair<QString, qint64>> &counts)
{
    Database::Transaction transaction(m_db);
    for (const auto &[event, count] : counts) {
        m_db.exec(QStringLiteral("INSERT INTO usage_counts (day, event, count) VALUES (?, ?, ?)"
                                 " ON CONFLICT (day, event)"
                                 " DO UPDATE SET count = usage_counts.count + excluded.count"),
            {day, event, count});
    }
    transaction.commit();
}

} // namespace tav::server
