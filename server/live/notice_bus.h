#pragma once

#include "server/live/notice.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QThread;

namespace tav::server {

class Database;

// Carries notices to every part of this instance that reacts to them and to the other
// instances. Over PostgreSQL the other instances hear them through LISTEN/NOTIFY: the storage
// workers send them (announce) from their own connections, and a connection of this object
// listens, on a thread of its own (its periodic check must not wait on the event loop). Over SQLite
// only one instance serves a data folder; administration commands reach it through a local socket
// in that folder (readable by the folder's owner only).
class NoticeBus : public QObject
{
    Q_OBJECT
public:
    // checkIntervalMs: how often a PostgreSQL connection is tried, so that a listening
    // connection that broke is opened (and listens) again even while no request comes.
    // postgresUrl: the database to listen on; empty for SQLite, where administration commands reach
    // the server through the local socket.
    NoticeBus(QString postgresUrl, QString localSocketPath, int checkIntervalMs = 10'000,
        QObject *parent = nullptr);
    ~NoticeBus() override;

    // Starts hearing notices of other instances and of administration commands.
    bool startListening(QString *error);

    // Handles a notice in this instance at once. The other instances hear of it from announce().
    void publish(const Notice &notice);

    // On a storage worker, after the change the notice tells of: passes the notice on to the
    // other instances (PostgreSQL; nothing on SQLite). Its origin should be this instance's
    // (origin()), so that its own listening connection does not handle it again. A failure is
    // logged, not thrown.
    static void announce(Database &db, const Notice &notice);
    // The mark of this instance's notices.
    const QString &origin() const { return m_origin; }

    // For administration commands: passes a notice on to the running instances only.
    static void sendToRunningInstances(
        Database &db, const QString &localSocketPath, const Notice &notice);

    static QString channelName();

signals:
    void noticed(const tav::server::Notice &notice);

private:
    void receive(const QString &text);

    QString m_postgresUrl;
    QString m_socketPath;
    QLocalServer *m_localServer = nullptr;
    int m_checkIntervalMs;
    QThread *m_listenThread = nullptr;
    QObject *m_listener = nullptr; // lives on m_listenThread
    QString m_origin;
};

} // namespace tav::server
