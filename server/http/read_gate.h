#pragma once

#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace tav::server {

// Stops and restarts the reading of one HTTP connection. While it is held, the HTTP server
// parses nothing more of what the socket holds, and the socket takes no more bytes from the
// network (the kernel's buffers fill and the client's sends slow down).
//
// The HTTP server reads a connection only when the socket says readyRead, also for requests that
// were pipelined behind the one it just handled; it has no pause of its own. So the gate holds
// the socket's signals back, and a timer of its own watches for the end of the connection
// meanwhile. Released, it tells the HTTP server of the bytes that wait (readyRead) or of the end
// of the connection (disconnected) that the held signals did not carry.
class ReadGate : public QObject
{
    Q_OBJECT
public:
    // The gate of the socket, made on first use; it lives as long as the socket.
    static ReadGate *of(QTcpSocket *socket);

    // Holds nest: the connection reads again once every hold is released.
    void hold();
    void release();
    bool isHeld() const { return m_holds > 0; }
    // The size of the socket's read buffer while the gate is open (0: no limit).
    void setOpenBufferSize(qint64 bytes);

private:
    explicit ReadGate(QTcpSocket *socket);
    void open();

    QTcpSocket *m_socket;
    int m_holds = 0;
    bool m_blocked = false; // the socket's signals are held back
    qint64 m_openBufferSize = 0;
    QTimer m_watch;
};

} // namespace tav::server
