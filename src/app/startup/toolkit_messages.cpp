#include "app/startup/toolkit_messages.h"

#include "base/log.h"

#include <QString>

namespace tav::app {

namespace {

QtMessageHandler g_previous = nullptr;

QString where(const QMessageLogContext &context)
{
    if (!context.file)
        return QString();
    return QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logToolkitMessage(type, context, message);
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

void logToolkitMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    switch (type) {
    case QtWarningMsg:
        logWarn(QStringLiteral("Qt meldet: ") + message);
        break;
    case QtCriticalMsg:
    case QtFatalMsg: {
        const QString stack = where(context);
        logError(QStringLiteral("Qt meldet einen Fehler"), message,
            stack.isEmpty() ? std::nullopt : std::optional<QString>(stack));
        break;
    }
    case QtDebugMsg:
    case QtInfoMsg:
        break;
    }
}

void installToolkitMessageHandler()
{
    g_previous = qInstallMessageHandler(handle);
}

} // namespace tav::app
