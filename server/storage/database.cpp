#include "server/storage/database.h"

#include "server/server_log.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>

namespace tav::server {

namespace {

std::atomic<int> g_connectionCounter {0};

// The whole schema. The column types are chosen so that SQLite and PostgreSQL read the same
// text: BIGINT for numbers and flags, TEXT for text and JSON, BYTEA for bytes (SQLite stores
// bound bytes as they are whatever the declared type).
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS users ("
    " id TEXT PRIMARY KEY, email TEXT NOT NULL, email_key TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL, password_hash TEXT NOT NULL, avatar TEXT,"
    " terms_version TEXT NOT NULL, created_at BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS tokens ("
    " token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, created_at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS tokens_by_user ON tokens (user_id)",
    "CREATE TABLE IF NOT EXISTS spaces ("
    " id TEXT PRIMARY KEY, name TEXT NOT NULL, color_index BIGINT NOT NULL,"
    " invite_code TEXT NOT NULL UNIQUE, join_role TEXT NOT NULL, version BIGINT NOT NULL,"
    " created_at BIGINT NOT NULL)",
    // position keeps the members in the order they joined, whatever the clocks of the
    // instances and administration commands that added them.
    "CREATE TABLE IF NOT EXISTS members ("
    " space_id TEXT NOT NULL, user_id TEXT NOT NULL, role TEXT NOT NULL,"
    " position BIGINT NOT NULL, joined_at BIGINT NOT NULL, PRIMARY KEY (space_id, user_id))",
    "CREATE INDEX IF NOT EXISTS members_by_user ON members (user_id)",
    // The current state of every record of a space: data is the record's JSON text, NULL for a
    // deleted record (tombstone); version is the space version of its last change.
    "CREATE TABLE IF NOT EXISTS records ("
    " space_id TEXT NOT NULL, collection TEXT NOT NULL, record_id TEXT NOT NULL, data TEXT,"
    " version BIGINT NOT NULL, PRIMARY KEY (space_id, collection, record_id))",
    "CREATE INDEX IF NOT EXISTS records_by_version ON records (space_id, version)",
    // Who changed what at which version; kept for the operator, never read by the protocol.
    "CREATE TABLE IF NOT EXISTS change_log ("
    " space_id TEXT NOT NULL, version BIGINT NOT NULL, collection TEXT NOT NULL,"
    " record_id TEXT NOT NULL, deleted BIGINT NOT NULL, user_id TEXT NOT NULL,"
    " changed_at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS change_log_by_space ON change_log (space_id, version)",
    "CREATE TABLE IF NOT EXISTS images ("
    " space_id TEXT NOT NULL, hash TEXT NOT NULL, mime TEXT NOT NULL, data BYTEA NOT NULL,"
    " created_at BIGINT NOT NULL, PRIMARY KEY (space_id, hash))",
    "CREATE TABLE IF NOT EXISTS avatars ("
    " hash TEXT PRIMARY KEY, mime TEXT NOT NULL, data BYTEA NOT NULL)",
    "CREATE TABLE IF NOT EXISTS feedback ("
    " id TEXT PRIMARY KEY, user_id TEXT, text TEXT NOT NULL, reply BIGINT NOT NULL,"
    " app_version TEXT NOT NULL, platform TEXT NOT NULL, created_at BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS usage_counts ("
    " day TEXT NOT NULL, event TEXT NOT NULL, count BIGINT NOT NULL,"
    " PRIMARY KEY (day, event))",
    "CREATE TABLE IF NOT EXISTS email_codes ("
    " email_key TEXT PRIMARY KEY, code_hash TEXT NOT NULL, expires_at BIGINT NOT NULL,"
    " tries_left BIGINT NOT NULL, sent_at BIGINT NOT NULL)",
    // Wrong e-mail codes per address in the current window, across renewed codes.
    "CREATE TABLE IF NOT EXISTS email_tries ("
    " email_key TEXT PRIMARY KEY, window_start BIGINT NOT NULL, tries BIGINT NOT NULL)",
    // What a running server tells the administration commands, such as the address its invite
    // links name.
    "CREATE TABLE IF NOT EXISTS server_facts (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
};

QString errorText(const QSqlError &error)
{
    QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

} // namespace

template <typename F> auto Database::retrying(F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const StorageError &) {
        if (m_kind != Kind::PostgreSQL || m_inTransaction || !connectionLost())
            throw;
        reconnect();
        return f();
    }
}

bool Database::connectionLost()
{
    QSqlQuery probe(QSqlDatabase::database(m_connectionName, false));
    return !probe.exec(QStringLiteral("SELECT 1"));
}

void Database::reconnect()
{
    serverWarn(QStringLiteral("Verbindung zur Datenbank verloren - neu verbinden"));
    m_statements.clear();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    db.close();
    if (!db.open())
        throw StorageError(
            "cannot reconnect to PostgreSQL: " + errorText(db.lastError()).toStdString());
    execDirectOnce(QStringLiteral("SET client_min_messages TO warning"));
    for (const QString &channel : std::as_const(m_channels))
        db.driver()->subscribeToNotification(channel);
}

QVariant sqlNull()
{
    return QVariant();
}

QVariant sqlText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : sqlNull();
}

Database::Database(Kind kind)
    : m_kind(kind)
    , m_connectionName(QStringLiteral("tavrino-server-%1").arg(++g_connectionCounter))
{ }

Database::~Database()
{
    m_statements.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::unique_ptr<Database> Database::openSqlite(const QString &file, bool prepare)
{
    // The database holds password hashes and every team's records: readable by the server's
    // user only, whatever the mode of the folder. SQLite gives its -wal and -shm files the mode
    // of the database file.
    const QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const QString &suffix : prepare
            ? QStringList {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}
            : QStringList {}) {
        QFile part(file + suffix);
        if (suffix.isEmpty() && !part.exists() && part.open(QIODevice::WriteOnly))
            part.close();
        if (part.exists() && !part.setPermissions(privateFile))
            throw StorageError("cannot make " + part.fileName().toStdString() + " private");
    }
    std::unique_ptr<Database> result(new Database(Kind::SQLite));
    QSqlDatabase db
        = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), result->m_connectionName);
    db.setDatabaseName(file);
    // Administration commands may write while the server runs; wait for the lock a while.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open())
        throw StorageError(
            "cannot open " + file.toStdString() + ": " + errorText(db.lastError()).toStdString());
    if (prepare)
        result->execDirect(QStringLiteral("PRAGMA journal_mode=WAL"));
    result->execDirect(QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (prepare)
        result->ensureSchema();
    return result;
}

std::unique_ptr<Database> Database::openPostgres(const QString &text, bool prepare)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()
        || (url.scheme() != QLatin1String("postgresql")
            && url.scheme() != QLatin1String("postgres")))
        throw StorageError("not a postgresql:// URL");
    std::unique_ptr<Database> result(new Database(Kind::PostgreSQL));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), result->m_connectionName);
    db.setHostName(url.host());
    db.setPort(url.port(5432));
    db.setUserName(url.userName());
    db.setPassword(url.password());
    QString name = url.path();
    if (name.startsWith(u'/'))
        name.remove(0, 1);
    db.setDatabaseName(name);
    // Everything of the query part goes to libpq as it is (sslmode, connect_timeout, ...);
    // "host" names a socket folder in place of the URL's host.
    QStringList options;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &[key, value] : items) {
        if (key == QLatin1String("host"))
            db.setHostName(value);
        else
            options.append(key + u'=' + value);
    }
    db.setConnectOptions(options.join(u';'));
    if (!db.open())
        throw StorageError(
            "cannot connect to PostgreSQL: " + errorText(db.lastError()).toStdString());
    connect(db.driver(), &QSqlDriver::notification, result.get(),
        [self = result.get()](
            const QString &, QSqlDriver::NotificationSource source, const QVariant &payload) {
            if (source != QSqlDriver::SelfSource)
                emit self->notified(payload.toString());
        });
    // "already exists, skipping" notices of the schema statements are no news.
    result->execDirect(QStringLiteral("SET client_min_messages TO warning"));
    if (prepare)
        result->ensureSchema();
    return result;
}

void Database::ensureSchema()
{
    Transaction transaction(*this);
    // Two instances starting at once over one PostgreSQL database must not race on the tables.
    if (m_kind == Kind::PostgreSQL)
        select(QStringLiteral("SELECT pg_advisory_xact_lock(7263001)"));
    for (const char *sql : kSchema)
        execDirect(QString::fromLatin1(sql));
    transaction.commit();
}

QSqlQuery &Database::statement(const QString &sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return **it;
    auto query = std::make_shared<QSqlQuery>(QSqlDatabase::database(m_connectionName, false));
    query->setForwardOnly(true);
    if (!query->prepare(sql))
        throw StorageError(
            errorText(query->lastError()).toStdString() + " in: " + sql.toStdString());
    return **m_statements.insert(sql, query);
}

void Database::run(QSqlQuery &query, const QString &sql, const QVariantList &binds)
{
    for (qsizetype i = 0; i < binds.size(); ++i) {
        const QVariant &value = binds[i];
        // An empty text is an empty text; only sqlNull() means NULL.
        if (value.metaType() == QMetaType::fromType<QString>() && value.toString().isNull())
            query.bindValue(static_cast<int>(i), QStringLiteral(""));
        else
            query.bindValue(static_cast<int>(i), value);
    }
    if (!query.exec()) {
        const QString text = errorText(query.lastError());
        query.finish();
        // A failed prepared statement may be unusable afterwards (PostgreSQL); prepare anew.
        m_statements.remove(sql);
        throw StorageError(text.toStdString());
    }
}

qint64 Database::exec(const QString &sql, const QVariantList &binds)
{
    return retrying([&] {
        QSqlQuery &query = statement(sql);
        run(query, sql, binds);
        const qint64 affected = query.numRowsAffected();
        query.finish();
        return affected;
    });
}

QList<SqlRow> Database::select(const QString &sql, const QVariantList &binds)
{
    return retrying([&] {
        QSqlQuery &query = statement(sql);
        run(query, sql, binds);
        QList<SqlRow> rows;
        while (query.next()) {
            const int columns = query.record().count();
            SqlRow row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i)
                row.append(query.isNull(i) ? QVariant() : query.value(i));
            rows.append(std::move(row));
        }
        query.finish();
        return rows;
    });
}

std::optional<SqlRow> Database::selectOne(const QString &sql, const QVariantList &binds)
{
    QList<SqlRow> rows = select(sql, binds);
    if (rows.isEmpty())
        return std::nullopt;
    return std::move(rows.first());
}

void Database::execDirect(const QString &sql)
{
    retrying([&] { execDirectOnce(sql); });
}

void Database::execDirectOnce(const QString &sql)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(sql))
        throw StorageError(
            errorText(query.lastError()).toStdString() + " in: " + sql.toStdString());
}

bool Database::listen(const QString &channel)
{
    if (m_kind != Kind::PostgreSQL)
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!m_channels.contains(channel))
        m_channels.append(channel);
    return db.driver()->subscribeToNotification(channel);
}

void Database::notify(const QString &channel, const QString &payload)
{
    if (m_kind != Kind::PostgreSQL)
        return;
    select(QStringLiteral("SELECT pg_notify(?, ?)"), {channel, payload});
}

Database::Transaction::Transaction(Database &db)
    : m_db(db)
{
    if (db.m_inTransaction)
        throw StorageError("nested transaction");
    // On SQLite the write lock is taken at once, so that two writers never deadlock on the
    // upgrade from a read lock.
    db.execDirect(
        db.m_kind == Kind::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    db.m_inTransaction = true;
}

Database::Transaction::~Transaction()
{
    if (m_done)
        return;
    m_db.m_inTransaction = false;
    try {
        m_db.execDirectOnce(QStringLiteral("ROLLBACK"));
    } catch (...) { }
}

void Database::Transaction::commit()
{
    m_db.execDirectOnce(QStringLiteral("COMMIT"));
    m_db.m_inTransaction = false;
    m_done = true;
}

} // namespace tav::server
