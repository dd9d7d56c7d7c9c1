#pragma once

#include "server/server_config.h"

#include <QObject>

#include <memory>

class QLockFile;
class QTcpServer;

namespace tav::server {

class ConnectionLedger;
class Database;
class HttpServer;
class LiveHub;
class LoginGuard;
class MailSender;
class NoticeBus;
class PasswordApi;
class PasswordWorkers;
class StorageWorkers;
class SyncApi;
class TokenMemory;
class VendorApi;

// One instance of tavrino-server: storage, the HTTP endpoints of the sync server and the web
// service, and the live channel, all on one port. The event loop of the thread that creates it
// routes and answers; database work runs on the storage workers and password hashes on the
// password workers.
class Server : public QObject
{
    Q_OBJECT
public:
    explicit Server(ServerConfig config, QObject *parent = nullptr);
    ~Server() override;

    // Opens the storage and starts listening; false with the reason in *error.
    bool start(QString *error);

    quint16 port() const;
    const ServerConfig &config() const { return m_config; }
    int liveConnectionCount() const;
    int pendingWatchCount() const;
    int httpConnectionCount() const;
    int passwordJobCount() const;
    qint64 bufferedBodyBytes() const;
    // Bytes of presence lists the live channel has written.
    qint64 presenceBytesSent() const;
    // For tests and the benchmark: requests taken, connections held unread because their
    // answers pile up, live messages read, database jobs handed to the workers.
    qint64 httpRequestCount() const;
    int heldConnectionCount() const;
    qint64 liveMessagesRead() const;
    qint64 storageJobCount() const;

private:
    bool startListening(QString *error);

    ServerConfig m_config;
    std::unique_ptr<QLockFile> m_lock;
    // The event loop's own connection: it makes the schema and listens for the notices of other
    // instances. Every query of a request runs on the storage workers.
    std::unique_ptr<Database> m_db;
    std::unique_ptr<StorageWorkers> m_storage;
    std::unique_ptr<NoticeBus> m_bus;
    std::unique_ptr<MailSender> m_mail;
    std::unique_ptr<PasswordWorkers> m_workers;
    std::unique_ptr<LoginGuard> m_logins;
    std::unique_ptr<TokenMemory> m_tokens;
    std::shared_ptr<ConnectionLedger> m_ledger;
    std::unique_ptr<LiveHub> m_live;
    std::unique_ptr<SyncApi> m_syncApi;
    std::unique_ptr<PasswordApi> m_passwordApi;
    std::unique_ptr<VendorApi> m_vendorApi;
    std::unique_ptr<HttpServer> m_http;
    QTcpServer *m_listener = nullptr;
};

} // namespace tav::server
