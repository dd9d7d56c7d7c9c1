#pragma once

#include "server/notice.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QTimer;

namespace tav::server {

class Database;

// Carries notices to every part of this instance that reacts to them and to the other
// instances. Over PostgreSQL the other instances hear them through LISTEN/NOTIFY. Over SQLite
// only one instance serves a data folder; administration commands reach it through a local
// socket in that folder (readable by the folder's owner only).
class NoticeBus : public QObject
{
    Q_OBJECT
public:
    // checkIntervalMs: how often a PostgreSQL connection is tried, so that a listening
    // connection that broke is opened (and listens) again even while no request comes.
    NoticeBus(Database &db, QString localSocketPath, int checkIntervalMs = 10'000,
        QObject *parent = nullptr);
    ~NoticeBus() override;

    // Starts hearing notices of other instances and of administration commands.
    bool startListening(QString *error);

    // Handles a notice in this instance at once and passes it on to the others.
    void publish(const Notice &notice);

    // For administration commands: passes a notice on to the running instances only.
    static void sendToRunningInstances(
        Database &db, const QString &localSocketPath, const Notice &notice);

    static QString channelName();

signals:
    void noticed(const tav::server::Notice &notice);

private:
    void receive(const QString &text);

    Database &m_db;
    QString m_socketPath;
    QLocalServer *m_localServer = nullptr;
    QTimer *m_check = nullptr;
    int m_checkIntervalMs;
};

} // namespace tav::server
