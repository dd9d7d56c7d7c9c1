/*
 * Launches a program through QProcess with all three standard streams on the null device, so the
 * child shares neither input nor output with the application.
 */
#include "platform/detached_start.h"

#include <QProcess>

namespace tav::platform {

bool startDetached(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    // Written only on failure; after a successful start the caller's text is unchanged.
    if (error)
        *error = process.errorString();
    return false;
}

} // namespace tav::platform
