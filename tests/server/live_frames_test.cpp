/*
 * Checks that the server refuses WebSocket frames a client sent without a mask, first in the byte
 * checker alone and then over a real connection. One helper builds raw frames, masked or not, and
 * both kinds of test use it. The checker test feeds it a stream cut at different sizes. The
 * connection tests do the HTTP upgrade by hand on a TCP socket, optionally sign in with masked
 * frames, send one unmasked frame and read until the server's close frame. Received bytes collect
 * in one buffer, from which whole frames are taken in order, so the upgrade has to come before any
 * read of frames.
 */
#include "test_support.h"

#include "server/live/client_frames.h"

#include <QTcpSocket>
#include <QtEndian>

namespace tav::server::test {
namespace {

// One WebSocket frame as a client sends it: with a mask, or (as no client may) without.
QByteArray frame(quint8 opcode, const QByteArray &payload, bool masked)
{
    QByteArray out;
    // The high bit marks the frame as final, so each call yields a complete message and never a
    // fragment.
    out += char(0x80 | opcode);
    const char maskBit = masked ? char(0x80) : char(0);
    const qsizetype n = payload.size();
    // The shortest form that fits is used: 5 bytes put 5 in the second byte, 300 gives 126 then 01
    // 2C, and 70000 gives 127 then eight bytes ending in 01 11 70.
    if (n < 126) {
        out += char(maskBit | char(n));
    } else if (n <= 0xffff) {
        out += char(maskBit | 126);
        for (int shift = 8; shift >= 0; shift -= 8)
            out += char((n >> shift) & 0xff);
    } else {
        out += char(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += char((quint64(n) >> shift) & 0xff);
    }
    if (!masked)
        return out + payload;
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    out.append(mask, 4);
    for (qsizetype i = 0; i < n; ++i)
        out += char(payload[i] ^ mask[i % 4]);
    return out;
}

TEST(ClientFrameCheckTest, FindsTheFirstUnmaskedFrameWhereverTheBytesAreCut)
{
    // Masked frames with each form of the length (7 bits, 16 bits, 64 bits), then one without
    // a mask: the check fails at the second byte of that frame and not before, however the
    // stream is cut into pieces.
    const QByteArray masked = frame(0x1, "short", true) + frame(0x2, QByteArray(300, 'x'), true)
        + frame(0x1, QByteArray(70'000, 'y'), true) + frame(0x9, {}, true);
    const QByteArray stream = masked + frame(0x1, "plain", false);
    // The mask bit sits in the second byte of a frame. The masked frames take 11 + 308 + 70014 + 6
    // = 70339 bytes, so the verdict is due once 70341 have been fed.
    const qsizetype failsAt = masked.size() + 2;
    for (const qsizetype piece :
        {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(4096), stream.size()}) {
        ClientFrameCheck check;
        qsizetype fed = 0;
        while (fed < stream.size() && !check.failed()) {
            const qsizetype n = std::min(piece, stream.size() - fed);
            check.feed(stream.constData() + fed, n);
            fed += n;
        }
        EXPECT_TRUE(check.failed()) << "pieces of " << piece;
        EXPECT_GE(fed, failsAt) << "pieces of " << piece;
        // The last piece must have begun before the deciding byte, or the check failed too late.
        // With pieces of 2, feeding stops at 70342, and 70340 is below 70341. A shorter final
        // piece only loosens this bound.
        EXPECT_LT(fed - std::min(piece, fed), failsAt) << "pieces of " << piece;
    }
    ClientFrameCheck fine;
    EXPECT_TRUE(fine.feed(masked.constData(), masked.size()));
    EXPECT_FALSE(fine.failed());
}

// A client that speaks the WebSocket protocol by hand over a plain TCP socket.
class RawLiveClient
{
public:
    struct Frame
    {
        int opcode = 0;
        QByteArray payload;
    };

    bool open(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!waitUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }))
            return false;
        m_socket.write(QByteArrayLiteral("GET /live HTTP/1.1\r\n"
                                         "Host: 127.0.0.1\r\n"
                                         "Upgrade: websocket\r\n"
                                         "Connection: Upgrade\r\n"
                                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                         "Sec-WebSocket-Version: 13\r\n\r\n"));
        if (!waitUntil([&] {
                m_in += m_socket.readAll();
                return m_in.contains("\r\n\r\n");
            }))
            return false;
        const qsizetype end = m_in.indexOf("\r\n\r\n") + 4;
        const QByteArray head = m_in.left(end);
        // Only the response head is dropped. Frames that arrived in the same read stay in the
        // buffer for next().
        m_in.remove(0, end);
        return head.startsWith("HTTP/1.1 101");
    }

    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        // Flushing after each write hands the bytes to the system at once instead of leaving them
        // for the event loop, which matters when a frame is sent in pieces.
        m_socket.flush();
    }

    // The next frame from the server (which masks none), or nothing when none came.
    std::optional<Frame> next()
    {
        std::optional<Frame> out;
        waitUntil(
            [&] {
                m_in += m_socket.readAll();
                // A frame is tried before the socket state is looked at, so frames already
                // buffered are still returned after the server has disconnected.
                out = takeFrame();
                return out.has_value() || m_socket.state() == QAbstractSocket::UnconnectedState;
            },
            10'000);
        return out;
    }

    // The status of the server's close frame, skipping the frames before it; nothing when the
    // connection ended without one.
    std::optional<int> waitForClose()
    {
        while (const auto f = next()) {
            if (f->opcode == 0x8)
                return f->payload.size() >= 2
                    ? std::optional<int>(qFromBigEndian<quint16>(f->payload.constData()))
                    : std::nullopt;
        }
        return std::nullopt;
    }

    bool waitForEnd()
    {
        return waitUntil(
            [&] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, 10'000);
    }

private:
    // Takes one whole frame off the front of the buffer, or leaves the buffer untouched until
    // enough bytes are there. A 300-byte payload has code 126 and two length bytes, so it starts
    // at 4 and needs 304 bytes. No mask is expected between length and payload.
    std::optional<Frame> takeFrame()
    {
        if (m_in.size() < 2)
            return std::nullopt;
        const int code = quint8(m_in[1]) & 0x7f;
        const int lengthBytes = code == 126 ? 2 : code == 127 ? 8 : 0;
        if (m_in.size() < 2 + lengthBytes)
            return std::nullopt;
        quint64 length = quint64(code);
        if (lengthBytes > 0) {
            length = 0;
            // The cast to quint8 keeps bytes of 0x80 and above from being sign-extended and
            // spoiling the length.
            for (int i = 0; i < lengthBytes; ++i)
                length = (length << 8) | quint8(m_in[2 + i]);
        }
        const qsizetype start = 2 + lengthBytes;
        if (quint64(m_in.size() - start) < length)
            return std::nullopt;
        Frame f {quint8(m_in[0]) & 0x0f, m_in.mid(start, qsizetype(length))};
        m_in.remove(0, start + qsizetype(length));
        return f;
    }

    QTcpSocket m_socket;
    QByteArray m_in;
};

class LiveFramesTest : public ServerTest
{
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's SetUp, so it has to be
        // tested here before the server is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
        space = createSpace(ann.email);
    }

    QByteArray message(const Json &json) const { return QByteArray::fromStdString(dumpJson(json)); }
    QByteArray hello() const
    {
        return message(Json {{"type", "hello"}, {"token", ann.token.toStdString()}});
    }
    QByteArray watch() const
    {
        return message(Json {{"type", "watch"}, {"spaces", {space.id.toStdString()}}});
    }

    // Signs in with masked frames by hand and waits for the space's presence list: the
    // server read them.
    void signIn(RawLiveClient &client)
    {
        ASSERT_TRUE(client.open(m_server->port()));
        // Both frames go out in one write, hello first because it carries the token.
        client.send(frame(0x1, hello(), true) + frame(0x1, watch(), true));
        const auto list = client.next();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->opcode, 0x1);
        EXPECT_TRUE(list->payload.startsWith(R"({"type":"presence")")) << list->payload.data();
    }

    Account ann;
    CreatedSpace space;
};

TEST_P(LiveFramesTest, AnUnmaskedFrameClosesTheConnectionWith1002)
{
    // The padding pushes the payload past 125 bytes, so this frame uses the 16-bit length, and
    // pieces of 3 cut that length in two.
    const QByteArray cursor
        = message(Json {{"type", "cursor"}, {"x", 1}, {"y", 2}, {"pad", std::string(300, 'p')}});
    struct Case
    {
        const char *name;
        bool signedIn; // masked frames came first
        QByteArray unmasked;
        int pieceBytes; // 0: in one write
    };
    const Case cases[] = {
        {"a hello", false, frame(0x1, hello(), false), 0},
        {"a hello in pieces", false, frame(0x1, hello(), false), 1},
        {"a watch after masked frames", true, frame(0x1, watch(), false), 0},
        {"a long cursor in pieces after masked frames", true, frame(0x1, cursor, false), 3},
        {"a ping after masked frames", true, frame(0x9, "are you there", false), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawLiveClient client;
        if (c.signedIn)
            signIn(client);
        else
            ASSERT_TRUE(client.open(m_server->port()));
        if (c.pieceBytes == 0) {
            client.send(c.unmasked);
        } else {
            for (qsizetype at = 0; at < c.unmasked.size(); at += c.pieceBytes)
                client.send(c.unmasked.mid(at, c.pieceBytes));
        }
        // An empty result compares unequal to the code, so a connection that ends without a close
        // status fails here as well.
        EXPECT_EQ(client.waitForClose(), QWebSocketProtocol::CloseCodeProtocolError);
        EXPECT_TRUE(client.waitForEnd());
    }
    // Every connection is gone.
    EXPECT_TRUE(waitUntil([&] { return m_server->liveConnectionCount() == 0; }));
}

// The cases run on a single storage backend.
INSTANTIATE_TEST_SUITE_P(Storage, LiveFramesTest, ::testing::Values(Backend::SQLite), backendName);

} // namespace
} // namespace tav::server::test
