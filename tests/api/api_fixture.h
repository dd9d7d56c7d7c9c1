/*
 * Everything runs on one event loop: the fixture starts the server in the test's own process, and
 * a Client writes bytes and then spins that loop so the server can read and answer them. call()
 * covers the common case by joining requestBytes, a fresh Client and send() into one HttpAnswer.
 * Tests that care about what follows on the same connection hold a Client themselves.
 */
#pragma once

// A profile opened in a temporary data directory, its stores, and the local API over them on a
// free loopback port, with a small HTTP client that drives the event loop while it waits.

#include "base/clock.h"
#include "base/json.h"
#include "base/log.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "services/api/api_server.h"
#include "store/zell.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tav::api::testing {

// The status stays 0 when no head arrived, which is how a test sees a connection closed without an
// answer.
struct HttpAnswer
{
    int status = 0;
    QByteArray head;
    std::string body;
    bool closed = false; // the server ended the connection after (or instead of) the answer

    Json json() const { return parseJson(body); }
    // Give the name in lower case, since only the received name is lowered. The first match wins,
    // and a missing header gives an empty value, which reads as length 0.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            // The status line, such as "HTTP/1.1 200 OK", has no colon and is passed over.
            // Trimming also takes off the carriage return that splitting at '\n' leaves behind.
            if (colon > 0 && line.left(colon).trimmed().toLower() == name)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// Runs the event loop until the condition holds or five seconds pass.
inline bool spinUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(5000);
    // The condition is tested before the deadline, so one that already holds returns true without
    // running the loop.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// One keep-alive client connection.
class Client
{
public:
    explicit Client(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        // A refused connection ends the wait as well as a made one; isOpen() tells them apart.
        spinUntil([this] {
            return m_socket.state() == QAbstractSocket::ConnectedState
                || m_socket.state() == QAbstractSocket::UnconnectedState;
        });
    }

    QTcpSocket &socket() { return m_socket; }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    // Sends the bytes and reads one answer (the head alone for HEAD).
    HttpAnswer send(const QByteArray &raw, bool headOnly = false)
    {
        // Empty bytes write nothing, so send({}) just reads the next answer to a request sent
        // earlier.
        m_socket.write(raw);
        HttpAnswer answer;
        // Kept between calls, because one read can bring the end of this answer together with the
        // start of the next.
        QByteArray &buffer = m_buffer;
        spinUntil([&] {
            buffer += m_socket.readAll();
            if (m_socket.state() != QAbstractSocket::ConnectedState) {
                // Read once more after the end is seen, so an answer sent just before the server
                // closed is not lost.
                buffer += m_socket.readAll();
                answer.closed = true;
                return true;
            }
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            answer.head = buffer.left(end);
            const qint64 length = answer.header("content-length").toLongLong();
            // The 4 is the blank line after the head: a head of 40 bytes with a body of 11 is
            // complete at 55. For HEAD the length names a body that never comes, so the head alone
            // is enough.
            return headOnly || buffer.size() >= end + 4 + length;
        });
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end >= 0) {
            answer.head = buffer.left(end);
            const qsizetype length = headOnly ? 0 : answer.header("content-length").toLongLong();
            answer.body = buffer.mid(end + 4, length).toStdString();
            // In "HTTP/1.1 200 OK" the second word is the status; if it is missing, value(1) is
            // empty and gives 0.
            answer.status = answer.head.split(' ').value(1).toInt();
            // What follows belongs to the next answer.
            buffer.remove(0, end + 4 + length);
        }
        return answer;
    }

    // Waits for the server to end the connection.
    bool waitClosed()
    {
        return spinUntil([this] {
            // Bytes that still arrive are thrown away; only the end of the connection counts here.
            m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        });
    }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

// A header list passed in replaces the default one, so an empty list sends a request with no Host
// at all.
inline QByteArray requestBytes(const QByteArray &method, const QByteArray &path,
    const QByteArray &body = {}, const QList<QByteArray> &headers = {QByteArray("Host: 127.0.0.1")})
{
    QByteArray raw = method + ' ' + path + " HTTP/1.1\r\n";
    for (const QByteArray &header : headers)
        raw += header + "\r\n";
    // POST and PATCH state their length even with no body, as "Content-Length: 0".
    if (!body.isEmpty() || method == "POST" || method == "PATCH")
        raw += "Content-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n";
    raw += "\r\n" + body;
    return raw;
}

class ApiFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ::setenv("TAVRINO_DATA_DIR", m_tmp.path().toUtf8().constData(), 1);
        openLogFile(m_tmp.path());
        m_clock.set(DateTime::local(2026, 12, 16, 9, 0));
        m_profiles = std::make_unique<model::ProfileStorage>(m_engine);
        m_profiles->open(QStringLiteral("1000"));
        m_stores = std::make_unique<model::Stores>(m_engine, m_clock);
        m_stores->setIdGenerator([this] { return QStringLiteral("id-%1").arg(++m_nextId); });
        m_stores->raiseStorageRevision();
        m_nextId = 0; // the first record a test makes is "id-1"
        // Port 0 lets the system choose a free one, so tests must ask port() for it.
        m_api = std::make_unique<ApiServer>(*m_profiles, *m_stores, 0);
        m_api->setEnabled(true);
        ASSERT_EQ(m_api->state().value().status, ApiServerState::Status::listening);
    }
    void TearDown() override
    {
        // The server works on the stores and the profile, so it goes first and the profile is
        // closed last. The check on m_profiles covers a SetUp that stopped at its first assertion,
        // since TearDown runs even then.
        m_api.reset();
        m_stores.reset();
        if (m_profiles)
            m_profiles->close();
        resetLogForTesting();
        ::unsetenv("TAVRINO_DATA_DIR");
    }

    quint16 port() const { return m_api->state().value().port; }
    QByteArray logText() const
    {
        QFile f(m_tmp.path() + QStringLiteral("/tavrino.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    model::Stores &stores() { return *m_stores; }

    HttpAnswer call(const QByteArray &method, const QByteArray &path, const QByteArray &body = {})
    {
        Client client(port());
        return client.send(requestBytes(method, path, body), method == "HEAD");
    }

    // The length of every file of the open profile.
    QMap<QString, qint64> profileFiles() const
    {
        QMap<QString, qint64> sizes;
        // The folder is named after the profile opened in SetUp. Equal maps before and after a
        // request mean that no file came, went or changed its length.
        const QDir dir(m_tmp.path() + QStringLiteral("/profiles/1000"));
        for (const QFileInfo &file : dir.entryInfoList(QDir::Files))
            sizes[file.fileName()] = file.size();
        return sizes;
    }

    // Members are destroyed in reverse order, so the temporary directory outlives the engine, the
    // stores and the server that use it.
    QTemporaryDir m_tmp;
    store::Zell m_engine;
    FakeClock m_clock;
    std::unique_ptr<model::ProfileStorage> m_profiles;
    std::unique_ptr<model::Stores> m_stores;
    std::unique_ptr<ApiServer> m_api;
    int m_nextId = 0;
};

} // namespace tav::api::testing
