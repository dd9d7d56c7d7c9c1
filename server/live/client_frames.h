#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>

class QTcpSocket;

namespace tav::server {

// Follows the frame headers of what a client sends over a WebSocket (FIN and opcode, the MASK
// bit, the payload length), skipping the payloads: a client must mask every frame it sends.
class ClientFrameCheck
{
public:
    // Takes the next bytes of the stream. False from the first frame without a mask on (the
    // rest is not looked at).
    bool feed(const char *data, std::int64_t size);
    bool failed() const { return m_failed; }

private:
    std::uint64_t m_payloadLeft = 0; // of the current frame
    std::array<unsigned char, 14> m_head {};
    int m_headBytes = 0; // of the next frame's header, gathered so far
    bool m_failed = false;
};

// Sees the bytes a client sends on a WebSocket connection before the WebSocket reads them, and
// tells once of a frame without a mask. It lives as a child of the TCP socket that the WebSocket
// reads; it must be made before the WebSocket's first turn of reading.
//
// The WebSocket reads on a later turn of the event loop than the socket's readyRead, which the
// watch takes at once. It lets the WebSocket read inside a transaction of its own, so that on
// the next turn it knows how much was read and where the bytes it has not seen begin.
class ClientFrameWatch : public QObject
{
    Q_OBJECT
public:
    // unmasked: called once, on the turn the frame without a mask arrived; what the socket
    // held then is dropped unread, and so is everything after it.
    static ClientFrameWatch *attach(QTcpSocket *socket, std::function<void()> unmasked);

private:
    ClientFrameWatch(QTcpSocket *socket, std::function<void()> unmasked);
    void onReadyRead();
    void catchUp();

    QTcpSocket *m_socket;
    std::function<void()> m_unmasked;
    ClientFrameCheck m_check;
    qint64 m_seen = 0; // bytes at the front of the socket's buffer that the check has had
};

} // namespace tav::server
