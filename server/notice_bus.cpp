/*
 * Delivers notices inside this process through the noticed signal and moves them between processes
 * as text. startListening() picks the way in once: LISTEN on the database connection for
 * PostgreSQL, or a local socket with one notice per line otherwise. Both ways end in receive(),
 * which drops what this instance sent itself. publish() stays in the process, while announce() and
 * sendToRunningInstances() send outward.
 */
#include "server/notice_bus.h"

#include "server/crypto.h"
#include "server/database.h"
#include "server/server_log.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace tav::server {

namespace {

constexpr qint64 kMaxNoticeLine = 4096;

} // namespace

NoticeBus::NoticeBus(Database &db, QString localSocketPath, int checkIntervalMs, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_socketPath(std::move(localSocketPath))
    , m_checkIntervalMs(checkIntervalMs)
    , m_origin(newId())
{ }

NoticeBus::~NoticeBus() = default;

QString NoticeBus::channelName()
{
    return QStringLiteral("tavrino_notices");
}

bool NoticeBus::startListening(QString *error)
{
    if (m_db.kind() == Database::Kind::PostgreSQL) {
        // Connected before LISTEN is issued, so that the first notification already finds its
        // receiver.
        connect(&m_db, &Database::notified, this, &NoticeBus::receive);
        if (!m_db.listen(channelName())) {
            *error = QStringLiteral("LISTEN failed");
            return false;
        }
        m_check = new QTimer(this);
        // The result of the query does not matter. A StorageError must be caught here, since it
        // may not leave a slot into the event loop; the timer then tries again at the next
        // interval.
        connect(m_check, &QTimer::timeout, this, [this] {
            try {
                m_db.select(QStringLiteral("SELECT 1"));
            } catch (const StorageError &e) {
                serverError(QStringLiteral("Datenbank nicht erreichbar: ")
                    + QString::fromStdString(e.what()));
            }
        });
        m_check->start(m_checkIntervalMs);
        return true;
    }
    // Without a socket path there is nothing to hear, which counts as success.
    if (m_socketPath.isEmpty())
        return true;
    m_localServer = new QLocalServer(this);
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a crashed process would make listen() fail. Removing it is right only
    // while no other server uses the path.
    QLocalServer::removeServer(m_socketPath);
    if (!m_localServer->listen(m_socketPath)) {
        *error = QStringLiteral("cannot listen on %1: %2")
                     .arg(m_socketPath, m_localServer->errorString());
        return false;
    }
    connect(m_localServer, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket *socket = m_localServer->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // An unfinished line stays in the socket's buffer until a later readyRead brings
                // its end.
                while (socket->canReadLine())
                    receive(QString::fromUtf8(socket->readLine(kMaxNoticeLine)).trimmed());
                // What is left here has no line end: 4096 bytes may still wait for one, 4097 end
                // the connection.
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

// Uses the connection it is given, not m_db. A failure is only logged, so the caller carries on
// and the other instances miss this notice.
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
    // With m_origin "a", a notice from "a" is dropped, as PostgreSQL also notifies the sender; one
    // from "b" or without origin is passed on.
    if (notice && (notice->origin.isEmpty() || notice->origin != m_origin))
        emit noticed(*notice);
}

// Unlike in announce(), a StorageError reaches the caller here.
void NoticeBus::sendToRunningInstances(
    Database &db, const QString &localSocketPath, const Notice &notice)
{
    if (db.kind() == Database::Kind::PostgreSQL) {
        db.notify(channelName(), notice.toText());
        return;
    }
    QLocalSocket socket;
    socket.connectToServer(localSocketPath);
    if (!socket.waitForConnected(2000))
        return; // no server runs on this data folder: nobody is connected who must hear it
    // The line end is what lets the receiver's canReadLine() succeed. The blocking waits do the
    // work of an event loop, up to 2 seconds each.
    socket.write(notice.toText().toUtf8() + '\n');
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(2000);
}

} // namespace tav::server
