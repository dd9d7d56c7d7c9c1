/*
 * Builds the server from its configuration, connects its parts and takes them down again. start()
 * checks the data folder, lock and TLS rule, opens the database, creates the workers and APIs, and
 * opens the port last, so that a client meets a complete server. Requests go from the listener
 * through HttpServer to the API handlers, and notices from the bus to SyncApi and LiveHub. Parts
 * hold references to one another, so the order of creation and destruction matters. The counters
 * at the end answer 0 while their part does not exist.
 */
#include "server/server.h"

#include "base/clock.h"
#include "base/paths.h"
#include "server/accounts/account_store.h"
#include "server/accounts/login_guard.h"
#include "server/accounts/mail_sender.h"
#include "server/accounts/password_api.h"
#include "server/accounts/password_workers.h"
#include "server/accounts/token_memory.h"
#include "server/admin/server_facts.h"
#include "server/http/connection_ledger.h"
#include "server/http/guarded_server.h"
#include "server/http/http_request.h"
#include "server/http/http_server.h"
#include "server/live/live_hub.h"
#include "server/live/notice_bus.h"
#include "server/server_log.h"
#include "server/storage/database.h"
#include "server/storage/storage_workers.h"
#include "server/sync/sync_api.h"
#include "server/vendor/vendor_api.h"

#include <QFile>
#include <QLockFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QWebSocket>

namespace tav::server {

namespace {

QString describe(const std::exception &e)
{
    return QString::fromStdString(e.what());
}

// QSslKey must be told the algorithm and is null when the PEM text does not fit it, so each is
// tried in turn. An EC key fails as RSA and is returned by the second try; text that fits none
// gives a null key.
QSslKey readKey(const QByteArray &pem)
{
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return {};
}

} // namespace

Server::Server(ServerConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{ }

// Members not reset here, such as the bus, the token memory and the ledger, are destroyed after
// this body and so outlive the parts that were given references to them.
Server::~Server()
{
    // The listener and its connections go first, so that nothing arrives while the rest ends.
    m_http.reset();
    // Running password checks and database work finish; their answers go nowhere.
    m_workers.reset();
    // Goes before the APIs, so that no database job is still running when they are destroyed.
    m_storage.reset();
    m_vendorApi.reset();
    m_syncApi.reset();
    m_passwordApi.reset();
    m_live.reset();
    m_mail.reset();
}

bool Server::start(QString *error)
{
    initCrypto();
    // A clock from the configuration replaces the system clock for all parts that are given one
    // here.
    const Clock &clock = m_config.clock ? *m_config.clock : systemClock();
    // An empty database URL is what selects SQLite; start() decides by this alone.
    const bool sqlite = m_config.databaseUrl.isEmpty();
    if (!m_config.dataDirectory.isEmpty() && !ensurePrivateDirectory(m_config.dataDirectory)) {
        *error = QStringLiteral("cannot create the data folder ") + m_config.dataDirectory;
        return false;
    }
    if (sqlite) {
        if (m_config.dataDirectory.isEmpty()) {
            *error = QStringLiteral("SQLite needs a data folder");
            return false;
        }
        // One SQLite database serves one instance; a second would miss the first's notices.
        m_lock = std::make_unique<QLockFile>(
            m_config.dataDirectory + QStringLiteral("/tavrino-server.lock"));
        // With 0 a lock never counts as stale by age, however long the server has been running.
        // QLockFile still takes over a lock whose process has died. tryLock(0) does not wait, so a
        // second instance fails at once. The lock is held as long as m_lock lives.
        m_lock->setStaleLockTime(0);
        if (!m_lock->tryLock(0)) {
            *error = QStringLiteral("another tavrino-server uses the data folder ")
                + m_config.dataDirectory;
            return false;
        }
    }
    if (m_config.tlsCertificate.isEmpty() && !m_config.listenAddress.isLoopback()
        && !m_config.allowPlainHttp) {
        *error = QStringLiteral("refusing plain HTTP on %1: give --tls-cert and --tls-key, or "
                                "--allow-plain-http when a proxy in front of the server "
                                "provides TLS")
                     .arg(m_config.listenAddress.toString());
        return false;
    }
    // This connection serves start() only. It is opened before the workers open theirs, so that a
    // wrong URL or file is reported here as the reason of the failed start.
    try {
        m_db = sqlite ? Database::openSqlite(m_config.sqliteFile())
                      : Database::openPostgres(m_config.databaseUrl);
    } catch (const std::exception &e) {
        *error = describe(e);
        return false;
    }

    const QString sqliteFile = m_config.sqliteFile();
    const QString databaseUrl = m_config.databaseUrl;
    m_storage = std::make_unique<StorageWorkers>(
        [sqlite, sqliteFile, databaseUrl] {
            return sqlite ? Database::openSqlite(sqliteFile, false)
                          : Database::openPostgres(databaseUrl, false);
        },
        m_config.workers.databaseThreads, m_config.workers.databaseJobs, clock, m_config.hashCost);
    if (!m_storage->start(error))
        return false;
    // With PostgreSQL notices travel through the database, so the socket path stays empty.
    m_bus = std::make_unique<NoticeBus>(m_config.databaseUrl,
        sqlite ? m_config.adminSocketPath() : QString(), m_config.databaseCheckMs);
    m_mail = std::make_unique<MailSender>(m_config.sendmailCommand, m_config.mailFrom);
    // One TokenMemory is shared by LiveHub, SyncApi, PasswordApi and the ledger's token check, so
    // it must exist before them and outlive them.
    m_tokens = std::make_unique<TokenMemory>();
    m_live = std::make_unique<LiveHub>(*m_storage, *m_tokens, m_config.live);
    m_workers = std::make_unique<PasswordWorkers>(m_config.workers.passwordThreads,
        m_config.workers.passwordJobs, m_config.workers.passwordJobsKept);
    m_logins
        = std::make_unique<LoginGuard>(clock, m_config.sync, m_config.workers.trustedAddressMs);
    // Takes references to five parts, which must all be created above this line.
    m_syncApi = std::make_unique<SyncApi>(
        *m_storage, *m_bus, *m_workers, *m_logins, *m_tokens, clock, m_config.sync);
    m_passwordApi = std::make_unique<PasswordApi>(*m_storage, *m_workers, *m_tokens, clock);
    m_vendorApi = std::make_unique<VendorApi>(*m_storage, *m_mail, clock, m_config.vendor);
    // Connected before the bus starts listening below, so that no notice arrives without a
    // receiver.
    connect(m_bus.get(), &NoticeBus::noticed, m_syncApi.get(), &SyncApi::handleNotice);
    connect(m_bus.get(), &NoticeBus::noticed, m_live.get(), &LiveHub::handleNotice);

    const GuardLimits &guard = m_config.guard;
    m_ledger
        = std::make_shared<ConnectionLedger>(guard.maxConnections, guard.maxConnectionsPerAddress,
            guard.bodyBudgetBytes, guard.bodyBudgetPerAddressBytes, guard.trustedProxies);
    // The lambda keeps a plain pointer, so the check must not run once m_storage is gone. The
    // destructor therefore removes the listener and its connections first.
    StorageWorkers *storage = m_storage.get();
    m_ledger->setTokenCheck(
        [storage](const QString &token, std::function<void(bool)> done) {
            // Shared by the job, which writes it, and the completion, which reads it after the job
            // has ended. It starts as false, so a job that throws reports an invalid token.
            auto valid = std::make_shared<bool>(false);
            const bool started = storage->submit(
                QString(),
                [valid, token](Storage &s) { *valid = s.accounts.userForToken(token).has_value(); },
                [valid, done](std::exception_ptr error) { done(!error && *valid); },
                StorageWorkers::Lane::Anonymous);
            // A refused job never calls its completion, so the caller is answered here; otherwise
            // it would wait forever. A full queue thus counts as an invalid token.
            if (!started)
                done(false);
        },
        m_tokens.get());

    m_http = std::make_unique<HttpServer>();
    m_http->setTrustedProxies(guard.trustedProxies);
    // Handlers are handed over as plain pointers and stay owned by the Server, which is why m_http
    // is reset before them.
    m_http->addHandler(m_syncApi.get());
    m_http->addHandler(m_passwordApi.get());
    m_http->addHandler(m_vendorApi.get());
    LiveHub *live = m_live.get();
    // Both paths lead to the same hub, which takes over the WebSocket; the TCP socket is passed
    // along as a plain pointer.
    m_http->setLivePaths({QStringLiteral("/live"), QStringLiteral("/sync/live")},
        [live](std::unique_ptr<QWebSocket> socket, QTcpSocket *tcp) {
            live->accept(std::move(socket), tcp);
        });
    // Notices are heard before the port opens, so that an early client does not miss a change made
    // by another instance.
    if (!m_bus->startListening(error))
        return false;
    return startListening(error);
}

bool Server::startListening(QString *error)
{
    GuardLimits guard = m_config.guard;
    // The push limit is configured with the sync settings, so it is carried into a copy of the
    // guard limits; m_config stays as it was.
    guard.maxPushBodyBytes = m_config.sync.maxPushBytes;
    if (m_config.tlsCertificate.isEmpty()) {
        m_listener = new GuardedServer<QTcpServer>(guard, m_ledger);
    } else {
        // The file may hold several certificates, the server's own first and the intermediate ones
        // after it; all of them are sent to clients.
        const auto chain = QSslCertificate::fromPath(m_config.tlsCertificate, QSsl::Pem);
        QFile keyFile(m_config.tlsKey);
        // A file that cannot be opened gives a null key, so it ends in the same error as an
        // unreadable one.
        const QSslKey key
            = keyFile.open(QIODevice::ReadOnly) ? readKey(keyFile.readAll()) : QSslKey();
        if (chain.isEmpty() || key.isNull()) {
            *error = QStringLiteral("cannot read the TLS certificate or key");
            return false;
        }
        auto *tls = new GuardedServer<QSslServer>(guard, m_ledger);
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificateChain(chain);
        ssl.setPrivateKey(key);
        ssl.setProtocol(QSsl::TlsV1_2OrLater);
        tls->setSslConfiguration(ssl);
        // Milliseconds: a client that has not finished the TLS handshake after 10 seconds is
        // dropped.
        tls->setHandshakeTimeout(10'000);
        m_listener = tls;
    }
    // Makes the listener a child of m_http, so that resetting m_http in the destructor deletes it
    // too.
    m_listener->setParent(m_http.get());
    if (!m_listener->listen(m_config.listenAddress, m_config.port)) {
        *error = QStringLiteral("cannot listen on %1 port %2: %3")
                     .arg(m_config.listenAddress.toString())
                     .arg(m_config.port)
                     .arg(m_listener->errorString());
        return false;
    }
    // Binding after listen() loses no connection, since new ones are reported only once the event
    // loop runs again.
    m_http->bind(m_listener);
    try {
        // Needs the open port: with port 0 the system picks one, and only the listener knows
        // which. It is also the last use of m_db, which is closed below.
        recordPublicUrl(*m_db, m_config.effectivePublicUrl(m_listener->serverPort()));
    } catch (const StorageError &e) {
        *error = describe(e);
        return false;
    }
    // From here on the event loop touches no database: its own connection is closed.
    m_db.reset();
    serverInfo(QStringLiteral("tavrino-server hört auf %1 Port %2 (%3, %4)")
                   .arg(m_config.listenAddress.toString())
                   .arg(m_listener->serverPort())
                   .arg(m_config.tlsCertificate.isEmpty() ? QStringLiteral("HTTP")
                                                          : QStringLiteral("HTTPS"),
                       m_config.databaseUrl.isEmpty() ? QStringLiteral("SQLite")
                                                      : QStringLiteral("PostgreSQL")));
    return true;
}

// The port really in use, which differs from the configured one when that is 0.
quint16 Server::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

int Server::liveConnectionCount() const
{
    return m_live ? m_live->connectionCount() : 0;
}

int Server::httpConnectionCount() const
{
    return m_ledger ? m_ledger->connections() : 0;
}

// Counts what the ledger has reserved for request bodies.
qint64 Server::bufferedBodyBytes() const
{
    return m_ledger ? m_ledger->reserved() : 0;
}

qint64 Server::httpRequestCount() const
{
    return m_http ? m_http->requestCount() : 0;
}

// ResponseQueue reports its holds for slow readers to this count, but not its short pauses after a
// burst of requests.
int Server::heldConnectionCount() const
{
    return m_ledger ? m_ledger->held() : 0;
}

qint64 Server::liveMessagesRead() const
{
    return m_live ? m_live->messagesRead() : 0;
}

qint64 Server::storageJobCount() const
{
    return m_storage ? m_storage->submitted() : 0;
}

qint64 Server::presenceBytesSent() const
{
    return m_live ? m_live->presenceBytesSent() : 0;
}

// Includes waiting jobs, and finished ones whose completion has not yet run on the event loop,
// because the count drops only there.
int Server::passwordJobCount() const
{
    return m_workers ? m_workers->jobs() : 0;
}

int Server::pendingWatchCount() const
{
    return m_syncApi ? m_syncApi->pendingWatchCount() : 0;
}

} // namespace tav::server
