/*
 * Appends time-stamped entries to one file. The path in g_logFile is also the switch:
 * openLogFile() sets it through prepare(), and writeLogLine(), which the level functions end in,
 * does nothing while it is empty. Failures and exceptions are swallowed here, so a caller never
 * has to handle a logging error.
 */
#include "base/log.h"

#include "base/clock.h"
#include "base/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <fcntl.h>
#include <unistd.h>

namespace tav {

namespace {

constexpr qint64 kRotateAbove = 1'048'576;

std::optional<QString> g_logFile;
// Not owned: a clock set here must live until it is replaced; null means the system clock.
const Clock *g_clock = nullptr;

bool appendLine(const QByteArray &path, const QByteArray &line)
{
    // Opened anew for each entry, so a file removed during the run is created again; O_APPEND puts
    // each write at the current end.
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char *p = line.constData();
    qsizetype left = line.size();
    bool ok = true;
    while (left > 0) {
        // write() may take only part of the bytes; the loop goes on with the rest, and a call
        // interrupted by a signal is repeated.
        ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    ::close(fd);
    return ok;
}

bool prepare(const QString &dataDirectory)
{
    if (!ensurePrivateDirectory(dataDirectory))
        return false;
    const QString path = dataDirectory + QStringLiteral("/tavrino.log");
    QFileInfo info(path);
    // A log of exactly 1,048,576 bytes stays; one byte more moves it aside.
    if (info.exists() && info.size() > kRotateAbove) {
        const QString old = path + QStringLiteral(".old");
        // QFile::rename() does not overwrite, so the previous old log has to go first.
        if (QFileInfo::exists(old) && !QFile::remove(old))
            return false;
        if (!QFile::rename(path, old))
            return false;
    }
    // Creating the file now shows at start whether it can be written at all.
    int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    // Set last, so that a failed step leaves logging off.
    g_logFile = path;
    return true;
}

} // namespace

QString operatingSystemName()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#else
    return QSysInfo::kernelType();
#endif
}

void openLogFile(const QString &dataDirectory)
{
    try {
        g_logFile.reset();
        if (!prepare(dataDirectory)) {
            g_logFile.reset();
            return;
        }
        // Works only after prepare() has set g_logFile, since the start line is written like any
        // other entry.
        logInfo(QStringLiteral("--- Tavrino gestartet (") + operatingSystemName()
            + QStringLiteral(") ---"));
    } catch (...) {
        g_logFile.reset();
    }
}

void writeLogLine(const QString &level, const QString &message)
{
    try {
        if (!g_logFile)
            return;
        const Clock &clock = g_clock ? *g_clock : systemClock();
        QByteArray line = QByteArray::fromStdString(clock.now().toLocal().toIsoString());
        line += "  ";
        line += level.toUtf8();
        line += "  ";
        line += message.toUtf8();
        line += '\n';
        appendLine(QFile::encodeName(*g_logFile), line);
    } catch (...) { }
}

void logInfo(const QString &message)
{
    writeLogLine(QStringLiteral("INFO"), message);
}

void logWarn(const QString &message)
{
    writeLogLine(QStringLiteral("WARN"), message);
}

void logError(const QString &message, const std::optional<QString> &error,
    const std::optional<QString> &stack)
{
    try {
        QString text = message + QLatin1Char('\n') + error.value_or(QStringLiteral("null"));
        if (stack)
            text += QLatin1Char('\n') + *stack;
        writeLogLine(QStringLiteral("ERROR"), text);
    } catch (...) { }
}

void logError(
    const QString &message, const std::exception &error, const std::optional<QString> &stack)
{
    logError(message, std::optional<QString>(QString::fromUtf8(error.what())), stack);
}

std::optional<QString> logFilePath()
{
    return g_logFile;
}

void setLogClock(const Clock *clock)
{
    g_clock = clock;
}

void resetLogForTesting()
{
    g_logFile.reset();
    g_clock = nullptr;
}

} // namespace tav
