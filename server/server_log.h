#pragma once

// The server writes the same log lines as the application ("<time>  <LEVEL>  <message>" in
// tavrino.log of its data folder) and, when run as a service, echoes them to standard error so
// that the service manager's journal has them too.

#include <QString>

namespace tav::server {

void setLogEcho(bool echoToStandardError);

void serverInfo(const QString &message);
void serverWarn(const QString &message);
void serverError(const QString &message);

} // namespace tav::server
