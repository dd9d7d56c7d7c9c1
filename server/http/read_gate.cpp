#include "server/http/read_gate.h"

#include <QTcpSocket>

namespace tav::server {

namespace {

constexpr int kWatchIntervalMs = 25;

} // namespace

ReadGate *ReadGate::of(QTcpSocket *socket)
{
    auto *gate = socket->findChild<ReadGate *>(QString(), Qt::FindDirectChildrenOnly);
    return gate ? gate : new ReadGate(socket);
}

ReadGate::ReadGate(QTcpSocket *socket)
    : QObject(socket)
    , m_socket(socket)
{
    m_watch.setInterval(kWatchIntervalMs);
    // An end of the connection while held: open up, so that the end reaches everyone.
    connect(&m_watch, &QTimer::timeout, this, [this] {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            open();
    });
}

void ReadGate::hold()
{
    if (m_holds++ > 0 || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_blocked = true;
    // A read buffer no larger than what it holds stops the socket's reading from the network.
    m_socket->setReadBufferSize(std::max<qint64>(1, m_socket->bytesAvailable()));
    m_socket->blockSignals(true);
    m_watch.start();
}

void ReadGate::setOpenBufferSize(qint64 bytes)
{
    m_openBufferSize = bytes;
    if (!m_blocked)
        m_socket->setReadBufferSize(bytes);
}

void ReadGate::release()
{
    if (m_holds <= 0 || --m_holds > 0)
        return;
    open();
}

void ReadGate::open()
{
    m_holds = 0;
    m_watch.stop();
    if (!m_blocked)
        return;
    m_blocked = false;
    m_socket->blockSignals(false);
    m_socket->setReadBufferSize(m_openBufferSize);
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        // The held signals did not carry the end of the connection.
        emit m_socket->disconnected();
        return;
    }
    QTcpSocket *socket = m_socket;
    QMetaObject::invokeMethod(
        socket,
        [socket] {
            if (socket->bytesAvailable() > 0 || socket->isTransactionStarted())
                emit socket->readyRead();
        },
        Qt::QueuedConnection);
}

} // namespace tav::server
