/*
 * Lets one process per data directory run as the application, through flock() on a file there. The
 * lock decides, not the file's presence: the system releases it when the process ends, even after
 * a crash, so a leftover file blocks no later start.
 */
#include "app/startup/single_instance_lock.h"

#include "base/log.h"
#include "base/paths.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tav::app {

namespace {

QString systemError(const char *what, int error)
{
    return QStringLiteral("%1: %2").arg(
        QLatin1String(what), QString::fromLocal8Bit(std::strerror(error)));
}

InstanceLock fail(const QString &error)
{
    logError(QStringLiteral("Sperrdatei nicht möglich, starte trotzdem"), error,
        QStringLiteral("acquireSingleInstanceLock"));
    return InstanceLock::failed;
}

// write() may take fewer bytes than asked: if 3 of 5 go out, p moves on by 3 and 2 are left. A
// call interrupted by a signal is repeated.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

InstanceLock acquireSingleInstanceLock(const QString &dataDirectory)
{
    if (!ensurePrivateDirectory(dataDirectory))
        return fail(QStringLiteral("cannot create the data directory ") + dataDirectory);
    // O_CLOEXEC below keeps programs started later from inheriting the descriptor and holding the
    // lock beyond this process's end.
    const QByteArray path = QFile::encodeName(dataDirectory + QStringLiteral("/tavrino.lock"));
    // Opened without emptying it: the file may belong to a running copy.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(systemError("open", errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close() may change errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            logWarn(QStringLiteral("Tavrino läuft bereits – zweiter Start abgebrochen"));
            return InstanceLock::heldElsewhere;
        }
        return fail(systemError("flock", error));
    }
    // The lock is ours: only now the file is emptied and given our id. The descriptor stays
    // open (and the lock held) until the process ends.
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0
        || !writeAll(fd, QByteArray::number(static_cast<qint64>(::getpid())))) {
        // The descriptor stays open here too, so later starts still find the lock held.
        const int error = errno;
        return fail(systemError("write", error));
    }
    return InstanceLock::acquired;
}

} // namespace tav::app
