/*
 * Keeps the answers of one connection in the order of its requests, however late each one is
 * ready. reserve() opens a slot per request, answer() fills it, and flush() writes filled slots
 * from the front. Along the way the queue stops reading from the socket through ReadGate, either
 * because too much waits for the client or because one connection sends many requests at once.
 */
#include "server/response_queue.h"

#include "server/connection_ledger.h"
#include "server/read_gate.h"

#include <QTcpSocket>

#include <algorithm>

namespace tav::server {

// The queue is a direct child of its socket, so later calls find the same one and it is deleted
// with the socket.
ResponseQueue *ResponseQueue::of(QTcpSocket *socket)
{
    auto *queue = socket->findChild<ResponseQueue *>(QString(), Qt::FindDirectChildrenOnly);
    return queue ? queue : new ResponseQueue(socket);
}

ResponseQueue::ResponseQueue(QTcpSocket *socket)
    : QObject(socket)
    , m_socket(socket)
{
    // The socket's own signals may be held back meanwhile (ReadGate): a timer looks instead.
    m_drain.setInterval(10);
    connect(&m_drain, &QTimer::timeout, this, [this] { checkLimits(false); });
}

// A connection that ends while held must still leave the ledger's count.
ResponseQueue::~ResponseQueue()
{
    if (m_holding && m_ledger)
        m_ledger->noteHeld(-1);
}

void ResponseQueue::setLimits(
    int maxAnswers, qint64 maxBytes, std::shared_ptr<ConnectionLedger> ledger)
{
    m_ledger = std::move(ledger);
    // At least 2, so that half of it, the mark for reading on, is never 0.
    m_maxAnswers = std::max(2, maxAnswers);
    m_maxBytes = std::max<qint64>(2, maxBytes);
}

quint64 ResponseQueue::reserve(bool closeAfter)
{
    // The new slot is pushed before the limits are checked and so counts towards them.
    const quint64 id = m_nextId++;
    m_slots.push_back(Slot {id, closeAfter, false, {}});
    // A new request while earlier answers still wait, or wait to be read: the client sends
    // faster than it reads.
    checkLimits(true);
    countBurst();
    return id;
}

// The eighth request before the timer fires pauses reading; a ninth already parsed adds no second
// hold. The timer clears the count and gives the hold back.
void ResponseQueue::countBurst()
{
    constexpr int kRequestsPerTurn = 8;
    if (m_burst++ == 0) {
        // A timer, unlike a posted call, runs only after the event loop has looked at the
        // other sockets.
        QTimer::singleShot(1, this, [this] {
            m_burst = 0;
            if (m_yielding) {
                m_yielding = false;
                ReadGate::of(m_socket)->release();
            }
        });
    }
    if (m_burst >= kRequestsPerTurn && !m_yielding) {
        m_yielding = true;
        ReadGate::of(m_socket)->hold();
    }
}

void ResponseQueue::checkLimits(bool mayHold)
{
    const qsizetype waiting = qsizetype(m_slots.size());
    const qint64 unread = m_socket->bytesToWrite();
    // Reading stops at the full limit and resumes at half: with maxAnswers 8 it stops at 8 waiting
    // answers and goes on at 4, provided the unread bytes have also halved. The gap avoids
    // switching at every answer. Only reserve() may start a hold; the timer and flush() can only
    // end one.
    if (!m_holding && mayHold && (waiting >= m_maxAnswers || unread >= m_maxBytes)) {
        m_holding = true;
        ReadGate::of(m_socket)->hold();
        if (m_ledger)
            m_ledger->noteHeld(1);
        m_drain.start();
    } else if (m_holding
        && ((waiting <= m_maxAnswers / 2 && unread <= m_maxBytes / 2)
            || m_socket->state() != QAbstractSocket::ConnectedState)) {
        m_holding = false;
        m_drain.stop();
        ReadGate::of(m_socket)->release();
        if (m_ledger)
            m_ledger->noteHeld(-1);
    }
}

void ResponseQueue::answer(quint64 slot, const QByteArray &bytes)
{
    for (Slot &s : m_slots) {
        // An unknown slot or a second answer to the same one changes nothing.
        if (s.id == slot && !s.answered) {
            s.answered = true;
            s.bytes = bytes;
            break;
        }
    }
    flush();
}

void ResponseQueue::flush()
{
    // If the second request is answered first, its bytes wait; the answer to the first then sends
    // both.
    while (!m_slots.empty() && m_slots.front().answered) {
        const Slot slot = std::move(m_slots.front());
        m_slots.pop_front();
        // After an answer that closes the connection, later ones are taken off the queue unsent.
        if (m_closing)
            continue;
        m_socket->write(slot.bytes);
        if (slot.closeAfter) {
            m_closing = true;
            // Qt still sends the bytes already written before it closes the socket.
            m_socket->disconnectFromHost();
        }
    }
    checkLimits(false);
}

// Ends after the first line, so headers must follow. A status not listed still gives a valid line:
// 418 becomes "HTTP/1.1 418 Unknown".
QByteArray statusLine(int status)
{
    const char *reason = "Unknown";
    switch (status) {
    case 200:
        reason = "OK";
        break;
    case 400:
        reason = "Bad Request";
        break;
    case 401:
        reason = "Unauthorized";
        break;
    case 403:
        reason = "Forbidden";
        break;
    case 404:
        reason = "Not Found";
        break;
    case 405:
        reason = "Method Not Allowed";
        break;
    case 408:
        reason = "Request Timeout";
        break;
    case 409:
        reason = "Conflict";
        break;
    case 410:
        reason = "Gone";
        break;
    case 413:
        reason = "Payload Too Large";
        break;
    case 429:
        reason = "Too Many Requests";
        break;
    case 431:
        reason = "Request Header Fields Too Large";
        break;
    case 500:
        reason = "Internal Server Error";
        break;
    case 502:
        reason = "Bad Gateway";
        break;
    case 503:
        reason = "Service Unavailable";
        break;
    default:
        break;
    }
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
}

} // namespace tav::server
