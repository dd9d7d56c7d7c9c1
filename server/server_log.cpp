#include "server/server_log.h"

#include "base/log.h"

#include <cstdio>

namespace tav::server {

namespace {

bool g_echo = false;

void write(const char *level, const QString &message)
{
    writeLogLine(QString::fromLatin1(level), message);
    if (g_echo) {
        const QByteArray line = QByteArray(level) + "  " + message.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
}

} // namespace

void setLogEcho(bool echoToStandardError)
{
    g_echo = echoToStandardError;
}

void serverInfo(const QString &message)
{
    write("INFO", message);
}

void serverWarn(const QString &message)
{
    write("WARN", message);
}

void serverError(const QString &message)
{
    write("ERROR", message);
}

} // namespace tav::server
