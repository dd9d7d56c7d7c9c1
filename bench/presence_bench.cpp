// Co-workers on the brainstorm canvas, through a real tavrino-server on loopback (see README.md):
// a canvas of 1,000 nodes at 1400 × 900, zoom 1, offscreen, in a team space, and 20 co-workers
// in a second process, each moving a pointer at 60 Hz (sent at most 25 times a second after the
// live channel's coalescing), beside the same canvas without them.
//
//   presence_bench --benchmark_filter='^alone/'      the canvas, nobody else there
//   presence_bench --benchmark_filter='^pointers/'   20 co-workers moving their pointers
//   presence_bench --benchmark_filter='^dragging/'   each of them also drags a node
//
// The canvas is panned by 3 px at 60 Hz, so that every frame is drawn in full. Counters:
//   frame_*: from the moment a frame was due (a 60 Hz clock) to the end of its paint. A frame is
//     late by whatever held the main thread when it was due (the co-workers' messages, the
//     presence refresh, the pointers' glides and their repaints), plus its own paint.
//   paint_*: the paint alone. main_cpu_share: the main thread's CPU time over the wall time.
//   arrival_to_drawn_*: from a pointer message being read off the socket to the first paint of
//     that pointer on its way to the new place (it glides there over 80 ms).
//   report_to_drawn_*: from the co-worker's reportCursor (in the other process, the same
//     monotonic clock) to that first paint: every report counts, also one that the coalescing
//     replaced by a later one (it is shown by the later one's paint).
//
// Each run starts its own server. The co-workers' process is this program again:
//   presence_bench --peers <server url> <space id> <brainstorm id> <drag 0|1> <log file>
// It reads the co-workers' tokens from standard input (one a line, one per connection), moves until
// its input ends, then writes every report (peer, sequence number, time) to the log file. A
// pointer's sequence number travels in the fraction of its x coordinate (millionths), so each drawn
// pointer names its report.

#include "../tests/accounts/server_process.h"
#include "../tests/app/team_clients.h"
#include "widget_bench.h"

#include "accounts/space_joining.h"
#include "app/app_state.h"
#include "app/presence/canvas_presence.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "brainstorm/logic/view/viewport.h"
#include "model/repositories/stores.h"
#include "services/sync/client/sync_http_client.h"
#include "services/sync/live/live_client.h"
#include "services/sync/live/live_session.h"
#include "services/sync/sync_controller.h"
#include "ui/presence/remote_cursor_layer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

using namespace tav;

constexpr int kPeers = 20;
// The server lets 20 invite codes a minute come from one address, the user's join included: the
// 20 co-workers are 10 accounts, each at work on two computers (two connections, two pointers).
constexpr int kAccounts = 10;
constexpr int kNodes = 1'000;
constexpr int kColumns = 100;
constexpr QSize kBox(1400, 900);
constexpr qint64 kFrameNs = 16'666'667;
constexpr int kWarmFrames = 120;
constexpr int kFrames = 900;
// The pan that shows the middle of the grid at zoom 1 (whole numbers, so that the fraction of a
// pointer's x survives the mapping to the screen).
const QPointF kPan(700 - kColumns * 200 / 2.0, 450 - (kNodes / kColumns) * 120 / 2.0);

qint64 nowNs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double threadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(what);
}

QString nodeId(int i)
{
    return QStringLiteral("n%1").arg(i, 6, 10, QLatin1Char('0'));
}

QPointF nodePlace(int i)
{
    return {(i % kColumns) * 200.0, (i / kColumns) * 120.0};
}

// The node peer i drags: a 5 × 4 block in the middle of the screen.
int draggedNode(int peer)
{
    return (2 + peer / 5) * kColumns + 47 + peer % 5;
}

// A sequence number carried in the fraction of x: the report's tick and the peer.
qint64 sequenceOf(int tick, int peer)
{
    return qint64(tick) * 32 + peer + 1;
}

int peerOfSequence(qint64 seq)
{
    return int((seq - 1) % 32);
}

double withSequence(double x, qint64 seq)
{
    return std::floor(x) + double(seq) * 1e-6;
}

qint64 sequenceIn(double x)
{
    return std::llround((x - std::floor(x)) * 1e6);
}

const char *const kNames[kAccounts] = {"Ada Byron", "Ben Okafor", "Cleo Hart", "Dev Rao",
    "Eva Lind", "Finn Moe", "Gia Conti", "Hugo Vance", "Ines Roth", "Jon Park"};

// --- The co-workers' process --------------------------------------------------------------------

struct Report
{
    int peer;
    qint64 seq;
    qint64 ns;
};

class Peers : public QObject
{
public:
    Peers(QString url, QString space, QString doc, bool drag, QString logPath)
        : m_url(std::move(url))
        , m_space(std::move(space))
        , m_doc(std::move(doc))
        , m_drag(drag)
        , m_logPath(std::move(logPath))
        , m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        m_reports.reserve(200'000);
        connect(&m_input, &QSocketNotifier::activated, this, &Peers::readInput);
    }

private:
    void readInput()
    {
        char buffer[8192];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            m_input.setEnabled(false);
            finish();
            return;
        }
        m_pending.append(buffer, n);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            if (!line.isEmpty() && m_tokens.size() < kPeers)
                m_tokens.append(line);
            if (m_tokens.size() == kPeers && m_clients.empty())
                start();
        }
    }

    void start()
    {
        const qint64 origin = nowNs();
        for (int i = 0; i < kPeers; ++i) {
            sync::LiveClient::Callbacks callbacks;
            callbacks.onChanged = [](const QString &) {};
            callbacks.onPresence = [](const QString &, const QList<sync::PresencePeer> &) {};
            callbacks.onCursor = [](const QString &, qint64, const std::optional<QPointF> &,
                                     const std::optional<QRectF> &, double) {};
            callbacks.onDraft = [](const QString &, qint64, const sync::ItemDraft &) {};
            callbacks.onMarquee = [](const QString &, qint64, const std::optional<QRectF> &) {};
            callbacks.onLink
                = [](const QString &, qint64, const std::optional<sync::LinkPreview> &) {};
            callbacks.onRemoved = [](const QString &) {};
            const QString space = m_space;
            callbacks.isKnownSpace = [space](const QString &id) { return id == space; };
            auto client = std::make_unique<sync::LiveClient>(m_url, m_tokens[i], callbacks);
            client->connectSocket();
            client->setWatchedSpaces({m_space});
            if (m_drag)
                client->sendPresence({nodeId(draggedNode(i))}, model::PeerActivity::dragging,
                    QStringLiteral("brainstorm"), m_doc, m_space);
            else
                client->sendPresence(
                    {}, std::nullopt, QStringLiteral("brainstorm"), m_doc, m_space);
            m_clients.push_back(std::move(client));
        }
        // Each peer on its own 60 Hz clock, their phases spread over a frame.
        for (int i = 0; i < kPeers; ++i) {
            auto *timer = new QTimer(this);
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            const qint64 first = origin + 20'000'000 + kFrameNs * i / kPeers;
            auto tick = std::make_shared<int>(0);
            connect(timer, &QTimer::timeout, this, [this, timer, tick, i, first] {
                move(i, (*tick)++);
                const qint64 due = first + kFrameNs * *tick;
                timer->start(int(std::max<qint64>(0, (due - nowNs()) / 1'000'000)));
            });
            timer->start(int(std::max<qint64>(0, (first - nowNs()) / 1'000'000)));
        }
        std::printf("moving\n");
        std::fflush(stdout);
    }

    void move(int i, int tick)
    {
        const double t = tick / 60.0;
        const qint64 seq = sequenceOf(tick, i);
        sync::LiveClient &client = *m_clients[size_t(i)];
        QPointF at;
        if (m_drag) {
            // The node circles its place (radius 60, one turn in 2 s); the pointer holds it.
            const double a = 2 * std::numbers::pi * (t / 2.0 + i / double(kPeers));
            const QPointF node = nodePlace(draggedNode(i)) + 60 * QPointF(std::cos(a), std::sin(a));
            sync::ItemDraft draft;
            draft.itemId = nodeId(draggedNode(i));
            draft.x = node.x();
            draft.y = node.y();
            client.sendDraft(draft);
            at = node + QPointF(70, 30);
        } else {
            // Across the visible part of the canvas, each on its own figure.
            const double a = 2 * std::numbers::pi * (t / 4.0 + i / double(kPeers));
            at = QPointF(-kPan.x() + 700 + 600 * std::sin(a * (1 + i % 3)),
                -kPan.y() + 450 + 380 * std::sin(a * (2 + i % 2) + i));
        }
        const QPointF sent(withSequence(at.x(), seq), at.y());
        const QRectF view(-kPan, QSizeF(kBox));
        m_reports.push_back({i, seq, nowNs()});
        client.sendCursor(sent, view, 1);
    }

    void finish()
    {
        QFile log(m_logPath);
        if (log.open(QIODevice::WriteOnly)) {
            QByteArray text;
            for (const Report &r : m_reports)
                text += QByteArray::number(r.peer) + ' ' + QByteArray::number(r.seq) + ' '
                    + QByteArray::number(r.ns) + '\n';
            log.write(text);
        }
        for (auto &client : m_clients)
            client->disposeLiveClient();
        QCoreApplication::quit();
    }

    QString m_url, m_space, m_doc;
    bool m_drag;
    QString m_logPath;
    QSocketNotifier m_input;
    QByteArray m_pending;
    QStringList m_tokens;
    std::vector<std::unique_ptr<sync::LiveClient>> m_clients;
    std::vector<Report> m_reports;
};

int runPeers(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 7) {
        std::fprintf(stderr, "presence_bench --peers <url> <space> <doc> <drag> <log>\n");
        return 2;
    }
    Peers peers(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]),
        std::string_view(argv[5]) == "1", QString::fromUtf8(argv[6]));
    return app.exec();
}

// --- The canvas's process -----------------------------------------------------------------------

Json await(const std::function<void(sync::JsonHandler)> &send)
{
    std::optional<sync::JsonResult> reply;
    send([&](sync::JsonResult r) { reply = r; });
    if (!app::testing::waitUntil([&] { return reply.has_value(); }, 60'000))
        fail("a request had no answer");
    if (!reply->ok()) {
        try {
            std::rethrow_exception(reply->error());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "presence_bench: %s\n", e.what());
        } catch (...) { }
        fail("a request failed");
    }
    return reply->get();
}

// The server, the user with the canvas in a team space, and 20 co-workers' accounts that joined
// the space; made once per process.
struct World
{
    World()
    {
        // Eleven sign-ups in a row from one address.
        team.server().setExtraArguments({QStringLiteral("--sign-in-rate"), QStringLiteral("1000")});
        if (!team.start())
            fail("tavrino-server did not start");
        me = &team.addClient(QStringLiteral("Mia Stone"));
        if (!team.signUp(*me))
            fail("the sign-up failed");
        const auto space = team.createSpace(QStringLiteral("Bench"), me->email());
        if (!space)
            fail("create-space failed");
        remoteId = space->remoteId;
        if (!team.join(*me, space->link))
            fail("joining failed");
        // Only what the benchmark does moves records.
        app::testing::TeamServer::setTimings(*me, 3'600'000, 3'600'000);
        const QString code = accounts::inviteCodeFromLink(space->link);
        for (int i = 0; i < kAccounts; ++i) {
            const QString email = QStringLiteral("peer%1@example.com").arg(i);
            const Json reply = await([&](sync::JsonHandler done) {
                sync::SyncHttpClient(team.server().url(), std::nullopt)
                    .postJson("/auth/register",
                        Json {{"name", kNames[i]}, {"email", email.toStdString()},
                            {"password", "password-1"}, {"termsVersion", "1"}},
                        std::move(done));
            });
            tokens.append(QString::fromStdString(reply.at("token").get<std::string>()));
            await([&](sync::JsonHandler done) {
                sync::SyncHttpClient(team.server().url(), tokens.last())
                    .postJson("/spaces/join", Json {{"code", code.toStdString()}}, done);
            });
        }
        for (int i = kAccounts; i < kPeers; ++i)
            tokens.append(tokens[i - kAccounts]);
        seed();
    }
    ~World()
    {
        canvas.reset();
        team.removeClients();
    }

    void seed()
    {
        model::Stores &stores = me->stores();
        doc = stores.brainstorms().createBrainstorm(QStringLiteral("Bench"))->id;
        QString previous;
        for (int i = 0; i < kNodes; ++i) {
            model::NewNode v;
            v.mindmapId = doc;
            v.x = nodePlace(i).x();
            v.y = nodePlace(i).y();
            v.label = QStringLiteral("Node %1 with a label").arg(i);
            v.colorIndex = i % 12;
            if (!previous.isEmpty() && i % kColumns != 0)
                v.connections = QStringList {previous + QStringLiteral(":left:right")};
            stores.nodeRepository().insertMindMapNode(v, nodeId(i));
            previous = nodeId(i);
        }
        stores.nodes().reloadNodes();
        stores.setSelectedBrainstormId(doc);
        // Whatever the new brainstorm left to send goes now, not while frames are measured.
        if (!app::testing::TeamServer::syncUntil(
                {me}, [&] { return app::testing::TeamServer::settled({me}); }))
            fail("the first pass did not settle");

        canvas = std::make_unique<brainstorm::BrainstormCanvas>(stores);
        presence = new app::CanvasPresence(*me->state, *canvas);
        canvas->resize(kBox);
        canvas->show();
        if (!QTest::qWaitForWindowExposed(canvas.get()))
            fail("the canvas was not shown");
        canvas->rebuildNow();
        canvas->viewportControl().setViewport({kPan, 1.0});
        me->sync().live().setPresenceView(QStringLiteral("brainstorm"), doc);
        if (!app::testing::waitUntil([&] { return me->sync().live().isOpen(); }, 30'000))
            fail("the live channel did not open");
    }

    QList<sync::PresencePeer> peersOnCanvas() const
    {
        QList<sync::PresencePeer> out;
        for (const sync::PresencePeer &p :
            me->sync().live().presence().value().peers.value(remoteId))
            if (p.docId == doc)
                out.append(p);
        return out;
    }

    app::testing::TeamServer team;
    app::testing::TeamClient *me = nullptr;
    QString remoteId;
    QString doc;
    QStringList tokens;
    std::unique_ptr<brainstorm::BrainstormCanvas> canvas;
    app::CanvasPresence *presence = nullptr;
};

std::unique_ptr<World> g_world;

World &world()
{
    if (!g_world)
        g_world = std::make_unique<World>();
    return *g_world;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void figures(benchmark::State &state, const std::string &name, const std::vector<double> &ms)
{
    state.counters[name + "_median_ms"] = percentile(ms, 0.5);
    state.counters[name + "_p95_ms"] = percentile(ms, 0.95);
    state.counters[name + "_max_ms"] = percentile(ms, 1.0);
}

// When each pointer message was read, and when each pointer was first drawn on its way to the
// place a message gave it, by the pointer's client id (sequence number, time).
class PointerWatch : public QObject
{
public:
    using Events = std::map<qint64, std::vector<std::pair<qint64, qint64>>>;

    explicit PointerWatch(World &w)
        : m_world(w)
    {
        connect(&w.me->sync().live().presence(), &NotifierBase::changed, this,
            &PointerWatch::noteArrivals);
    }

    // Watches the pointers that have appeared since the last call.
    void adopt()
    {
        ui::RemoteCursorLayer *layer = m_world.presence->cursorLayer();
        for (qint64 id : layer->clientIds()) {
            ui::RemoteCursorEntry *entry = layer->entry(id);
            if (!entry || m_widgets.contains(entry->cursor()))
                continue;
            m_widgets.insert(entry->cursor(), id);
            entry->cursor()->installEventFilter(this);
        }
    }

    Events arrivals, drawn;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto it = m_widgets.constFind(watched);
        if (it == m_widgets.constEnd())
            return false;
        const qint64 id = *it;
        if (event->type() == QEvent::Move) {
            // A step of the glide towards the entry's place.
            if (ui::RemoteCursorEntry *entry = m_world.presence->cursorLayer()->entry(id)) {
                const qint64 seq = sequenceIn(entry->position().x());
                if (seq > m_lastDrawn.value(id))
                    m_moved.insert(id, seq);
            }
        } else if (event->type() == QEvent::Paint) {
            const qint64 seq = m_moved.value(id);
            if (seq > m_lastDrawn.value(id)) {
                drawn[id].push_back({seq, nowNs()});
                m_lastDrawn.insert(id, seq);
            }
        }
        return false;
    }

private:
    void noteArrivals()
    {
        const qint64 now = nowNs();
        for (const sync::PresencePeer &p : m_world.peersOnCanvas()) {
            if (!p.cursor)
                continue;
            const qint64 seq = sequenceIn(p.cursor->x());
            if (seq != m_lastArrived.value(p.clientId)) {
                m_lastArrived.insert(p.clientId, seq);
                arrivals[p.clientId].push_back({seq, now});
            }
        }
    }

    World &m_world;
    QHash<QObject *, qint64> m_widgets;
    QHash<qint64, qint64> m_lastArrived, m_lastDrawn, m_moved;
};

// The first drawn event at or after the time whose sequence number is at least seq.
std::optional<qint64> drawnAt(
    const std::vector<std::pair<qint64, qint64>> &drawn, qint64 seq, qint64 after)
{
    for (const auto &[s, t] : drawn)
        if (s >= seq && t >= after)
            return t;
    return std::nullopt;
}

enum Mode { pointers = 0, dragging = 1 };

void run(benchmark::State &state, bool withPeers, Mode mode)
{
    World &w = world();
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("reports.txt"));
    QProcess peers;
    PointerWatch watch(w);
    if (withPeers) {
        peers.setProgram(QCoreApplication::applicationFilePath());
        peers.setArguments({QStringLiteral("--peers"), w.team.server().url(), w.remoteId, w.doc,
            mode == dragging ? QStringLiteral("1") : QStringLiteral("0"), logPath});
        peers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peers.start();
        if (!peers.waitForStarted())
            fail("the co-workers' process did not start");
        peers.write(w.tokens.join(QLatin1Char('\n')).toUtf8() + '\n');
        const auto everyoneShows = [&] {
            int shown = 0;
            for (const sync::PresencePeer &p : w.peersOnCanvas())
                shown += p.cursor.has_value();
            return shown == kPeers;
        };
        if (!app::testing::waitUntil(everyoneShows, 60'000)) {
            std::fprintf(stderr, "presence_bench: %d of %d co-workers on the canvas\n",
                int(w.peersOnCanvas().size()), kPeers);
            fail("the co-workers did not show up");
        }
    }

    brainstorm::BrainstormCanvas &canvas = *w.canvas;
    std::vector<double> frames, paints;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    const qint64 origin = nowNs() + 20'000'000;
    int k = 0;
    qint64 previousEnd = 0;
    qint64 measureFrom = 0, measureTo = 0;
    double cpuFrom = 0, cpuTo = 0;
    const auto arm = [&] {
        const qint64 due = origin + kFrameNs * k;
        timer.start(int(std::max<qint64>(0, (due - nowNs() + 999'999) / 1'000'000)));
    };
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // A frame starts when it is due, or when the one before ended if that was later.
        const qint64 due = std::max(origin + kFrameNs * k, previousEnd);
        if (k == kWarmFrames) {
            measureFrom = due;
            cpuFrom = threadCpuNs();
        }
        watch.adopt();
        brainstorm::Viewport v = canvas.viewportControl().viewport();
        v.pan += QPointF(k % 40 < 20 ? -3 : 3, 0);
        canvas.viewportControl().setViewport(v);
        const qint64 paintFrom = nowNs();
        canvas.repaint();
        const qint64 end = nowNs();
        previousEnd = end;
        if (k >= kWarmFrames) {
            frames.push_back(double(end - due) / 1e6);
            paints.push_back(double(end - paintFrom) / 1e6);
        }
        if (++k == kWarmFrames + kFrames) {
            measureTo = end;
            cpuTo = threadCpuNs();
            loop.quit();
        } else {
            arm();
        }
    });
    for (auto _ : state) {
        arm();
        loop.exec();
    }
    figures(state, "frame", frames);
    figures(state, "paint", paints);
    state.counters["main_cpu_share"] = (cpuTo - cpuFrom) / double(measureTo - measureFrom);
    state.counters["over_16_7ms"]
        = double(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16.7; }))
        / double(frames.size());
    if (!withPeers)
        return;

    peers.closeWriteChannel();
    if (!peers.waitForFinished(30'000))
        fail("the co-workers' process did not end");
    // The last 200 ms are left out: their paints may fall after the end.
    const qint64 until = measureTo - 200'000'000;
    std::vector<double> arrivalToDrawn, reportToDrawn;
    QHash<int, qint64> clientOfPeer;
    for (const auto &[id, events] : watch.arrivals)
        for (const auto &[seq, t] : events) {
            clientOfPeer.insert(peerOfSequence(seq), id);
            if (t < measureFrom || t > until)
                continue;
            if (const auto d = drawnAt(watch.drawn[id], seq, t))
                arrivalToDrawn.push_back(double(*d - t) / 1e6);
        }
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        fail("no reports from the co-workers");
    qsizetype missed = 0;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 3)
            continue;
        const int peer = parts[0].toInt();
        const qint64 seq = parts[1].toLongLong();
        const qint64 t = parts[2].toLongLong();
        if (t < measureFrom || t > until || !clientOfPeer.contains(peer))
            continue;
        if (const auto d = drawnAt(watch.drawn[clientOfPeer[peer]], seq, t))
            reportToDrawn.push_back(double(*d - t) / 1e6);
        else
            ++missed;
    }
    if (qEnvironmentVariableIsSet("PRESENCE_BENCH_DEBUG")) {
        size_t arrived = 0, shown = 0;
        for (const auto &[id, events] : watch.arrivals)
            arrived += events.size();
        for (const auto &[id, events] : watch.drawn)
            shown += events.size();
        std::fprintf(stderr, "arrivals %zu, drawn %zu, clients %zu, window %.1f s\n", arrived,
            shown, watch.drawn.size(), double(until - measureFrom) / 1e9);
    }
    figures(state, "arrival_to_drawn", arrivalToDrawn);
    figures(state, "report_to_drawn", reportToDrawn);
    state.counters["messages_per_s"]
        = double(arrivalToDrawn.size()) / (double(until - measureFrom) / 1e9);
    state.counters["reports_not_drawn"] = double(missed);
    state.counters["reports_drawn"] = double(reportToDrawn.size());
}

void Alone(benchmark::State &state)
{
    run(state, false, pointers);
}
void Pointers(benchmark::State &state)
{
    run(state, true, pointers);
}
void Dragging(benchmark::State &state)
{
    run(state, true, dragging);
}

} // namespace

BENCHMARK(Alone)->Name("alone")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Pointers)->Name("pointers")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Dragging)->Name("dragging")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "--peers")
        return runPeers(argc, argv);
    if (qEnvironmentVariableIsEmpty("TAV_SERVER_BINARY"))
        qputenv("TAV_SERVER_BINARY", TAV_SERVER_BINARY);
    bench::widgetApp("presence_bench");
    benchmark::Initialize(&argc, argv);
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "presence_bench: %s\n", e.what());
        status = 1;
    }
    benchmark::Shutdown();
    g_world.reset();
    return status;
}
