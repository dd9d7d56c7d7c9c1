#pragma once

#include "server/http/rate_limiter.h"
#include "server/http/route_handler.h"
#include "server/limits.h"
#include "server/live/notice.h"
#include "server/storage/space_store.h"
#include "server/storage/storage_reply.h"
#include "server/sync/pending_watches.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tav {
class Clock;
}

namespace tav::server {

class LoginGuard;
class NoticeBus;
class ReplyCache;
class TokenMemory;
class PasswordWorkers;
class StorageWorkers;
struct Storage;
struct User;

// The sync server's HTTP endpoints: health, accounts, spaces with pull, push and watch, members,
// images, avatars, feedback and usage. They answer under "/" and under "/sync", the path of the
// vendor's default sync endpoint, so that one program serves both the sync server and the web
// service on one host.
//
// On the event loop a request is only routed, limited and checked; everything that touches the
// database (the sign-in of the request included) runs on the storage workers, password hashes on
// the password workers, and the answer is written when they are done.
class SyncApi : public QObject, public RouteHandler
{
    Q_OBJECT
public:
    SyncApi(StorageWorkers &storage, NoticeBus &bus, PasswordWorkers &passwords, LoginGuard &logins,
        TokenMemory &tokens, const Clock &clock, const SyncLimits &limits,
        QObject *parent = nullptr);
    ~SyncApi() override;

    bool handle(const HttpRequest &request, HttpResponder &responder) override;

    // Answers waiting long polls that a notice concerns.
    void handleNotice(const Notice &notice);
    int pendingWatchCount() const { return m_watches.size(); }

private:
    // Runs work on the storage workers (in the order of orderKey; in the anonymous lane unless
    // the request's token was found valid lately) and answers with its result; notes the token
    // and the client address when the work signed the request in, and publishes the answer's
    // notices.
    void onStorage(const HttpRequest &request, const SharedResponder &responder,
        const QString &orderKey, std::function<Answer(Storage &)> work,
        std::function<void(Answer &)> then = {});
    bool isAnonymous(const HttpRequest &request) const;
    Json readBody(const HttpRequest &request, qint64 limit);
    qint64 readSince(const HttpRequest &request);
    // Takes one try of the key's budget; 429 with the text when none is left.
    void limit(const QString &key, const RateLimit &rate, const QString &text);
    // Takes bytes of the client address's daily budget of stored bytes; 429 when it is spent.
    void limitDailyBytes(const QString &key, qint64 bytes, qint64 budget);
    Notice notice(
        Notice::Kind kind, const QString &spaceId, const QString &userId, qint64 version = 0) const;

    void health(const HttpRequest &request, HttpResponder &responder);
    void registerAccount(const HttpRequest &request, HttpResponder &responder);
    void login(const HttpRequest &request, HttpResponder &responder);
    void checkLogin(const QString &address, const QString &email, const QString &password,
        const SharedResponder &responder);
    void deleteAccount(const HttpRequest &request, HttpResponder &responder);
    void listSpaces(const HttpRequest &request, HttpResponder &responder);
    void join(const HttpRequest &request, HttpResponder &responder);
    void pull(const HttpRequest &request, const QString &spaceId, HttpResponder &responder);
    void watch(const HttpRequest &request, const QString &spaceId, HttpResponder &responder);
    void push(const HttpRequest &request, const QString &spaceId, HttpResponder &responder);
    void changeMember(const HttpRequest &request, const QString &spaceId, const QString &userId,
        HttpResponder &responder);
    void uploadImage(const HttpRequest &request, const QString &spaceId, HttpResponder &responder);
    void downloadImage(const HttpRequest &request, const QString &spaceId, const QString &hash,
        HttpResponder &responder);
    void uploadAvatar(const HttpRequest &request, HttpResponder &responder);
    void downloadAvatar(
        const HttpRequest &request, const QString &userId, HttpResponder &responder);
    void feedback(const HttpRequest &request, HttpResponder &responder);
    void usage(const HttpRequest &request, HttpResponder &responder);

    // Answers the polls from the storage workers: one reply per space and version asked for.
    void answerWatches(std::vector<PendingWatch> watches);
    // Answers /health: at once when the database answered a job within the last second, else
    // after one probe of the database, which answers every check that waits for it.
    void probeHealth(const SharedResponder &responder);

    StorageWorkers &m_storage;
    NoticeBus &m_bus;
    PasswordWorkers &m_passwords;
    LoginGuard &m_logins;
    TokenMemory &m_tokens;
    const Clock &m_clock;
    RateLimiter m_rates;
    SyncLimits m_limits;
    PendingWatches m_watches;
    // The newest version each space is known to have reached on this instance, so that a poll
    // whose check ran while a change was being made does not miss its notice.
    QHash<QString, qint64> m_versions;
    std::vector<SharedResponder> m_healthWaiting;
    // Replies of pulls and polls, shared by the storage workers.
    std::shared_ptr<ReplyCache> m_replies;
    // Pulls that wait for a reply another pull makes, by the reply's key; they wait here, not on
    // the storage workers.
    QHash<QString, std::vector<SharedResponder>> m_parkedPulls;

    struct DailyBytes
    {
        qint64 day = 0;
        qint64 bytes = 0;
    };
    QHash<QString, DailyBytes> m_dailyBytes;
};

// The changes of the space after since (everything when the client is ahead of the server) as
// the reply text of pull, push and watch, leaving out the records in skip and putting the states
// of extra in place of the stored ones. Runs on a storage worker.
QByteArray changesReply(SpaceStore &spaces, const QString &spaceId, qint64 since,
    const QList<RecordState> &extra = {}, const QSet<QString> &skip = {});
// The same reply without extra and skip, taken from the kept ones when the space is at a version
// it was made for.
QByteArray sharedChangesReply(
    ReplyCache &replies, SpaceStore &spaces, const QString &spaceId, qint64 since);

} // namespace tav::server
