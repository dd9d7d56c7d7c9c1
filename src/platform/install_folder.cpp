#include "platform/install_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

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
        if (path == prefix || path.startsWith(prefix + u'/'))
            return true;
    }
    return false;
}

std::optional<QString> readInstallManifest(const QString &folder)
{
    QFile file(folder + u'/' + QLatin1String(kInstallManifestName));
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
    const QString resolved = executable.canonicalFilePath();
    if (resolved.isEmpty())
        return notPossible(QStringLiteral("Programmdatei %1 nicht gefunden").arg(executablePath));
    const QDir bin = QFileInfo(resolved).dir();
    if (bin.dirName() != QLatin1String("bin"))
        return notPossible(QStringLiteral("laeuft nicht aus einem installierten Ordner"));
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
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
            && file.write("x", 1) == 1 && file.flush();
        file.close();
        if (written)
            QFile::remove(probe);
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

InstallFolder detectRunningInstallFolder()
{
    return detectInstallFolder(runningExecutablePath());
}

} // namespace tav::platform
