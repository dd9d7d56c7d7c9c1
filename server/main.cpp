#include "base/log.h"
#include "server/admin_commands.h"
#include "server/server.h"
#include "server/server_config.h"
#include "server/server_log.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrino-server"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    tav::server::CommandLine commandLine = tav::server::parseCommandLine(app.arguments());
    if (!commandLine.error.isEmpty()) {
        err << "tavrino-server: " << commandLine.error << "\n\n" << tav::server::usageText();
        return 2;
    }
    if (commandLine.command == QLatin1String("help")) {
        out << tav::server::usageText();
        return 0;
    }
    if (!commandLine.command.isEmpty())
        return tav::server::runAdminCommand(commandLine, out, err);

    tav::openLogFile(commandLine.config.dataDirectory);
    tav::server::setLogEcho(true);
    tav::server::Server server(commandLine.config);
    QString error;
    if (!server.start(&error)) {
        tav::server::serverError(QStringLiteral("Start fehlgeschlagen: ") + error);
        return 1;
    }
    return app.exec();
}
