// Load test of tavrino-server's live channel, printed as latency figures.
//
//  1. Relay: 50 live connections in one team space, each sending cursor messages at 60 per
//     second for 10 seconds; every cursor carries its send time, and each of the other 49
//     connections notes how long it took to arrive. The same load then runs against a minimal
//     fan-out WebSocket relay (no sign-in, no parsing, no checks) on the same machine: the peer
//     that shows what the server adds to what Qt's WebSockets cost anyway.
//  2. Change notice: one client pushes a change over HTTP, and the time until another client's
//     live connection receives "changed" is measured, 200 times, once idle and once while the
//     cursor load of part 1 runs.
//
// The server runs on a thread of its own, as it would in its own process; the clients are
// spread over four further threads so that reading 150,000 messages a second does not become
// the bottleneck being measured.

#include "base/json.h"
#include "server/admin/admin_commands.h"
#include "server/server.h"
#include "server/server_config.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using namespace tav;
using namespace tav::server;

// These figures set the load: 50 connections × 60 cursors are 3,000 messages a second, and each
// goes to 49 others, which makes 147,000 deliveries a second. Over 10 seconds that is about 30,000
// sent and 1,470,000 delivered. The number of connections also decides when a presence list counts
// as complete and how many deliveries are expected, so the relay figures follow from it.
constexpr int kConnections = 50;
constexpr int kClientThreads = 4;
constexpr int kRatePerSecond = 60;
constexpr int kSeconds = 10;
constexpr int kPushRounds = 200;

// The monotonic clock does not jump when the system time is set. All threads of this process read
// the same clock, so a send time taken on one client thread can be subtracted from an arrival time
// taken on another. The values mean nothing outside this process or as a date.
qint64 nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits by running the calling thread's event loop, so sockets, timers and replies of that thread
// go on working and their handlers can run inside this call. The condition is tested before the
// time, so one that already holds returns true at once, even with a time-out of 0. False means
// that the time ran out.
bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // WaitForMoreEvents sleeps until something happens on this thread. The 20 ms timer makes sure
    // that something does: without it a quiet thread would never look at the condition or the
    // time-out again. A time-out can therefore be overrun by about one such period.
    QTimer wake;
    wake.start(20);
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Gathers measurements in any order and answers percentiles from them. Asking for a percentile
// sorts the samples in place, which loses the order of arrival and is why the method is not const.
struct Figures
{
    std::vector<double> samples; // milliseconds
    double percentile(double p)
    {
        if (samples.empty())
            return 0;
        std::sort(samples.begin(), samples.end());
        // The position is cut down to a whole number and held inside the vector. With 200 samples
        // p = 0.5 gives index 100, while p = 1.0 gives 200, which is brought back to 199, the
        // largest sample. Without the limit the maximum would be read past the end. No samples at
        // all give 0.
        const size_t i = std::min(samples.size() - 1, static_cast<size_t>(p * samples.size()));
        return samples[i];
    }
};

// A QObject living on its own thread, with helpers to run code there and wait for it.
class Worker
{
public:
    // The thread is started first and runs its own event loop. The context object is created by
    // the caller and then moved over, so whatever is later invoked through it runs on the new
    // thread.
    Worker()
    {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
    }
    ~Worker()
    {
        // The context must be deleted on its own thread while that thread's loop still runs, since
        // run() waits for the loop to take the call. Only then is the loop told to quit and the
        // thread joined. Objects that others created on this thread have to be deleted through
        // run() before the Worker goes.
        run([this] { delete m_context; });
        m_thread.quit();
        m_thread.wait();
    }
    // Blocks the caller until f has returned on the worker's thread. That is why the lambdas
    // passed in may capture locals by reference and write results into them without a lock.
    // Calling it from the worker's own thread would deadlock, as the thread would wait for itself.
    void run(const std::function<void()> &f)
    {
        QMetaObject::invokeMethod(m_context, f, Qt::BlockingQueuedConnection);
    }
    QObject *context() const { return m_context; }

private:
    QThread m_thread;
    QObject *m_context = nullptr;
};

// The live connections of one client thread.
class ClientGroup : public QObject
{
public:
    // One connection's bookkeeping. nextSend is the moment the next cursor is due, in microseconds
    // of nowMicros(). presences counts the full presence lists that have arrived, and not every
    // presence message.
    struct Client
    {
        QWebSocket *socket = nullptr;
        int index = 0;
        qint64 nextSend = 0;
        int presences = 0;
    };

    // Only begins the connecting and returns before any socket is up; the caller polls connected()
    // and complete() afterwards. It must run on the thread that owns this group, because the
    // sockets become children of the group and are used from there alone.
    void open(const QUrl &url, const std::vector<std::pair<int, QString>> &tokens,
        const QString &spaceId, bool signIn)
    {
        for (const auto &[index, token] : tokens) {
            auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            m_clients.push_back(Client {socket, index, 0, 0});
            // The handler keeps a position and not a pointer to the Client, since later push_back
            // calls may move the vector's elements. The position stays valid because nothing is
            // removed from the vector before closeAll().
            const size_t slot = m_clients.size() - 1;
            connect(socket, &QWebSocket::textMessageReceived, this,
                [this, slot](const QString &text) { received(slot, text); });
            // Sends the sign-in, then the space to watch, then this client's own presence, in that
            // order on one connection. With signIn false nothing is sent here, so the plain relay
            // receives cursor messages and nothing else.
            connect(socket, &QWebSocket::connected, this, [socket, token, spaceId, signIn] {
                if (!signIn)
                    return;
                socket->sendTextMessage(
                    QStringLiteral(R"({"type":"hello","token":"%1"})").arg(token));
                socket->sendTextMessage(
                    QStringLiteral(R"({"type":"watch","spaces":["%1"]})").arg(spaceId));
                socket->sendTextMessage(QStringLiteral(
                    R"({"type":"presence","spaceId":"%1","area":"brainstorm","docId":"b1","activeItemIds":[],"activity":null})")
                                            .arg(spaceId));
            });
            socket->open(url);
        }
    }

    int connected() const
    {
        int n = 0;
        for (const Client &c : m_clients)
            n += c.socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return n;
    }

    // Connections whose latest presence list shows all the others.
    int complete() const
    {
        int n = 0;
        // presences never goes down, so a connection counts from its first full list onward, even
        // if a later list is shorter.
        for (const Client &c : m_clients)
            n += c.presences > 0 ? 1 : 0;
        return n;
    }

    // Begins the timed sending and the recording of latencies for this group. It runs on the
    // group's thread, as the timer belongs to that thread.
    void startSending()
    {
        const qint64 start = nowMicros();
        // Spreads the first sends by about 1,041 microseconds per client, so that one group does
        // not send in a single burst. The thirteenth client starts at 12 × 1,000,000 / 60 / 16 =
        // 12,500 microseconds, which is still inside the first period of 16,666.
        for (size_t i = 0; i < m_clients.size(); ++i)
            m_clients[i].nextSend
                = start + static_cast<qint64>(i) * 1'000'000 / kRatePerSecond / 16;
        m_ticker.setTimerType(Qt::PreciseTimer);
        connect(&m_ticker, &QTimer::timeout, this, [this] { tick(); });
        // The timer only looks for clients that are due, so its 2 ms sets how late a message may
        // leave and not how often one is sent. A coarse timer could stray further than that.
        m_ticker.start(2);
        // Groups are started one after another, so cursors from an earlier group may come in
        // before this is set. They are counted as received but give no latency sample.
        m_measuring = true;
    }

    // Stopping to send and stopping to measure are separate steps, so that messages still on their
    // way after the last send can be recorded.
    void stopSending() { m_ticker.stop(); }
    void stopMeasuring() { m_measuring = false; }

    // Moves the samples out and leaves the group with an empty list, so it is meant to be called
    // once, after stopMeasuring().
    std::vector<double> takeLatencies() { return std::move(m_latencies); }
    qint64 sent() const { return m_sent; }
    qint64 cursorsReceived() const { return m_cursors; }

    // Drops the connections without a closing handshake and has to run on the group's thread. The
    // vector is emptied last, so that the positions held by the message handlers are still valid
    // while a socket exists.
    void closeAll()
    {
        for (Client &c : m_clients) {
            c.socket->abort();
            delete c.socket;
        }
        m_clients.clear();
    }

private:
    void tick()
    {
        const qint64 now = nowMicros();
        for (Client &c : m_clients) {
            if (now < c.nextSend)
                continue;
            // The next due time is counted from the last due time and not from now, so the timer's
            // lateness does not add up. A send due at 16,666 that leaves at 18,000 is still
            // followed by one due at 33,332. A client more than a whole period late is put back to
            // now: due at 0 but served at 50,000, it sends once now and once at the next tick, and
            // skips the rest.
            c.nextSend += 1'000'000 / kRatePerSecond;
            if (c.nextSend < now)
                c.nextSend = now; // fell behind; do not burst
            // The clock is read again for each message, so the time spent on earlier clients in
            // this loop is not charged to later ones. The send time travels as the x coordinate,
            // where received() finds it on the other side.
            c.socket->sendTextMessage(QStringLiteral(
                R"({"type":"cursor","x":%1,"y":%2,"viewport":{"x":0,"y":0,"w":1280,"h":800,"zoom":1}})")
                                          .arg(nowMicros())
                                          .arg(c.index));
            ++m_sent;
        }
    }

    // Finds what it needs by searching the text instead of parsing JSON, which keeps the reading
    // of a very high message rate cheap. The patterns expect compact JSON with no spaces around
    // the colons.
    void received(size_t slot, const QString &text)
    {
        // Taken before any searching, so the client's own work on the text stays out of the
        // latency.
        const qint64 now = nowMicros();
        if (text.contains(QLatin1String(R"("type":"presence")"))) {
            // The list is complete once it holds the other 49.
            if (text.count(QLatin1String("\"clientId\"")) >= kConnections - 1)
                m_clients[slot].presences++;
            return;
        }
        if (!text.contains(QLatin1String(R"("type":"cursor")")))
            return;
        const qsizetype at = text.indexOf(QLatin1String("\"x\":"));
        if (at < 0)
            return;
        // Takes 20 characters after the key and cuts them at the first comma: "x":123456,"y":3
        // gives 123456. Twenty are enough, as a 64-bit number has at most 19 digits. The first x
        // in the text has to be the cursor's and not the one inside the viewport. A value that is
        // 0 or unreadable still counts as delivered but gives no sample.
        const qint64 sentAt = QStringView(text).mid(at + 4, 20).split(u',').first().toLongLong();
        ++m_cursors;
        if (m_measuring && sentAt > 0)
            m_latencies.push_back(static_cast<double>(now - sentAt) / 1000.0);
    }

    std::vector<Client> m_clients;
    // A plain member has no parent that would carry it to another thread, so it belongs to the
    // thread that constructs the group. For that reason the group is created inside Worker::run().
    QTimer m_ticker;
    bool m_measuring = false;
    qint64 m_sent = 0;
    qint64 m_cursors = 0;
    std::vector<double> m_latencies;
};

// The peer: forwards every text message to every other connection, nothing more.
class PlainRelay : public QObject
{
public:
    // Listens on a port chosen by the system and returns it. The server object is created here and
    // not in the constructor, so it belongs to the thread that calls start().
    quint16 start()
    {
        m_server
            = new QWebSocketServer(QStringLiteral("relay"), QWebSocketServer::NonSecureMode, this);
        // Qt holds back connections beyond a default of 30 pending ones, and the benchmark opens
        // 50 almost at once.
        m_server->setMaxPendingConnections(200);
        connect(m_server, &QWebSocketServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time. The sockets are children of the server and are deleted along with it.
            while (QWebSocket *socket = m_server->nextPendingConnection()) {
                m_sockets.push_back(socket);
                connect(socket, &QWebSocket::textMessageReceived, this,
                    [this, socket](const QString &m) {
                        for (QWebSocket *other : m_sockets) {
                            if (other != socket)
                                other->sendTextMessage(m);
                        }
                    });
            }
        });
        m_server->listen(QHostAddress::LocalHost, 0);
        return m_server->serverPort();
    }

private:
    QWebSocketServer *m_server = nullptr;
    std::vector<QWebSocket *> m_sockets;
};

// The sum over all client groups. sent counts messages leaving a client and received counts
// arrivals, so one sent message can add up to 49 to received.
struct RelayResult
{
    Figures latency;
    qint64 sent = 0;
    qint64 received = 0;
};

// Runs the cursor storm against the URL; `during` runs on the main thread while it lasts.
RelayResult cursorStorm(const QUrl &url, const std::vector<QString> &tokens, const QString &spaceId,
    bool signIn, const std::function<void()> &during = {})
{
    // The two vectors run in parallel: groups[t] lives on the thread of workers[t] and may only be
    // touched through it. The groups are deleted at the end of the function, before the workers
    // stop their threads.
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<ClientGroup *> groups;
    for (int t = 0; t < kClientThreads; ++t) {
        workers.push_back(std::make_unique<Worker>());
        ClientGroup *group = nullptr;
        workers.back()->run([&] {
            group = new ClientGroup;
            std::vector<std::pair<int, QString>> mine;
            // Deals the connections out in turn: thread 0 gets 0, 4, 8 and so on up to 48. With 50
            // connections on 4 threads, two threads hold 13 and two hold 12. The tokens must
            // number at least kConnections.
            for (int i = t; i < kConnections; i += kClientThreads)
                mine.push_back({i, tokens[static_cast<size_t>(i)]});
            group->open(url, mine, spaceId, signIn);
        });
        groups.push_back(group);
    }
    // Adds up f over the groups, each asked on its own thread while this one waits. The calls
    // follow one another, so n needs no lock.
    auto total = [&](auto f) {
        int n = 0;
        for (size_t t = 0; t < groups.size(); ++t)
            workers[t]->run([&] { n += f(groups[t]); });
        return n;
    };
    QElapsedTimer setup;
    setup.start();
    // Both waits have an upper limit, counted from the same start: 20 seconds for connecting and
    // 30 seconds until the presence lists are full. The storm begins afterwards in either case,
    // and the printed number tells how many connections took part.
    while (total([](ClientGroup *g) { return g->connected(); }) < kConnections
        && setup.elapsed() < 20000)
        QThread::msleep(20);
    if (signIn) {
        while (total([](ClientGroup *g) { return g->complete(); }) < kConnections
            && setup.elapsed() < 30000)
            QThread::msleep(20);
    }
    std::printf("  %d connections ready after %lld ms\n",
        total([](ClientGroup *g) { return g->connected(); }), setup.elapsed());

    for (size_t t = 0; t < groups.size(); ++t)
        workers[t]->run([&] { groups[t]->startSending(); });
    QElapsedTimer storm;
    storm.start();
    // Sending goes on until this has returned and the measuring time has passed, whichever is
    // later. A long `during` therefore stretches the storm instead of running partly without load.
    if (during)
        during();
    while (storm.elapsed() < kSeconds * 1000)
        QThread::msleep(10);
    for (size_t t = 0; t < groups.size(); ++t)
        workers[t]->run([&] { groups[t]->stopSending(); });
    // Messages still on their way are counted for a while.
    QThread::msleep(1000);

    RelayResult result;
    for (size_t t = 0; t < groups.size(); ++t) {
        // The order matters: recording ends, the samples are taken, then the sockets are closed
        // and the group is deleted, all on the thread that owns them. The shared result can be
        // filled from each thread because run() lets one work at a time.
        workers[t]->run([&] {
            groups[t]->stopMeasuring();
            auto samples = groups[t]->takeLatencies();
            result.latency.samples.insert(
                result.latency.samples.end(), samples.begin(), samples.end());
            result.sent += groups[t]->sent();
            result.received += groups[t]->cursorsReceived();
            groups[t]->closeAll();
            delete groups[t];
        });
    }
    return result;
}

// Each message is expected at every other connection, so 30,000 sent give 1,470,000 expected. If
// nothing was sent, the share is printed as 0 instead of dividing by zero. The result is not const
// because percentile() sorts it.
void printRelay(const char *name, RelayResult &r)
{
    const qint64 expected = r.sent * (kConnections - 1);
    std::printf("  %-28s sent %lld, delivered %lld of %lld (%.1f %%)\n", name, r.sent, r.received,
        expected, expected ? 100.0 * r.received / expected : 0.0);
    std::printf("  %-28s p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", "", r.latency.percentile(0.50),
        r.latency.percentile(0.99), r.latency.percentile(1.0));
}

// A small JSON client for the thread that creates it. post() waits for the answer in a nested
// event loop, while start() only hands the request over, for callers that time the effect
// themselves.
class HttpClient
{
public:
    explicit HttpClient(QString base)
        : m_base(std::move(base))
    { }
    // Waits up to 10 seconds and returns the parsed body whatever the HTTP status was. A body that
    // cannot be parsed, such as the empty one of a request that failed or ran out of time, becomes
    // a null value, so callers have to test the result before using it.
    Json post(const QString &path, const Json &body, const QString &token = {})
    {
        QNetworkRequest request(QUrl(m_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply *reply = m_manager.post(request, QByteArray::fromStdString(dumpJson(body)));
        waitUntil([reply] { return reply->isFinished(); }, 10000);
        const QByteArray text = reply->readAll();
        reply->deleteLater();
        try {
            return parseJson(text.toStdString());
        } catch (const std::exception &) {
            return Json();
        }
    }
    // Returns while the request is still under way. The caller waits for the reply, reads it and
    // releases it with deleteLater().
    QNetworkReply *start(const QString &path, const Json &body, const QString &token)
    {
        QNetworkRequest request(QUrl(m_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        return m_manager.post(request, QByteArray::fromStdString(dumpJson(body)));
    }

private:
    QString m_base;
    QNetworkAccessManager m_manager;
};

// Push by one client until "changed" reaches another, kPushRounds times.
Figures pushToChanged(HttpClient &http, const QUrl &liveUrl, const QString &pusherToken,
    const QString &listenerToken, const QString &spaceId)
{
    QWebSocket listener;
    std::vector<qint64> arrivals;
    // Records when each notice is handled on this thread. The arrivals are kept in order, and the
    // rounds below pick theirs by position.
    QObject::connect(&listener, &QWebSocket::textMessageReceived, [&](const QString &text) {
        if (text.contains(QLatin1String(R"("type":"changed")")))
            arrivals.push_back(nowMicros());
    });
    // The first presence message shows that the watch has taken effect. Pushing before that could
    // lose the notices of the first rounds. The wait for it ends after 10 seconds.
    bool watching = false;
    QObject::connect(&listener, &QWebSocket::textMessageReceived, [&](const QString &text) {
        if (text.contains(QLatin1String(R"("type":"presence")")))
            watching = true;
    });
    QObject::connect(&listener, &QWebSocket::connected, [&] {
        listener.sendTextMessage(
            QStringLiteral(R"({"type":"hello","token":"%1"})").arg(listenerToken));
        listener.sendTextMessage(
            QStringLiteral(R"({"type":"watch","spaces":["%1"]})").arg(spaceId));
    });
    listener.open(liveUrl);
    waitUntil([&] { return watching; }, 10000);

    Figures figures;
    // Kept between calls, because the function runs twice against the same space: the second
    // series goes on from the version the first one reached instead of from 0.
    static qint64 version = 0;
    for (int round = 0; round < kPushRounds; ++round) {
        // The number of notices so far is also the position of the next one, so arrivals[before]
        // is the first to come after this push.
        const size_t before = arrivals.size();
        // Ten boards are reused in turn, with a new name each time: round 3 writes board-3 and
        // round 13 renames it. So every push carries a real change while the space stays small.
        Json board = {{"id", "board-" + std::to_string(round % 10)},
            {"name", "round " + std::to_string(round)}};
        // Started before the request is built, so the figure covers writing the JSON, the HTTP
        // request, the server's work and the delivery to the listener.
        const qint64 start = nowMicros();
        QNetworkReply *reply = http.start(QStringLiteral("/spaces/%1/push").arg(spaceId),
            Json {{"since", version}, {"upserts", {{"boards", {board}}}}}, pusherToken);
        // A notice that does not come within 5 seconds leaves this round without a sample, which
        // shows in the printed count. The reply is waited for as well, since the next push sends
        // the version it carries. A reply that cannot be parsed leaves the version as it was.
        const bool arrived = waitUntil([&] { return arrivals.size() > before; }, 5000);
        waitUntil([reply] { return reply->isFinished(); }, 5000);
        try {
            version = parseJson(reply->readAll().toStdString()).value("version", version);
        } catch (const std::exception &) { }
        reply->deleteLater();
        if (arrived)
            figures.samples.push_back(static_cast<double>(arrivals[before] - start) / 1000.0);
    }
    // Closed while the two locals that its handlers hold by reference still exist; they are
    // destroyed before the socket is.
    listener.abort();
    return figures;
}

// ---------------------------------------------------------------------------------------------
// Attacks: a tavrino-server process under one kind of abuse at a time, while a well-behaved
// member asks for /health and pulls its space every 50 ms, pushes a change every 500 ms and
// signs in every 2 s, from a thread of its own. "none" is the quiet baseline of the same run.

// An HTTP/1.1 keep-alive connection from a chosen loopback source address; one request at a
// time, answers read by their Content-Length (or not read at all).
class RawHttp : public QObject
{
public:
    RawHttp(QHostAddress source, quint16 port, QObject *parent = nullptr)
        : QObject(parent)
        , m_source(std::move(source))
        , m_port(port)
    { }
    // The owner's hooks. onAnswer runs while the input is being read and may send the next request
    // or abort the connection. onClosed runs later from the event loop and may reconnect.
    // `reading` must be set before connectNow(), which sets up the socket accordingly.
    std::function<void(int status)> onAnswer;
    std::function<void()> onConnected;
    std::function<void()> onClosed;
    bool reading = true;

    // Replaces the socket and forgets any half-read answer, so the same object can be used for one
    // connection after another. It must not be called from inside a signal of the current socket,
    // because it deletes that socket.
    void connectNow()
    {
        delete m_socket;
        m_socket = new QTcpSocket(this);
        m_in.clear();
        // Has to come before connecting. The server then sees this loopback address as the
        // client's, which lets one machine appear as many clients. Port 0 leaves the source port
        // to the system.
        m_socket->bind(m_source, 0);
        // Qt stops taking data from the system once its buffer is full. With a buffer of one byte
        // the system's own receive buffer fills up too, and the server's writes to this connection
        // come to a halt.
        if (!reading)
            m_socket->setReadBufferSize(1);
        connect(m_socket, &QTcpSocket::readyRead, this, [this] {
            if (reading)
                read();
        });
        connect(m_socket, &QTcpSocket::connected, this, [this] {
            if (onConnected)
                onConnected();
        });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] {
            // Deferred by one turn of the event loop, since onClosed often calls connectNow() and
            // would otherwise delete the socket while it is still emitting this signal. With
            // `this` as context the call is dropped if the object is deleted first.
            if (onClosed)
                QTimer::singleShot(0, this, [this] { onClosed(); });
        });
        m_socket->connectToHost(QHostAddress::LocalHost, m_port);
    }
    QTcpSocket *socket() const { return m_socket; }
    void send(const QByteArray &bytes) { m_socket->write(bytes); }
    void setSource(QHostAddress source) { m_source = std::move(source); }

private:
    // Takes as many whole answers as the buffer holds and keeps the rest for the next call. If the
    // blank line is at position 100 and Content-Length is 20, the answer takes 100 + 4 + 20 = 124
    // bytes. An answer without that header is treated as having no body.
    void read()
    {
        m_in += m_socket->readAll();
        while (true) {
            const qsizetype end = m_in.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            qint64 length = 0;
            for (const QByteArray &line : m_in.left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (m_in.size() < end + 4 + length)
                return;
            // In "HTTP/1.1 200 OK" the status code is at positions 9 to 11. The answer is removed
            // from the buffer before the handler is told, so whatever the handler does finds the
            // buffer at the start of the next one.
            const int status = m_in.mid(9, 3).toInt();
            m_in.remove(0, end + 4 + length);
            if (onAnswer)
                onAnswer(status);
        }
    }

    QHostAddress m_source;
    quint16 m_port;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_in;
};

// Builds a complete request as bytes. An empty token leaves out the Authorization line. A POST
// names its length even when the body is empty, so the server knows where the request ends.
QByteArray httpRequest(const QByteArray &method, const QByteArray &path, const QByteArray &token,
    const QByteArray &body)
{
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty())
        out += "Authorization: Bearer " + token + "\r\n";
    if (!body.isEmpty() || method == "POST")
        out += "Content-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

// The well-behaved member: /health and a pull of its space every 50 ms, a push of one record
// every 500 ms and a sign-in every 2 s, each on a connection of its own, each waiting for the
// previous answer.
class Member : public QObject
{
public:
    // freshAddresses: every sign-in comes from an address the server has not seen before.
    Member(quint16 port, QByteArray token, QByteArray spaceId, bool freshAddresses = false)
        : m_freshAddresses(freshAddresses)
        , m_port(port)
        , m_health(QHostAddress::LocalHost, port, this)
        , m_pull(QHostAddress::LocalHost, port, this)
        , m_push(QHostAddress::LocalHost, port, this)
        , m_login(QHostAddress::LocalHost, port, this)
        , m_token(std::move(token))
        , m_spaceId(std::move(spaceId))
    {
        // Wires both read-only connections alike through pointers to their own figures, busy flag
        // and start time. An answer gives a sample whatever its status. A connection that closes
        // is opened again, and the request it carried leaves no sample.
        for (auto [conn, figures, busy, started] :
            {std::tuple {&m_health, &health, &m_healthBusy, &m_healthStart},
                std::tuple {&m_pull, &pull, &m_pullBusy, &m_pullStart}}) {
            conn->onAnswer = [figures, busy, started](int) {
                figures->samples.push_back(double(nowMicros() - *started) / 1000.0);
                *busy = false;
            };
            conn->onClosed = [conn, busy] {
                *busy = false;
                conn->connectNow();
            };
            conn->connectNow();
        }
        // Here the status matters: answers other than 200 are counted by code in `refused`. Only
        // sign-ins are timed. A connection that closes before answering clears its flag and
        // reconnects without being counted.
        for (auto [conn, ok, all, busy] : {std::tuple {&m_push, &pushesOk, &pushes, &m_pushBusy},
                 std::tuple {&m_login, &signInsOk, &signIns, &m_loginBusy}}) {
            conn->onAnswer = [this, conn, ok, all, busy](int status) {
                ++*all;
                *ok += status == 200 ? 1 : 0;
                if (status != 200)
                    ++refused[status];
                if (conn == &m_login)
                    signIn.samples.push_back(double(nowMicros() - m_loginStart) / 1000.0);
                *busy = false;
            };
            conn->onClosed = [conn, busy] {
                *busy = false;
                conn->connectNow();
            };
            conn->connectNow();
        }
        connect(&m_ticker, &QTimer::timeout, this, [this] { tick(); });
        m_ticker.start(50);
    }
    Figures health, pull, signIn;
    // Answers, and of them 200; a request still waiting at the end is not counted.
    int pushes = 0, pushesOk = 0, signIns = 0, signInsOk = 0;
    std::map<int, int> refused; // the other answers of pushes and sign-ins

private:
    // A request goes out only when the previous one was answered and the connection is up. A slow
    // server therefore yields fewer samples rather than a growing queue, which is why the number
    // of samples is reported beside the percentiles.
    static bool ready(RawHttp &conn, bool busy)
    {
        return !busy && conn.socket()->state() == QAbstractSocket::ConnectedState;
    }

    // The 50 ms tick is the base for all rates: every 10th tick is 500 ms and every 40th is 2
    // seconds. If a push or sign-in is still unanswered when its turn comes, that turn is left
    // out.
    void tick()
    {
        const qint64 now = nowMicros();
        ++m_ticks;
        if (ready(m_health, m_healthBusy)) {
            m_healthBusy = true;
            m_healthStart = now;
            m_health.send(httpRequest("GET", "/health", {}, {}));
        }
        if (ready(m_pull, m_pullBusy)) {
            m_pullBusy = true;
            m_pullStart = now;
            m_pull.send(httpRequest("GET", "/spaces/" + m_spaceId + "/pull?since=0", m_token, {}));
        }
        if (m_ticks % 10 == 0) {
            if (ready(m_push, m_pushBusy)) {
                m_pushBusy = true;
                // The tick number goes into the name, "round 10" and then "round 20", so each push
                // really changes the record.
                const QByteArray body
                    = R"({"since":0,"upserts":{"boards":[{"id":"member-board","name":"round )"
                    + QByteArray::number(m_ticks) + R"("}]}})";
                m_push.send(httpRequest("POST", "/spaces/" + m_spaceId + "/push", m_token, body));
            }
        }
        if (m_ticks % 40 == 0) {
            // A fresh sign-in opens its own connection, so it only has to wait for the previous
            // sign-in and not for the state of the standing connection.
            if (m_freshAddresses && !m_loginBusy) {
                m_loginBusy = true;
                m_loginStart = now;
                freshSignIn();
            } else if (ready(m_login, m_loginBusy)) {
                m_loginBusy = true;
                m_loginStart = now;
                sendLogin();
            }
        }
    }

    // A sign-in on a connection of its own from the next address the server has not seen.
    void freshSignIn()
    {
        ++m_freshAddress;
        auto *conn = new RawHttp(QHostAddress(QStringLiteral("127.5.%1.%2")
                                                  .arg(m_freshAddress / 250)
                                                  .arg(m_freshAddress % 250 + 1)),
            m_port, this);
        // Shared by the two handlers below, so that the closing of a connection can tell whether
        // its answer has already been counted.
        auto answered = std::make_shared<bool>(false);
        conn->onConnected = [conn] {
            conn->send(httpRequest("POST", "/auth/login", {},
                R"({"email":"member@example.com","password":"password-123"})"));
        };
        conn->onAnswer = [this, conn, answered](int status) {
            *answered = true;
            ++signIns;
            signInsOk += status == 200 ? 1 : 0;
            if (status != 200)
                ++refused[status];
            signIn.samples.push_back(double(nowMicros() - m_loginStart) / 1000.0);
            m_loginBusy = false;
            // Without this, the close that follows an answer would run the other handler for a
            // finished sign-in. The object is released with deleteLater() because this handler is
            // called from inside its own read().
            conn->onClosed = {};
            conn->deleteLater();
        };
        conn->onClosed = [this, conn, answered] {
            if (!*answered) {
                ++signIns;
                ++refused[0]; // closed without an answer
                m_loginBusy = false;
            }
            conn->deleteLater();
        };
        conn->connectNow();
    }

    void sendLogin()
    {
        m_login.send(httpRequest("POST", "/auth/login", {},
            R"({"email":"member@example.com","password":"password-123"})"));
    }

    bool m_freshAddresses = false;
    quint16 m_port = 0;
    int m_freshAddress = 0;
    qint64 m_loginStart = 0;
    RawHttp m_health, m_pull, m_push, m_login;
    QByteArray m_token, m_spaceId;
    QTimer m_ticker;
    qint64 m_ticks = 0;
    bool m_healthBusy = false, m_pullBusy = false, m_pushBusy = false, m_loginBusy = false;
    qint64 m_healthStart = 0, m_pullStart = 0;
};

// Reads the resident memory from Linux's /proc: a line such as "VmRSS:   12345 kB" gives 12345. If
// the process is gone or there is no /proc, the result is 0.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// What one run yields: times in milliseconds, memory in MiB, and counts of the member's answers.
// The note holds the details that do not fit the table.
struct AttackRun
{
    double healthP50 = 0, healthP99 = 0, pullP50 = 0, pullP99 = 0, peakMiB = 0;
    int pushes = 0, pushesOk = 0, signIns = 0, signInsOk = 0;
    QString note;
};

// Lets the system choose a port and gives it up again on return, so that the server process can
// bind to it. The port is not reserved in between.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A throwaway PostgreSQL cluster (scripts/test-postgres) with a fresh database per run.
class PostgresCluster
{
public:
    // The script may take up to five minutes. Its success is judged by the `url` file it leaves in
    // the state directory, not by its exit code. An empty m_url means that there is no cluster,
    // and then the destructor has nothing to stop.
    bool start()
    {
        QProcess script;
        script.start(QStringLiteral("bash"),
            {QStringLiteral(TAV_SOURCE_DIR "/scripts/test-postgres"), QStringLiteral("start"),
                m_state.path()});
        script.waitForFinished(300'000);
        QFile url(m_state.filePath(QStringLiteral("url")));
        if (!url.open(QIODevice::ReadOnly))
            return false;
        m_url = QString::fromUtf8(url.readAll()).trimmed();
        return !m_url.isEmpty();
    }
    ~PostgresCluster()
    {
        // Runs before the members are destroyed, so the state directory is still there while the
        // script stops the cluster.
        if (!m_url.isEmpty())
            QProcess::execute(QStringLiteral("bash"),
                {QStringLiteral(TAV_SOURCE_DIR "/scripts/test-postgres"), QStringLiteral("stop"),
                    m_state.path()});
    }
    // A new empty database; its URL.
    QString create()
    {
        // Each run has its own number, and a database of that name left from before is removed
        // first. FORCE ends connections that are still open, which would otherwise keep the
        // database from being dropped. The new URL differs from the cluster's only in its path, so
        // host, port and user stay.
        const QString name = QStringLiteral("tavbench_%1").arg(++m_databases);
        run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        run(QStringLiteral("CREATE DATABASE %1").arg(name));
        QUrl url(m_url);
        url.setPath(u'/' + name);
        return url.toString();
    }
    void drop(const QString &url)
    {
        run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(QUrl(url).path().mid(1)));
    }

private:
    // Opens a connection to the cluster's own database for one statement at a time. PostgreSQL
    // refuses CREATE and DROP DATABASE inside a transaction, so each is sent alone. A connection
    // that cannot be opened is reported on stderr.
    void run(const QString &sql)
    {
        const QUrl url(m_url);
        {
            // The inner block destroys the handle and the query before removeDatabase(), which Qt
            // requires: a connection still in use at that point would be left dangling. The name
            // can then be used again by the next call.
            QSqlDatabase db
                = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench"));
            db.setHostName(url.host());
            db.setPort(url.port(5432));
            db.setUserName(url.userName());
            db.setDatabaseName(url.path().mid(1));
            if (db.open())
                QSqlQuery(db).exec(sql);
            else
                std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(db.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    }

    QTemporaryDir m_state;
    QString m_url;
    int m_databases = 0;
};

// A text of the given bytes made of one object with many keys.
QByteArray manyKeys(int keys, int valueBytes)
{
    // Two keys with three bytes each give {"k0":"vvv","k1":"vvv"}. The number in the key keeps all
    // keys different, so none replaces another when the text is parsed.
    QByteArray out = "{";
    for (int i = 0; i < keys; ++i) {
        if (i)
            out += ',';
        out += "\"k" + QByteArray::number(i) + "\":\"" + QByteArray(valueBytes, 'v') + '"';
    }
    return out + '}';
}

// One attack against a fresh server process; databaseUrl empty: SQLite.
AttackRun runAttack(
    const QString &serverPath, const QString &attack, int seconds, PostgresCluster *postgres)
{
    // Declared before the process, so it is destroyed after it: the server has ended by the time
    // its data directory is removed.
    QTemporaryDir dir;
    const quint16 port = freePort();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    // Idle sockets and the large space are many connections of one account from one address:
    // the per-account and per-address caps are lifted there (the total cap stays).
    const bool idle = attack.startsWith(QLatin1String("idle-"));
    const bool manyLive = idle || attack == QLatin1String("presence-500");
    const QString databaseUrl = postgres ? postgres->create() : QString();
    // The same storage arguments go to the server and to the create-space commands further down,
    // so both work on the same data.
    QStringList storage = {QStringLiteral("--data"), dir.filePath(QStringLiteral("data"))};
    if (!databaseUrl.isEmpty())
        storage += {QStringLiteral("--database"), databaseUrl};
    QStringList arguments = storage + QStringList {QStringLiteral("--port"), QString::number(port)};
    if (manyLive)
        arguments += {QStringLiteral("--live-per-account"), QStringLiteral("100000"),
            QStringLiteral("--max-connections-per-address"), QStringLiteral("100000")};
    process.start(serverPath, arguments);
    HttpClient http(QStringLiteral("http://127.0.0.1:%1").arg(port));
    QNetworkAccessManager probe;
    // Starting the process returns long before the server listens, so /health is asked again and
    // again until it answers without an error, for up to 20 seconds. An attempt that hangs is
    // given up after one second.
    waitUntil(
        [&] {
            QNetworkReply *reply = probe.get(
                QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port))));
            waitUntil([reply] { return reply->isFinished(); }, 1000);
            const bool up = reply->error() == QNetworkReply::NoError;
            reply->deleteLater();
            return up;
        },
        20000);

    // The member, the attacker's account (an editor of the same space) and the space; the
    // attacker also owns a space of its own.
    auto account = [&](const char *name) {
        // A busy machine may let a first sign-up run past the client's time-out: once more then
        // (the account may exist by then, so a sign-in follows).
        for (int attempt = 0; attempt < 5; ++attempt) {
            Json reply = http.post(QStringLiteral("/auth/register"),
                Json {{"name", name}, {"email", std::string(name) + "@example.com"},
                    {"password", "password-123"}});
            if (!reply.is_object() || !reply.contains("token"))
                reply = http.post(QStringLiteral("/auth/login"),
                    Json {{"email", std::string(name) + "@example.com"},
                        {"password", "password-123"}});
            // Only a string token ends the loop. Five attempts without one leave the account with
            // an empty token.
            if (reply.is_object() && reply.contains("token") && reply["token"].is_string())
                return QByteArray::fromStdString(reply["token"].get<std::string>());
        }
        return QByteArray();
    };
    const QByteArray memberToken = account("member");
    const QByteArray attackerToken = account("mallory");
    // Runs the administration command in this process against the server's storage and takes the
    // results from its printed text. From "Space created: abc", a line break and a link ending in
    // "/join/xyz" it returns abc and xyz. The code is read up to the end of the output, so it has
    // to be the last thing printed.
    auto createSpace = [&](const char *owner) {
        CommandLine command = parseCommandLine(
            QStringList {QStringLiteral("tavrino-server"), QStringLiteral("create-space"),
                QStringLiteral("--name"), QStringLiteral("Bench"), QStringLiteral("--owner"),
                QString::fromLatin1(owner)}
            + storage);
        QString output;
        QTextStream out(&output);
        runAdminCommand(command, out, out);
        return std::pair {
            output.section(QLatin1String("Space created: "), 1).section(u'\n', 0, 0).toUtf8(),
            output.section(QLatin1String("/join/"), 1).trimmed()};
    };
    const auto [spaceId, code] = createSpace("member@example.com");
    const QByteArray ownSpace = createSpace("mallory@example.com").first;
    http.post(QStringLiteral("/spaces/join"), Json {{"code", code.toStdString()}},
        QString::fromUtf8(attackerToken));
    // Some records, so that a pull has something to carry.
    Json boards = Json::array();
    for (int i = 0; i < 200; ++i)
        boards.push_back(Json {{"id", "board-" + std::to_string(i)}, {"name", "Board"}});
    http.post(QStringLiteral("/spaces/%1/push").arg(QString::fromUtf8(spaceId)),
        Json {{"since", 0}, {"upserts", {{"boards", boards}}}}, QString::fromUtf8(memberToken));
    if (attack == QLatin1String("big-pull")) {
        // The attacker's own space: 10,000 records of some 1,180 bytes, 11.8 MB, in five pushes.
        for (int round = 0; round < 5; ++round) {
            // The round goes into the id, so that the second push starts at node-2000 and the five
            // pushes add up to 10,000 different records.
            Json nodes = Json::array();
            for (int i = 0; i < 2000; ++i)
                nodes.push_back(
                    Json {{"id", "node-" + std::to_string(round * 2000 + i)}, {"label", "Node"},
                        {"x", i * 1.5}, {"y", 12.25}, {"description", std::string(1110, 'd')}});
            http.post(QStringLiteral("/spaces/%1/push").arg(QString::fromUtf8(ownSpace)),
                Json {{"since", 0}, {"upserts", {{"nodes", nodes}}}},
                QString::fromUtf8(attackerToken));
        }
    }
    const QUrl liveUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(port));

    // The attackers, on the main thread.
    std::map<int, int> statuses;
    // The handlers below hold these counters by reference. Every client socket is a child of the
    // `attackers` object, which is declared after the counters and so is destroyed before them.
    // The tickers keep plain pointers to those sockets and must not run once that object is gone.
    int opened = 0, closed = 0;
    std::vector<std::function<void()>> tickers;
    auto attackers = std::make_unique<QObject>();
    // Opens a live connection that signs in as soon as it is up, and watches a space if one is
    // given. It counts as opened after the WebSocket handshake, whether or not the sign-in has
    // been answered.
    auto signedInSocket = [&](const QByteArray &token, const QByteArray &watch) {
        auto *socket
            = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, attackers.get());
        QObject::connect(socket, &QWebSocket::connected, socket, [&opened, socket, token, watch] {
            ++opened;
            socket->sendTextMessage(
                QStringLiteral(R"({"type":"hello","token":"%1"})").arg(QString::fromUtf8(token)));
            if (!watch.isEmpty())
                socket->sendTextMessage(QStringLiteral(R"({"type":"watch","spaces":["%1"]})")
                                            .arg(QString::fromUtf8(watch)));
        });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [&closed] { ++closed; });
        socket->open(liveUrl);
        return socket;
    };
    // A closed loop of requests on connections from the given addresses.
    auto loop = [&](int connections, const QString &addresses, std::function<QByteArray(int)> next,
                    bool reopen = true) {
        for (int i = 0; i < connections; ++i) {
            const QString from = addresses.contains(QLatin1String("%1"))
                ? addresses.arg(i % 250 + 1)
                : addresses; // all from one address
            auto *c = new RawHttp(QHostAddress(from), port, attackers.get());
            auto sendOne = [c, next, i] { c->send(next(i)); };
            c->onAnswer = [&statuses, sendOne](int status) {
                ++statuses[status];
                sendOne();
            };
            c->onConnected = [&opened, sendOne] {
                ++opened;
                sendOne();
            };
            c->onClosed = [c, &closed, reopen] {
                ++closed;
                if (reopen)
                    c->connectNow();
            };
            c->connectNow();
        }
    };

    if (attack == QLatin1String("login")) {
        // Sign-ins from addresses that change with every attempt, so that no address runs out
        // of its own budget: 64 connections, each attempt from the next of 65,000 addresses.
        auto next = std::make_shared<int>(0);
        for (int i = 0; i < 64; ++i) {
            auto *c = new RawHttp(QHostAddress(), port, attackers.get());
            auto again = [c, next, &opened] {
                const int n = (*next)++ % 65'000;
                c->setSource(
                    QHostAddress(QStringLiteral("127.1.%1.%2").arg(n / 250).arg(n % 250 + 1)));
                c->connectNow();
                ++opened;
            };
            c->onConnected = [c, next] {
                c->send(httpRequest("POST", "/auth/login", {},
                    "{\"email\":\"member@example.com\",\"password\":\"guess-"
                        + QByteArray::number(*next) + "\"}"));
            };
            // Each connection carries one attempt. Aborting it after the answer leads to onClosed,
            // which starts the next attempt from the next address.
            c->onAnswer = [c, &statuses](int status) {
                ++statuses[status];
                c->socket()->abort();
            };
            c->onClosed = [again, &closed] {
                ++closed;
                again();
            };
            again();
        }
    } else if (attack == QLatin1String("login-others")) {
        // Sign-ins to e-mails without an account and to another member's account, each attempt
        // from the next of 65,000 addresses, 64 at once; the member signs in from a new address
        // each time.
        auto next = std::make_shared<int>(0);
        for (int i = 0; i < 64; ++i) {
            auto *c = new RawHttp(QHostAddress(), port, attackers.get());
            auto again = [c, next, &opened] {
                const int n = (*next)++ % 65'000;
                c->setSource(
                    QHostAddress(QStringLiteral("127.1.%1.%2").arg(n / 250).arg(n % 250 + 1)));
                c->connectNow();
                ++opened;
            };
            c->onConnected = [c, next] {
                // A counter divisible by 4 names the existing account, and the others name e-mails
                // that were never registered, so both paths of a sign-in are loaded together.
                const QByteArray email = *next % 4 == 0
                    ? QByteArray("mallory@example.com")
                    : "nobody-" + QByteArray::number(*next) + "@example.com";
                c->send(httpRequest("POST", "/auth/login", {},
                    "{\"email\":\"" + email + "\",\"password\":\"guess-" + QByteArray::number(*next)
                        + "\"}"));
            };
            c->onAnswer = [c, &statuses](int status) {
                ++statuses[status];
                c->socket()->abort();
            };
            c->onClosed = [again, &closed] {
                ++closed;
                again();
            };
            again();
        }
    } else if (attack == QLatin1String("big-pull")) {
        // One account on one address, 16 connections pulling its own space of 10,000 records
        // (11.8 MB) since 0, one pull after the other, reading every answer.
        loop(16, QStringLiteral("127.0.9.1"), [ownSpace, attackerToken](int) {
            return httpRequest("GET", "/spaces/" + ownSpace + "/pull?since=0", attackerToken, {});
        });
    } else if (attack == QLatin1String("login-100")) {
        // 100 addresses, each sending the next sign-in as soon as the last was answered.
        loop(100, QStringLiteral("127.0.1.%1"), [](int i) {
            // Shared by all 100 connections and never set back, so that no e-mail is used twice.
            static int n = 0;
            return httpRequest("POST", "/auth/login", {},
                "{\"email\":\"r" + QByteArray::number(i) + "-" + QByteArray::number(++n)
                    + "@example.com\",\"password\":\"password-123\"}");
        });
    } else if (attack == QLatin1String("pipeline")) {
        // Four connections pipelining 200,000 requests each, reading none of the answers.
        const QByteArray one = httpRequest("GET", "/terms.php", {}, {});
        for (int i = 0; i < 4; ++i) {
            auto *c = new RawHttp(
                QHostAddress(QStringLiteral("127.0.4.%1").arg(i + 1)), port, attackers.get());
            // Must be set before connectNow(), where the small receive buffer is arranged.
            c->reading = false;
            auto left = std::make_shared<int>(200'000);
            // Keeps at most about 1 MiB waiting in the socket and is called again whenever some of
            // it has been written. One request is 44 bytes, so 1,000 make 44,000 and about 24 such
            // batches fill the socket at first. Without the limit the client would build up all
            // 8.8 MB per connection in its own memory.
            auto feed = [c, left, one] {
                while (*left > 0 && c->socket()->bytesToWrite() < 1024 * 1024) {
                    const int n = std::min(*left, 1000);
                    c->send(one.repeated(n));
                    *left -= n;
                }
            };
            c->onConnected = [c, feed, &opened] {
                ++opened;
                QObject::connect(c->socket(), &QTcpSocket::bytesWritten, c, feed);
                feed();
            };
            c->onClosed = [&closed] { ++closed; };
            c->connectNow();
        }
    } else if (attack == QLatin1String("live-junk")) {
        // One connection without hello, 240 objects of ~4,400 keys (63 KiB) a second.
        const QString junk = QString::fromLatin1(manyKeys(4400, 5));
        auto *socket
            = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, attackers.get());
        QObject::connect(socket, &QWebSocket::connected, socket, [&opened] { ++opened; });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [&closed] { ++closed; });
        socket->open(liveUrl);
        tickers.push_back([socket, junk] {
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
            for (int i = 0; i < 5; ++i)
                socket->sendTextMessage(junk);
        });
    } else if (attack == QLatin1String("feedback-keys")) {
        // Anonymous feedback of 0.95 MiB with 60,000 keys, on four connections in a loop.
        const QByteArray body = R"({"text":"x","pad":)" + manyKeys(60'000, 5) + '}';
        loop(4, QStringLiteral("127.0.6.%1"),
            [body](int) { return httpRequest("POST", "/feedback", {}, body); });
    } else if (attack == QLatin1String("slow-bodies")) {
        // 96 anonymous bodies declaring 1 MiB and 24 signed-in pushes declaring 8 MiB, all sent
        // at 20 KiB/s from addresses of their own.
        for (int i = 0; i < 120; ++i) {
            const bool signedIn = i >= 96;
            const qint64 length = signedIn ? 8LL * 1024 * 1024 - 4096 : 1024 * 1024;
            auto *c = new RawHttp(
                QHostAddress(QStringLiteral("127.0.7.%1").arg(i + 1)), port, attackers.get());
            // How much of the body has been sent. -1 means that no head has gone out on the
            // present connection, and the ticker sends nothing until onConnected sets it to 0.
            auto sent = std::make_shared<qint64>(-1);
            c->onAnswer = [&statuses](int status) { ++statuses[status]; };
            c->onConnected = [c, sent, signedIn, length, &opened, attackerToken, ownSpace] {
                ++opened;
                c->send("POST /spaces/" + ownSpace + "/push HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                    + (signedIn ? "Authorization: Bearer " + attackerToken + "\r\n" : QByteArray())
                    + "Content-Type: application/json\r\nContent-Length: "
                    + QByteArray::number(length) + "\r\n\r\n");
                *sent = 0;
            };
            c->onClosed = [c, sent, &closed] {
                ++closed;
                *sent = -1;
                c->connectNow();
            };
            c->connectNow();
            tickers.push_back([c, sent, length] {
                // 400 bytes every 20 ms.
                if (*sent < 0 || *sent >= length - 1
                    || c->socket()->state() != QAbstractSocket::ConnectedState)
                    return;
                // The last byte is always held back, so the request never becomes complete and the
                // server has to keep waiting for it. At 400 bytes every 20 ms, 20,000 a second, a
                // body of 1 MiB would reach that point after about 52 seconds.
                const qint64 n = std::min<qint64>(400, length - 1 - *sent);
                c->send(QByteArray(int(n), ' '));
                *sent += n;
            });
        }
    } else if (attack == QLatin1String("watch-flood")) {
        // A member's 16 connections each sending "watch" with 1,000 ids 240 times a second.
        QByteArray ids = "\"" + spaceId + "\"";
        for (int i = 1; i < 1000; ++i)
            ids += ",\"0000000000000000000000000000" + QByteArray::number(1000 + i) + '"';
        const QString watch
            = QStringLiteral(R"({"type":"watch","spaces":[%1]})").arg(QString::fromLatin1(ids));
        for (int i = 0; i < 16; ++i) {
            QWebSocket *socket = signedInSocket(attackerToken, {});
            tickers.push_back([socket, watch] {
                if (socket->state() != QAbstractSocket::ConnectedState)
                    return;
                for (int k = 0; k < 5; ++k)
                    socket->sendTextMessage(watch);
            });
        }
    } else if (attack == QLatin1String("push-flood")) {
        // A member pushes as much as a push may hold (5,000 records, 7.9 MiB), into a space of
        // its own, one push after the other, each changing every record; the first asks for
        // 100,000 records (165 MB, refused from its head, so only the head is sent).
        auto batch = [ownSpace, attackerToken](int round) {
            QByteArray body = R"({"since":0,"upserts":{"nodes":[)";
            for (int i = 0; i < 5'000; ++i) {
                if (i)
                    body += ',';
                body += R"({"id":"node-)" + QByteArray::number(i) + R"(","label":"Round )"
                    + QByteArray::number(round) + R"(","x":)" + QByteArray::number(i * 1.5)
                    + R"(,"y":12.25,"width":180,"height":60,"shape":"rounded",)"
                      R"("description":")"
                    + QByteArray(1500, 'd') + R"("})";
            }
            body += "]}}";
            return httpRequest("POST", "/spaces/" + ownSpace + "/push", attackerToken, body);
        };
        // Both bodies are built beforehand, so the client's work of building them does not slow
        // the loop. They differ in the label alone, and sending them in turn changes every record
        // each time.
        const std::vector<QByteArray> batches = {batch(1), batch(2)};
        auto sent = std::make_shared<int>(0);
        loop(1, QStringLiteral("127.0.8.%1"), [batches, sent, ownSpace, attackerToken](int) {
            // The first request is a head that announces 165,000,000 bytes with no body behind it.
            // The second call leaves the counter at 2 and sends the first batch, the third leaves
            // it at 3 and sends the second, and so on in turn.
            if ((*sent)++ == 0)
                return "POST /spaces/" + ownSpace
                    + "/push HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + attackerToken
                    + "\r\nContent-Type: application/json\r\nContent-Length: 165000000\r\n\r\n";
            return batches[size_t(*sent % 2)];
        });
    } else if (attack == QLatin1String("presence-500")) {
        // 496 live connections in the member's space; 50 presence changes a second.
        std::vector<QWebSocket *> sockets;
        for (int i = 0; i < 496; ++i) {
            QWebSocket *socket = signedInSocket(attackerToken, spaceId);
            // Qt runs handlers in the order they were connected, so this presence follows the
            // sign-in and the watch sent by signedInSocket().
            QObject::connect(socket, &QWebSocket::connected, socket, [socket, spaceId] {
                socket->sendTextMessage(QStringLiteral(
                    R"({"type":"presence","spaceId":"%1","area":"brainstorm","docId":"d","activeItemIds":[],"activity":null})")
                                            .arg(QString::fromUtf8(spaceId)));
            });
            sockets.push_back(socket);
            // Pauses after every hundred sockets, so that not all handshakes are pending at once:
            // after the first hundred it waits until at least 50 are open. A pause lasts 5 seconds
            // at most. All this happens before the member starts and is not part of its figures.
            if (i % 100 == 99)
                waitUntil([&] { return opened > i - 50; }, 5000);
        }
        waitUntil([&] { return opened >= 496; }, 30000);
        tickers.push_back([sockets, spaceId] {
            // The counter picks the socket and also names the document, so the messages come from
            // different clients and each differs from the last. One message per 20 ms tick makes
            // 50 a second.
            static int n = 0;
            QWebSocket *socket = sockets[size_t(n % int(sockets.size()))];
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->sendTextMessage(QStringLiteral(
                    R"({"type":"presence","spaceId":"%1","area":"brainstorm","docId":"doc-%2","activeItemIds":["a","b"],"activity":"selected"})")
                                            .arg(QString::fromUtf8(spaceId))
                                            .arg(++n));
        });
    } else if (attack == QLatin1String("feedback-flood")) {
        // Four anonymous connections posting feedback and usage counts as fast as answered.
        const QByteArray feedback = R"({"text":")" + QByteArray(9000, 'f')
            + R"(","reply":false,"version":"1.0","platform":"macos"})";
        loop(4, QStringLiteral("127.0.9.%1"), [feedback](int i) {
            // The counter is shared by the four connections. Its parity together with the
            // connection's index decides between feedback and usage counts.
            static int n = 0;
            if ((++n + i) % 2)
                return httpRequest("POST", "/feedback", {}, feedback);
            return httpRequest("POST", "/usage", {},
                R"({"day":"2026-12-17","events":{"screen.week":)" + QByteArray::number(n) + "}}");
        });
    } else if (attack == QLatin1String("live")) {
        std::string ids;
        // The 180 ids come to about 7 KB of text. With 60 sockets sending one such message per 20
        // ms tick, that is 3,000 presence changes a second.
        for (int i = 0; i < 180; ++i)
            ids += std::string(i ? "," : "") + "\"item-" + std::to_string(i)
                + "-0123456789012345678901234567\"";
        for (int i = 0; i < 60; ++i) {
            QWebSocket *socket = signedInSocket(attackerToken, spaceId);
            tickers.push_back([socket, ids, spaceId] {
                static int n = 0;
                if (socket->state() != QAbstractSocket::ConnectedState)
                    return;
                socket->sendTextMessage(QString::fromStdString(R"({"type":"presence","spaceId":")"
                    + spaceId.toStdString() + R"(","area":"brainstorm","docId":"doc-)"
                    + std::to_string(++n) + R"(","activeItemIds":[)" + ids
                    + R"(],"activity":"selected"})"));
            });
        }
    } else if (attack == QLatin1String("slowloris")) {
        // The connections are spread over three addresses, 100 on each.
        for (int i = 0; i < 300; ++i) {
            auto *c = new RawHttp(
                QHostAddress(QStringLiteral("127.0.2.%1").arg(i % 3 + 1)), port, attackers.get());
            auto sent = std::make_shared<int>(0);
            c->onAnswer = [&statuses](int status) { ++statuses[status]; };
            c->onClosed = [c, &closed, sent] {
                ++closed;
                *sent = 0;
                c->connectNow();
            };
            c->connectNow();
            tickers.push_back([c, sent] {
                // There is no blank line in this text, so however much of it is sent, the request
                // head never ends.
                static const QByteArray head
                    = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: "
                    + QByteArray(4000, 'a');
                static int tick = 0;
                // One byte a second (the ticker runs every 20 ms, 300 connections).
                if (++tick % 50 == 0 && c->socket()->state() == QAbstractSocket::ConnectedState)
                    c->send(head.mid((*sent)++ % head.size(), 1));
            });
        }
    } else if (idle) {
        // Signed-in live sockets that watch the space and then say nothing.
        const int count = attack.mid(5).toInt();
        // The number comes from the name, so "idle-500" opens 500 sockets. They are opened in
        // groups of 200, and at the end of a group the loop waits until at most about half of it
        // is still pending.
        for (int i = 0; i < count; ++i) {
            signedInSocket(attackerToken, spaceId);
            if (i % 200 == 199)
                waitUntil([&] { return opened > i - 100; }, 5000);
        }
        waitUntil([&] { return opened >= count; }, 60000);
    }
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        for (auto &f : tickers)
            f();
    });
    // Started after the connections are set up. One timer drives every paced load, and it fires
    // only while the main thread is inside waitUntil().
    ticker.start(20);

    // The member on its own thread, and the server's memory every 100 ms.
    Worker memberThread;
    // The member is created, read and deleted on its own thread, so its timings do not include the
    // work the main thread does for the abusive clients.
    Member *member = nullptr;
    memberThread.run([&] {
        member = new Member(port, memberToken, spaceId, attack == QLatin1String("login-others"));
    });
    // The highest of the values taken every 100 ms; a peak shorter than that may fall between two
    // samples.
    qint64 peak = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
        [&] { peak = std::max(peak, residentKiB(process.processId())); });
    sampler.start(100);
    // The write-ahead log is counted together with the database file, as SQLite puts new data
    // there first. A file that does not exist counts as 0 bytes. The growth is reported for SQLite
    // runs only.
    const qint64 diskBefore
        = QFileInfo(dir.filePath(QStringLiteral("data/tavrino-server.sqlite"))).size()
        + QFileInfo(dir.filePath(QStringLiteral("data/tavrino-server.sqlite-wal"))).size();
    // The condition never holds, so this simply runs the event loop for the length of the
    // measurement. Sleeping instead would stop the timers and sockets of this thread.
    waitUntil([] { return false; }, seconds * 1000);
    sampler.stop();
    ticker.stop();

    AttackRun run;
    // Read on the member's own thread, where no answer can come in between the lines, and followed
    // by its deletion there.
    memberThread.run([&] {
        run.healthP50 = member->health.percentile(0.50);
        run.healthP99 = member->health.percentile(0.99);
        run.pullP50 = member->pull.percentile(0.50);
        run.pullP99 = member->pull.percentile(0.99);
        run.pushes = member->pushes;
        run.pushesOk = member->pushesOk;
        run.signIns = member->signIns;
        run.signInsOk = member->signInsOk;
        run.note = QStringLiteral("%1 health, %2 pulls")
                       .arg(member->health.samples.size())
                       .arg(member->pull.samples.size());
        for (const auto &[status, count] : member->refused)
            run.note += QStringLiteral(", member got %1×%2").arg(count).arg(status);
        run.note += QStringLiteral(", sign-ins p50 %1 ms max %2 ms")
                        .arg(member->signIn.percentile(0.5), 0, 'f', 0)
                        .arg(member->signIn.percentile(1.0), 0, 'f', 0);
        delete member;
    });
    run.peakMiB = double(peak) / 1024.0;
    QStringList counts;
    for (const auto &[status, count] : statuses)
        counts.append(QStringLiteral("%1×%2").arg(count).arg(status));
    const qint64 diskAfter
        = QFileInfo(dir.filePath(QStringLiteral("data/tavrino-server.sqlite"))).size()
        + QFileInfo(dir.filePath(QStringLiteral("data/tavrino-server.sqlite-wal"))).size();
    run.note += QStringLiteral("; attacker answers: %1; opened %2, closed by the server %3")
                    .arg(counts.isEmpty() ? QStringLiteral("none") : counts.join(u' '))
                    .arg(opened)
                    .arg(closed);
    if (databaseUrl.isEmpty())
        run.note
            += QStringLiteral("; SQLite files grew by %1 KiB").arg((diskAfter - diskBefore) / 1024);
    // Closes every abusive connection at once. The ticker has already stopped, so nothing uses the
    // plain pointers to the sockets any more, and the counts were written to the note before this,
    // so these closings are not in them.
    attackers.reset();
    // What the server holds once the attack is over.
    waitUntil([] { return false; }, 3000);
    run.note += QStringLiteral("; RSS 3 s after the attack %1 MiB")
                    .arg(double(residentKiB(process.processId())) / 1024.0, 0, 'f', 1);
    // The server gets 5 seconds to end in an orderly way. Its database is dropped only after that.
    process.terminate();
    process.waitForFinished(5000);
    if (postgres)
        postgres->drop(databaseUrl);
    return run;
}

// Works on a copy, so the caller's order is kept. An even count gives the upper of the two middle
// values: for 1, 2, 3, 4 that is 3. An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int runAttacks(
    const QString &serverPath, int runs, int seconds, const QStringList &only, bool withPostgres)
{
    // With no names given, these nine kinds run. The others that runAttack() knows, such as
    // slowloris or idle-500, run only when they are named.
    const QStringList attacks = only.isEmpty() ? QStringList {QStringLiteral("pipeline"),
                                    QStringLiteral("live-junk"), QStringLiteral("feedback-keys"),
                                    QStringLiteral("slow-bodies"), QStringLiteral("watch-flood"),
                                    QStringLiteral("push-flood"), QStringLiteral("presence-500"),
                                    QStringLiteral("feedback-flood"), QStringLiteral("login")}
                                               : only;
    // One cluster serves all runs and is stopped when this goes out of scope. The runs are kept
    // apart by a database of their own, not by a new cluster.
    std::unique_ptr<PostgresCluster> postgres;
    if (withPostgres) {
        postgres = std::make_unique<PostgresCluster>();
        if (!postgres->start()) {
            std::fprintf(stderr, "no PostgreSQL cluster could be started\n");
            return 1;
        }
    }
    std::printf("Attacks against %s (%s), %d runs of %d s each, each run beside a quiet one; "
                "median (min-max)\n\n",
        qPrintable(serverPath), withPostgres ? "PostgreSQL" : "SQLite", runs, seconds);
    std::printf("| attack | /health p50 | /health p99 | pull p50 | pull p99 | peak RSS | member's "
                "pushes, sign-ins | /health p99, pull p99 ÷ its quiet run |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    // Formats the median with the smallest and largest value. The list must not be empty, since
    // both ends are read directly. Ratios get two decimals, other units one.
    auto cell = [](const std::vector<double> &v, const char *unit) {
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        const int decimals = std::string_view(unit) == "×" ? 2 : 1;
        return QStringLiteral("%1 %4 (%2–%3)")
            .arg(median(v), 0, 'f', decimals)
            .arg(*lo, 0, 'f', decimals)
            .arg(*hi, 0, 'f', decimals)
            .arg(QString::fromUtf8(unit));
    };
    // One table row, with one value per run. The table therefore shows the median of the runs'
    // percentiles and not a percentile over all samples together. The counts of pushes and
    // sign-ins are summed.
    struct Row
    {
        std::vector<double> h50, h99, p50, p99, rss;
        std::vector<double> h99Ratio, p99Ratio; // each attack run over the quiet run of its pair
        int pushes = 0, pushesOk = 0, signIns = 0, signInsOk = 0;
        QStringList notes;
        void add(const AttackRun &r)
        {
            h50.push_back(r.healthP50);
            h99.push_back(r.healthP99);
            p50.push_back(r.pullP50);
            p99.push_back(r.pullP99);
            rss.push_back(r.peakMiB);
            pushes += r.pushes;
            pushesOk += r.pushesOk;
            signIns += r.signIns;
            signInsOk += r.signInsOk;
            notes.append(r.note);
        }
    };
    auto print = [&](const QString &name, const Row &row) {
        const QString ratios = row.h99Ratio.empty()
            ? QStringLiteral("–")
            : cell(row.h99Ratio, "×") + QStringLiteral(", ") + cell(row.p99Ratio, "×");
        std::printf("| %s | %s | %s | %s | %s | %s | %d/%d, %d/%d | %s |\n", qPrintable(name),
            qPrintable(cell(row.h50, "ms")), qPrintable(cell(row.h99, "ms")),
            qPrintable(cell(row.p50, "ms")), qPrintable(cell(row.p99, "ms")),
            qPrintable(cell(row.rss, "MiB")), row.pushesOk, row.pushes, row.signInsOk, row.signIns,
            qPrintable(ratios));
        // Shows each row as soon as it is complete, as the whole series can take long. The notes
        // go to stderr, so that stdout holds nothing but the table.
        std::fflush(stdout);
        for (const QString &note : row.notes)
            std::fprintf(stderr, "  %s: %s\n", qPrintable(name), qPrintable(note));
    };
    // Collects the quiet runs of every pair, across all kinds of load, for the last row: nine
    // kinds with three runs each give 27 quiet runs.
    Row quiet;
    for (const QString &attack : attacks) {
        Row row;
        for (int i = 0; i < runs; ++i) {
            // The quiet run and the attack in turns: quiet, attack, attack, quiet, ...
            const bool quietFirst = i % 2 == 0;
            AttackRun calm;
            // The name "none" matches no branch in runAttack(), so the member has the server to
            // itself.
            if (quietFirst)
                calm = runAttack(serverPath, QStringLiteral("none"), seconds, postgres.get());
            const AttackRun run = runAttack(serverPath, attack, seconds, postgres.get());
            if (!quietFirst)
                calm = runAttack(serverPath, QStringLiteral("none"), seconds, postgres.get());
            quiet.add(calm);
            row.add(run);
            // Compares a run with its own neighbour in time, so that a change in the machine's
            // speed over the whole series weighs less. 12 ms against 4 ms gives 3.00. A quiet
            // value of 0, meaning no samples, gives 0 instead of a division by zero.
            row.h99Ratio.push_back(calm.healthP99 > 0 ? run.healthP99 / calm.healthP99 : 0);
            row.p99Ratio.push_back(calm.pullP99 > 0 ? run.pullP99 / calm.pullP99 : 0);
            std::fprintf(stderr,
                "  %s pair %d: /health p99 %.1f ms, pull p99 %.1f ms; quiet %.1f ms, %.1f ms\n",
                qPrintable(attack), i + 1, run.healthP99, run.pullP99, calm.healthP99,
                calm.pullP99);
        }
        print(attack, row);
    }
    print(QStringLiteral("none (all quiet runs)"), quiet);
    return 0;
}

} // namespace

// Runs one of two programs: with "attacks" as the first argument the abuse series against a
// separate server process, otherwise the relay and change-notice figures with the server on a
// thread of this process.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // server_bench attacks [--runs N] [--seconds N] [--server PATH] [--postgres] [ATTACK...]
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QLatin1String("attacks")) {
        int runs = 3, seconds = 10;
        bool postgres = false;
        QString serverPath
            = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/tavrino-server");
        QStringList only;
        // An option that takes a value is recognised only when another argument follows it.
        // Whatever is not recognised is taken as the name of a kind of load.
        for (qsizetype i = 2; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
                runs = args[++i].toInt();
            else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
                seconds = args[++i].toInt();
            else if (args[i] == QLatin1String("--server") && i + 1 < args.size())
                serverPath = args[++i];
            else if (args[i] == QLatin1String("--postgres"))
                postgres = true;
            else
                only.append(args[i]);
        }
        return runAttacks(serverPath, runs, seconds, only, postgres);
    }
    QTemporaryDir dir;

    Worker serverThread;
    std::unique_ptr<Server> server;
    quint16 port = 0;
    // Fifty accounts are made and join the space from one address: the sign-up and join
    // budgets of that address are lifted by the server's own options.
    CommandLine options = parseCommandLine({QStringLiteral("tavrino-server"),
        QStringLiteral("--data"), dir.filePath(QStringLiteral("data")), QStringLiteral("--port"),
        QStringLiteral("0"), QStringLiteral("--sign-in-rate"), QStringLiteral("1000"),
        QStringLiteral("--join-rate"), QStringLiteral("1000")});
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "server options: %s\n", qPrintable(options.error));
        return 1;
    }
    ServerConfig config = options.config;
    config.hashCost = HashCost::Fast;
    // The server is created on the thread it will serve from. Port 0 lets the system choose, so
    // the real port is known only after a successful start, and run() has returned before it is
    // read here. A failed start ends the whole program.
    serverThread.run([&] {
        server = std::make_unique<Server>(config);
        QString error;
        if (!server->start(&error)) {
            std::fprintf(stderr, "server did not start: %s\n", qPrintable(error));
            std::exit(1);
        }
        port = server->port();
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const QUrl liveUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(port));

    // Fifty accounts in one team space.
    HttpClient http(base);
    std::vector<QString> tokens;
    // One account more than there are cursor connections: accounts 0 to 49 send cursors, and
    // number 50 is the listener for the change notices, so it is not one of the senders.
    for (int i = 0; i < kConnections + 1; ++i) {
        const Json reply = http.post(QStringLiteral("/auth/register"),
            Json {{"name", "User " + std::to_string(i)},
                {"email", "user" + std::to_string(i) + "@example.com"},
                {"password", "password-123"}});
        tokens.push_back(QString::fromStdString(reply.value("token", "")));
    }
    CommandLine command
        = parseCommandLine({QStringLiteral("tavrino-server"), QStringLiteral("create-space"),
            QStringLiteral("--name"), QStringLiteral("Bench"), QStringLiteral("--owner"),
            QStringLiteral("user0@example.com"), QStringLiteral("--data"), config.dataDirectory});
    QString output;
    QTextStream out(&output);
    runAdminCommand(command, out, out);
    const QString spaceId
        = output.section(QLatin1String("Space created: "), 1).section(u'\n', 0, 0);
    const QString code = output.section(QLatin1String("/join/"), 1).trimmed();
    // Every figure below counts on all of them being in the space: one that is not is said.
    for (size_t i = 1; i < tokens.size(); ++i) {
        const Json joined = http.post(
            QStringLiteral("/spaces/join"), Json {{"code", code.toStdString()}}, tokens[i]);
        if (!joined.is_object() || !joined.contains("space")) {
            std::fprintf(
                stderr, "user%zu could not join the space: %s\n", i, dumpJson(joined).c_str());
            return 1;
        }
    }

    std::printf("tavrino-server live channel, %d connections, %d cursor messages/s each, %d s\n",
        kConnections, kRatePerSecond, kSeconds);
    std::printf("machine: %d cores\n\n", QThread::idealThreadCount());

    std::printf("Relay latency (cursor to the 49 others)\n");
    RelayResult ours = cursorStorm(liveUrl, tokens, spaceId, true);
    printRelay("tavrino-server", ours);

    // The peer also gets a thread of its own, so that both servers are measured under the same
    // arrangement.
    Worker peerThread;
    PlainRelay *peer = nullptr;
    quint16 peerPort = 0;
    peerThread.run([&] {
        peer = new PlainRelay;
        peerPort = peer->start();
    });
    // The tokens only fill the parameter here: with signIn false none is sent, and the wait for
    // full presence lists is left out.
    RelayResult plain = cursorStorm(
        QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(peerPort)), tokens, spaceId, false);
    printRelay("peer: plain Qt fan-out relay", plain);
    peerThread.run([&] { delete peer; });
    std::printf("  ratio p99 tavrino-server / peer: %.2f\n\n",
        plain.latency.percentile(0.99) > 0
            ? ours.latency.percentile(0.99) / plain.latency.percentile(0.99)
            : 0.0);

    std::printf("Push until \"changed\" reaches another client (%d rounds)\n", kPushRounds);
    Figures idle = pushToChanged(http, liveUrl, tokens[0], tokens[kConnections], spaceId);
    std::printf(
        "  idle:                        p50 %.2f ms, p95 %.2f ms, max %.2f ms (%zu of %d)\n",
        idle.percentile(0.50), idle.percentile(0.95), idle.percentile(1.0), idle.samples.size(),
        kPushRounds);
    Figures loaded;
    // The pushes run on this thread while the cursors keep flowing on the client threads, and the
    // storm lasts at least until the rounds are done. Its own relay figures are not printed.
    RelayResult background = cursorStorm(liveUrl, tokens, spaceId, true,
        [&] { loaded = pushToChanged(http, liveUrl, tokens[0], tokens[kConnections], spaceId); });
    std::printf(
        "  during the cursor load:      p50 %.2f ms, p95 %.2f ms, max %.2f ms (%zu of %d)\n",
        loaded.percentile(0.50), loaded.percentile(0.95), loaded.percentile(1.0),
        loaded.samples.size(), kPushRounds);

    // The server has to be destroyed on its own thread while that thread still runs, so before
    // serverThread goes out of scope.
    serverThread.run([&] { server.reset(); });
    return 0;
}
