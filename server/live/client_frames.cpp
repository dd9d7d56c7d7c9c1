#include "server/live/client_frames.h"

#include <QTcpSocket>

#include <algorithm>

namespace tav::server {

bool ClientFrameCheck::feed(const char *data, std::int64_t size)
{
    if (m_failed)
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    std::int64_t at = 0;
    while (at < size) {
        if (m_payloadLeft > 0) {
            const std::uint64_t skip = std::min(m_payloadLeft, std::uint64_t(size - at));
            m_payloadLeft -= skip;
            at += std::int64_t(skip);
            continue;
        }
        m_head[size_t(m_headBytes++)] = bytes[at++];
        if (m_headBytes < 2)
            continue;
        // The second byte: the MASK bit and the payload length (7 bits, or 126 and 127 for a
        // length in the next 2 or 8 bytes); the 4 bytes of the mask follow the length.
        if ((m_head[1] & 0x80) == 0) {
            m_failed = true;
            return false;
        }
        const int lengthCode = m_head[1] & 0x7f;
        const int lengthBytes = lengthCode == 126 ? 2 : lengthCode == 127 ? 8 : 0;
        if (m_headBytes < 2 + lengthBytes + 4)
            continue;
        std::uint64_t length = std::uint64_t(lengthCode);
        if (lengthBytes > 0) {
            length = 0;
            for (int i = 0; i < lengthBytes; ++i)
                length = (length << 8) | m_head[size_t(2 + i)];
        }
        m_payloadLeft = length;
        m_headBytes = 0;
    }
    return true;
}

ClientFrameWatch *ClientFrameWatch::attach(QTcpSocket *socket, std::function<void()> unmasked)
{
    auto *watch = new ClientFrameWatch(socket, std::move(unmasked));
    // Bytes that came right behind the handshake are in the buffer already.
    watch->catchUp();
    return watch;
}

ClientFrameWatch::ClientFrameWatch(QTcpSocket *socket, std::function<void()> unmasked)
    : QObject(socket)
    , m_socket(socket)
    , m_unmasked(std::move(unmasked))
{
    connect(socket, &QIODevice::readyRead, this, &ClientFrameWatch::onReadyRead);
}

void ClientFrameWatch::onReadyRead()
{
    catchUp();
    if (m_check.failed())
        return;
    // The WebSocket reads on a call that this readyRead posted before this slot ran: a call
    // posted now runs right after it and takes back what it read, so that the buffer does not
    // keep bytes already read until the next readyRead.
    QMetaObject::invokeMethod(this, &ClientFrameWatch::catchUp, Qt::QueuedConnection);
}

void ClientFrameWatch::catchUp()
{
    qint64 read = 0;
    if (m_socket->isTransactionStarted()) {
        const qint64 unread = m_socket->bytesAvailable();
        m_socket->rollbackTransaction();
        read = m_socket->bytesAvailable() - unread;
    }
    if (m_check.failed()) {
        m_socket->readAll();
        return;
    }
    const qint64 have = m_socket->bytesAvailable();
    if (have > m_seen) {
        const QByteArray bytes = m_socket->peek(have);
        if (!m_check.feed(bytes.constData() + m_seen, bytes.size() - m_seen)) {
            // Nothing of it reaches the WebSocket.
            m_socket->readAll();
            m_seen = 0;
            m_unmasked();
            return;
        }
    }
    // What the WebSocket read leaves the buffer now. Reading it (rather than skipping it) lets
    // the socket take more from the network once its buffer is empty, as the WebSocket's own
    // reads would.
    char scratch[16 * 1024];
    for (qint64 left = read; left > 0;) {
        const qint64 got = m_socket->read(scratch, std::min<qint64>(left, sizeof scratch));
        if (got <= 0)
            break;
        left -= got;
    }
    m_seen = m_socket->bytesAvailable();
    m_socket->startTransaction();
}

} // namespace tav::server
