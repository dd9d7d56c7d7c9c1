#include "server/server_config.h"

#include <QCommandLineParser>
#include <QDir>

namespace tav::server {

namespace {

const QStringList kCommands = {
    QStringLiteral("create-space"),
    QStringLiteral("invite-link"),
    QStringLiteral("set-role"),
    QStringLiteral("remove-member"),
    QStringLiteral("list-spaces"),
    QStringLiteral("update-key"),
    QStringLiteral("sign-update"),
};

QString defaultDataDirectory()
{
    const QString home = qEnvironmentVariable("HOME");
    return (home.isEmpty() ? QStringLiteral("/tmp") : home) + QStringLiteral("/.tavrino_server");
}

} // namespace

QString ServerConfig::effectivePublicUrl(std::optional<quint16> listeningPort) const
{
    if (!publicUrl.isEmpty()) {
        QString url = publicUrl;
        while (url.endsWith(u'/'))
            url.chop(1);
        return url;
    }
    const bool tls = !tlsCertificate.isEmpty();
    QString host = listenAddress.toString();
    if (listenAddress == QHostAddress::Any || listenAddress == QHostAddress::AnyIPv4
        || listenAddress == QHostAddress::AnyIPv6)
        host = QStringLiteral("127.0.0.1");
    else if (listenAddress.protocol() == QAbstractSocket::IPv6Protocol)
        host = u'[' + host + u']';
    return (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + host + u':'
        + QString::number(listeningPort.value_or(port));
}

QString ServerConfig::sqliteFile() const
{
    return dataDirectory + QStringLiteral("/tavrino-server.sqlite");
}

QString ServerConfig::adminSocketPath() const
{
    return dataDirectory + QStringLiteral("/tavrino-server.sock");
}

QString usageText()
{
    return QStringLiteral(
        "Usage: tavrino-server [options]            runs the server\n"
        "       tavrino-server <command> [options]  administration\n"
        "\n"
        "Storage:\n"
        "  --data DIR            data folder (SQLite database, log); default ~/.tavrino_server\n"
        "  --database URL        postgresql://user:password@host:port/database instead of SQLite\n"
        "Network:\n"
        "  --listen ADDRESS      address to listen on (default 127.0.0.1)\n"
        "  --port N              port (default 8790)\n"
        "  --tls-cert FILE       PEM certificate (chain); with --tls-key: HTTPS and WSS\n"
        "  --tls-key FILE        PEM private key\n"
        "  --allow-plain-http    allow plain HTTP on an address other than loopback\n"
        "  --public-url URL      base of invite links (default from address and port)\n"
        "Web service:\n"
        "  --version-file FILE   JSON answered by /api/version.php\n"
        "  --pages DIR           terms.html, privacy.html, downloads.html, changelog.html\n"
        "  --updates DIR         update packages, served at /updates/<name>\n"
        "  --sendmail COMMAND    sendmail-compatible command for e-mail codes (e.g.\n"
        "                        \"/usr/sbin/sendmail -t -i\"); without it codes go to the log\n"
        "  --mail-from ADDRESS   sender of the code mails\n"
        "  --watch-timeout SEC   long-poll time-out in seconds (1..39, default 30)\n"
        "Limits:\n"
        "  --max-connections N   HTTP and live connections in all (default 10000)\n"
        "  --max-connections-per-address N\n"
        "                        connections of one client address (default 256)\n"
        "  --trusted-proxy ADDRESS\n"
        "                        a proxy whose X-Forwarded-For names the client; its own\n"
        "                        connections count towards --max-connections only (repeatable)\n"
        "  --head-timeout SEC    time for a request's headers to arrive (default 10)\n"
        "  --body-budget MIB     request bodies being received, all together (default 96)\n"
        "  --password-threads N  threads that hash passwords (default a quarter of the cores)\n"
        "  --password-queue N    hashes running or waiting before sign-ins get 503 (default 32)\n"
        "  --database-threads N  threads with a database connection each (default 4)\n"
        "  --sign-in-rate N      sign-ins and registrations per client address and minute\n"
        "                        (default 30)\n"
        "  --join-rate N         invite codes tried per client address and minute, as many at\n"
        "                        once (default 10 a minute, 20 at once)\n"
        "  --live-per-account N  live connections of one account (default 16)\n"
        "  --live-per-space N    live connections watching or in one space (default 500)\n"
        "\n"
        "Commands (use the same --data or --database as the server):\n"
        "  create-space --name NAME --owner EMAIL [--color N] [--join-role editor|viewer]\n"
        "  invite-link --space ID [--renew]\n"
        "  set-role --space ID --email EMAIL --role owner|editor|viewer\n"
        "  remove-member --space ID --email EMAIL\n"
        "  list-spaces\n"
        "  update-key --key FILE                 makes the update signing key pair\n"
        "  sign-update --key FILE --file PACKAGE prints groesse and ed25519 of a package\n");
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    ServerConfig &config = result.config;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption data(QStringLiteral("data"), QString(), QStringLiteral("dir"));
    const QCommandLineOption database(QStringLiteral("database"), QString(), QStringLiteral("url"));
    const QCommandLineOption listen(QStringLiteral("listen"), QString(), QStringLiteral("address"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("n"));
    const QCommandLineOption cert(QStringLiteral("tls-cert"), QString(), QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("tls-key"), QString(), QStringLiteral("file"));
    const QCommandLineOption plain(QStringLiteral("allow-plain-http"), QString());
    const QCommandLineOption publicUrl(
        QStringLiteral("public-url"), QString(), QStringLiteral("url"));
    const QCommandLineOption versionFile(
        QStringLiteral("version-file"), QString(), QStringLiteral("file"));
    const QCommandLineOption pages(QStringLiteral("pages"), QString(), QStringLiteral("dir"));
    const QCommandLineOption updates(QStringLiteral("updates"), QString(), QStringLiteral("dir"));
    const QCommandLineOption keyFile(QStringLiteral("key"), QString(), QStringLiteral("file"));
    const QCommandLineOption file(QStringLiteral("file"), QString(), QStringLiteral("file"));
    const QCommandLineOption sendmail(QStringLiteral("sendmail"), QString(), QStringLiteral("cmd"));
    const QCommandLineOption mailFrom(QStringLiteral("mail-from"), QString(), QStringLiteral("a"));
    const QCommandLineOption watchTimeout(
        QStringLiteral("watch-timeout"), QString(), QStringLiteral("s"));
    const QCommandLineOption maxConnections(
        QStringLiteral("max-connections"), QString(), QStringLiteral("n"));
    const QCommandLineOption maxPerAddress(
        QStringLiteral("max-connections-per-address"), QString(), QStringLiteral("n"));
    const QCommandLineOption trustedProxy(
        QStringLiteral("trusted-proxy"), QString(), QStringLiteral("address"));
    const QCommandLineOption headTimeout(
        QStringLiteral("head-timeout"), QString(), QStringLiteral("s"));
    const QCommandLineOption bodyBudget(
        QStringLiteral("body-budget"), QString(), QStringLiteral("mib"));
    const QCommandLineOption passwordThreads(
        QStringLiteral("password-threads"), QString(), QStringLiteral("n"));
    const QCommandLineOption passwordQueue(
        QStringLiteral("password-queue"), QString(), QStringLiteral("n"));
    const QCommandLineOption databaseThreads(
        QStringLiteral("database-threads"), QString(), QStringLiteral("n"));
    const QCommandLineOption signInRate(
        QStringLiteral("sign-in-rate"), QString(), QStringLiteral("n"));
    const QCommandLineOption joinRate(QStringLiteral("join-rate"), QString(), QStringLiteral("n"));
    const QCommandLineOption livePerAccount(
        QStringLiteral("live-per-account"), QString(), QStringLiteral("n"));
    const QCommandLineOption livePerSpace(
        QStringLiteral("live-per-space"), QString(), QStringLiteral("n"));
    const QCommandLineOption space(QStringLiteral("space"), QString(), QStringLiteral("id"));
    const QCommandLineOption name(QStringLiteral("name"), QString(), QStringLiteral("name"));
    const QCommandLineOption owner(QStringLiteral("owner"), QString(), QStringLiteral("email"));
    const QCommandLineOption email(QStringLiteral("email"), QString(), QStringLiteral("email"));
    const QCommandLineOption role(QStringLiteral("role"), QString(), QStringLiteral("role"));
    const QCommandLineOption joinRole(QStringLiteral("join-role"), QString(), QStringLiteral("r"));
    const QCommandLineOption color(QStringLiteral("color"), QString(), QStringLiteral("n"));
    const QCommandLineOption renew(QStringLiteral("renew"), QString());
    const QCommandLineOption help(
        QStringList {QStringLiteral("help"), QStringLiteral("h")}, QString());
    parser.addOptions({data, database, listen, port, cert, key, plain, publicUrl, versionFile,
        pages, sendmail, mailFrom, watchTimeout, maxConnections, maxPerAddress, trustedProxy,
        headTimeout, bodyBudget, passwordThreads, passwordQueue, databaseThreads, signInRate,
        joinRate, livePerAccount, livePerSpace, space, name, owner, email, role, joinRole, color,
        renew, help, updates, keyFile, file});
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    if (parser.isSet(help)) {
        result.command = QStringLiteral("help");
        return result;
    }

    config.dataDirectory
        = parser.isSet(data) ? QDir(parser.value(data)).absolutePath() : defaultDataDirectory();
    config.databaseUrl = parser.value(database);
    if (parser.isSet(listen)) {
        if (!config.listenAddress.setAddress(parser.value(listen))) {
            result.error = QStringLiteral("--listen needs an IP address");
            return result;
        }
    }
    if (parser.isSet(port)) {
        bool ok = false;
        const uint value = parser.value(port).toUInt(&ok);
        if (!ok || value > 65535) {
            result.error = QStringLiteral("--port needs a number from 0 to 65535");
            return result;
        }
        config.port = static_cast<quint16>(value);
    }
    config.tlsCertificate = parser.value(cert);
    config.tlsKey = parser.value(key);
    if (config.tlsCertificate.isEmpty() != config.tlsKey.isEmpty()) {
        result.error = QStringLiteral("--tls-cert and --tls-key go together");
        return result;
    }
    config.allowPlainHttp = parser.isSet(plain);
    config.publicUrl = parser.value(publicUrl);
    config.vendor.versionFile = parser.value(versionFile);
    config.vendor.pagesDirectory = parser.value(pages);
    if (parser.isSet(updates))
        config.vendor.updatesDirectory = QDir(parser.value(updates)).absolutePath();
    config.sendmailCommand = parser.value(sendmail);
    config.mailFrom = parser.value(mailFrom);
    if (parser.isSet(watchTimeout)) {
        bool ok = false;
        const int seconds = parser.value(watchTimeout).toInt(&ok);
        if (!ok || seconds < 1 || seconds > 39) {
            result.error = QStringLiteral("--watch-timeout needs 1 to 39 seconds");
            return result;
        }
        config.sync.watchTimeoutMs = seconds * 1000;
    }

    // A whole number in [min, max] for the option, or the error set.
    auto number
        = [&](const QCommandLineOption &option, qint64 min, qint64 max, auto &target) -> bool {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const qint64 value = parser.value(option).toLongLong(&ok);
        if (!ok || value < min || value > max) {
            result.error = QStringLiteral("--%1 needs a number from %2 to %3")
                               .arg(option.names().first())
                               .arg(min)
                               .arg(max);
            return false;
        }
        target = static_cast<std::remove_reference_t<decltype(target)>>(value);
        return true;
    };
    qint64 headSeconds = config.guard.headTimeoutMs / 1000;
    qint64 budgetMib = config.guard.bodyBudgetBytes / (qint64 {1024} * 1024);
    qint64 joinsPerMinute = 0; // 0: the default budget stays
    if (!number(maxConnections, 1, 1'000'000, config.guard.maxConnections)
        || !number(maxPerAddress, 1, 1'000'000, config.guard.maxConnectionsPerAddress)
        || !number(headTimeout, 1, 600, headSeconds) || !number(bodyBudget, 1, 65'536, budgetMib)
        || !number(passwordThreads, 1, 256, config.workers.passwordThreads)
        || !number(passwordQueue, 1, 100'000, config.workers.passwordJobs)
        || !number(databaseThreads, 1, 256, config.workers.databaseThreads)
        || !number(signInRate, 1, 100'000, config.sync.authPerAddress.perMinute)
        || !number(joinRate, 1, 100'000, joinsPerMinute)
        || !number(livePerAccount, 1, 100'000, config.live.maxConnectionsPerAccount)
        || !number(livePerSpace, 1, 1'000'000, config.live.maxConnectionsPerSpace))
        return result;
    config.guard.headTimeoutMs = static_cast<int>(headSeconds * 1000);
    config.guard.bodyBudgetBytes = budgetMib * 1024 * 1024;
    config.guard.budgetsFitLargestRequest();
    config.sync.authPerAddress.burst = static_cast<int>(config.sync.authPerAddress.perMinute);
    if (joinsPerMinute > 0)
        config.sync.joinPerAddress
            = {static_cast<int>(joinsPerMinute), static_cast<double>(joinsPerMinute)};
    // A quarter of the password places is kept for clients that signed in lately.
    config.workers.passwordJobsKept = config.workers.passwordJobs / 4;
    for (const QString &text : parser.values(trustedProxy)) {
        QHostAddress address;
        if (!address.setAddress(text)) {
            result.error = QStringLiteral("--trusted-proxy needs an IP address");
            return result;
        }
        config.guard.trustedProxies.append(address);
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        result.error = QStringLiteral("one command at a time");
        return result;
    }
    if (!positional.isEmpty()) {
        result.command = positional.first();
        if (!kCommands.contains(result.command)) {
            result.error = QStringLiteral("unknown command: ") + result.command;
            return result;
        }
    }
    result.spaceId = parser.value(space);
    result.name = parser.value(name);
    result.email = parser.isSet(owner) ? parser.value(owner) : parser.value(email);
    result.role = parser.value(role);
    result.joinRole = parser.value(joinRole);
    result.renew = parser.isSet(renew);
    result.keyFile = parser.value(keyFile);
    result.file = parser.value(file);
    if (parser.isSet(color)) {
        bool ok = false;
        result.colorIndex = parser.value(color).toLongLong(&ok);
        if (!ok) {
            result.error = QStringLiteral("--color needs a whole number");
            return result;
        }
    }
    return result;
}

} // namespace tav::server
