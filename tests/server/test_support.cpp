/*
 * Hosts a real server for each test and gives the test clients that reach it over loopback
 * sockets. ServerTest::SetUp prepares the database, the configuration, the server and the HTTP
 * client in that order, and TearDown takes them apart in reverse. The waits for replies and live
 * messages go through waitUntil(), which runs Qt's event loop on the test's thread, so network
 * events are handled while a test waits. The PostgreSQL cluster is looked up once per process, at
 * the first need, and each PostgreSQL test gets a database of its own in it.
 */
#include "test_support.h"

#include "server/accounts/crypto.h"
#include "server/admin/admin_commands.h"
#include "server/server_log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUrlQuery>

namespace tav::server::test {

namespace {

// The tests drive Qt's event loop, which needs an application object.
class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // TAV_TEST_SERVER_LOG=1 shows the server's log lines while debugging a test.
        setLogEcho(!qEnvironmentVariableIsEmpty("TAV_TEST_SERVER_LOG"));
        // Qt allows one application object per process, so one that exists already is kept.
        if (QCoreApplication::instance())
            return;
        // QCoreApplication keeps references to argc and argv for its whole life, hence the static
        // storage.
        static int argc = 1;
        static char name[] = "tav_server_test";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives until the process ends
    }
};

// Initialising this constant registers the environment before main() runs the tests. GoogleTest
// takes ownership of the object.
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

HttpReply readReply(QNetworkReply *reply)
{
    HttpReply result;
    // Without an HTTP answer, as after a refused connection, the attribute is missing and toInt()
    // gives 0. A status of 0 therefore means that no answer came.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // A prefix test, so that "application/json; charset=utf-8" counts too. A body that does not
    // parse leaves json null and does not fail here; the test still sees the status and the raw
    // body.
    if (result.contentType.startsWith("application/json")) {
        try {
            result.json = parseJson(result.body.toStdString());
        } catch (const std::exception &) { }
    }
    return result;
}

} // namespace

// The result becomes the end of the test's name, as in
// Storage/TransportTest.RoutesAndMethods/SQLite. GoogleTest accepts only letters, digits and
// underscores there.
std::string backendName(const ::testing::TestParamInfo<Backend> &info)
{
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Wakes the blocking wait below when the deadline passes without any other event.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(timeoutMs);
    // The condition is asked before any event is handled, so one that already holds returns at
    // once. It is asked again after each round of events and may have side effects, as in
    // waitFor(); once it has returned true it is not called again.
    while (!pred()) {
        // One last look, since the events handled just before the deadline may have made the
        // condition true.
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        // processEvents() leaves out deferred deletions when no exec() loop is running. Without
        // this line, objects given to deleteLater() would pile up during the waits.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

QNetworkReply *HttpClient::start(
    const QByteArray &method, const QString &path, const QByteArray &body, const QString &token)
{
    QNetworkRequest request(QUrl(m_base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // An empty token sends no Authorization header at all, which is how a test acts as a
    // signed-out client.
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // The caller has to pass the reply to finish() or delete it.
    QNetworkReply *reply = m_manager.sendCustomRequest(request, method, body);
    // Called before the TLS handshake can run, so that the self-signed test certificate is
    // accepted.
    reply->ignoreSslErrors();
    return reply;
}

HttpReply HttpClient::finish(QNetworkReply *reply, int timeoutMs)
{
    // On a timeout the request is aborted and the result keeps its defaults: status 0 and an empty
    // body. Tests thus fail on their status check instead of hanging.
    const bool done = waitUntil([reply] { return reply->isFinished(); }, timeoutMs);
    HttpReply result;
    if (done)
        result = readReply(reply);
    else
        reply->abort();
    // The reply must not be used after this call. Its deletion happens in a later waitUntil() or
    // in TearDown.
    reply->deleteLater();
    return result;
}

HttpReply HttpClient::send(
    const QByteArray &method, const QString &path, const QByteArray &body, const QString &token)
{
    return finish(start(method, path, body, token));
}

HttpReply HttpClient::get(const QString &path, const QString &token)
{
    return send("GET", path, QByteArray(), token);
}

HttpReply HttpClient::post(const QString &path, const Json &body, const QString &token)
{
    return send("POST", path, QByteArray::fromStdString(dumpJson(body)), token);
}

HttpReply HttpClient::postRaw(const QString &path, const QByteArray &body, const QString &token)
{
    return send("POST", path, body, token);
}

HttpReply HttpClient::del(const QString &path, const Json &body, const QString &token)
{
    return send("DELETE", path, QByteArray::fromStdString(dumpJson(body)), token);
}

LiveClient::LiveClient(const QUrl &url, bool ignoreSslErrors)
    : m_url(url)
{
    // Messages are queued in the order they arrive, whether or not a test is waiting. Text that is
    // not JSON fails the test and is not queued, so the waits see parsed messages only.
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        try {
            m_received.append(parseJson(text.toStdString()));
        } catch (const std::exception &) {
            ADD_FAILURE() << "the server sent a message that is not JSON: " << text.toStdString();
        }
    });
    // Ends the wait in open() early when the connection closes before it was usable. Nothing sets
    // the flag back.
    connect(&m_socket, &QWebSocket::disconnected, this, [this] { m_closed = true; });
    if (ignoreSslErrors)
        connect(&m_socket, &QWebSocket::sslErrors, this, [this] { m_socket.ignoreSslErrors(); });
}

LiveClient::~LiveClient()
{
    // Runs while the members still exist, since a disconnected signal sent from here writes to
    // m_closed.
    m_socket.abort();
}

bool LiveClient::open()
{
    m_socket.open(m_url);
    waitUntil([this] { return isOpen() || m_closed; });
    return isOpen();
}

bool LiveClient::signIn(const QString &token)
{
    // An open socket is used as it is. True means that "hello" was sent, not that the server
    // accepted the token; a test learns that from the messages that follow.
    if (!isOpen() && !open())
        return false;
    Json hello = Json::object();
    hello["type"] = "hello";
    hello["token"] = token.toStdString();
    send(hello);
    return true;
}

void LiveClient::send(const Json &message)
{
    sendText(QString::fromStdString(dumpJson(message)));
}

void LiveClient::sendText(const QString &text)
{
    m_socket.sendTextMessage(text);
}

std::optional<Json> LiveClient::waitFor(
    const std::function<bool(const Json &)> &match, int timeoutMs)
{
    std::optional<Json> found;
    // Scans from the oldest message and removes the first match only; the others keep their
    // places. With a, b, a in the queue, waiting for b leaves a, a. The same message may be
    // offered to match() many times, so match() should depend on nothing but its argument.
    auto take = [&] {
        for (qsizetype i = 0; i < m_received.size(); ++i) {
            if (match(m_received[i])) {
                found = m_received.takeAt(i);
                return true;
            }
        }
        return false;
    };
    // The first scan comes before any waiting, so a message that arrived earlier is found at once.
    // On a timeout the result stays empty.
    waitUntil(take, timeoutMs);
    return found;
}

std::optional<Json> LiveClient::waitForType(const std::string &type, int timeoutMs)
{
    return waitFor([&](const Json &m) { return m.value("type", "") == type; }, timeoutMs);
}

int LiveClient::count(const std::string &type) const
{
    int n = 0;
    for (const Json &m : m_received)
        n += m.value("type", "") == type ? 1 : 0;
    return n;
}

namespace {

// The PostgreSQL cluster the tests use: the one named by TAV_TEST_POSTGRES_URL, else the one
// CTest started for the run (its URL is in the file named by TAV_TEST_POSTGRES_URL_FILE), else
// a throwaway cluster of this process's own, started at the first need and removed at the end.
struct PostgresCluster
{
    // Empty when no cluster can be used.
    QString url;
    QString unavailable; // why there is none: the PostgreSQL tests are skipped
    QString error; // why starting one failed: the PostgreSQL tests fail
    // The script's state folder, set only when this process tried to start a cluster. The folder
    // is deleted together with this object.
    std::unique_ptr<QTemporaryDir> ownState;
};

// Lets TearDown find out without calling postgresCluster(), which would start a cluster in a run
// that never needed one.
bool g_ownCluster = false; // a cluster of this process's own is running

QString testPostgresScript()
{
    return qEnvironmentVariable("TAV_TEST_SOURCE_DIR") + QStringLiteral("/scripts/test-postgres");
}

PostgresCluster findPostgresCluster()
{
    PostgresCluster cluster;
    cluster.url = qEnvironmentVariable("TAV_TEST_POSTGRES_URL");
    if (!cluster.url.isEmpty())
        return cluster;
    // An unset variable gives an empty file name. In that case, and when the file cannot be read
    // or is blank, the search goes on to a cluster of this process's own.
    QFile given(qEnvironmentVariable("TAV_TEST_POSTGRES_URL_FILE"));
    if (!given.fileName().isEmpty() && given.open(QIODevice::ReadOnly)) {
        cluster.url = QString::fromUtf8(given.readAll()).trimmed();
        if (!cluster.url.isEmpty())
            return cluster;
    }
    cluster.ownState = std::make_unique<QTemporaryDir>();
    QProcess start;
    start.start(QStringLiteral("bash"),
        {testPostgresScript(), QStringLiteral("start"), cluster.ownState->path()});
    // Waits up to five minutes, since 300000 is in milliseconds.
    const bool finished = start.waitForFinished(300000);
    const QString output = QString::fromUtf8(start.readAllStandardOutput()).trimmed();
    // The exit code means something only after a normal exit, so a timeout and a crash are checked
    // first. All three set error, which makes the PostgreSQL tests fail instead of being skipped.
    if (!finished || start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0) {
        cluster.error = QStringLiteral("could not start a PostgreSQL test cluster: ")
            + QString::fromUtf8(start.readAllStandardError()).trimmed();
        return cluster;
    }
    // The script reports success by leaving the address in a file named url. If it ends with 0 but
    // there is no address, its standard output is kept as the reason for skipping.
    QFile own(cluster.ownState->filePath(QStringLiteral("url")));
    if (own.open(QIODevice::ReadOnly))
        cluster.url = QString::fromUtf8(own.readAll()).trimmed();
    g_ownCluster = !cluster.url.isEmpty();
    if (cluster.url.isEmpty())
        cluster.unavailable = output;
    return cluster;
}

PostgresCluster &postgresCluster()
{
    // The static local runs the search at the first call and keeps its result, a failure included,
    // so a cluster that did not start is not tried again for each test. Runs with SQLite tests
    // alone never get here.
    static PostgresCluster cluster = findPostgresCluster();
    return cluster;
}

// Removes the cluster of this process's own after the last test. (Should the process die
// first, the script removes it once it notices.)
class PostgresEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (!g_ownCluster)
            return;
        // Cleared before the script runs, so a second TearDown does not stop the cluster twice.
        g_ownCluster = false;
        // Waits for the script to end. The state folder it is given still exists, because the
        // static cluster object is destroyed later.
        QProcess::execute(QStringLiteral("bash"),
            {testPostgresScript(), QStringLiteral("stop"), postgresCluster().ownState->path()});
    }
};

const auto *const g_postgresEnvironment
    = ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

} // namespace

QString PostgresDatabase::maintenanceUrl()
{
    // The first call may start a cluster and block for as long as that takes.
    return postgresCluster().url;
}

QString PostgresDatabase::unavailableReason()
{
    return postgresCluster().unavailable;
}

QString PostgresDatabase::startError()
{
    return postgresCluster().error;
}

namespace {

// Runs one statement on the maintenance database.
void maintenance(const QString &sql)
{
    const QUrl url(PostgresDatabase::maintenanceUrl());
    const QString connection = QStringLiteral("tav-test-maintenance");
    {
        // The database and query objects live in this inner block because removeDatabase() must
        // run after both are gone; otherwise Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(url.host());
        // 5432 applies when the URL names no port.
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setPassword(url.password());
        // Drops the leading slash: "/postgres" becomes "postgres".
        db.setDatabaseName(url.path().mid(1));
        // Failures here are recorded without ending the test, so that constructors and destructors
        // can use this function as well.
        if (!db.open())
            ADD_FAILURE() << "maintenance connection: " << db.lastError().text().toStdString();
        QSqlQuery query(db);
        if (!query.exec(sql))
            ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace

void terminateConnections(const QString &url)
{
    // The database name is the URL's path without its slash. The statement runs on the maintenance
    // database, so it does not end its own connection when the URL names a test database.
    const QString name = QUrl(url).path().mid(1);
    maintenance(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                               "WHERE datname = '%1'")
                    .arg(name));
}

PostgresDatabase::PostgresDatabase()
    : m_name(QStringLiteral("tavtest_") + newId())
{
    // CREATE DATABASE takes no bound parameters, so the name goes into the text unquoted and must
    // be a plain identifier. PostgreSQL would fold capitals to lower case here, while the URL
    // below keeps them.
    maintenance(QStringLiteral("CREATE DATABASE ") + m_name);
    QUrl url(maintenanceUrl());
    // Replaces the path alone; host, port, user and password stay those of the cluster.
    url.setPath(u'/' + m_name);
    m_url = url.toString();
}

PostgresDatabase::~PostgresDatabase()
{
    // PostgreSQL refuses to drop a database that has open connections, and FORCE ends those first.
    // IF EXISTS keeps a failed creation from causing a second failure here.
    maintenance(
        QStringLiteral("DROP DATABASE IF EXISTS ") + m_name + QStringLiteral(" WITH (FORCE)"));
}

void ServerTest::SetUp()
{
    initCrypto();
    if (GetParam() == Backend::PostgreSQL) {
        // No cluster has two outcomes: one that failed to start fails the test, one that is
        // unavailable skips it. Both leave SetUp here, and TearDown then copes with the empty
        // pointers.
        if (PostgresDatabase::maintenanceUrl().isEmpty()) {
            ASSERT_TRUE(PostgresDatabase::startError().isEmpty())
                << PostgresDatabase::startError().toStdString();
            GTEST_SKIP() << PostgresDatabase::unavailableReason().toStdString();
        }
        // Must come before baseConfig(), which takes the database address from m_postgres.
        m_postgres = std::make_unique<PostgresDatabase>();
    }
    ASSERT_TRUE(m_dir.isValid());
    // A fixed starting time, so that results do not depend on the day of the run. Tests move it on
    // with advanceMicroseconds().
    m_clock.set(DateTime::utc(2026, 3, 4, 9, 0));
    ServerConfig config = baseConfig();
    // A fixture's changes come after the defaults, so they win, and before the start, so the
    // server sees them.
    configure(config);
    m_server = startServer(config);
    ASSERT_TRUE(m_server);
    // The client can be made only now, since the port is known once the server is listening.
    m_http = std::make_unique<HttpClient>(baseUrl(*m_server));
}

void ServerTest::TearDown()
{
    // The order matters: the client goes before the server it talks to, and the database is
    // dropped last, when the server that used it is gone.
    m_http.reset();
    m_server.reset();
    // Lets sockets and replies that were closed above finish their deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_postgres.reset();
}

ServerConfig ServerTest::baseConfig()
{
    ServerConfig config;
    config.dataDirectory = m_dir.filePath(QStringLiteral("data"));
    if (m_postgres)
        config.databaseUrl = m_postgres->url();
    config.listenAddress = QHostAddress::LocalHost;
    // Port 0 lets the system pick a free port, so tests can run side by side. The real one comes
    // from server.port().
    config.port = 0;
    config.hashCost = HashCost::Fast;
    // A pointer to the fixture's member: a server made from this configuration must not outlive
    // the test object.
    config.clock = &m_clock;
    return config;
}

std::unique_ptr<Server> ServerTest::startServer(const ServerConfig &config)
{
    auto server = std::make_unique<Server>(config);
    QString error;
    // A failed start is recorded and gives null, so callers have to check the pointer before using
    // it.
    if (!server->start(&error)) {
        ADD_FAILURE() << "server did not start: " << error.toStdString();
        return nullptr;
    }
    return server;
}

QString ServerTest::baseUrl(const Server &server) const
{
    // The scheme follows the certificate setting, so the same test code works for plain and TLS
    // servers.
    const bool tls = !server.config().tlsCertificate.isEmpty();
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(server.port());
}

QUrl ServerTest::liveUrl(const Server &server, const QString &path) const
{
    const bool tls = !server.config().tlsCertificate.isEmpty();
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(tls ? QStringLiteral("wss") : QStringLiteral("ws"))
                    .arg(server.port())
                    .arg(path));
}

ServerTest::Account ServerTest::signUp(
    const QString &name, const QString &email, const QString &password)
{
    Json body = {{"name", name.toStdString()}, {"email", email.toStdString()},
        {"password", password.toStdString()}, {"termsVersion", "1.1"}};
    const HttpReply reply = m_http->post(QStringLiteral("/auth/register"), body);
    // Does not end the test, so a caller that needs the account should assert that the token is
    // not empty.
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    Account account;
    account.token = QString::fromStdString(reply.json.value("token", ""));
    // Checked first because operator[] on a constant Json requires the key to exist.
    if (reply.json.contains("user"))
        account.id = QString::fromStdString(reply.json["user"].value("id", ""));
    account.email = email;
    return account;
}

std::pair<int, QString> ServerTest::admin(const QStringList &arguments)
{
    // Stands in for the program name, the first element of a real command line.
    QStringList all = {QStringLiteral("tavrino-server")};
    all += arguments;
    // Points the command at the running server's own data, so that the server sees what the
    // command changes.
    all += {QStringLiteral("--data"), m_dir.filePath(QStringLiteral("data"))};
    if (m_postgres)
        all += {QStringLiteral("--database"), m_postgres->url()};
    CommandLine commandLine = parseCommandLine(all);
    EXPECT_TRUE(commandLine.error.isEmpty()) << commandLine.error.toStdString();
    QString output;
    // Both streams write to one string, so the returned text holds normal output and error
    // messages together.
    QTextStream out(&output);
    QTextStream err(&output);
    const int code = runAdminCommand(commandLine, out, err);
    return {code, output};
}

ServerTest::CreatedSpace ServerTest::createSpace(
    const QString &ownerEmail, const QStringList &extraArguments)
{
    QStringList arguments = {QStringLiteral("create-space"), QStringLiteral("--name"),
        QStringLiteral("Team"), QStringLiteral("--owner"), ownerEmail};
    arguments += extraArguments;
    const auto [code, output] = admin(arguments);
    EXPECT_EQ(code, 0) << output.toStdString();
    CreatedSpace space;
    // The results are read from the command's printed text, so these prefixes must match its
    // wording. "Space created: " is 15 characters long, hence mid(15). The invite code is what
    // follows the last slash: a link ending in /join/abcd1234 gives abcd1234. Without an invite
    // line the code stays empty.
    for (const QString &line : output.split(u'\n')) {
        if (line.startsWith(QLatin1String("Space created: ")))
            space.id = line.mid(15).trimmed();
        if (line.startsWith(QLatin1String("Invite link: ")))
            space.inviteCode = line.section(u'/', -1).trimmed();
    }
    EXPECT_FALSE(space.id.isEmpty()) << output.toStdString();
    return space;
}

void ServerTest::join(const QString &token, const QString &code)
{
    const HttpReply reply
        = m_http->post(QStringLiteral("/spaces/join"), Json {{"code", code.toStdString()}}, token);
    // A refused join is recorded, but the test goes on.
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
}

} // namespace tav::server::test
