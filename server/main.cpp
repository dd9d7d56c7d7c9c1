#include "base/log.h"
#include "server/admin/admin_commands.h"
#include "server/server.h"
#include "server/server_config.h"
#include "server/server_log.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Request bodies, socket buffers and replies of megabytes come and go all the time. By default
// the C library maps every block above a threshold afresh and gives it back when freed, so each
// large body is copied into pages the kernel must first provide one by one (on virtual machines
// some 10 ms per MiB, on the event loop). Kept in the heap, the freed pages are used again.
void keepLargeBlocksInTheHeap()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    keepLargeBlocksInTheHeap();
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
