// The self-update of an installed folder against a tavrino-server on loopback (see README.md):
//
//  1. Pipeline/100 and Pipeline/190: a fresh update controller checks, downloads the package
//     from `tavrino-server --updates` (a zip of about 100 MiB, or 190 MiB, half of its bytes
//     incompressible), verifies its Ed25519 signature over the whole file, unpacks it beside the
//     installed folder, checks the unpacked folder and writes the swap script, until the phase is
//     ready. Counters: the longest gap of the main thread's event loop (a 1 ms timer), the
//     growth of this process's anonymous resident memory (RssAnon, sampled by that timer) and of
//     the server's (sampled every 10 ms).
//     Peer (PeerPipeline): the same package file read into memory, its signature verified with
//     libsodium, and every entry unzipped with libzip into a folder.
//  2. Verify/100: the signature check of the whole package file. Peer (PeerVerify): the file
//     read into memory and libsodium's verify over it. CheckWhileDownloading/100: the check as
//     the controller runs it, fed piece by piece while the package comes in: timed is what is
//     left once the last byte is in; feed_ms is the hashing done during the download.
//
// The package and its key are made once and kept under --dir (default $TMPDIR/tavrino-update-
// bench). Run ours and the peer in fresh processes, alternating:
//   update_bench --benchmark_filter='^Pipeline/100'       (ours)
//   update_bench --benchmark_filter='^PeerPipeline/100'   (peer)

#include "../tests/accounts/server_process.h"
#include "../tests/sync/fake_transport.h"
#include "../tests/update/update_test_support.h"

#include "base/json.h"
#include "platform/install_folder.h"
#include "services/sync/client/http_transport.h"
#include "services/update/package_signature.h"
#include "services/update/update_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <stdexcept>

#include <unistd.h>

namespace {

using namespace tav;
using namespace tav::update;

constexpr qint64 kMiB = 1024 * 1024;

QString g_dir;

QString benchDir()
{
    if (g_dir.isEmpty())
        g_dir = QDir::tempPath() + QStringLiteral("/tavrino-update-bench");
    return g_dir;
}

// A value of /proc/<pid>/status in kB ("RssAnon:"), 0 when it cannot be read.
qint64 statusKb(const QString &pid, const char *field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name(field);
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The server of this run: the process whose command line names our packages folder.
QString serverPid(const QString &updates)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmdline.open(QIODevice::ReadOnly)
            && cmdline.readAll().contains(QFile::encodeName(updates) + '\0')
            && entry != QString::number(QCoreApplication::applicationPid()))
            return entry;
    }
    return {};
}

// A package of the given size in MiB: half of the zip's bytes are random (stored as they are),
// half are the deflated stream of bytes with 4 bits of entropy each (about 1.7 : 1), beside the
// manifest of version 1.1 and an executable bin/tavrino. Made once, with its key pair and
// signature, and kept.
struct Package
{
    QString path;
    qint64 size = 0;
    QString signature;
    QByteArray publicKey;
};

Package makePackage(int mib)
{
    const QString folder = benchDir() + QStringLiteral("/package-%1").arg(mib);
    const QString path = folder + QStringLiteral("/Tavrino-1.1.zip");
    QDir().mkpath(folder);
    Package package;
    package.path = path;
    QFile keyFile(folder + QStringLiteral("/key"));
    QFile signatureFile(folder + QStringLiteral("/signature"));
    if (QFile::exists(path) && keyFile.open(QIODevice::ReadOnly)
        && signatureFile.open(QIODevice::ReadOnly)) {
        package.publicKey = keyFile.readAll();
        package.signature = QString::fromLatin1(signatureFile.readAll());
        package.size = QFileInfo(path).size();
        return package;
    }
    keyFile.close();
    signatureFile.close();
    std::mt19937_64 random(mib);
    const qint64 half = qint64(mib) * kMiB / 2;
    QList<testing::ZipEntry> entries = testing::folderEntries(QStringLiteral("1.1"));
    const int pieces = 8;
    for (int i = 0; i < pieces; ++i) {
        QByteArray noise(half / pieces, Qt::Uninitialized);
        for (qsizetype k = 0; k + 8 <= noise.size(); k += 8) {
            const quint64 value = random();
            std::memcpy(noise.data() + k, &value, 8);
        }
        entries.append({QStringLiteral("Tavrino/assets/noise-%1.bin").arg(i), noise});
        // 4 bits of entropy a byte deflate to a little over half.
        QByteArray text(half * 17 / 10 / pieces, Qt::Uninitialized);
        for (qsizetype k = 0; k + 16 <= text.size(); k += 16) {
            quint64 value = random();
            for (int b = 0; b < 16; ++b, value >>= 4)
                text[k + b] = char('a' + (value & 15));
        }
        entries.append({QStringLiteral("Tavrino/assets/text-%1.txt").arg(i), text});
    }
    if (!testing::writeZip(path, entries))
        throw std::runtime_error("the package could not be written");
    const testing::KeyPair key = testing::makeKeyPair();
    package.publicKey = key.publicKey;
    package.signature = testing::sign(testing::readAll(path), key);
    package.size = QFileInfo(path).size();
    if (!keyFile.open(QIODevice::WriteOnly) || !signatureFile.open(QIODevice::WriteOnly))
        throw std::runtime_error("the key could not be kept");
    keyFile.write(package.publicKey);
    signatureFile.write(package.signature.toLatin1());
    return package;
}

// The server with the package announced, and an installed folder of version 1.0.
struct World
{
    explicit World(int mib)
        : package(makePackage(mib))
    {
        root = benchDir() + QStringLiteral("/run-%1").arg(QCoreApplication::applicationPid());
        QDir(root).removeRecursively();
        QDir().mkpath(updates());
        QDir().mkpath(temp());
        // The server serves plain files only: the kept package gets a second (hard) name in
        // its folder.
        const QString served = updates() + QStringLiteral("/Tavrino-1.1.zip");
        if (::link(
                QFile::encodeName(package.path).constData(), QFile::encodeName(served).constData())
                != 0
            && !QFile::copy(package.path, served))
            throw std::runtime_error("the package could not be put into the server's folder");
        testing::writeInstalledFolder(installed(), QStringLiteral("1.0"));
        server.setExtraArguments({QStringLiteral("--version-file"), versionFile(),
            QStringLiteral("--updates"), updates()});
        if (!server.start())
            throw std::runtime_error("tavrino-server did not start");
        Json paket
            = {{"url", (server.url() + QStringLiteral("/updates/Tavrino-1.1.zip")).toStdString()},
                {"groesse", package.size}, {"ed25519", package.signature.toStdString()}};
        const Json reply = {{"latest", {{"linux", "1.1"}}}, {"paket", {{"linux", paket}}}};
        QFile file(versionFile());
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("no version file");
        file.write(QByteArray::fromStdString(reply.dump()));
        file.close();
        pid = serverPid(updates());
    }
    ~World()
    {
        server.stop();
        QDir(root).removeRecursively();
    }

    QString updates() const { return root + QStringLiteral("/updates"); }
    QString temp() const { return root + QStringLiteral("/tmp"); }
    QString versionFile() const { return root + QStringLiteral("/version.json"); }
    QString installed() const { return root + QStringLiteral("/apps/Tavrino"); }
    platform::InstallFolder install() const
    {
        return platform::detectInstallFolder(installed() + QStringLiteral("/bin/tavrino"));
    }

    Package package;
    QString root;
    QString pid;
    accounts::testing::ServerProcess server;
};

void Pipeline(benchmark::State &state)
{
    World world(int(state.range(0)));
    double longestGap = 0;
    double longestBusy = 0;
    qint64 rssUp = 0;
    qint64 serverUp = 0;
    for (auto _ : state) {
        state.PauseTiming();
        UpdateController::cleanUpdateLeftovers(world.install(), world.temp());
        UpdateSettings settings;
        settings.runningVersion = QStringLiteral("1.0");
        settings.dataDirectory = world.root + QStringLiteral("/data");
        settings.vendorSite = QUrl(world.server.url());
        settings.publicKey = world.package.publicKey;
        settings.pid = QStringLiteral("999999");
        settings.tempDirectory = world.temp();
        settings.detectInstall = [&world] { return world.install(); };
        auto controller
            = std::make_unique<UpdateController>(settings, sync::makeNetworkTransport());
        const QString self = QString::number(QCoreApplication::applicationPid());
        const qint64 rssBefore = statusKb(self, "RssAnon:");
        const qint64 serverBefore = statusKb(world.pid, "RssAnon:");
        qint64 rssPeak = rssBefore;
        qint64 serverPeak = serverBefore;
        // The main thread's loop: a tick every millisecond, the gaps between them measured.
        QElapsedTimer sinceTick;
        QElapsedTimer sinceServerSample;
        double gap = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QElapsedTimer sinceStart;
        double busy = 0;
        double cpuAtTick = threadCpuMs();
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const double now = double(sinceTick.nsecsElapsed()) / 1e6;
            // The main thread's own CPU time between two ticks: the part of a gap that was our
            // work, not the machine's other processes.
            const double cpu = threadCpuMs();
            if (qEnvironmentVariableIsSet("UPDATE_BENCH_GAPS") && now > 16.7)
                std::fprintf(stderr, "gap %.1f ms (%.1f ms of CPU) at %lld ms, phase %d\n", now,
                    cpu - cpuAtTick, sinceStart.elapsed(), int(controller->value().phase.kind));
            busy = std::max(busy, cpu - cpuAtTick);
            cpuAtTick = cpu;
            gap = std::max(gap, now);
            sinceTick.restart();
            rssPeak = std::max(rssPeak, statusKb(self, "RssAnon:"));
            if (sinceServerSample.elapsed() >= 10) {
                serverPeak = std::max(serverPeak, statusKb(world.pid, "RssAnon:"));
                sinceServerSample.restart();
            }
        });
        state.ResumeTiming();
        sinceTick.start();
        sinceStart.start();
        sinceServerSample.start();
        tick.start();
        controller->checkForUpdate();
        const bool decided = sync::testing::waitUntil(
            [&] {
                const UpdatePhase::Kind kind = controller->value().phase.kind;
                return kind == UpdatePhase::Kind::ready || kind == UpdatePhase::Kind::manual;
            },
            120'000);
        state.PauseTiming();
        tick.stop();
        if (!decided || controller->value().phase.kind != UpdatePhase::Kind::ready) {
            state.SkipWithError("the update was not prepared");
            break;
        }
        longestGap = std::max(longestGap, gap);
        longestBusy = std::max(longestBusy, busy);
        rssUp = std::max(rssUp, rssPeak - rssBefore);
        serverUp = std::max(serverUp, serverPeak - serverBefore);
        controller->dismissUpdate();
        controller.reset();
        state.ResumeTiming();
    }
    state.counters["package_mib"] = double(world.package.size) / double(kMiB);
    state.counters["longest_loop_gap_ms"] = longestGap;
    state.counters["longest_loop_busy_ms"] = longestBusy;
    state.counters["rss_anon_up_mib"] = double(rssUp) / 1024;
    state.counters["server_rss_anon_up_mib"] = double(serverUp) / 1024;
}
BENCHMARK(Pipeline)
    ->Arg(100)
    ->Arg(190)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Unzips every entry of the archive below the folder, in 1 MiB reads.
bool unzipAll(const QString &path, const QString &folder)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return false;
    QByteArray buffer(kMiB, Qt::Uninitialized);
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
        const QString target = folder + u'/' + name;
        if (name.endsWith(u'/')) {
            QDir().mkpath(target);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        zip_file_t *entry = zip_fopen_index(archive, zip_uint64_t(i), 0);
        QFile out(target);
        if (!entry || !out.open(QIODevice::WriteOnly)) {
            ok = false;
        } else {
            zip_int64_t got = 0;
            while ((got = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()))) > 0)
                out.write(buffer.constData(), got);
            ok = got == 0;
        }
        if (entry)
            zip_fclose(entry);
    }
    zip_close(archive);
    return ok;
}

bool plainVerify(const QByteArray &bytes, const Package &package)
{
    const QByteArray signature = QByteArray::fromBase64(package.signature.toLatin1());
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char *>(signature.constData()),
               reinterpret_cast<const unsigned char *>(bytes.constData()), quint64(bytes.size()),
               reinterpret_cast<const unsigned char *>(package.publicKey.constData()))
        == 0;
}

void PeerPipeline(benchmark::State &state)
{
    const Package package = makePackage(int(state.range(0)));
    const QString folder
        = benchDir() + QStringLiteral("/peer-%1").arg(QCoreApplication::applicationPid());
    const QString self = QString::number(QCoreApplication::applicationPid());
    qint64 rssUp = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const qint64 before = statusKb(self, "RssAnon:");
        state.ResumeTiming();
        QFile file(package.path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no package");
            break;
        }
        QByteArray bytes = file.readAll();
        const bool valid = plainVerify(bytes, package);
        const qint64 peak = statusKb(self, "RssAnon:");
        bytes = QByteArray();
        if (!valid || !unzipAll(package.path, folder)) {
            state.SkipWithError("the peer failed");
            break;
        }
        state.PauseTiming();
        rssUp = std::max(rssUp, peak - before);
        state.ResumeTiming();
    }
    QDir(folder).removeRecursively();
    state.counters["package_mib"] = double(package.size) / double(kMiB);
    state.counters["rss_anon_up_mib"] = double(rssUp) / 1024;
}
BENCHMARK(PeerPipeline)
    ->Arg(100)
    ->Arg(190)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void Verify(benchmark::State &state)
{
    const Package package = makePackage(int(state.range(0)));
    for (auto _ : state) {
        if (!verifyPackageSignature(package.path, package.signature, package.publicKey)) {
            state.SkipWithError("the signature did not hold");
            break;
        }
    }
}
BENCHMARK(Verify)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The check as the download runs it: the file fed in the pieces the download writes (256 KiB),
// then ended. Timed: what is left once the last byte is in (the check's end); the counter
// feed_ms is the hashing spread over the download.
void CheckWhileDownloading(benchmark::State &state)
{
    const Package package = makePackage(int(state.range(0)));
    QFile file(package.path);
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no package");
        return;
    }
    const uchar *bytes = file.map(0, file.size());
    double feedMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PackageSignatureCheck check(package.signature, package.publicKey);
        QElapsedTimer feeding;
        feeding.start();
        constexpr qint64 piece = 256 * 1024;
        for (qint64 at = 0; at < package.size; at += piece)
            check.add(
                reinterpret_cast<const char *>(bytes) + at, std::min(piece, package.size - at));
        feedMs = std::max(feedMs, double(feeding.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
        if (!check.verified()) {
            state.SkipWithError("the signature did not hold");
            break;
        }
    }
    state.counters["feed_ms"] = feedMs;
}
BENCHMARK(CheckWhileDownloading)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void PeerVerify(benchmark::State &state)
{
    const Package package = makePackage(int(state.range(0)));
    for (auto _ : state) {
        QFile file(package.path);
        if (!file.open(QIODevice::ReadOnly) || !plainVerify(file.readAll(), package)) {
            state.SkipWithError("the signature did not hold");
            break;
        }
    }
}
BENCHMARK(PeerVerify)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // The server process helper finds this build's server through the environment.
    if (qEnvironmentVariableIsEmpty("TAV_SERVER_BINARY"))
        qputenv("TAV_SERVER_BINARY", TAV_SERVER_BINARY);
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--dir="))
            g_dir = QString::fromLocal8Bit(argument.mid(6));
    }
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "update_bench: %s\n", e.what());
        status = 1;
    }
    benchmark::Shutdown();
    return status;
}
