// Synchronisation of a team space against a real tavrino-server on loopback, each figure beside
// a plain request of the same kind whose reply is only parsed (see README.md):
//
//  1. First download: joining a space of 10,000 records (8,000 nodes, 1,000 tasks, 1,000
//     events) into a fresh profile until the lists are reloaded; beside it a GET of the same
//     pull (since 0) and a parse of its reply.
//  2. A pass with nothing changed, and a pass with one changed node: wall time and the main
//     thread's CPU time, and the bytes the pass appended to the profile's box files (a snapshot
//     rewritten would add megabytes); beside them a GET of an empty pull, and a push of one
//     node, each parsed.
//  3. An edit arriving: one client moves a node through its list, and the time until the other
//     client's node list shows it (through its long poll), 60 times; beside it the same push
//     answered to a plain watch request.
//  4. Catching up after an outage: the server is stopped, a client moves a node (its pass fails),
//     the server stays away for 3 seconds and is started again; the time from its return (its
//     health check answered) until the server holds the move, 3 times per process. Run it
//     against a build before a change and after it, alternating.
//
// Each process starts its own server. Run ours and the peer in fresh processes, alternating:
//   sync_bench --benchmark_filter=FirstDownload/     (ours)
//   sync_bench --benchmark_filter=FirstDownloadPlain/ (peer)

#include "../tests/accounts/server_process.h"
#include "../tests/sync/fake_transport.h"

#include "accounts/space_joining.h"
#include "base/clock.h"
#include "model/forms/record_json.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "services/sync/client/sync_requests.h"
#include "services/sync/client/sync_result.h"
#include "services/sync/sync_controller.h"
#include "store/zell.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace tav;

constexpr int kNodes = 8'000;
constexpr int kTasks = 1'000;
constexpr int kEvents = 1'000;
constexpr int kArrivals = 60;

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Ends the run; main stops the server on the way out.
[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(what);
}

Json await(const std::function<void(sync::JsonHandler)> &send, int ms = 30'000)
{
    std::optional<sync::JsonResult> reply;
    send([&](sync::JsonResult r) { reply = r; });
    if (!sync::testing::waitUntil([&] { return reply.has_value(); }, ms) || !reply->ok())
        fail("a request failed");
    return reply->get();
}

// A profile with its stores and sync controller, signed in to the server.
struct Client
{
    Client(const QString &dataDir, const QString &profileId, const QString &url,
        const QString &email, const QString &token)
    {
        ::setenv("TAVRINO_DATA_DIR", dataDir.toUtf8().constData(), 1);
        ::setenv("TAVRINO_SYNC_URL", url.toUtf8().constData(), 1);
        profiles = std::make_unique<model::ProfileStorage>(engine);
        profiles->open(profileId);
        stores = std::make_unique<model::Stores>(engine, clock);
        stores->raiseStorageRevision();
        controller = std::make_unique<sync::SyncController>(*stores);
        controller->signInSync(email, email, token);
        profileDir = dataDir + "/profiles/" + profileId;
    }
    ~Client()
    {
        controller.reset();
        stores.reset();
        profiles->close();
    }
    void join(const QString &link)
    {
        std::optional<std::optional<QString>> result;
        accounts::joinSpaceByLink(
            *controller, *stores, link, [&](std::optional<QString> r) { result = r; });
        if (!sync::testing::waitUntil([&] { return result.has_value(); }, 60'000) || *result)
            fail("joining failed");
        spaceId = stores->currentSpaceId().value();
    }
    // One pass, run to its end.
    void pass()
    {
        bool done = false;
        auto c = QObject::connect(controller.get(), &sync::SyncController::passFinished,
            [&](const sync::SyncController::PassReport &) { done = true; });
        controller->syncNow();
        if (!sync::testing::waitUntil([&] { return done; }, 30'000))
            fail("a pass did not end");
        QObject::disconnect(c);
    }
    // The size of every box file of the profile.
    qint64 boxBytes() const
    {
        qint64 total = 0;
        for (const QFileInfo &file : QDir(profileDir).entryInfoList({"*.zell"}, QDir::Files))
            total += file.size();
        return total;
    }

    store::Zell engine;
    SystemClock clock;
    std::unique_ptr<model::ProfileStorage> profiles;
    std::unique_ptr<model::Stores> stores;
    std::unique_ptr<sync::SyncController> controller;
    QString profileDir;
    QString spaceId;
};

// The server with two members and a space of 10,000 records, made once per process.
struct World
{
    explicit World(bool seeded = true)
    {
        if (!server.start())
            fail("tavrino-server did not start");
        ownerToken = registerUser("owner@example.com");
        memberToken = registerUser("member@example.com");
        const std::optional<QString> made = server.runCommand(
            {"create-space", "--name", "Bench", "--owner", "owner@example.com"});
        if (!made)
            fail("create-space failed");
        link = *accounts::testing::ServerProcess::inviteLinkIn(*made);
        remoteId = *accounts::testing::ServerProcess::spaceIdIn(*made);
        // The member belongs to the space from the start, so the plain requests may read it.
        await([&](sync::JsonHandler done) {
            memberClient().postJson("/spaces/join",
                Json {{"code", accounts::inviteCodeFromLink(link).toStdString()}}, done);
        });
        if (seeded)
            seed();
    }
    QString registerUser(const QString &email)
    {
        const Json reply = await([&](sync::JsonHandler done) {
            sync::SyncHttpClient(server.url(), std::nullopt)
                .postJson("/auth/register",
                    Json {{"name", email.toStdString()}, {"email", email.toStdString()},
                        {"password", "password-1"}, {"termsVersion", "1"}},
                    std::move(done));
        });
        return QString::fromStdString(reply.at("token").get<std::string>());
    }
    sync::SyncHttpClient ownerClient() const { return {server.url(), ownerToken}; }
    sync::SyncHttpClient memberClient() const { return {server.url(), memberToken}; }

    void push(const Json &upserts)
    {
        await([&](sync::JsonHandler done) {
            ownerClient().postJson(
                "/spaces/" + remoteId + "/push", Json {{"since", 0}, {"upserts", upserts}}, done);
        });
    }
    void seed()
    {
        const DateTime at = DateTime::local(2026, 12, 14, 9, 0);
        model::Board board;
        board.id = "board-1";
        board.name = "Board";
        board.createdAt = at;
        board.columns = {model::BoardColumn {"c1", "todo", 0, 0, -1}};
        model::Brainstorm brainstorm;
        brainstorm.id = "brainstorm-1";
        brainstorm.name = "Ideas";
        brainstorm.createdAt = at;
        push({{"boards", Json::array({model::boardToJson(board)})},
            {"brainstorms", Json::array({model::brainstormToJson(brainstorm)})}});
        Json batch = Json::array();
        const auto flush = [&](const char *collection) {
            if (!batch.empty())
                push({{collection, batch}});
            batch = Json::array();
        };
        for (int i = 0; i < kNodes; ++i) {
            model::BrainstormNode node;
            node.id = QStringLiteral("node-%1").arg(i);
            node.label = QStringLiteral("Idea number %1").arg(i);
            node.mindmapId = brainstorm.id;
            node.x = i % 100 * 180;
            node.y = i / 100 * 90;
            batch.push_back(model::nodeToJson(node));
            if (batch.size() == 2'000)
                flush("nodes");
        }
        flush("nodes");
        for (int i = 0; i < kTasks; ++i) {
            model::Task task;
            task.id = QStringLiteral("task-%1").arg(i);
            task.title = QStringLiteral("Task number %1").arg(i);
            task.description = QStringLiteral("Something to do, written out in a sentence.");
            task.boardId = board.id;
            task.columnId = "c1";
            task.priority = "medium";
            task.createdAt = at;
            batch.push_back(model::taskToJson(task));
        }
        flush("tasks");
        for (int i = 0; i < kEvents; ++i) {
            model::Event event;
            event.id = QStringLiteral("event-%1").arg(i);
            event.title = QStringLiteral("Event number %1").arg(i);
            event.startDate = DateTime::local(2026, 1 + i % 12, 1 + i % 28, 9, 0);
            event.endDate = event.startDate;
            batch.push_back(model::eventToJson(event));
        }
        flush("events");
    }

    accounts::testing::ServerProcess server;
    QTemporaryDir dir;
    QString ownerToken;
    QString memberToken;
    QString link;
    QString remoteId;
    int profiles = 0;

    std::unique_ptr<Client> newClient(const QString &token, const QString &email)
    {
        ++profiles;
        return std::make_unique<Client>(
            dir.path(), QString::number(1000 + profiles), server.url(), email, token);
    }
};

// Made when a benchmark first needs them; let go at the end of main, which stops the server.
std::unique_ptr<World> g_world;
std::unique_ptr<Client> g_joined;

World &world(bool seeded = true)
{
    if (!g_world)
        g_world = std::make_unique<World>(seeded);
    return *g_world;
}

// --- 1. First download ----------------------------------------------------------------------

void FirstDownload(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        state.PauseTiming();
        auto client = w.newClient(w.memberToken, "member@example.com");
        state.ResumeTiming();
        client->join(w.link);
        state.PauseTiming();
        if (client->stores->nodes().value().size() != size_t(kNodes))
            fail("the nodes did not arrive");
        client.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void FirstDownloadPlain(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        // As the owner: the member only joins in the other benchmarks.
        const Json reply = await([&](sync::JsonHandler done) {
            sync::pullChanges(w.ownerClient(), w.remoteId, 0, done);
        });
        benchmark::DoNotOptimize(reply.size());
    }
}
BENCHMARK(FirstDownloadPlain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

qint64 currentVersion(const World &w);
qint64 pushNode(const World &w, int i, qint64 since, const QString &token);

// --- 2. Passes ------------------------------------------------------------------------------

// A member's profile that joined the space, kept for the pass figures.
Client &joined()
{
    if (!g_joined) {
        g_joined = world().newClient(world().memberToken, "member@example.com");
        // Only the passes asked for run.
        sync::SyncController::Timings timings;
        timings.periodicMs = 3'600'000;
        timings.debounceMs = 3'600'000;
        g_joined->controller->setTimings(timings);
        g_joined->join(world().link);
        g_joined->pass();
    }
    return *g_joined;
}

void passFigures(benchmark::State &state, bool changeANode)
{
    Client &client = joined();
    double cpu = 0;
    qint64 appended = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (changeANode) {
            ++i;
            client.stores->nodes().setNodePosition(
                QStringLiteral("node-%1").arg(i % kNodes), 10.0 * i, 20.0);
        }
        const qint64 before = client.boxBytes();
        const double cpuBefore = threadCpuMs();
        state.ResumeTiming();
        client.pass();
        state.PauseTiming();
        cpu += threadCpuMs() - cpuBefore;
        appended += client.boxBytes() - before;
        state.ResumeTiming();
    }
    state.counters["main_thread_cpu_ms"] = cpu / double(state.iterations());
    state.counters["box_bytes_appended"] = double(appended) / double(state.iterations());
}

void QuietPass(benchmark::State &state)
{
    passFigures(state, false);
}
BENCHMARK(QuietPass)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

void OneNodePass(benchmark::State &state)
{
    passFigures(state, true);
}
BENCHMARK(OneNodePass)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

void QuietPassPlain(benchmark::State &state)
{
    World &w = world();
    const qint64 version = currentVersion(w);
    for (auto _ : state) {
        const Json reply = await([&](sync::JsonHandler done) {
            sync::pullChanges(w.memberClient(), w.remoteId, version, done);
        });
        benchmark::DoNotOptimize(reply.size());
    }
}
BENCHMARK(QuietPassPlain)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

// A push of one node as the member, since the version the last reply gave; the new version.
qint64 pushNode(const World &w, int i, qint64 since, const QString &token)
{
    model::BrainstormNode node;
    node.id = QStringLiteral("node-%1").arg(i % kNodes);
    node.mindmapId = "brainstorm-1";
    node.x = 9000.0 + i;
    const Json reply = await([&](sync::JsonHandler done) {
        sync::SyncHttpClient(w.server.url(), token)
            .postJson("/spaces/" + w.remoteId + "/push",
                Json {{"since", since},
                    {"upserts", {{"nodes", Json::array({model::nodeToJson(node)})}}}},
                done);
    });
    return reply.at("version").get<qint64>();
}

qint64 currentVersion(const World &w)
{
    return await(
        [&](sync::JsonHandler done) { sync::pullChanges(w.memberClient(), w.remoteId, 0, done); })
        .at("version")
        .get<qint64>();
}

void OneNodePassPlain(benchmark::State &state)
{
    World &w = world();
    qint64 version = currentVersion(w);
    int i = 0;
    for (auto _ : state)
        version = pushNode(w, ++i, version, w.memberToken);
}
BENCHMARK(OneNodePassPlain)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

// --- 3. An edit arriving --------------------------------------------------------------------

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void EditArrives(benchmark::State &state)
{
    World &w = world();
    auto editor = w.newClient(w.ownerToken, "owner@example.com");
    editor->join(w.link);
    auto other = w.newClient(w.memberToken, "member@example.com");
    other->join(w.link);
    // Both settle: nothing left to send, the long polls waiting.
    editor->pass();
    other->pass();
    sync::testing::waitUntil([] { return false; }, 500);
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        for (int k = 0; k < kArrivals; ++k) {
            const QString id = QStringLiteral("node-%1").arg(i % kNodes);
            const double x = 5000.0 + ++i;
            QElapsedTimer clock;
            clock.start();
            editor->stores->nodes().setNodePosition(id, x, 1.0);
            const auto arrived = [&] {
                const auto node = other->stores->nodeRepository().find(id);
                return node && node->x == x;
            };
            if (!sync::testing::waitUntil(arrived, 10'000))
                fail("an edit did not arrive");
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
            sync::testing::waitUntil([] { return false; }, 30);
        }
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["max_ms"] = percentile(ms, 1.0);
}
BENCHMARK(EditArrives)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void EditArrivesPlain(benchmark::State &state)
{
    World &w = world();
    qint64 version = currentVersion(w);
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        for (int k = 0; k < kArrivals; ++k) {
            std::optional<sync::JsonResult> watched;
            sync::watchChanges(
                w.memberClient(), w.remoteId, version, [&](sync::JsonResult r) { watched = r; });
            sync::testing::waitUntil([] { return false; }, 30);
            QElapsedTimer clock;
            clock.start();
            version = pushNode(w, ++i, version, w.ownerToken);
            if (!sync::testing::waitUntil([&] { return watched.has_value(); }, 10'000))
                fail("the watch did not answer");
            benchmark::DoNotOptimize(watched->ok() ? watched->get().size() : 0);
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["max_ms"] = percentile(ms, 1.0);
}
BENCHMARK(EditArrivesPlain)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// --- 4. Catching up after an outage ----------------------------------------------------------

void CatchUp(benchmark::State &state)
{
    // A space of a few records: the figure is the wait, not the work.
    World &w = world(false);
    model::Brainstorm brainstorm;
    brainstorm.id = "brainstorm-1";
    brainstorm.name = "Ideas";
    brainstorm.createdAt = DateTime::local(2026, 12, 14, 9, 0);
    model::BrainstormNode seeded;
    seeded.id = "node-0";
    seeded.mindmapId = brainstorm.id;
    w.push({{"brainstorms", Json::array({model::brainstormToJson(brainstorm)})},
        {"nodes", Json::array({model::nodeToJson(seeded)})}});
    auto editor = w.newClient(w.ownerToken, "owner@example.com");
    editor->join(w.link);
    editor->pass();
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            w.server.stop();
            bool failed = false;
            auto c = QObject::connect(editor->controller.get(), &sync::SyncController::passFinished,
                [&](const sync::SyncController::PassReport &r) { failed = failed || r.failed; });
            const double x = 7000.0 + ++i;
            editor->stores->nodes().setNodePosition("node-0", x, 1.0);
            if (!sync::testing::waitUntil([&] { return failed; }, 30'000))
                fail("no pass failed while the server was away");
            QObject::disconnect(c);
            // The outage goes on for a while: the live channel's back-off grows meanwhile.
            sync::testing::waitUntil([] { return false; }, 3'000);
            if (!w.server.restart())
                fail("tavrino-server did not start again");
            QElapsedTimer clock;
            clock.start();
            const auto arrived = [&] {
                const Json reply = await([&](sync::JsonHandler done) {
                    sync::pullChanges(w.memberClient(), w.remoteId, 0, done);
                });
                const auto changes = reply.find("changes");
                if (changes == reply.end() || !changes->contains("nodes.upserts"))
                    return false;
                for (const Json &node : changes->at("nodes.upserts"))
                    if (node.value("id", "") == "node-0")
                        return node.value("x", 0.0) == x;
                return false;
            };
            if (!sync::testing::waitUntil(arrived, 120'000))
                fail("the move did not reach the server");
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["max_ms"] = percentile(ms, 1.0);
}
BENCHMARK(CatchUp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The server process helper finds this build's server through the environment.
    if (qEnvironmentVariableIsEmpty("TAV_SERVER_BINARY"))
        qputenv("TAV_SERVER_BINARY", TAV_SERVER_BINARY);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sync_bench: %s\n", e.what());
        status = 1;
    }
    benchmark::Shutdown();
    g_joined.reset();
    g_world.reset();
    return status;
}
