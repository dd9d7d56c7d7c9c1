#pragma once

// An in-process tavrino-server on a free 127.0.0.1 port, and clients that talk to it over real
// HTTP and WebSocket connections. Waiting always runs the event loop until something happens or
// a deadline passes; nothing sleeps.

#include "base/clock.h"
#include "base/json.h"
#include "server/server.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

namespace tav::server::test {

enum class Backend { SQLite, PostgreSQL };

std::string backendName(const ::testing::TestParamInfo<Backend> &info);

// Runs the event loop until pred() holds or timeoutMs passed; returns pred().
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 5000);

struct HttpReply
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    Json json; // the parsed body when it is JSON, else null

    std::string error() const { return json.is_object() ? json.value("error", "") : ""; }
};

class HttpClient
{
public:
    explicit HttpClient(QString baseUrl)
        : m_base(std::move(baseUrl))
    { }

    HttpReply get(const QString &path, const QString &token = {});
    HttpReply post(const QString &path, const Json &body, const QString &token = {});
    HttpReply postRaw(const QString &path, const QByteArray &body, const QString &token = {});
    HttpReply del(const QString &path, const Json &body, const QString &token = {});
    HttpReply send(const QByteArray &method, const QString &path, const QByteArray &body,
        const QString &token);

    // Starts a request without waiting for it (long polls); finish() collects the answer.
    QNetworkReply *start(const QByteArray &method, const QString &path, const QByteArray &body,
        const QString &token);
    static HttpReply finish(QNetworkReply *reply, int timeoutMs = 5000);

    QNetworkAccessManager &manager() { return m_manager; }

private:
    QString m_base;
    QNetworkAccessManager m_manager;
};

// One live connection with the messages it received, oldest first.
class LiveClient : public QObject
{
    Q_OBJECT
public:
    explicit LiveClient(const QUrl &url, bool ignoreSslErrors = false);
    ~LiveClient() override;

    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool isClosed() const { return m_closed; }
    QWebSocketProtocol::CloseCode closeCode() const { return m_socket.closeCode(); }

    // Opens the socket; false when it did not open.
    bool open();
    // Opens the socket and signs in with "hello"; false when the socket did not open.
    bool signIn(const QString &token);
    void send(const Json &message);
    void sendText(const QString &text);

    // Waits for the first received message that matches and takes it out of the queue.
    std::optional<Json> waitFor(
        const std::function<bool(const Json &)> &match, int timeoutMs = 5000);
    std::optional<Json> waitForType(const std::string &type, int timeoutMs = 5000);
    const QList<Json> &received() const { return m_received; }
    void clear() { m_received.clear(); }
    // Messages of a type still in the queue.
    int count(const std::string &type) const;

private:
    QWebSocket m_socket;
    QUrl m_url;
    QList<Json> m_received;
    bool m_closed = false;
};

// A PostgreSQL database made for one test in the test cluster and dropped afterwards.
class PostgresDatabase
{

public:
    PostgresDatabase();
    ~PostgresDatabase();
    // The cluster's maintenance database; empty when there is none, and then either
    // unavailableReason() says why (the test is skipped) or startError() does (it fails).
    static QString maintenanceUrl();
    static QString unavailableReason();
    static QString startError();
    QString url() const { return m_url; }

private:
    QString m_name;
    QString m_url;
};

// Ends every connection to the database of the URL (as a restart of the database would).
void terminateConnections(const QString &url);

// A test with a running server. Parameterised over the storage backend; the PostgreSQL runs
// are skipped when no test cluster is given.
class ServerTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Changes to the configuration before the server starts.
    virtual void configure(ServerConfig &) { }

    ServerConfig baseConfig();
    std::unique_ptr<Server> startServer(const ServerConfig &config);
    QString baseUrl(const Server &server) const;
    QUrl liveUrl(const Server &server, const QString &path = QStringLiteral("/live")) const;

    struct Account
    {
        QString token;
        QString id;
        QString email;
    };
    // A registered account.
    Account signUp(const QString &name, const QString &email,
        const QString &password = QStringLiteral("password-123"));

    struct CreatedSpace
    {
        QString id;
        QString inviteCode;
    };
    // A team space made by the administration command, owned by the account of the e-mail.
    CreatedSpace createSpace(const QString &ownerEmail, const QStringList &extraArguments = {});
    // Runs an administration command like the command line would; returns exit code and output.
    std::pair<int, QString> admin(const QStringList &arguments);
    void join(const QString &token, const QString &code);

    QTemporaryDir m_dir;
    FakeClock m_clock;
    std::unique_ptr<PostgresDatabase> m_postgres;
    std::unique_ptr<Server> m_server;
    std::unique_ptr<HttpClient> m_http;
};

} // namespace tav::server::test
