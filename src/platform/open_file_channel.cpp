#include "platform/open_file_channel.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tav::platform {
namespace {

// One message: a JSON array of paths and a line end; the answer is "ok" and a line end.
constexpr qint64 kMaxMessageBytes = 1 << 20;

} // namespace

OpenFileChannel::OpenFileChannel(QObject *parent)
    : QObject(parent)
{ }

OpenFileChannel::~OpenFileChannel() = default;

QString OpenFileChannel::socketNameFor(const QString &dataDirectory)
{
    const QString inside = dataDirectory + QStringLiteral("/tavrino.sock");
    // A Unix socket path holds at most 107 bytes.
    if (inside.toUtf8().size() < 100)
        return inside;
    // Too long: the user's own runtime folder (only its user may enter it; Qt makes sure of
    // that), never the shared temporary folder, where another user could take the name first.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(dataDirectory.toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(24));
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        + QStringLiteral("/tavrino-") + hash + QStringLiteral(".sock");
}

QStringList OpenFileChannel::filesFromArguments(const QStringList &arguments)
{
    QStringList files;
    bool optionsEnd = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (!optionsEnd && a == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        if (!optionsEnd && a.startsWith(QLatin1Char('-')))
            continue;
        files.append(QFileInfo(a).absoluteFilePath());
    }
    return files;
}

bool OpenFileChannel::handOver(const QString &socketName, const QStringList &files, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    const QByteArray message
        = QJsonDocument(QJsonArray::fromStringList(files)).toJson(QJsonDocument::Compact) + '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
        answer += socket.readAll();
    }
    return answer.startsWith("ok\n");
}

bool OpenFileChannel::listen(const QString &socketName)
{
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that ended without closing it; the single-instance lock says no
    // other copy runs on this data directory.
    QLocalServer::removeServer(socketName);
    if (!m_server->listen(socketName))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->bytesAvailable() > kMaxMessageBytes
                    || socket->property("tavBuffer").toByteArray().size() > kMaxMessageBytes) {
                    socket->abort();
                    return;
                }
                QByteArray buffer = socket->property("tavBuffer").toByteArray() + socket->readAll();
                const qsizetype end = buffer.indexOf('\n');
                if (end < 0) {
                    socket->setProperty("tavBuffer", buffer);
                    return;
                }
                const QJsonDocument doc = QJsonDocument::fromJson(buffer.left(end));
                QStringList files;
                for (const QJsonValue &v : doc.array()) {
                    if (v.isString())
                        files.append(v.toString());
                }
                socket->write("ok\n");
                socket->flush();
                socket->disconnectFromServer();
                addPendingFiles(files);
            });
        }
    });
    return true;
}

void OpenFileChannel::addPendingFiles(const QStringList &files)
{
    if (files.isEmpty())
        return;
    m_pending.append(files);
    emit filesOpened();
}

QStringList OpenFileChannel::takePendingFiles()
{
    return std::exchange(m_pending, {});
}

} // namespace tav::platform
