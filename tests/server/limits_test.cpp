/*
 * Pushes the server to each of its limits and checks that it refuses with the right status while
 * other clients keep being served. Most fixtures shrink the limits so that a few bytes or
 * milliseconds reach them; a hand-written HTTP client over a bare socket then sends what a normal
 * client would not, such as unfinished heads, stalled bodies or pipelined requests. Server
 * counters for buffered bytes, connections and password jobs tell a test when a state is reached,
 * and the next step has to wait for them. Rate limits are tested with client addresses named in a
 * proxy header and a clock moved by hand. The password queue, address keys and client address
 * detection are also tested directly, without a server.
 */
#include "test_support.h"

#include "server/accounts/password_workers.h"
#include "server/http/address_key.h"
#include "server/http/http_request.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace tav::server::test {
namespace {

// A connection that speaks HTTP by hand: pipelined requests, trickled bytes, unfinished bodies.
class RawClient
{
public:
    // Returns once the connection stands or the wait runs out. With `from` set, the socket is
    // bound to that local address first, so the server sees a different client; a null address
    // leaves the choice to the system. Binding has to come before connecting.
    explicit RawClient(quint16 port, const QHostAddress &from = {})
    {
        if (!from.isNull())
            m_socket.bind(from);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        // Counts what the socket hands to the system, not what write() accepted into its own
        // buffer. That is what lets a test tell whether a whole body really went out.
        QObject::connect(&m_socket, &QTcpSocket::bytesWritten, [this](qint64 n) { m_sent += n; });
        waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; });
        startReading();
    }

    // A client that sends and does not read: its socket takes a byte from the network at most.
    void stopReading()
    {
        // Without the handler nothing empties the socket's buffer, and at one byte it is full at
        // once. Qt then stops reading, the system's receive buffer fills, and the server's writes
        // back up.
        QObject::disconnect(m_reading);
        m_socket.setReadBufferSize(1);
    }
    void startReading()
    {
        // Size 0 means no limit, which undoes stopReading().
        m_socket.setReadBufferSize(0);
        m_reading = QObject::connect(
            &m_socket, &QTcpSocket::readyRead, [this] { m_in += m_socket.readAll(); });
        // Bytes that arrived while reading was stopped are fetched here, because readyRead is not
        // emitted again for data already waiting. Without this line the client could sit on a full
        // buffer and wait forever.
        m_in += m_socket.readAll();
    }

    void write(const QByteArray &bytes)
    {
        // flush() sends what the system takes right away without blocking; the rest follows while
        // the event loop runs, for example inside waitUntil.
        m_socket.write(bytes);
        m_socket.flush();
    }
    // Bytes the network took so far.
    qint64 sent() const { return m_sent; }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool waitClosed(int timeoutMs = 5000)
    {
        return waitUntil([this] { return !connected(); }, timeoutMs);
    }
    // Waits until `count` whole answers (head and Content-Length body) have arrived.
    bool waitAnswers(int count, int timeoutMs = 5000)
    {
        // The predicate parses everything received so far each time it is asked, so it counts
        // complete answers and not bytes. More answers than asked for also count as success.
        return waitUntil([&] { return answers().size() >= count; }, timeoutMs);
    }
    struct Answer
    {
        int status = 0;
        QByteArray head;
        QByteArray body;
    };
    // Splits the received bytes into answers, always from the start, so it keeps no parsing state
    // between calls. An answer whose head or body is still incomplete ends the loop and is left
    // out. With a head ending at 50 and a Content-Length of 11, the body is bytes 54 to 64 and the
    // next answer starts at 65.
    QList<Answer> answers() const
    {
        QList<Answer> out;
        qsizetype at = 0;
        while (true) {
            const qsizetype end = m_in.indexOf("\r\n\r\n", at);
            if (end < 0)
                break;
            Answer answer;
            answer.head = m_in.mid(at, end - at);
            // In "HTTP/1.1 200 OK" the version and the blank take 9 characters, so the three
            // digits of the status start at offset 9.
            answer.status = answer.head.mid(9, 3).toInt();
            qint64 length = 0;
            // Splitting at '\n' leaves a '\r' at the end of each line, which trimmed() removes.
            // The name with its colon is 15 characters long. An answer without the header counts
            // as having no body.
            for (const QByteArray &line : answer.head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (m_in.size() < end + 4 + length)
                break;
            answer.body = m_in.mid(end + 4, length);
            out.append(answer);
            at = end + 4 + length;
        }
        return out;
    }

private:
    QTcpSocket m_socket;
    QByteArray m_in;
    qint64 m_sent = 0;
    // Kept so that stopReading() can remove exactly this handler and leave the one that counts
    // written bytes in place.
    QMetaObject::Connection m_reading;
};

// Builds a request head only; the caller appends the body. The declared length is independent of
// what is sent later, which is how tests make unfinished or refused bodies. A negative length
// leaves out both body headers, and each extra header must bring its own line end.
QByteArray request(const QByteArray &method, const QByteArray &path, const QByteArray &token = {},
    qint64 contentLength = -1, const QByteArray &extraHeaders = {})
{
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty())
        out += "Authorization: Bearer " + token + "\r\n";
    if (contentLength >= 0)
        out += "Content-Type: application/json\r\nContent-Length: "
            + QByteArray::number(contentLength) + "\r\n";
    return out + extraHeaders + "\r\n";
}

// Small limits, so that every limit is reached with a few bytes and milliseconds.
class LimitsTest : public ServerTest
{
protected:
    // The body sizes are staggered: 4 KB counts as small, one address may hold 32 KB, all
    // addresses together 64 KB, and a single request may be up to 256 KB. A test can therefore hit
    // one of these limits without touching the next.
    void configure(ServerConfig &config) override
    {
        config.guard.maxRequestBytes = 256 * 1024;
        config.guard.maxHeadBytes = 2048;
        config.guard.maxHeaderFields = 20;
        config.guard.headTimeoutMs = 200;
        config.guard.minBodyBytesPerSecond = 0; // see TricklingBodyTest
        config.guard.smallBodyBytes = 4096;
        config.guard.bodyBudgetBytes = 64 * 1024;
        config.guard.bodyBudgetPerAddressBytes = 32 * 1024;
        config.guard.maxConnectionsPerAddress = 6;
        config.sync.watchTimeoutMs = 300;
    }
};

TEST_P(LimitsTest, OversizedHeadsAre431EvenWithAValidToken)
{
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    // 25 short fields come to 365 bytes, far below the 2048 allowed for a head, so it is their
    // number, above 20, that gets them refused.
    QByteArray manyFields;
    for (int i = 0; i < 25; ++i)
        manyFields += "X-Field-" + QByteArray::number(i) + ": v\r\n";
    // The first row has a 1000-byte header and must pass, which shows that the refusals below come
    // from the limits and not from the unusual field. 3000 bytes exceed the head limit with a
    // single field.
    const struct
    {
        const char *name;
        QByteArray extra;
        int status;
    } cases[] = {
        {"within the limits", "X-Note: " + QByteArray(1000, 'a') + "\r\n", 200},
        {"one long header", "X-Note: " + QByteArray(3000, 'a') + "\r\n", 431},
        {"too many fields", manyFields, 431},
    };
    for (const auto &c : cases) {
        RawClient raw(m_server->port());
        raw.write(request("GET", "/spaces", ann.token.toUtf8(), -1, c.extra));
        ASSERT_TRUE(raw.waitAnswers(1)) << c.name;
        EXPECT_EQ(raw.answers()[0].status, c.status) << c.name;
    }
}

TEST_P(LimitsTest, SlowHeadsAreCutOff)
{
    // One byte every 20 ms keeps the connection busy but never finishes the head: the head
    // deadline still ends it.
    RawClient drip(m_server->port());
    // The head is 41 bytes long and its last byte is never sent. At 20 ms a byte the other 40
    // would take 800 ms, while the deadline is 200 ms, so the answer should come after about ten
    // bytes.
    const QByteArray head = request("GET", "/health");
    qsizetype sent = 0;
    QTimer timer;
    // The handler stops sending as soon as an answer is there, so `sent` keeps the number of bytes
    // written up to the cut-off.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (sent < head.size() - 1 && drip.answers().isEmpty())
            drip.write(head.mid(sent++, 1));
    });
    timer.start(20);
    ASSERT_TRUE(drip.waitAnswers(1));
    timer.stop();
    EXPECT_EQ(drip.answers()[0].status, 408);
    // If all 40 bytes had gone out, the server would have let the drip run to its end, and the 408
    // would not show that the deadline holds against a busy connection.
    EXPECT_LT(sent, head.size() - 1) << "the head deadline did not end the drip";
    EXPECT_TRUE(drip.waitClosed());

    EXPECT_EQ(m_http->get(QStringLiteral("/health")).status, 200);
}

class TricklingBodyTest : public LimitsTest
{
protected:
    // The base settings turn the minimum rate off, so they have to be applied first and overridden
    // afterwards. Here a body gets 100 ms of grace and must then keep up 1000 bytes per second.
    void configure(ServerConfig &config) override
    {
        LimitsTest::configure(config);
        config.guard.bodyGraceMs = 100;
        config.guard.minBodyBytesPerSecond = 1000;
    }
};

TEST_P(TricklingBodyTest, BodiesThatStallAreCutOff)
{
    // Both bodies declare 2000 bytes and stop early, at 8 and at 1509. The second start is enough
    // to satisfy an average of 1000 bytes per second for about a second and a half, so a fast
    // beginning must not protect a stalled body for good.
    const struct
    {
        const char *name;
        QByteArray first;
    } cases[] = {
        {"stops after a few bytes", "{\"text\":"},
        {"comes fast, then stalls", "{\"text\":\"" + QByteArray(1500, 'x')},
    };
    for (const auto &c : cases) {
        RawClient stalled(m_server->port());
        // No token is needed: 2000 bytes are below the small-body size of 4096, so the request is
        // not turned away from its head and the stall itself is what gets answered.
        stalled.write(request("POST", "/feedback", {}, 2000) + c.first);
        ASSERT_TRUE(stalled.waitAnswers(1)) << c.name;
        EXPECT_EQ(stalled.answers()[0].status, 408) << c.name;
    }
    // Ordinary requests on the same server are untouched.
    EXPECT_EQ(m_http->get(QStringLiteral("/health")).status, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Storage, TricklingBodyTest, ::testing::Values(Backend::SQLite), backendName);

TEST_P(LimitsTest, LargeBodiesNeedAValidTokenAndTakeTheBudgetAsTheyArrive)
{
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const CreatedSpace space = createSpace(ann.email);
    const QByteArray push = "/spaces/" + space.id.toUtf8() + "/push";

    // Refused from the head alone, before any of the body is sent.
    for (const QByteArray &token : {QByteArray(), QByteArray("not-a-token")}) {
        // The head declares 30,000 bytes, above the small-body size, and nothing follows it. An
        // answer at this point shows that the server did not wait for the body.
        RawClient raw(m_server->port());
        raw.write(request("POST", push, token, 30'000));
        ASSERT_TRUE(raw.waitAnswers(1));
        EXPECT_EQ(raw.answers()[0].status, 401);
    }
    // Chunked bodies without a token are cut off at the small size.
    {
        RawClient raw(m_server->port());
        // A chunked body declares no length, so the server can judge it only by what arrives. Each
        // chunk is hexadecimal 400, or 1024 bytes: four make exactly 4096 and the fifth goes past
        // it.
        raw.write(request("POST", push, {}, -1, "Transfer-Encoding: chunked\r\n"));
        const QByteArray chunk = "400\r\n" + QByteArray(1024, ' ') + "\r\n";
        // The server may cut the connection before all six chunks are out, so the loop checks for
        // that before each write.
        for (int i = 0; i < 6 && raw.connected(); ++i)
            raw.write(chunk);
        ASSERT_TRUE(raw.waitAnswers(1));
        EXPECT_EQ(raw.answers()[0].status, 401);
    }

    // With the token, a body holds of the budget of all bodies only what has arrived of it, so
    // that a body sent slowly holds little.
    const QByteArray body = "{\"since\":0,\"upserts\":{\"boards\":[{\"id\":\"b1\",\"pad\":\""
        + QByteArray(30'000, 'x') + "\"}]}}";
    // The head declares the full 30,055 bytes and is shared by all four clients below; they differ
    // only in how much of the body they send at first.
    const QByteArray head = request("POST", push, ann.token.toUtf8(), body.size());
    RawClient first(m_server->port());
    first.write(head + body.left(100));
    ASSERT_TRUE(waitUntil([&] { return m_server->bufferedBodyBytes() > 0; }));
    // Only the 100 bytes that arrived are counted. Had the declared length been reserved, the
    // figure would be above 30,000 and this address would have no room for a second body.
    EXPECT_LT(m_server->bufferedBodyBytes(), 1000);
    // One client address holds no more than its share: the body whose bytes pass it is 503 with
    // Retry-After, and the bodies of another address still fit.
    RawClient second(m_server->port());
    second.write(head + body.left(20'000));
    // The second body has to be in the buffer before the third starts. The sum is what matters:
    // 100 + 20,000 + 15,000 = 35,100 bytes, above the 32,768 of one address, and the one whose
    // bytes pass the limit is the third.
    ASSERT_TRUE(waitUntil([&] { return m_server->bufferedBodyBytes() > 20'000; }));
    RawClient third(m_server->port());
    third.write(head + body.left(15'000));
    ASSERT_TRUE(third.waitAnswers(1));
    EXPECT_EQ(third.answers()[0].status, 503);
    EXPECT_TRUE(third.answers()[0].head.contains("Retry-After: "));
    // Bound to another loopback address, this client has a share of its own. All bodies together,
    // 20,100 + 30,055 = 50,155 bytes, stay below the total of 65,536.
    RawClient other(m_server->port(), QHostAddress(QStringLiteral("127.0.0.2")));
    other.write(head + body);
    ASSERT_TRUE(other.waitAnswers(1));
    EXPECT_EQ(other.answers()[0].status, 200) << other.answers()[0].body.toStdString();
    // The address's bodies fit again once one of them is done.
    second.write(body.mid(20'000));
    ASSERT_TRUE(second.waitAnswers(1));
    EXPECT_EQ(second.answers()[0].status, 200) << second.answers()[0].body.toStdString();
    // The first body is completed only after the second was answered. Alone each fits into the
    // share of 32,768 bytes; both at full length would need 60,110.
    first.write(body.mid(100));
    ASSERT_TRUE(first.waitAnswers(1));
    EXPECT_EQ(first.answers()[0].status, 200) << first.answers()[0].body.toStdString();
}

class AnswerQueueTest : public LimitsTest
{
protected:
    // The share of one address is raised to 64 KB because the test first pushes a record of 40,000
    // characters, which would not fit into the inherited 32 KB. An answer of that size is already
    // larger than the 16 KB allowed to queue.
    void configure(ServerConfig &config) override
    {
        LimitsTest::configure(config);
        config.guard.maxQueuedAnswers = 4;
        config.guard.maxQueuedAnswerBytes = 16 * 1024;
        config.guard.bodyBudgetPerAddressBytes = 64 * 1024;
    }
};

TEST_P(AnswerQueueTest, AClientThatDoesNotReadIsReadNoFurther)
{
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const CreatedSpace space = createSpace(ann.email);
    const Json big = {{"id", "b1"}, {"pad", std::string(40'000, 'x')}};
    ASSERT_EQ(m_http
                  ->post(QStringLiteral("/spaces/%1/push").arg(space.id),
                      Json {{"since", 0}, {"upserts", {{"boards", Json::array({big})}}}}, ann.token)
                  .status,
        200);

    // 300 pulls of 40 KB each, pipelined by a client that reads none of the answers.
    constexpr int kRequests = 300;
    // All pulls ask from version 0, so each answer carries the whole large record: 300 of them are
    // about 12 MB.
    const QByteArray pull
        = request("GET", "/spaces/" + space.id.toUtf8() + "/pull?since=0", ann.token.toUtf8());
    QByteArray all;
    for (int i = 0; i < kRequests; ++i)
        all += pull;
    RawClient raw(m_server->port());
    // Reading stops before the first request goes out, so no answer can be taken in early and
    // relieve the server.
    raw.stopReading();
    // The sign-up and the push above were counted too, so only the difference from here on belongs
    // to the pipelined pulls.
    const qint64 before = m_server->httpRequestCount();
    raw.write(all);
    // The server stops reading the connection once its answers pile up, long before the end.
    ASSERT_TRUE(waitUntil([&] { return m_server->heldConnectionCount() == 1; }));
    // The connection is held by now, and fewer than 150 of the 300 requests were taken from it.
    // The rest wait unread instead of each producing another 40 KB answer in memory.
    EXPECT_LT(m_server->httpRequestCount() - before, kRequests / 2);
    // Once the client reads, every request is answered, in order.
    raw.startReading();
    ASSERT_TRUE(raw.waitAnswers(kRequests, 30'000)) << raw.answers().size();
    for (const auto &answer : raw.answers())
        ASSERT_EQ(answer.status, 200);
    // The hold has to be lifted when the queue drains; a connection left held would never have its
    // later requests read.
    EXPECT_TRUE(waitUntil([&] { return m_server->heldConnectionCount() == 0; }));
    EXPECT_EQ(m_http->get(QStringLiteral("/health")).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Storage, AnswerQueueTest, ::testing::Values(Backend::SQLite), backendName);

class PushCapTest : public ServerTest
{
protected:
    void configure(ServerConfig &config) override
    {
        config.sync.maxPushRecords = 10;
        config.sync.maxPushBytes = 2000;
    }
};

TEST_P(PushCapTest, APushIsCappedInRecordsAndBytes)
{
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const CreatedSpace space = createSpace(ann.email);
    const QString push = QStringLiteral("/spaces/%1/push").arg(space.id);
    // Eleven records are one more than the cap. Parts of this list are reused below for a push of
    // six and for one of exactly ten.
    Json eleven = Json::array();
    for (int i = 0; i < 11; ++i)
        eleven.push_back(Json {{"id", "b" + std::to_string(i)}});
    // The second row has only six upserts and five deletes, each below ten, so it fails only if
    // both are counted together. In the third row a single record is within the count, but its
    // padding alone takes the push past 2000 bytes.
    const struct
    {
        const char *name;
        Json body;
        const char *error;
    } cases[] = {
        {"eleven records", Json {{"since", 0}, {"upserts", {{"boards", eleven}}}},
            "Too many changes in one push."},
        {"six upserts and five deletes",
            Json {{"since", 0}, {"upserts", {{"boards", Json(eleven.begin(), eleven.begin() + 6)}}},
                {"deletes", {{"tasks", {"t1", "t2", "t3", "t4", "t5"}}}}},
            "Too many changes in one push."},
        {"2 KB",
            Json {{"since", 0},
                {"upserts",
                    {{"boards",
                        Json::array({Json {{"id", "b"}, {"pad", std::string(2000, 'x')}}})}}}},
            "The push is larger than 2000 bytes. Send the changes in smaller pushes."},
    };
    for (const auto &c : cases) {
        const HttpReply reply = m_http->post(push, c.body, ann.token);
        EXPECT_EQ(reply.status, 413) << c.name;
        EXPECT_EQ(reply.error(), c.error) << c.name;
    }
    // Version 0 shows that none of the refused pushes was applied, not even in part.
    EXPECT_EQ(m_http->get(QStringLiteral("/spaces/%1/pull?since=0").arg(space.id), ann.token)
                  .json["version"],
        0);
    // The iterator pair builds a new array of the first ten records. Exactly ten is still allowed,
    // and the push moves the space from version 0 to 1.
    Json ten = Json(eleven.begin(), eleven.begin() + 10);
    EXPECT_EQ(m_http->post(push, Json {{"since", 0}, {"upserts", {{"boards", ten}}}}, ann.token)
                  .json["version"],
        1);
}

INSTANTIATE_TEST_SUITE_P(Storage, PushCapTest, ::testing::Values(Backend::SQLite), backendName);

// The caps a deployment gets: the application's largest batch (2,000 records, 4 MiB) always
// fits; past the caps a push is refused with a text that says what to do.
using DefaultPushCapTest = ServerTest;

TEST_P(DefaultPushCapTest, TheApplicationsLargestBatchFitsAndMoreIsRefused)
{
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const CreatedSpace space = createSpace(ann.email);
    const QString push = QStringLiteral("/spaces/%1/push").arg(space.id);
    // Builds a push with `count` records whose descriptions are `pad` characters long, so a test
    // can go over the record cap and the byte cap independently.
    auto nodes = [](int count, size_t pad) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(Json {{"id", "n" + std::to_string(i)}, {"x", i * 1.5},
                {"description", std::string(pad, 'd')}});
        return Json {{"since", 0}, {"upserts", {{"nodes", list}}}};
    };

    // 2,000 records of 4 MiB together.
    const Json batch = nodes(2000, 2048);
    // Guards the test's own data. The descriptions alone are 2000 * 2048 = 4,096,000 bytes, and
    // with the ids and field names the batch has to reach 4,128,768, which is 4 MiB less 64 KiB. A
    // batch that shrank unnoticed would make the acceptance below meaningless.
    ASSERT_GE(dumpJson(batch).size(), size_t {4} * 1024 * 1024 - 64 * 1024);
    const HttpReply accepted = m_http->post(push, batch, ann.token);
    ASSERT_EQ(accepted.status, 200) << accepted.error();
    EXPECT_EQ(accepted.json["version"], 1);
    const HttpReply pulled
        = m_http->get(QStringLiteral("/spaces/%1/pull?since=0").arg(space.id), ann.token);
    // The version alone would not show a batch that was cut short, so the records are counted on
    // the way back.
    EXPECT_EQ(pulled.json["changes"]["nodes.upserts"].size(), 2000);

    // One record past the cap.
    const HttpReply tooMany = m_http->post(push, nodes(5001, 8), ann.token);
    // Descriptions of 8 characters keep this push small, so the number of records is what gets it
    // refused, as the message confirms.
    EXPECT_EQ(tooMany.status, 413);
    EXPECT_EQ(tooMany.error(), "Too many changes in one push.");

    // One byte past the cap: refused from the head, before the body is sent.
    RawClient raw(m_server->port());
    // 8,388,609 bytes are declared and none are sent, so waiting for the body would end in a
    // time-out here instead of a 413.
    raw.write(request("POST", push.toUtf8(), ann.token.toUtf8(), qint64 {8} * 1024 * 1024 + 1));
    ASSERT_TRUE(raw.waitAnswers(1));
    EXPECT_EQ(raw.answers()[0].status, 413);
    EXPECT_EQ(Json::parse(raw.answers()[0].body.toStdString()).value("error", ""),
        "The push is larger than 8 MiB. Send the changes in smaller pushes.");

    // Still version 1, the one from the accepted batch: neither refusal wrote anything.
    EXPECT_EQ(m_http->get(QStringLiteral("/spaces/%1/pull?since=0").arg(space.id), ann.token)
                  .json["version"],
        1);
}

// A client that sends a push over the cap whole, as most HTTP clients do before they read, gets
// the 413 and a clean close: the server reads the rest of the body instead of resetting the
// connection under it.
TEST_P(DefaultPushCapTest, APushOverTheCapSentWholeReadsItsAnswer)
{
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const CreatedSpace space = createSpace(ann.email);
    // 9 MiB are above the 8 MiB cap by a full megabyte, so much of the body is still on its way
    // when the head alone already decides the answer.
    const qint64 size = qint64 {9} * 1024 * 1024;
    RawClient raw(m_server->port());
    const QByteArray head
        = request("POST", "/spaces/" + space.id.toUtf8() + "/push", ann.token.toUtf8(), size);
    raw.write(head);
    raw.write(QByteArray(size, ' '));
    ASSERT_TRUE(raw.waitAnswers(1, 20'000));
    EXPECT_EQ(raw.answers()[0].status, 413);
    // The whole body went out, and the server closed the connection only then.
    ASSERT_TRUE(raw.waitClosed(20'000));
    // Equality holds only if the server kept taking bytes to the very end. A connection reset
    // halfway would leave the count short and could also cost the client its answer.
    EXPECT_EQ(raw.sent(), head.size() + size);
    // A second answer would mean that the rest of the refused body had been read as a new request.
    EXPECT_EQ(raw.answers().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Storage, DefaultPushCapTest,
    ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

using LargeBodyTest = ServerTest;

TEST_P(LargeBodyTest, ALargeBodyThatComesInPiecesIsTakenWhole)
{
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const CreatedSpace space = createSpace(ann.email);
    // 300 records of 2000 characters make more than 600,000 bytes, enough to arrive in many
    // separate reads. The ids differ so that each record can be checked on its own.
    Json boards = Json::array();
    for (int i = 0; i < 300; ++i)
        boards.push_back(Json {{"id", "b" + std::to_string(i)}, {"pad", std::string(2000, 'p')}});
    const QByteArray body = QByteArray::fromStdString(
        dumpJson(Json {{"since", 0}, {"upserts", {{"boards", boards}}}}));
    RawClient raw(m_server->port());
    raw.write(
        request("POST", "/spaces/" + space.id.toUtf8() + "/push", ann.token.toUtf8(), body.size()));
    // Forty pieces, a few milliseconds apart.
    qsizetype sent = 0;
    QTimer pieces;
    QObject::connect(&pieces, &QTimer::timeout, [&] {
        // The division rounds down, so one byte is added to stay within forty pieces, and the last
        // piece is cut to what is left. A body of 1000 bytes would go out as 38 pieces of 26 bytes
        // and one of 12.
        const qsizetype n = std::min<qsizetype>(body.size() / 40 + 1, body.size() - sent);
        raw.write(body.mid(sent, n));
        sent += n;
        if (sent >= body.size())
            pieces.stop();
    });
    pieces.start(3);
    ASSERT_TRUE(raw.waitAnswers(1, 20'000));
    EXPECT_EQ(raw.answers()[0].status, 200) << raw.answers()[0].body.toStdString();
    // Once the body is answered it must hold nothing of the budget any more; bytes left counted
    // would add up until the server refused every body.
    EXPECT_EQ(m_server->bufferedBodyBytes(), 0);
    const HttpReply all
        = m_http->get(QStringLiteral("/spaces/%1/pull?since=0").arg(space.id), ann.token);
    const Json &upserts = all.json["changes"]["boards.upserts"];
    ASSERT_EQ(upserts.size(), boards.size());
    // Records are looked up by id, so the test does not depend on the order in which the pull
    // returns them. The sizes were compared before, because operator[] on the map makes an empty
    // entry for a missing id.
    std::map<std::string, Json> byId;
    for (const Json &board : upserts)
        byId[board["id"].get<std::string>()] = board;
    for (const Json &board : boards)
        EXPECT_TRUE(byId[board["id"].get<std::string>()] == board) << board["id"];
}

INSTANTIATE_TEST_SUITE_P(Storage, LargeBodyTest, ::testing::Values(Backend::SQLite), backendName);

using JsonCheckTest = ServerTest;

TEST_P(JsonCheckTest, UntrustedJsonIsRefusedInOnePassBeforeItIsBuilt)
{
    // An ordered object takes time that grows with the square of its keys; 60,000 keys took
    // seconds. Every body is counted through first, and the first limit passed refuses it.
    auto with = [](const std::string &pad) {
        return QByteArray::fromStdString(R"({"text":"Nice","pad":)" + pad + "}");
    };
    // The comma is put in front of each key but the first, which keeps the text valid JSON. It has
    // to be valid, or the parser's error would hide the limit.
    std::string keys = "{";
    for (int i = 0; i < 5000; ++i)
        keys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    keys += "}";
    std::string row = "[0";
    for (int i = 1; i < 200; ++i)
        row += ",0";
    row += "]";
    // 25 rows of 200 zeros are 5,000 values, while no single list is longer than 200. Only the
    // total can therefore be what refuses this body.
    std::string rows = "[" + row;
    for (int i = 1; i < 25; ++i)
        rows += "," + row;
    rows += "]";
    std::string wide = "[0";
    for (int i = 1; i < 300; ++i)
        wide += ",0";
    wide += "]";
    // Each row goes over one limit and is otherwise harmless, so the message tells which check
    // fired. The surrounding object counts as a level: eight brackets inside it make nine.
    const struct
    {
        const char *name;
        QByteArray body;
        const char *error;
    } cases[] = {
        {"5,000 keys", with(keys), "The request body has an object with too many keys."},
        {"300 elements", with(wide), "The request body has a list with too many elements."},
        {"5,000 values", with(rows), "The request body holds too many values."},
        {"nine levels", with("[[[[[[[[0]]]]]]]]"), "The request body is nested too deeply."},
    };
    for (const auto &c : cases) {
        const HttpReply reply = m_http->postRaw(QStringLiteral("/feedback"), c.body);
        EXPECT_EQ(reply.status, 400) << c.name;
        EXPECT_EQ(reply.error(), c.error) << c.name;
    }
    // The counterpart to the nine levels: six brackets plus the object are seven, and this is
    // accepted, so the extra field as such is no reason to refuse.
    EXPECT_EQ(m_http->postRaw(QStringLiteral("/feedback"), with("[[[[[[0]]]]]]")).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Storage, JsonCheckTest, ::testing::Values(Backend::SQLite), backendName);

TEST_P(LimitsTest, ConnectionsPerAddressAreCapped)
{
    // The clients are held by pointer because a socket can be neither copied nor moved. Destroying
    // one closes its connection, which is how a place is given back below.
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 6; ++i)
        held.push_back(std::make_unique<RawClient>(m_server->port()));
    // A connection that stands for the client may not have been counted by the server yet. Without
    // this wait the next client could be taken for the sixth and be served.
    ASSERT_TRUE(waitUntil([&] { return m_server->httpConnectionCount() == 6; }));
    RawClient extra(m_server->port());
    extra.write(request("GET", "/health"));
    ASSERT_TRUE(extra.waitAnswers(1));
    EXPECT_EQ(extra.answers()[0].status, 503);
    EXPECT_TRUE(extra.waitClosed());
    held.pop_back();
    // The server learns of the closed connection only through its event loop, so the replacement
    // waits until the count has dropped to 5.
    ASSERT_TRUE(waitUntil([&] { return m_server->httpConnectionCount() == 5; }));
    RawClient again(m_server->port());
    again.write(request("GET", "/health"));
    ASSERT_TRUE(again.waitAnswers(1));
    EXPECT_EQ(again.answers()[0].status, 200);
}

TEST_P(LimitsTest, PipelinedRequestsAreAnsweredInOrder)
{
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const CreatedSpace space = createSpace(ann.email);
    // The watch waits for its time-out; the health check sent after it must not pass it.
    RawClient raw(m_server->port());
    // All three requests go out in one write. The space is still at version 0, so the watch has
    // nothing to report and stays open for 300 ms, while the other two could be answered at once.
    raw.write(request("GET", "/spaces/" + space.id.toUtf8() + "/watch?since=0", ann.token.toUtf8())
        + request("GET", "/health") + request("GET", "/nowhere"));
    ASSERT_TRUE(raw.waitAnswers(3));
    const auto answers = raw.answers();
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_TRUE(answers[0].body.contains("\"version\"")) << answers[0].body.toStdString();
    EXPECT_EQ(answers[1].body, "{\"ok\":true}");
    EXPECT_EQ(answers[2].status, 404);
}

TEST_P(LimitsTest, NumbersBeyondADoubleAreBadInput)
{
    // Both numbers follow the JSON grammar but exceed the largest double, about 1.8e308. They must
    // not slip through as infinity, and the endpoint's own checks are not reached, since the
    // second body has a proper text and is refused as well.
    for (const char *body :
        {R"({"email":"a@example.com","password":1e400})", R"({"text":"x","n":-1e999})"}) {
        const HttpReply reply = m_http->postRaw(QStringLiteral("/feedback"), body);
        EXPECT_EQ(reply.status, 400) << body;
        EXPECT_EQ(reply.error(), "The request body is not valid JSON.");
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, LimitsTest, ::testing::Values(Backend::SQLite), backendName);

// Password hashes run on one worker with room for one job, at the real cost.
class PasswordLoadTest : public ServerTest
{
protected:
    // The normal cost makes a hash run long enough for other requests to be answered meanwhile.
    // With one thread and one place, a single sign-in fills the pool.
    void configure(ServerConfig &config) override
    {
        config.hashCost = HashCost::Normal;
        config.workers.passwordThreads = 1;
        config.workers.passwordJobs = 1;
    }
};

TEST_P(PasswordLoadTest, HashingLeavesTheEventLoopFreeAndABusyPoolAnswers503)
{
    signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const QByteArray login = QByteArray::fromStdString(
        dumpJson(Json {{"email", "ann@example.com"}, {"password", "password-123"}}));
    QNetworkReply *first = m_http->start("POST", QStringLiteral("/auth/login"), login, {});
    // Only when the job is counted is the pool known to be full; a second sign-in sent earlier
    // could win the only place.
    ASSERT_TRUE(waitUntil([&] { return m_server->passwordJobCount() == 1; }));

    // While the hash runs, another sign-in finds the pool full and the server answers at once.
    const HttpReply busy = m_http->post(
        QStringLiteral("/auth/login"), Json {{"email", "ann@example.com"}, {"password", "x"}});
    const HttpReply health = m_http->get(QStringLiteral("/health"));
    // Recorded right after the two answers and before any check, so that it tells whether the hash
    // was still running when they came. If it had finished, the answers would say nothing about a
    // free event loop.
    const bool stillHashing = m_server->passwordJobCount() == 1;
    EXPECT_EQ(busy.status, 503);
    EXPECT_FALSE(busy.error().empty());
    EXPECT_EQ(health.status, 200);

    const HttpReply done = HttpClient::finish(first, 20'000);
    EXPECT_EQ(done.status, 200) << done.body.toStdString();
    EXPECT_TRUE(stillHashing) << "the check was over before the other requests were answered";
}

INSTANTIATE_TEST_SUITE_P(
    Storage, PasswordLoadTest, ::testing::Values(Backend::SQLite), backendName);

TEST(PasswordWorkersTest, TrustedJobsGoBeforeTheOnesWaiting)
{
    // One thread makes the order of execution visible: jobs run strictly one after another, so
    // `ran` is the order in which the queue handed them out.
    PasswordWorkers workers(1, 8, 2);
    std::mutex mutex;
    std::condition_variable wake;
    bool open = false;
    std::vector<std::string> ran;
    // Makes a job that waits until `open` is set and then notes its name. The name is copied
    // because the parameter is gone once this lambda returns; everything else is captured by
    // reference and has to outlive the jobs. The mutex guards both `open` and `ran`.
    auto job = [&](std::string name) {
        return [&, name] {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return open; });
            ran.push_back(name);
        };
    };
    int finished = 0;
    auto done = [&] { ++finished; };
    // The only thread is busy with the first job; the others wait.
    ASSERT_TRUE(workers.run(job("first"), done));
    for (const char *name : {"fresh 1", "fresh 2", "fresh 3"})
        ASSERT_TRUE(workers.run(job(name), done));
    // The last argument marks the job as one that goes ahead. It overtakes the three that wait but
    // not "first", which already holds the thread.
    ASSERT_TRUE(workers.run(job("known"), done, true));
    {
        // The flag is set under the lock so that a job between its check and its sleep cannot miss
        // the change. The block releases the lock before the notification, and the woken job can
        // take it at once.
        std::lock_guard lock(mutex);
        open = true;
    }
    wake.notify_all();
    ASSERT_TRUE(waitUntil([&] { return finished == 5; }));
    // The list is read without the lock because all five jobs are done by then and none can still
    // write to it.
    EXPECT_EQ(ran, (std::vector<std::string> {"first", "known", "fresh 1", "fresh 2", "fresh 3"}));
}

// Jobs of one account (or of all unknown e-mails) hold at most a quarter of the places that are
// not kept, and the accounts take turns: a flood against other accounts neither fills the line
// nor goes before the one sign-in of someone else.
TEST(PasswordWorkersTest, AccountsShareThePlacesAndTakeTurns)
{
    PasswordWorkers workers(1, 10, 2); // 8 places not kept: 2 for each account
    std::mutex mutex;
    std::condition_variable wake;
    bool open = false;
    std::vector<std::string> ran;
    auto job = [&](std::string name) {
        return [&, name] {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return open; });
            ran.push_back(name);
        };
    };
    int finished = 0;
    auto done = [&] { ++finished; };
    const QString unknown = QStringLiteral("unknown e-mails");
    // The last argument names the account a job is charged to. The first job occupies the thread
    // and the second waits, and both count, so a running job still uses up its share.
    ASSERT_TRUE(workers.run(job("flood 1"), done, false, unknown));
    ASSERT_TRUE(workers.run(job("flood 2"), done, false, unknown));
    // The flood's share is taken: more of it is refused while the places stay for others.
    EXPECT_FALSE(workers.run(job("flood 3"), done, false, unknown));
    ASSERT_TRUE(workers.run(job("bob 1"), done, false, QStringLiteral("bob")));
    ASSERT_TRUE(workers.run(job("bob 2"), done, false, QStringLiteral("bob")));
    // Ann comes last, after both of Bob's jobs, so a plain queue would run her last. Five jobs are
    // in now, below the 8 open places, and each account stays within its 2.
    ASSERT_TRUE(workers.run(job("ann"), done, false, QStringLiteral("ann")));
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    wake.notify_all();
    ASSERT_TRUE(waitUntil([&] { return finished == 5; }));
    // Bob's second check waits for Ann's turn.
    EXPECT_EQ(ran, (std::vector<std::string> {"flood 1", "flood 2", "bob 1", "ann", "bob 2"}));
    EXPECT_EQ(workers.jobs(), 0);
    // The account refused at its third job is accepted again, because finished jobs give their
    // places back. The wait after it keeps the captured locals alive until the job has ended.
    EXPECT_TRUE(workers.run(job("flood 4"), done, false, unknown));
    ASSERT_TRUE(waitUntil([&] { return finished == 6; }));
}

// A tight budget of tries per client address, and a proxy trusted to name the client.
class RateLimitTest : public ServerTest
{
protected:
    // The first number is what may come at once, the second the refill per minute. {3, 1} allows
    // three tries and then one more each minute; at 0.001 a single try takes 1000 minutes to
    // return. Account and address budgets differ in size so that a test can spend one before the
    // other.
    void configure(ServerConfig &config) override
    {
        config.sync.authPerAddress = {3, 1};
        config.vendor.codesPerAddress = {2, 1};
        config.guard.trustedProxies = {QHostAddress(QStringLiteral("127.0.0.1"))};
        // Budgets that refill only after the test.
        config.sync.feedbackPerAddress = {3, 0.001};
        config.sync.feedbackPerAccount = {4, 0.001};
        config.sync.usagePerAddress = {3, 0.001};
        config.sync.joinPerAddress = {3, 0.001};
        config.sync.joinPerAccount = {2, 0.001};
    }

    HttpReply postFrom(const QString &path, const Json &body, const QByteArray &forwardedFor,
        const QString &token = {})
    {
        QNetworkRequest request(QUrl(baseUrl(*m_server) + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("X-Forwarded-For", forwardedFor);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        return HttpClient::finish(
            m_http->manager().post(request, QByteArray::fromStdString(dumpJson(body))));
    }
};

TEST_P(RateLimitTest, FeedbackUsageAndInviteCodesHaveBudgetsPerAddressAndAccount)
{
    const Json note = {{"text", "Nice"}, {"reply", false}};
    const Json day = {{"day", "2026-03-04"}, {"events", {{"screen.week", 1}}}};
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const Account bob = signUp(QStringLiteral("Bob"), QStringLiteral("bob@example.com"));
    const Json wrongCode = {{"code", "zzzzzzzz"}};
    const struct
    {
        const char *name;
        const char *path;
        Json body;
        const char *from;
        const Account *who;
        int status;
    } steps[] = {
        {"feedback 1", "/feedback", note, "10.0.0.1", nullptr, 200},
        {"feedback 2", "/feedback", note, "10.0.0.1", nullptr, 200},
        {"feedback 3", "/feedback", note, "10.0.0.1", nullptr, 200},
        {"feedback 4", "/feedback", note, "10.0.0.1", nullptr, 429},
        {"feedback, other address", "/feedback", note, "10.0.0.2", nullptr, 200},
        // An IPv6 network of one customer counts as one address.
        {"IPv6 1", "/feedback", note, "2001:db8::1", nullptr, 200},
        {"IPv6 2", "/feedback", note, "2001:db8::2", nullptr, 200},
        {"IPv6 3", "/feedback", note, "2001:db8::3:4", nullptr, 200},
        {"IPv6, same /64", "/feedback", note, "2001:db8::ffff:1", nullptr, 429},
        {"IPv6, next /64", "/feedback", note, "2001:db8:0:1::1", nullptr, 200},
        // An account counts wherever it comes from.
        {"account 1", "/feedback", note, "10.0.1.1", &ann, 200},
        {"account 2", "/feedback", note, "10.0.1.2", &ann, 200},
        {"account 3", "/feedback", note, "10.0.1.3", &ann, 200},
        {"account 4", "/feedback", note, "10.0.1.4", &ann, 200},
        {"account 5", "/feedback", note, "10.0.1.5", &ann, 429},
        {"usage 1", "/usage", day, "10.0.0.1", nullptr, 200},
        {"usage 2", "/usage", day, "10.0.0.1", nullptr, 200},
        {"usage 3", "/usage", day, "10.0.0.1", nullptr, 200},
        {"usage 4", "/usage", day, "10.0.0.1", nullptr, 429},
        // Invite codes are guessed at no faster than people type them.
        {"join 1", "/spaces/join", wrongCode, "10.0.2.1", &ann, 404},
        {"join 2", "/spaces/join", wrongCode, "10.0.2.2", &ann, 404},
        {"join 3, account spent", "/spaces/join", wrongCode, "10.0.2.3", &ann, 429},
        {"join 4", "/spaces/join", wrongCode, "10.0.2.1", &bob, 404},
        {"join 5", "/spaces/join", wrongCode, "10.0.2.1", &bob, 404},
        {"join 6, address spent", "/spaces/join", wrongCode, "10.0.2.1", &bob, 429},
    };
    for (const auto &step : steps) {
        const HttpReply reply = postFrom(QString::fromLatin1(step.path), step.body, step.from,
            step.who ? step.who->token : QString());
        EXPECT_EQ(reply.status, step.status) << step.name << ": " << reply.body.toStdString();
        if (step.status == 429) {
            EXPECT_EQ(reply.error(), "Too many requests. Please try again in a minute.")
                << step.name;
        }
    }
}

class DailyBytesTest : public RateLimitTest
{
protected:
    // The number of notes per address is raised to 100, since the inherited three would refuse the
    // fourth before the byte limit is reached.
    void configure(ServerConfig &config) override
    {
        RateLimitTest::configure(config);
        config.sync.feedbackPerAddress = {100, 100};
        config.sync.feedbackBytesPerAddressDay = 300;
    }
};

TEST_P(DailyBytesTest, FeedbackOfOneAddressFillsNoMoreThanItsDailyBytes)
{
    // Each text is 60 characters, so four come to 240 of the 300 bytes and a fifth note no longer
    // fits.
    const Json note = {{"text", std::string(60, 'x')}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(postFrom(QStringLiteral("/feedback"), note, "10.0.0.1").status, 200) << i;
    const HttpReply full = postFrom(QStringLiteral("/feedback"), note, "10.0.0.1");
    EXPECT_EQ(full.status, 429);
    EXPECT_EQ(postFrom(QStringLiteral("/feedback"), note, "10.0.0.2").status, 200);
    // A day is 86,400,000,000 microseconds, more than a 32-bit int holds, so the product has to
    // start from a long long.
    m_clock.advanceMicroseconds(24LL * 60 * 60 * 1'000'000);
    EXPECT_EQ(postFrom(QStringLiteral("/feedback"), note, "10.0.0.1").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Storage, DailyBytesTest, ::testing::Values(Backend::SQLite), backendName);

TEST_P(RateLimitTest, EachClientAddressHasItsOwnBudget)
{
    // Nobody has registered this address, so the tries fail for that reason as well. The loop
    // below therefore asks only that the answer is not 429, whatever else it is.
    const Json login = {{"email", "nobody@example.com"}, {"password", "password-123"}};
    const Json code = {{"email", "nobody@example.com"}, {"code", "123456"}};
    const struct
    {
        const char *path;
        Json body;
        int allowed;
    } cases[] = {
        {"/auth/login", login, 3},
        {"/api/verify.php", code, 2},
    };
    for (const auto &c : cases) {
        const QString path = QString::fromLatin1(c.path);
        for (int i = 0; i < c.allowed; ++i)
            EXPECT_NE(postFrom(path, c.body, "10.0.0.1").status, 429) << c.path << " try " << i;
        const HttpReply refused = postFrom(path, c.body, "10.0.0.1");
        EXPECT_EQ(refused.status, 429) << c.path;
        EXPECT_FALSE(refused.error().empty()) << c.path;
        // The proxy's other clients are not affected.
        EXPECT_NE(postFrom(path, c.body, "192.0.2.7, 10.0.0.2").status, 429) << c.path;
    }
    // Registration shares the sign-in budget; the budget refills with time.
    EXPECT_EQ(postFrom(QStringLiteral("/auth/register"), login, "10.0.0.1").status, 429);
    // One minute brings back a single try at the configured rate of one per minute, which is just
    // what the next sign-in uses.
    m_clock.advanceMicroseconds(60LL * 1'000'000);
    EXPECT_NE(postFrom(QStringLiteral("/auth/login"), login, "10.0.0.1").status, 429);
}

INSTANTIATE_TEST_SUITE_P(Storage, RateLimitTest, ::testing::Values(Backend::SQLite), backendName);

TEST(AddressKeyTest, IPv6CountsByItsNetwork)
{
    // An IPv4 address is its own key, and its IPv6-mapped form gives the same one, so a client
    // cannot count twice by the way it connects. For other IPv6 addresses the first four groups,
    // 64 bits, make the key: "2001:db8:1:2::ffff" and "2001:db8:1:2:3:4:5:6" fall together, while
    // "2001:db8:1:3::1" does not.
    const struct
    {
        const char *address;
        const char *key;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::ffff", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            addressKey(QHostAddress(QString::fromLatin1(c.address))), QString::fromLatin1(c.key))
            << c.address;
}

TEST(ClientAddressTest, ForwardedForCountsOnlyFromTrustedProxies)
{
    const QHostAddress proxy(QStringLiteral("10.1.1.1"));
    const QHostAddress other(QStringLiteral("10.9.9.9"));
    const struct
    {
        const char *name;
        QHostAddress peer;
        QByteArray forwardedFor;
        const char *expected;
    } cases[] = {
        {"direct client", other, "1.2.3.4", "10.9.9.9"},
        {"trusted proxy", proxy, "1.2.3.4", "1.2.3.4"},
        {"spoofed first hop", proxy, "6.6.6.6, 1.2.3.4", "1.2.3.4"},
        {"chain of trusted proxies", proxy, "1.2.3.4, 10.1.1.1", "1.2.3.4"},
        {"no header", proxy, "", "10.1.1.1"},
        {"garbage", proxy, "not-an-address", "10.1.1.1"},
        {"IPv6 client", proxy, "2001:db8::1", "2001:db8::1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(clientAddress(c.peer, c.forwardedFor, {proxy}),
            QHostAddress(QString::fromLatin1(c.expected)))
            << c.name;
}

} // namespace
} // namespace tav::server::test
