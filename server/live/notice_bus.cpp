/*
 * Turns notices from several sources into the one signal noticed: publish emits it directly, while
 * receive parses text that came over the PostgreSQL channel or a local socket. startListening
 * opens one of these two inputs: a non-empty database URL wins, otherwise the socket path is used,
 * and with neither it succeeds without listening. Outgoing notices take the static methods
 * announce and sendToRunningInstances, which work on the caller's database connection and touch no
 * state of a bus object.
 */
#include "server/live/notice_bus.h"

#include "server/accounts/crypto.h"
#include "server/server_log.h"
#include "server/storage/database.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <memory>

namespace tav::server {

namespace {

constexpr qint64 kMaxNoticeLine = 4096;

// The listening PostgreSQL connection, on the thread of the notice bus. A periodic query keeps
// it tried, so that a connection that broke is opened (and listens) again.
class Listener : public QObject
{
    Q_OBJECT
public:
    // Must run on the listening thread, so that the timer made here belongs to it. Gives an empty
    // string on success, otherwise the reason.
    QString open(const QString &url, int checkIntervalMs)
    {
        try {
            m_db = Database::openPostgres(url, false);
        } catch (const StorageError &e) {
            return QString::fromStdString(e.what());
        }
        connect(m_db.get(), &Database::notified, this, &Listener::received);
        if (!m_db->listen(NoticeBus::channelName()))
            return QStringLiteral("LISTEN failed");
        m_check = new QTimer(this);
        connect(m_check, &QTimer::timeout, this, [this] {
            try {
                m_db->select(QStringLiteral("SELECT 1"));
            } catch (const StorageError &e) {
                serverError(QStringLiteral("Datenbank nicht erreichbar: ")
                    + QString::fromStdString(e.what()));
            }
        });
        m_check->start(checkIntervalMs);
        return {};
    }

signals:
    void received(const QString &payload);

private:
    std::unique_ptr<Database> m_db;
    QTimer *m_check = nullptr;
};

} // namespace

NoticeBus::NoticeBus(
    QString postgresUrl, QString localSocketPath, int checkIntervalMs, QObject *parent)
    : QObject(parent)
    , m_postgresUrl(std::move(postgresUrl))
    , m_socketPath(std::move(localSocketPath))
    , m_checkIntervalMs(checkIntervalMs)
    , m_origin(newId())
{ }

NoticeBus::~NoticeBus()
{
    if (!m_listenThread)
        return;
    QObject *listener = m_listener;
    // The listener is deleted on its own thread, where its timer runs. The call needs that
    // thread's event loop, so it must come before quit(), and it would deadlock if the bus were
    // destroyed on that very thread.
    QMetaObject::invokeMethod(
        listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
    m_listenThread->quit();
    m_listenThread->wait();
    delete m_listenThread;
}

QString NoticeBus::channelName()
{
    return QStringLiteral("tavrino_notices");
}

bool NoticeBus::startListening(QString *error)
{
    if (!m_postgresUrl.isEmpty()) {
        m_listenThread = new QThread;
        m_listenThread->start();
        auto *listener = new Listener;
        listener->moveToThread(m_listenThread);
        m_listener = listener;
        // The listener emits on its own thread, so Qt queues the payload and receive runs on the
        // thread of the bus.
        connect(listener, &Listener::received, this, &NoticeBus::receive);
        QString failure;
        // Blocks until open has finished, which is why the lambda may hold failure by reference.
        QMetaObject::invokeMethod(
            listener,
            [listener, &failure, url = m_postgresUrl, interval = m_checkIntervalMs] {
                failure = listener->open(url, interval);
            },
            Qt::BlockingQueuedConnection);
        // After a failure the thread and the listener stay in their members, and the destructor
        // takes them down.
        if (!failure.isEmpty()) {
            *error = failure;
            return false;
        }
        return true;
    }
    if (m_socketPath.isEmpty())
        return true;
    m_localServer = new QLocalServer(this);
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left behind by a crashed process would make listen fail.
    QLocalServer::removeServer(m_socketPath);
    if (!m_localServer->listen(m_socketPath)) {
        *error = QStringLiteral("cannot listen on %1: %2")
                     .arg(m_socketPath, m_localServer->errorString());
        return false;
    }
    connect(m_localServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_localServer->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine())
                    receive(QString::fromUtf8(socket->readLine(kMaxNoticeLine)).trimmed());
                // What remains has no line end yet; a peer with more than 4096 such bytes is cut
                // off.
                if (socket->bytesAvailable() > kMaxNoticeLine)
                    socket->abort();
            });
        }
    });
    return true;
}

void NoticeBus::publish(const Notice &notice)
{
    emit noticed(notice);
}

void NoticeBus::announce(Database &db, const Notice &notice)
{
    if (db.kind() != Database::Kind::PostgreSQL)
        return;
    try {
        db.notify(channelName(), notice.toText());
    } catch (const StorageError &e) {
        serverWarn(QStringLiteral("Meldung an andere Instanzen gescheitert: ")
            + QString::fromStdString(e.what()));
    }
}

void NoticeBus::receive(const QString &text)
{
    const auto notice = Notice::fromText(text);
    // PostgreSQL also notifies the sender's own listening connections, so a notice with this bus's
    // origin is skipped. One without an origin passes.
    if (notice && (notice->origin.isEmpty() || notice->origin != m_origin))
        emit noticed(*notice);
}

void NoticeBus::sendToRunningInstances(
    Database &db, const QString &localSocketPath, const Notice &notice)
{
    if (db.kind() == Database::Kind::PostgreSQL) {
        // Unlike in announce, a StorageError reaches the caller.
        db.notify(channelName(), notice.toText());
        return;
    }
    QLocalSocket socket;
    socket.connectToServer(localSocketPath);
    if (!socket.waitForConnected(2000))
        return; // no server runs on this data folder: nobody is connected who must hear it
    socket.write(notice.toText().toUtf8() + '\n');
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    // The socket may be unconnected already if nothing was left to send; then there is nothing to
    // wait for.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(2000);
}

} // namespace tav::server

#include "notice_bus.moc"
