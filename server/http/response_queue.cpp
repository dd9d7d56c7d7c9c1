#include "server/http/response_queue.h"

#include "server/http/connection_ledger.h"
#include "server/http/read_gate.h"
#include "server/storage/memory_return.h"

#include <QTcpSocket>

#include <algorithm>

namespace tav::server {

namespace {

constexpr qsizetype kLargeBody = qsizetype {4} * 1024 * 1024;

} // namespace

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
    // The socket's signals may be held back (ReadGate), so a timer, not bytesWritten, drives a
    // streamed body.
    m_pump.setInterval(2);
    connect(&m_pump, &QTimer::timeout, this, [this] { flush(); });
    // Once a large body has left, the memory it held may go back to the system.
    m_release.setInterval(100);
    connect(&m_release, &QTimer::timeout, this, [this] {
        if (m_socket->bytesToWrite() > 0 && m_socket->state() == QAbstractSocket::ConnectedState)
            return;
        m_release.stop();
        noteLargeBlockFreed();
    });
}

ResponseQueue::~ResponseQueue()
{
    if (m_holding && m_ledger)
        m_ledger->noteHeld(-1);
}

void ResponseQueue::setLimits(
    int maxAnswers, qint64 maxBytes, std::shared_ptr<ConnectionLedger> ledger)
{
    m_ledger = std::move(ledger);
    m_maxAnswers = std::max(2, maxAnswers);
    m_maxBytes = std::max<qint64>(2, maxBytes);
}

quint64 ResponseQueue::reserve(bool closeAfter)
{
    const quint64 id = m_nextId++;
    Slot slot;
    slot.id = id;
    slot.closeAfter = closeAfter;
    m_slots.push_back(std::move(slot));
    // A new request while earlier answers still wait, or wait to be read: the client sends
    // faster than it reads.
    checkLimits(true);
    countBurst();
    return id;
}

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
        if (s.id == slot && !s.answered) {
            s.answered = true;
            s.bytes = bytes;
            break;
        }
    }
    flush();
}

void ResponseQueue::answerStream(
    quint64 slot, const QByteArray &head, std::shared_ptr<QIODevice> body, qint64 length)
{
    for (Slot &s : m_slots) {
        if (s.id == slot && !s.answered) {
            s.answered = true;
            s.bytes = head;
            s.stream = std::move(body);
            s.streamLeft = length;
            break;
        }
    }
    flush();
}

void ResponseQueue::answerShared(quint64 slot, const QByteArray &head, const QByteArray &body)
{
    for (Slot &s : m_slots) {
        if (s.id == slot && !s.answered) {
            s.answered = true;
            s.bytes = head;
            s.shared = body;
            break;
        }
    }
    flush();
}

void ResponseQueue::pumpStream()
{
    constexpr qint64 kSocketBuffer = qint64 {1024} * 1024;
    constexpr qint64 kChunk = qint64 {256} * 1024;
    Slot &slot = m_slots.front();
    while (slot.streamLeft > 0 && m_socket->bytesToWrite() < kSocketBuffer) {
        // A client that went away takes nothing more: the rest of the file is not read.
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            slot.streamLeft = 0;
            m_closing = true;
            return;
        }
        const QByteArray chunk = slot.stream->read(std::min(kChunk, slot.streamLeft));
        // The length is promised in the head: a body that cannot be read or sent ends the
        // connection, so that the client sees it short.
        if (chunk.isEmpty() || m_socket->write(chunk) != chunk.size()) {
            slot.streamLeft = 0;
            m_closing = true;
            m_socket->disconnectFromHost();
            return;
        }
        slot.streamLeft -= chunk.size();
    }
}

void ResponseQueue::flush()
{
    while (!m_slots.empty() && m_slots.front().answered) {
        Slot &front = m_slots.front();
        if (!m_closing && !front.headWritten) {
            front.headWritten = true;
            m_socket->write(front.bytes);
            front.bytes.clear();
            if (!front.shared.isNull()) {
                // Written whole and without a copy: the socket keeps a reference to the block
                // until the client has taken it, so a reply shared by many connections stays one
                // block in memory.
                m_socket->write(front.shared);
                if (front.shared.size() >= kLargeBody)
                    m_release.start();
                front.shared = QByteArray();
            }
        }
        if (!m_closing && front.streamLeft > 0) {
            pumpStream();
            if (front.streamLeft > 0) {
                m_pump.start();
                checkLimits(false);
                return;
            }
        }
        const bool closeAfter = front.closeAfter;
        m_slots.pop_front();
        if (m_closing)
            continue;
        if (closeAfter) {
            m_closing = true;
            m_socket->disconnectFromHost();
        }
    }
    m_pump.stop();
    checkLimits(false);
}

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
