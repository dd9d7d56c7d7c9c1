// The local HTTP API under load: the application's ApiServer over the stores of a profile in a
// temporary folder, driven by a keep-alive loopback client on a thread of its own (plain POSIX
// socket, TCP_NODELAY, one request at a time), while the main thread runs the event loop as the
// application's does. Beside each figure, the peer: a bare QHttpServer on the same event loop
// whose routes answer the same bytes (made by our routes before the clock starts) and do nothing
// else, so that the difference is what the API adds to the toolkit's HTTP serving.
//
//   api_bench --benchmark_filter='^get_brainstorms/1000/'        (ours)
//   api_bench --benchmark_filter='^peer_get_brainstorms/1000/'   (the peer)
//
// get_brainstorms/<n>/<requests>: GET /brainstorms over n brainstorms of the current space.
// post_brainstorms/<n>/<requests>: POST /brainstorms with n present (each request adds one).
// post_folders/<n>/<requests>: POST /folders with n folders present (each request adds one).
// get_after_post/<n>/<requests>: POST /brainstorms, then GET /brainstorms, timing the GET only:
//   the list's reply made anew after every change.
//
// Counters: requests_per_s (the timed requests over their wall time), p50_ms, p99_ms and
// max_ms of one request from its first byte sent to its last byte read, reply_kb (the body of
// the last answer).

#include "base/clock.h"
#include "model/records/brainstorm.h"
#include "model/records/folder.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "services/api/api_routes.h"
#include "services/api/api_server.h"
#include "store/zell.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tav;

constexpr int kWarmUp = 20;

const char *const kWords[] = {"plan", "roadmap", "sprint", "ideas", "launch", "budget", "review",
    "design", "hiring", "notes", "market", "retro", "summer", "backlog", "client", "research"};

QString titleOf(int i)
{
    const int n = int(std::size(kWords));
    return QStringLiteral("%1 %2 %3")
        .arg(QString::fromLatin1(kWords[(i * 7) % n]), QString::fromLatin1(kWords[(i / n) % n]))
        .arg(i);
}

// A profile opened in a temporary data folder with its stores, as the application holds them.
struct Profile
{
    Profile()
    {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        profiles = std::make_unique<model::ProfileStorage>(engine);
        profiles->open(QStringLiteral("1000"));
        stores = std::make_unique<model::Stores>(engine, systemClock());
        stores->raiseStorageRevision();
    }
    ~Profile()
    {
        stores.reset();
        profiles->close();
    }

    // Brainstorms and folders of the personal space, written straight into their boxes (one
    // reload at the end instead of one per record); a brainstorm in three has a description,
    // one in five sits in a folder.
    void fill(int brainstorms, int folders)
    {
        const DateTime now = stores->clock().now();
        QStringList folderIds;
        for (int i = 0; i < folders; ++i) {
            model::Folder folder;
            folder.id = stores->newId();
            folder.name = titleOf(i);
            folder.colorIndex = i % 12;
            folder.createdAt = now.addMicroseconds(-qint64(i) * 60'000'000);
            folder.spaceId = model::kPersonalSpaceId;
            stores->folderRepository().put(folder);
            folderIds << folder.id;
        }
        for (int i = 0; i < brainstorms; ++i) {
            model::Brainstorm brainstorm;
            brainstorm.id = stores->newId();
            brainstorm.name = titleOf(i);
            if (i % 3 == 0)
                brainstorm.description = QStringLiteral("Notes of the %1 meeting").arg(i);
            brainstorm.colorIndex = i % 12;
            brainstorm.createdAt = now.addMicroseconds(-qint64(i) * 60'000'000);
            if (i % 5 == 0 && !folderIds.isEmpty())
                brainstorm.folderId = folderIds[i % folderIds.size()];
            brainstorm.order = double(i % 100);
            brainstorm.spaceId = model::kPersonalSpaceId;
            stores->brainstormRepository().put(brainstorm);
        }
        stores->folders().reloadFolders();
        stores->brainstorms().reloadBrainstorms();
    }

    QTemporaryDir dir;
    store::Zell engine;
    std::unique_ptr<model::ProfileStorage> profiles;
    std::unique_ptr<model::Stores> stores;
};

std::string request(const char *method, const char *path, const std::string &body = {})
{
    std::string raw = std::string(method) + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:8788\r\n";
    if (!body.empty())
        raw += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
            + "\r\n";
    return raw + "\r\n" + body;
}

std::string nameBody(const char *prefix, int i)
{
    return std::string("{\"name\":\"") + prefix + ' ' + std::to_string(i) + "\"}";
}

// One keep-alive connection with blocking reads, on the client's thread.
class LoopbackClient
{
public:
    explicit LoopbackClient(quint16 port)
        : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect");
    }
    ~LoopbackClient() { ::close(m_fd); }
    LoopbackClient(const LoopbackClient &) = delete;
    LoopbackClient &operator=(const LoopbackClient &) = delete;

    // Sends the request and reads its whole answer; returns the status, the body in body.
    int exchange(const std::string &raw, std::string &body)
    {
        for (size_t sent = 0; sent < raw.size();) {
            const ssize_t n = ::send(m_fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("send failed");
            sent += size_t(n);
        }
        size_t headEnd;
        while ((headEnd = m_buffer.find("\r\n\r\n")) == std::string::npos)
            receive();
        const size_t length = contentLength(m_buffer.substr(0, headEnd));
        while (m_buffer.size() < headEnd + 4 + length)
            receive();
        const int status = std::atoi(m_buffer.c_str() + m_buffer.find(' ') + 1);
        body.assign(m_buffer, headEnd + 4, length);
        m_buffer.erase(0, headEnd + 4 + length);
        return status;
    }

private:
    void receive()
    {
        char chunk[256 * 1024];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            throw std::runtime_error("the server closed the connection");
        m_buffer.append(chunk, size_t(n));
    }

    static size_t contentLength(std::string head)
    {
        std::transform(head.begin(), head.end(), head.begin(),
            [](unsigned char c) { return char(std::tolower(c)); });
        const size_t at = head.find("\r\ncontent-length:");
        if (at == std::string::npos)
            throw std::runtime_error("an answer without Content-Length");
        return size_t(std::strtoull(head.c_str() + at + 17, nullptr, 10));
    }

    int m_fd;
    std::string m_buffer;
};

struct Step
{
    std::string raw;
    bool timed = true;
};

struct Timings
{
    std::vector<double> ms; // of the timed requests
    double seconds = 0; // from the first timed request sent to the last one read
    size_t replyBytes = 0;
    std::string error;
};

// Sends kWarmUp untimed requests and then the steps, one after the other, from a thread of its
// own, while this thread runs the event loop that serves them.
Timings drive(quint16 port, const std::function<Step(int)> &stepAt, int steps)
{
    Timings timings;
    QEventLoop loop;
    std::thread client([&] {
        try {
            LoopbackClient connection(port);
            std::string body;
            for (int i = -kWarmUp; i < steps; ++i) {
                const Step step = stepAt(i);
                const auto start = std::chrono::steady_clock::now();
                const int status = connection.exchange(step.raw, body);
                const auto end = std::chrono::steady_clock::now();
                if (status != 200)
                    throw std::runtime_error("status " + std::to_string(status) + ": " + body);
                if (i < 0 || !step.timed)
                    continue;
                timings.ms.push_back(
                    std::chrono::duration<double, std::milli>(end - start).count());
                timings.seconds += std::chrono::duration<double>(end - start).count();
                timings.replyBytes = body.size();
            }
        } catch (const std::exception &e) {
            timings.error = e.what();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
    if (!timings.error.empty())
        throw std::runtime_error(timings.error);
    return timings;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(p * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

enum class Work { getBrainstorms, postBrainstorms, postFolders, getAfterPost };

Step stepOf(Work work, int i)
{
    switch (work) {
    case Work::getBrainstorms:
        return {request("GET", "/brainstorms")};
    case Work::postBrainstorms:
        return {request("POST", "/brainstorms", nameBody("Brainstorm from the API", i))};
    case Work::postFolders:
        return {request("POST", "/folders", nameBody("Folder from the API", i))};
    case Work::getAfterPost:
        // Even steps change the list, odd ones read it.
        if (i % 2 == 0)
            return {request("POST", "/brainstorms", nameBody("Brainstorm from the API", i)), false};
        return {request("GET", "/brainstorms")};
    }
    return {};
}

// Our answer to the step, made by the routes directly: the bytes the peer sends.
QByteArray ourBody(api::ApiRoutes &routes, const Step &step)
{
    const std::string &raw = step.raw;
    const size_t space = raw.find(' ');
    const size_t path = raw.find(' ', space + 1);
    api::ApiRequest request;
    request.method = QByteArray::fromStdString(raw.substr(0, space));
    request.segments = QString::fromStdString(raw.substr(space + 1, path - space - 1))
                           .split(u'/', Qt::SkipEmptyParts);
    request.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
    request.body = QByteArray::fromStdString(raw.substr(raw.find("\r\n\r\n") + 4));
    const api::ApiReply reply = routes.handle(request);
    if (reply.status != 200)
        throw std::runtime_error("our routes refused the peer's step");
    return reply.body;
}

void run(benchmark::State &state, Work work, bool peer)
{
    const int present = int(state.range(0));
    const int requests = int(state.range(1));
    Profile profile;
    profile.fill(work == Work::postFolders ? 0 : present, work == Work::postFolders ? present : 20);
    const int steps = work == Work::getAfterPost ? 2 * requests : requests;
    const auto step = [work](int i) { return stepOf(work, i); };

    std::unique_ptr<api::ApiServer> ours;
    std::unique_ptr<QHttpServer> bare;
    quint16 port = 0;
    if (!peer) {
        ours = std::make_unique<api::ApiServer>(*profile.profiles, *profile.stores, 0);
        ours->setEnabled(true);
        port = ours->state().value().port;
        if (port == 0)
            throw std::runtime_error("the API does not listen");
    } else {
        // The same bytes as ours, made once: the list as it stands, one created record's reply.
        api::ApiRoutes routes(*profile.stores, api::ApiLimits {});
        const QByteArray list = ourBody(routes, stepOf(Work::getBrainstorms, 0));
        const QByteArray created = ourBody(routes,
            stepOf(work == Work::postFolders ? Work::postFolders : Work::postBrainstorms, 0));
        bare = std::make_unique<QHttpServer>();
        bare->route(QStringLiteral("/brainstorms"), QHttpServerRequest::Method::Get,
            [list] { return QHttpServerResponse(QByteArray("application/json"), list); });
        bare->route(QStringLiteral("/brainstorms"), QHttpServerRequest::Method::Post,
            [created] { return QHttpServerResponse(QByteArray("application/json"), created); });
        bare->route(QStringLiteral("/folders"), QHttpServerRequest::Method::Post,
            [created] { return QHttpServerResponse(QByteArray("application/json"), created); });
        port = bare->listen(QHostAddress::LocalHost, 0);
        if (port == 0)
            throw std::runtime_error("the peer does not listen");
    }

    for (auto _ : state) {
        const Timings timings = drive(port, step, steps);
        state.SetIterationTime(timings.seconds);
        state.counters["requests_per_s"] = double(timings.ms.size()) / timings.seconds;
        state.counters["p50_ms"] = percentile(timings.ms, 0.5);
        state.counters["p99_ms"] = percentile(timings.ms, 0.99);
        state.counters["max_ms"] = percentile(timings.ms, 1.0);
        state.counters["reply_kb"] = double(timings.replyBytes) / 1024.0;
    }
}

void registerAll()
{
    struct Figure
    {
        const char *name;
        Work work;
        std::vector<int64_t> args;
    };
    const Figure figures[] = {
        {"get_brainstorms", Work::getBrainstorms, {1'000, 2'000}},
        {"get_brainstorms", Work::getBrainstorms, {10'000, 500}},
        {"post_brainstorms", Work::postBrainstorms, {1'000, 500}},
        {"post_folders", Work::postFolders, {1'000, 500}},
        {"get_after_post", Work::getAfterPost, {1'000, 500}},
        {"get_after_post", Work::getAfterPost, {10'000, 100}},
    };
    for (const Figure &figure : figures) {
        for (const bool peer : {false, true}) {
            const std::string name = std::string(peer ? "peer_" : "") + figure.name;
            const Work work = figure.work;
            benchmark::RegisterBenchmark(
                name.c_str(), [work, peer](benchmark::State &state) { run(state, work, peer); })
                ->Args(figure.args)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerAll();
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "api_bench: %s\n", e.what());
        status = 1;
    }
    benchmark::Shutdown();
    return status;
}
