#pragma once

#include "server/accounts/crypto.h"
#include "server/limits.h"
#include "server/vendor/vendor_api.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav {
class Clock;
}

namespace tav::server {

struct ServerConfig
{
    QString dataDirectory; // SQLite database, log, lock and the administration socket
    QString databaseUrl; // postgresql://…; empty: SQLite in the data folder
    QHostAddress listenAddress = QHostAddress::LocalHost;
    quint16 port = 8790;
    QString tlsCertificate; // PEM files; both given: HTTPS and WSS
    QString tlsKey;
    bool allowPlainHttp = false; // plain HTTP on an address other than loopback
    QString publicUrl; // the base of invite links; empty: derived from the above
    QString sendmailCommand;
    QString mailFrom;
    HashCost hashCost = HashCost::Normal;
    int databaseCheckMs = 10'000; // how often an idle PostgreSQL connection is tried
    WorkerLimits workers;
    GuardLimits guard;
    SyncLimits sync;
    LiveLimits live;
    VendorSettings vendor;
    const Clock *clock = nullptr; // none: the system clock

    // The base URL for invite links and messages, without a trailing "/": publicUrl, else made
    // of the address and the port (listeningPort when given: the one the server really got).
    QString effectivePublicUrl(std::optional<quint16> listeningPort = std::nullopt) const;
    QString sqliteFile() const;
    QString adminSocketPath() const;
};

// What the command line asks for: run the server, or run one administration command.
struct CommandLine
{
    ServerConfig config;
    QString command; // empty: run the server
    QString spaceId;
    QString name;
    QString email;
    QString role;
    QString joinRole;
    QString keyFile; // update-key, sign-update
    QString file; // sign-update: the package
    qint64 colorIndex = 0;
    bool renew = false;
    QString error; // set when the command line is not usable
};

CommandLine parseCommandLine(const QStringList &arguments);
QString usageText();

} // namespace tav::server
