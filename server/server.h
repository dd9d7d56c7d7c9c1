#pragma once

#include "server/server_config.h"

#include <QObject>

#include <memory>

class QLockFile;
class QTcpServer;

namespace tav::server {

class AccountStore;
class ConnectionLedger;
class Database;
class HttpServer;
class LiveHub;
class MailSender;
class NoticeBus;
class PasswordApi;
class PasswordWorkers;
class SpaceStore;
class SyncApi;
class VendorApi;
class VendorStore;

// One instance of tavrino-server: storage, the HTTP endpoints of the sync server and the web
// service, and the live channel, all on one port and on the thread that creates it.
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

private:
    bool startListening(QString *error);

    ServerConfig m_config;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<AccountStore> m_accounts;
    std::unique_ptr<SpaceStore> m_spaces;
    std::unique_ptr<VendorStore> m_vendorStore;
    std::unique_ptr<NoticeBus> m_bus;
    std::unique_ptr<MailSender> m_mail;
    std::unique_ptr<PasswordWorkers> m_workers;
    std::shared_ptr<ConnectionLedger> m_ledger;
    std::unique_ptr<LiveHub> m_live;
    std::unique_ptr<SyncApi> m_syncApi;
    std::unique_ptr<PasswordApi> m_passwordApi;
    std::unique_ptr<VendorApi> m_vendorApi;
    std::unique_ptr<HttpServer> m_http;
    QTcpServer *m_listener = nullptr;
};

} // namespace tav::server
