#include "base/paths.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace tav {

QString dataDirectory()
{
    QString override = qEnvironmentVariable("TAVRINO_DATA_DIR");
    if (!override.isEmpty())
        return override;
    QString home = qEnvironmentVariable("HOME");
    if (!qEnvironmentVariableIsSet("HOME"))
        home = QStringLiteral("/tmp");
    return home + QStringLiteral("/.tavrino_data");
}

QString profileDirectory(const QString &accountId)
{
    return dataDirectory() + QStringLiteral("/profiles/") + accountId;
}

bool ensurePrivateDirectory(const QString &path)
{
    if (path.isEmpty())
        return false;
    QFileInfo info(path);
    if (info.isDir())
        return true;
    QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !QFileInfo(parent).isDir() &&
        !ensurePrivateDirectory(parent))
        return false;
    QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return QFileInfo(path).isDir();
}

} // namespace tav
