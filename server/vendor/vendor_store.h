#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tav {
class Clock;
}

namespace tav::server {

class Database;

struct EmailCode
{
    QString codeHash;
    qint64 expiresAt = 0; // milliseconds since the epoch
    qint64 triesLeft = 0;
    qint64 sentAt = 0;
};

// What the vendor's services keep: pending e-mail codes, feedback and daily usage counts.
class VendorStore
{
public:
    VendorStore(Database &db, const Clock &clock);

    std::optional<EmailCode> emailCode(const QString &emailKey);
    void putEmailCode(const QString &emailKey, const EmailCode &code);
    void setTriesLeft(const QString &emailKey, qint64 triesLeft);
    void deleteEmailCode(const QString &emailKey);
    // Wrong codes tried for the address since windowStart, whatever code they were meant for.
    qint64 wrongTriesSince(const QString &emailKey, qint64 windowStart);
    // Counts a wrong code; a count older than windowMs starts again from one.
    void noteWrongTry(const QString &emailKey, qint64 now, qint64 windowMs);

    void addFeedback(const std::optional<QString> &userId, const QString &text, bool reply,
        const QString &appVersion, const QString &platform);
    // Adds the counts of one day to what that day already has.
    void addUsage(const QString &day, const QList<std::pair<QString, qint64>> &counts);

private:
    Database &m_db;
    const Clock &m_clock;
};

} // namespace tav::server
