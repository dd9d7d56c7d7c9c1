#pragma once

// The one database connection of a server instance (or of an administration command): SQLite in
// the data folder, or PostgreSQL when given a connection URL. One schema and the same statements
// serve both; every value reaches SQL as a bound parameter of a prepared statement, never as
// part of the statement text.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>

class QSqlQuery;

namespace tav::server {

class StorageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using SqlRow = QList<QVariant>;

// SQL NULL, and an optional text as a bindable value. A null QString binds as an empty text.
QVariant sqlNull();
QVariant sqlText(const std::optional<QString> &text);

class Database : public QObject
{
    Q_OBJECT
public:
    enum class Kind { SQLite, PostgreSQL };

    // Both throw StorageError when the database cannot be opened or its schema made. prepare:
    // make the schema (and, for SQLite, the files private); the further connections of a
    // server that has done so once leave it out.
    static std::unique_ptr<Database> openSqlite(const QString &file, bool prepare = true);
    static std::unique_ptr<Database> openPostgres(const QString &url, bool prepare = true);

    ~Database() override;

    Kind kind() const { return m_kind; }

    // Runs a statement with positional "?" parameters; returns the number of affected rows.
    qint64 exec(const QString &sql, const QVariantList &binds = {});
    // Runs a query and returns all its rows; SQL NULL reads as an invalid QVariant.
    QList<SqlRow> select(const QString &sql, const QVariantList &binds = {});
    std::optional<SqlRow> selectOne(const QString &sql, const QVariantList &binds = {});

    // Cross-instance notices over PostgreSQL LISTEN/NOTIFY. listen() subscribes this connection
    // to the channel; notified() then carries the payloads sent by other connections. Both do
    // nothing on SQLite.
    bool listen(const QString &channel);
    void notify(const QString &channel, const QString &payload);

    // A write transaction; rolled back when it ends without commit(). Not nested.
    class Transaction
    {
    public:
        explicit Transaction(Database &db);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit();

    private:
        Database &m_db;
        bool m_done = false;
    };

signals:
    void notified(const QString &payload);

private:
    explicit Database(Kind kind);
    void ensureSchema();
    // Statements without parameters that cannot be prepared (transaction control, schema).
    void execDirect(const QString &sql);
    void execDirectOnce(const QString &sql);
    // Runs f; when it fails because a PostgreSQL connection broke (a restart or fail-over of
    // the database, a cut idle connection), opens the connection again and runs f once more.
    // Inside a transaction the failure goes to the caller, whose whole unit then fails.
    template <typename F> auto retrying(F &&f) -> decltype(f());
    bool connectionLost();
    void reconnect();
    QSqlQuery &statement(const QString &sql);
    void run(QSqlQuery &query, const QString &sql, const QVariantList &binds);

    Kind m_kind;
    QString m_connectionName;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_statements;
    QStringList m_channels;
    bool m_inTransaction = false;
};

} // namespace tav::server
