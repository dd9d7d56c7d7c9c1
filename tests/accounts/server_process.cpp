#include "server_process.h"

#include "../sync/fake_transport.h"
#include "../test_paths.h"
#include "services/sync/client/sync_http_client.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace tav::accounts::testing {

namespace {

// Listening on port 0 lets the system choose a free port. The probe closes on return, so the
// number is a good guess and not a reservation. Gives 0 when nothing could be bound.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

ServerProcess::ServerProcess()
{
    m_process.setProgram(tav::testing::serverBinary());
    // Both output streams are dropped, since the tests read the server's log file instead.
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
}

ServerProcess::~ServerProcess()
{
    end();
}

bool ServerProcess::start()
{
    // A port found free can be taken by someone else before the server binds it: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (launch(freePort()))
            return true;
    }
    return false;
}

bool ServerProcess::restart()
{
    stop();
    // The old process may hold the port a little longer: try a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (launch(m_port))
            return true;
    }
    return false;
}

bool ServerProcess::launch(quint16 port)
{
    m_standIn.reset();
    // Set before the process starts, because the arguments, url() and stop() below work with it.
    m_port = port;
    m_process.setArguments(QStringList {QStringLiteral("--data"), dataPath(),
                               QStringLiteral("--port"), QString::number(m_port)}
        + m_extraArguments);
    m_process.start();
    if (!m_process.waitForStarted(10'000))
        return false;
    // Asks for /health until it answers 200 or the process ends. The state is shared with the
    // checks still in flight when the wait ends.
    struct Probe
    {
        bool healthy = false;
        bool stopped = false;
    };
    auto probe = std::make_shared<Probe>();
    const QString base = url();
    const QProcess *process = &m_process;
    // The function repeats itself through a weak pointer, since a shared pointer to itself inside
    // its own capture would keep it alive for good. A waiting timer holds a strong one for its 20
    // ms, and once launch has returned the weak one finds nothing and the polling ends.
    auto ask = std::make_shared<std::function<void()>>();
    *ask = [probe, base, weak = std::weak_ptr(ask)] {
        sync::SyncHttpClient(base, std::nullopt).checkServerHealth([probe, weak](bool ok) {
            probe->healthy = probe->healthy || ok;
            if (!probe->healthy && !probe->stopped) {
                if (auto again = weak.lock())
                    QTimer::singleShot(20, [again] { (*again)(); });
            }
        });
    };
    (*ask)();
    // Watching the process as well cuts the wait short when the server exits at once, for example
    // because the port was taken.
    sync::testing::waitUntil(
        [&] { return probe->healthy || process->state() == QProcess::NotRunning; }, 20'000);
    // Tells checks that are still unanswered not to plan another round.
    probe->stopped = true;
    if (probe->healthy)
        return true;
    stop();
    return false;
}

std::optional<QString> ServerProcess::runCommand(const QStringList &arguments) const
{
    QProcess command;
    command.setProgram(tav::testing::serverBinary());
    command.setArguments(arguments
        + QStringList {QStringLiteral("--data"), dataPath(), QStringLiteral("--port"),
            QString::number(m_port)});
    command.start();
    // A command that does not start, runs longer than 20 seconds, crashes or exits with a code
    // other than 0 gives nullopt, so its output is returned after a success alone.
    if (!command.waitForFinished(20'000) || command.exitStatus() != QProcess::NormalExit
        || command.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(command.readAllStandardOutput());
}

std::optional<QString> ServerProcess::inviteLinkIn(const QString &output)
{
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("Invite link: (\\S+)")).match(output);
    return match.hasMatch() ? std::optional<QString>(match.captured(1)) : std::nullopt;
}

std::optional<QString> ServerProcess::spaceIdIn(const QString &output)
{
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("Space created: (\\S+)")).match(output);
    return match.hasMatch() ? std::optional<QString>(match.captured(1)) : std::nullopt;
}

void ServerProcess::end()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks politely first, so that the server can finish its writes, and kills it after ten
    // seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(10'000)) {
        m_process.kill();
        m_process.waitForFinished(5'000);
    }
}

void ServerProcess::stop()
{
    end();
    if (m_port == 0 || m_standIn)
        return;
    auto standIn = std::make_unique<QTcpServer>();
    if (!standIn->listen(QHostAddress::LocalHost, m_port))
        return; // taken already: the test sees whatever answers there
    QTcpServer *server = standIn.get();
    // The loop empties the queue because one signal can stand for several waiting connections.
    // Aborting resets a connection at once, so a client fails quickly instead of waiting for its
    // timeout.
    QObject::connect(server, &QTcpServer::newConnection, server, [server] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            socket->abort();
            socket->deleteLater();
        }
    });
    m_standIn = std::move(standIn);
}

QString ServerProcess::log() const
{
    QFile f(m_dir.filePath(QStringLiteral("data/tavrino.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

std::optional<QString> ServerProcess::lastEmailCode(const QString &email) const
{
    // The address is escaped because its dots would otherwise match any character.
    const QRegularExpression line(
        QStringLiteral("E-Mail-Code für %1: (\\d+)").arg(QRegularExpression::escape(email)));
    std::optional<QString> code;
    // The log grows at its end, so the last match is the newest code; without a match the result
    // stays nullopt.
    for (auto it = line.globalMatch(log()); it.hasNext();)
        code = it.next().captured(1);
    return code;
}

int ServerProcess::emailCodeCount(const QString &email) const
{
    return int(log().count(QStringLiteral("E-Mail-Code für %1: ").arg(email)));
}

} // namespace tav::accounts::testing
