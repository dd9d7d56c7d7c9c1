#pragma once

#include "server/notice.h"
#include "server/pending_watches.h"
#include "server/rate_limiter.h"
#include "server/route_handler.h"
#include "server/space_store.h"

#include <QHash>
#include <QObject>

#include <optional>

namespace tav {
class Clock;
}

namespace tav::server {

class AccountStore;
class Database;
class NoticeBus;
class PasswordWorkers;
class VendorStore;
struct User;

struct SyncLimits
{
    qint64 maxJsonBytes = 1024LL * 1024; // accounts, spaces, feedback, usage
    qint64 maxPushBytes = 32LL * 1024 * 1024; // one push
    qint64 maxPushItems = 100'000; // upserts and deletes of one push
    qint64 maxImageBytes = 10LL * 1024 * 1024; // one space image, decoded
    qint64 maxAvatarBytes = 5LL * 1024 * 1024; // one profile picture, decoded
    int watchTimeoutMs = 30'000; // a long poll answers empty after this
    RateLimit authPerAddress {30, 30}; // sign-ins and registrations per client address
};

// The sync server's HTTP endpoints: health, accounts, spaces with pull, push and watch, members,
// images, avatars, feedback and usage. They answer under "/" and under "/sync", the path of the
// vendor's default sync endpoint, so that one program serves both the sync server and the web
// service on one host.
class SyncApi : public QObject, public RouteHandler
{
    Q_OBJECT
public:
    SyncApi(Database &db, AccountStore &accounts, SpaceStore &spaces, VendorStore &vendor,
        NoticeBus &bus, PasswordWorkers &workers, const Clock &clock, const SyncLimits &limits,
        QObject *parent = nullptr);
    ~SyncApi() override;

    bool handle(const HttpRequest &request, HttpResponder &responder) override;

    // Answers waiting long polls that a notice concerns.
    void handleNotice(const Notice &notice);
    int pendingWatchCount() const { return m_watches.size(); }

private:
    User requireUser(const HttpRequest &request);
    Role requireMember(const QString &spaceId, const User &user);
    Json readBody(const HttpRequest &request, qint64 limit);
    qint64 readSince(const HttpRequest &request);
    // Takes one try of the client address's budget for sign-ins; 429 when none is left.
    void limitAddress(const HttpRequest &request);
    // Runs work on a password worker and then done with the responder, answering errors that
    // done throws; 503 at once when the workers are all taken.
    void offload(HttpResponder &responder, std::function<void()> work,
        std::function<void(HttpResponder &)> done);

    void health(HttpResponder &responder);
    void registerAccount(const HttpRequest &request, HttpResponder &responder);
    void login(const HttpRequest &request, HttpResponder &responder);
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

    // The changes after since (everything when the client is ahead of the server), leaving out
    // the records in skip and putting the states of extra in place of the stored ones.
    QByteArray changesReply(const QString &spaceId, qint64 since,
        const QList<RecordState> &extra = {}, const QSet<QString> &skip = {});
    void answerWatch(PendingWatch &watch);
    Json spaceJson(const Space &space, std::optional<Role> role, bool withInviteCode);

    bool loginBlocked(const QString &emailKey);
    void noteFailedLogin(const QString &emailKey);

    Database &m_db;
    AccountStore &m_accounts;
    SpaceStore &m_spaces;
    VendorStore &m_vendor;
    NoticeBus &m_bus;
    PasswordWorkers &m_workers;
    const Clock &m_clock;
    RateLimiter m_rates;
    SyncLimits m_limits;
    PendingWatches m_watches;

    struct FailedLogins
    {
        int count = 0;
        qint64 since = 0;
    };
    QHash<QString, FailedLogins> m_failedLogins;
};

} // namespace tav::server
