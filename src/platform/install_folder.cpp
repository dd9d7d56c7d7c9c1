/*
 * Decides from an executable's path whether the installed copy around it can be replaced, and
 * moves a folder back after a swap that stopped halfway. Both jobs resolve links first, step up
 * from bin/ to the folder above and require a manifest there. Detection then rules out system
 * paths and tries a real write beside the folder, while recovery checks for the moved-aside name
 * and a vacant target before it renames. Detection explains a refusal in a reason text; recovery
 * reports an outcome.
 */
#include "platform/install_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tav::platform {

namespace {

InstallFolder notPossible(const QString &reason)
{
    InstallFolder result;
    result.reason = reason;
    return result;
}

} // namespace

bool isSystemPath(const QString &path)
{
    for (const char *root : {"/usr", "/opt", "/bin", "/sbin", "/lib", "/snap"}) {
        const QLatin1String prefix(root);
        // The added slash stops mere name prefixes from matching: /opt/tavrino is a system path,
        // /optional is not.
        if (path == prefix || path.startsWith(prefix + u'/'))
            return true;
    }
    return false;
}

std::optional<QString> readInstallManifest(const QString &folder)
{
    QFile file(folder + u'/' + QLatin1String(kInstallManifestName));
    // The size is checked before reading, so a file above 65536 bytes is never loaded.
    if (!file.open(QIODevice::ReadOnly) || file.size() > qint64 {64} * 1024)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonValue version = document.object().value(QStringLiteral("version"));
    if (!document.isObject() || !version.isString() || version.toString().isEmpty())
        return std::nullopt;
    return version.toString();
}

InstallFolder detectInstallFolder(const QString &executablePath)
{
    const QFileInfo executable(executablePath);
    // Resolves links, so a link placed elsewhere still leads to the real bin/; the result is empty
    // when the file does not exist.
    const QString resolved = executable.canonicalFilePath();
    if (resolved.isEmpty())
        return notPossible(QStringLiteral("Programmdatei %1 nicht gefunden").arg(executablePath));
    const QDir bin = QFileInfo(resolved).dir();
    if (bin.dirName() != QLatin1String("bin"))
        return notPossible(QStringLiteral("laeuft nicht aus einem installierten Ordner"));
    // Steps from bin/ to the folder above it: /home/u/app/bin/tavrino gives /home/u/app.
    const QString folder = QFileInfo(bin.absolutePath()).absolutePath();
    if (!readInstallManifest(folder))
        return notPossible(QStringLiteral("laeuft nicht aus einem installierten Ordner"));
    if (isSystemPath(folder))
        return notPossible(
            QStringLiteral("Systempfad %1 - dafuer ist das Paketsystem da").arg(folder));
    const QString parent = QFileInfo(folder).absolutePath();
    const QString probe = parent + QStringLiteral("/.tavrino-schreibprobe-")
        + QString::number(QCoreApplication::applicationPid());
    {
        QFile file(probe);
        // NewOnly fails if the name already exists, so a file that was there before is neither
        // overwritten nor, since written stays false, removed.
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
            && file.write("x", 1) == 1 && file.flush();
        file.close();
        if (written)
            QFile::remove(probe);
        // Removal is tested as well as creation, because swapping folders needs both in the
        // parent.
        if (!written || QFile::exists(probe))
            return notPossible(QStringLiteral("kein Schreibrecht in %1").arg(parent));
    }
    InstallFolder result;
    result.replaceable = true;
    result.folder = folder;
    result.workshop = parent + QStringLiteral("/.tavrino-update");
    return result;
}

QString runningExecutablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

SwapRecovery restoreInterruptedSwap(const QString &executablePath)
{
    SwapRecovery recovery;
    const QString resolved = QFileInfo(executablePath).canonicalFilePath();
    if (resolved.isEmpty())
        return recovery;
    const QDir bin = QFileInfo(resolved).dir();
    if (bin.dirName() != QLatin1String("bin"))
        return recovery;
    const QString folder = QFileInfo(bin.absolutePath()).absolutePath();
    // The greedy group takes off only the last suffix: "app.alt-12" gives "app", and
    // "app.alt-1.alt-2" gives "app.alt-1".
    static const QRegularExpression movedAside(QStringLiteral("^(.+)\\.alt-[0-9]+$"));
    const QRegularExpressionMatch match = movedAside.match(QFileInfo(folder).fileName());
    if (!match.hasMatch() || !readInstallManifest(folder))
        return recovery;
    const QString target = QFileInfo(folder).absolutePath() + u'/' + match.captured(1);
    // Only when nothing stands at the installed folder's place: a completed swap put the new
    // version there, and the old one is then only a leftover.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        return recovery;
    recovery.from = folder;
    recovery.to = target;
    const QByteArray from = QFile::encodeName(folder);
    const QByteArray to = QFile::encodeName(target);
    // Source and target share one parent, so a single rename moves the whole folder. On failure
    // errno is read before other system calls can change it.
    if (::rename(from.constData(), to.constData()) == 0) {
        recovery.outcome = SwapRecovery::Outcome::restored;
    } else {
        recovery.outcome = SwapRecovery::Outcome::failed;
        recovery.error = QString::fromLocal8Bit(std::strerror(errno));
    }
    return recovery;
}

InstallFolder detectRunningInstallFolder()
{
    return detectInstallFolder(runningExecutablePath());
}

} // namespace tav::platform
