/*
 * Works out where the application's files lie and creates directories that only their user can
 * enter. At start, secureDataDirectory() first makes sure that the directory exists, then checks
 * its rights and either narrows them or returns a warning.
 */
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
    // Missing parents are made first, by recursion; the root is its own parent and ends it.
    if (parent != info.absoluteFilePath() && !QFileInfo(parent).isDir()
        && !ensurePrivateDirectory(parent))
        return false;
    QByteArray native = QFile::encodeName(path);
    // EEXIST is no failure yet: another process may have just made the directory. The last check
    // tells it from a plain file of that name.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return QFileInfo(path).isDir();
}

std::optional<QString> secureDataDirectory()
{
    return secureDataDirectory(
        dataDirectory(), !qEnvironmentVariable("TAVRINO_DATA_DIR").isEmpty());
}

std::optional<QString> secureDataDirectory(const QString &path, bool chosenByUser)
{
    if (!ensurePrivateDirectory(path))
        return std::nullopt; // the log cannot be opened either, so nobody would read a warning
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {
    };
    // 077 masks the rights of group and others: 0755 leaves 055, 0700 leaves nothing.
    if (::stat(native.constData(), &st) != 0 || (st.st_mode & 077) == 0)
        return std::nullopt;
    // Keeps the owner's bits alone, 0755 becoming 0700; when chmod fails, the warning below is
    // returned instead.
    if (!chosenByUser && ::chmod(native.constData(), st.st_mode & 0700) == 0)
        return std::nullopt;
    return QStringLiteral("data directory %1 is open to other users (mode %2); only its owner "
                          "should have rights on it")
        .arg(path, QString::number(st.st_mode & 0777, 8).rightJustified(4, u'0'));
}

} // namespace tav
