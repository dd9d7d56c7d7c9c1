/*
 * Finds the asset folder from the executable's path, so the working directory does not matter, and
 * loads its fonts into Qt.
 */
#include "app/startup/fonts.h"

#include "base/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

namespace tav::app {

QString assetDirectory()
{
    // The application object must exist by now; /opt/x/bin gives /opt/x/assets.
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../assets"))
        .absolutePath();
}

QStringList registerBundledFonts(const QString &assetDirectory)
{
    QStringList families;
    QDir dir(assetDirectory + QStringLiteral("/fonts"));
    // Sorted by name for a stable order; a missing folder gives an empty list.
    const QStringList files = dir.entryList(
        {QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.woff")}, QDir::Files,
        QDir::Name);
    for (const QString &file : files) {
        int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        // A font that fails is logged and skipped, and the rest still load.
        if (id < 0) {
            logWarn(QStringLiteral("Schrift konnte nicht geladen werden: ") + file);
            continue;
        }
        for (const QString &family : QFontDatabase::applicationFontFamilies(id))
            if (!families.contains(family))
                families << family;
    }
    return families;
}

} // namespace tav::app
