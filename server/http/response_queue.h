#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>

class QIODevice;
class QTcpSocket;

namespace tav::server {

class ConnectionLedger;

// The answers of one HTTP connection, written in the order its requests arrived whatever order
// their handlers finish in: a request that is answered later (a long poll, a password check on
// a worker thread) holds back the answers of the requests sent after it on the same connection.
//
// The queue is bounded: with maxAnswers answers waiting, or maxBytes written that the client has
// not read, the connection reads no further request (ReadGate) until it has fallen to half of
// both, so that a client that sends without reading holds a few answers, not a million. And a
// connection that sent many requests at once has a few of them read in each turn of the event
// loop, so that the other connections get their turns in between.
class ResponseQueue : public QObject
{
    Q_OBJECT
public:
    // The queue of the connection, made on first use; it lives as long as the socket.
    static ResponseQueue *of(QTcpSocket *socket);
    ~ResponseQueue() override;
    // ledger: told of the holds.
    void setLimits(int maxAnswers, qint64 maxBytes, std::shared_ptr<ConnectionLedger> ledger);

    // A place in line for the next request's answer. closeAfter: the connection ends once that
    // answer is written.
    quint64 reserve(bool closeAfter);
    // The complete answer (status line, headers and body) of a reserved place.
    void answer(quint64 slot, const QByteArray &bytes);
    // An answer whose body of `length` bytes is read from `body` while it is written, a little
    // at a time as the client takes it, so that a large file never sits in memory.
    void answerStream(
        quint64 slot, const QByteArray &head, std::shared_ptr<QIODevice> body, qint64 length);
    // An answer whose body is handed to the socket without a copy: a large reply shared by many
    // connections is held once.
    void answerShared(quint64 slot, const QByteArray &head, const QByteArray &body);
    bool hasWaiting() const { return !m_slots.empty(); }

private:
    explicit ResponseQueue(QTcpSocket *socket);
    void flush();
    // Writes the next chunks of the front answer's body while the socket's buffer is low.
    void pumpStream();
    // Holds the connection when its answers pile up (mayHold: a new request came), releases it
    // when they have gone down to half.
    void checkLimits(bool mayHold);
    void countBurst();

    struct Slot
    {
        quint64 id = 0;
        bool closeAfter = false;
        bool answered = false;
        QByteArray bytes;
        bool headWritten = false;
        std::shared_ptr<QIODevice> stream;
        QByteArray shared; // a body handed to the socket as it is
        qint64 streamLeft = 0;
    };
    QTcpSocket *m_socket;
    std::deque<Slot> m_slots;
    quint64 m_nextId = 1;
    bool m_closing = false;
    int m_maxAnswers = 32;
    qint64 m_maxBytes = qint64 {1024} * 1024;
    bool m_holding = false;
    int m_burst = 0; // requests read in this turn of the event loop
    bool m_yielding = false;
    std::shared_ptr<ConnectionLedger> m_ledger;
    QTimer m_drain; // while holding: looks whether the client read
    QTimer m_pump; // while a body streams: refills the socket's buffer
    QTimer m_release; // after a large body: waits until the socket has sent it
};

// The status line of an answer, e.g. "HTTP/1.1 404 Not Found\r\n".
QByteArray statusLine(int status);

} // namespace tav::server
