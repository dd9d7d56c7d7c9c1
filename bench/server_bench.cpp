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
#include "server/admin_commands.h"
#include "server/server.h"
#include "server/server_config.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace tav;
using namespace tav::server;

constexpr int kConnections = 50;
constexpr int kClientThreads = 4;
constexpr int kRatePerSecond = 60;
constexpr int kSeconds = 10;
constexpr int kPushRounds = 200;

qint64 nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(20);
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Figures
{
    std::vector<double> samples; // milliseconds
    double percentile(double p)
    {
        if (samples.empty())
            return 0;
        std::sort(samples.begin(), samples.end());
        const size_t i = std::min(samples.size() - 1, static_cast<size_t>(p * samples.size()));
        return samples[i];
    }
};

// A QObject living on its own thread, with helpers to run code there and wait for it.
class Worker
{
public:
    Worker()
    {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
    }
    ~Worker()
    {
        run([this] { delete m_context; });
        m_thread.quit();
        m_thread.wait();
    }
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
    struct Client
    {
        QWebSocket *socket = nullptr;
        int index = 0;
        qint64 nextSend = 0;
        int presences = 0;
    };

    void open(const QUrl &url, const std::vector<std::pair<int, QString>> &tokens,
        const QString &spaceId, bool signIn)
    {
        for (const auto &[index, token] : tokens) {
            auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            m_clients.push_back(Client {socket, index, 0, 0});
            const size_t slot = m_clients.size() - 1;
            connect(socket, &QWebSocket::textMessageReceived, this,
                [this, slot](const QString &text) { received(slot, text); });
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
        for (const Client &c : m_clients)
            n += c.presences > 0 ? 1 : 0;
        return n;
    }

    void startSending()
    {
        const qint64 start = nowMicros();
        for (size_t i = 0; i < m_clients.size(); ++i)
            m_clients[i].nextSend
                = start + static_cast<qint64>(i) * 1'000'000 / kRatePerSecond / 16;
        m_ticker.setTimerType(Qt::PreciseTimer);
        connect(&m_ticker, &QTimer::timeout, this, [this] { tick(); });
        m_ticker.start(2);
        m_measuring = true;
    }

    void stopSending() { m_ticker.stop(); }
    void stopMeasuring() { m_measuring = false; }

    std::vector<double> takeLatencies() { return std::move(m_latencies); }
    qint64 sent() const { return m_sent; }
    qint64 cursorsReceived() const { return m_cursors; }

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
            c.nextSend += 1'000'000 / kRatePerSecond;
            if (c.nextSend < now)
                c.nextSend = now; // fell behind; do not burst
            c.socket->sendTextMessage(QStringLiteral(
                R"({"type":"cursor","x":%1,"y":%2,"viewport":{"x":0,"y":0,"w":1280,"h":800,"zoom":1}})")
                                          .arg(nowMicros())
                                          .arg(c.index));
            ++m_sent;
        }
    }

    void received(size_t slot, const QString &text)
    {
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
        const qint64 sentAt = QStringView(text).mid(at + 4, 20).split(u',').first().toLongLong();
        ++m_cursors;
        if (m_measuring && sentAt > 0)
            m_latencies.push_back(static_cast<double>(now - sentAt) / 1000.0);
    }

    std::vector<Client> m_clients;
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
    quint16 start()
    {
        m_server
            = new QWebSocketServer(QStringLiteral("relay"), QWebSocketServer::NonSecureMode, this);
        m_server->setMaxPendingConnections(200);
        connect(m_server, &QWebSocketServer::newConnection, this, [this] {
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
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<ClientGroup *> groups;
    for (int t = 0; t < kClientThreads; ++t) {
        workers.push_back(std::make_unique<Worker>());
        ClientGroup *group = nullptr;
        workers.back()->run([&] {
            group = new ClientGroup;
            std::vector<std::pair<int, QString>> mine;
            for (int i = t; i < kConnections; i += kClientThreads)
                mine.push_back({i, tokens[static_cast<size_t>(i)]});
            group->open(url, mine, spaceId, signIn);
        });
        groups.push_back(group);
    }
    auto total = [&](auto f) {
        int n = 0;
        for (size_t t = 0; t < groups.size(); ++t)
            workers[t]->run([&] { n += f(groups[t]); });
        return n;
    };
    QElapsedTimer setup;
    setup.start();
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

void printRelay(const char *name, RelayResult &r)
{
    const qint64 expected = r.sent * (kConnections - 1);
    std::printf("  %-28s sent %lld, delivered %lld of %lld (%.1f %%)\n", name, r.sent, r.received,
        expected, expected ? 100.0 * r.received / expected : 0.0);
    std::printf("  %-28s p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", "", r.latency.percentile(0.50),
        r.latency.percentile(0.99), r.latency.percentile(1.0));
}

class HttpClient
{
public:
    explicit HttpClient(QString base)
        : m_base(std::move(base))
    { }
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
    QObject::connect(&listener, &QWebSocket::textMessageReceived, [&](const QString &text) {
        if (text.contains(QLatin1String(R"("type":"changed")")))
            arrivals.push_back(nowMicros());
    });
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
    static qint64 version = 0;
    for (int round = 0; round < kPushRounds; ++round) {
        const size_t before = arrivals.size();
        Json board = {{"id", "board-" + std::to_string(round % 10)},
            {"name", "round " + std::to_string(round)}};
        const qint64 start = nowMicros();
        QNetworkReply *reply = http.start(QStringLiteral("/spaces/%1/push").arg(spaceId),
            Json {{"since", version}, {"upserts", {{"boards", {board}}}}}, pusherToken);
        const bool arrived = waitUntil([&] { return arrivals.size() > before; }, 5000);
        waitUntil([reply] { return reply->isFinished(); }, 5000);
        try {
            version = parseJson(reply->readAll().toStdString()).value("version", version);
        } catch (const std::exception &) { }
        reply->deleteLater();
        if (arrived)
            figures.samples.push_back(static_cast<double>(arrivals[before] - start) / 1000.0);
    }
    listener.abort();
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;

    Worker serverThread;
    std::unique_ptr<Server> server;
    quint16 port = 0;
    ServerConfig config;
    config.dataDirectory = dir.filePath(QStringLiteral("data"));
    config.port = 0;
    config.hashCost = HashCost::Fast;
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
    for (size_t i = 1; i < tokens.size(); ++i)
        http.post(QStringLiteral("/spaces/join"), Json {{"code", code.toStdString()}}, tokens[i]);

    std::printf("tavrino-server live channel, %d connections, %d cursor messages/s each, %d s\n",
        kConnections, kRatePerSecond, kSeconds);
    std::printf("machine: %d cores\n\n", QThread::idealThreadCount());

    std::printf("Relay latency (cursor to the 49 others)\n");
    RelayResult ours = cursorStorm(liveUrl, tokens, spaceId, true);
    printRelay("tavrino-server", ours);

    Worker peerThread;
    PlainRelay *peer = nullptr;
    quint16 peerPort = 0;
    peerThread.run([&] {
        peer = new PlainRelay;
        peerPort = peer->start();
    });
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
    RelayResult background = cursorStorm(liveUrl, tokens, spaceId, true,
        [&] { loaded = pushToChanged(http, liveUrl, tokens[0], tokens[kConnections], spaceId); });
    std::printf(
        "  during the cursor load:      p50 %.2f ms, p95 %.2f ms, max %.2f ms (%zu of %d)\n",
        loaded.percentile(0.50), loaded.percentile(0.95), loaded.percentile(1.0),
        loaded.samples.size(), kPushRounds);

    serverThread.run([&] { server.reset(); });
    return 0;
}
