#pragma once

#include "server/limits.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>

namespace tav {
class Clock;
}

namespace tav::server {

// What the server remembers of sign-ins, on the event loop: wrong passwords per account and
// client address, the addresses each account signed in from, and the addresses that signed in
// lately (or used a valid token) at all.
//
// Wrong passwords from one address lock out that address for the account only. When an account
// collects wrong passwords from many addresses, its sign-ins from addresses that never signed in
// to it are spaced out in time rather than refused, so that guessing slows down while the owner
// still gets in; addresses the owner signed in from before are not slowed at all.
class LoginGuard
{
public:
    LoginGuard(const Clock &clock, const SyncLimits &limits, qint64 trustedMs);

    struct Decision
    {
        bool refused = false; // 429
        int retryAfterSeconds = 0; // when refused
        int waitMs = 0; // when not refused: how long to wait before the password is checked
    };
    // Before the password of the account (its e-mail key) is checked for the address (its key).
    Decision admit(const QString &account, const QString &address);
    void noteFailure(const QString &account, const QString &address);
    void noteSuccess(const QString &account, const QString &address);

    // An address that signed in, registered or used a valid token now.
    void noteTrusted(const QString &address);
    // True when the address did so within the limits' trusted window.
    bool isTrusted(const QString &address) const;

private:
    struct Failures
    {
        int count = 0;
        qint64 since = 0;
    };
    qint64 nowMs() const;
    int failures(QHash<QString, Failures> &table, const QString &key, qint64 now);
    void count(QHash<QString, Failures> &table, const QString &key, qint64 now);

    const Clock &m_clock;
    SyncLimits m_limits;
    qint64 m_trustedMs;
    QHash<QString, Failures> m_byPair; // account + address
    QHash<QString, Failures> m_byAccount;
    QHash<QString, QSet<QString>> m_knownAddresses; // per account, where it signed in
    QHash<QString, qint64> m_nextSlot; // per account under attack: monotonic ms of the next check
    QHash<QString, qint64> m_trusted; // address: when last seen signed in
    QElapsedTimer m_monotonic;
};

} // namespace tav::server
