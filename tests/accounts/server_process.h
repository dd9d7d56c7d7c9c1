#pragma once

// A tavrino-server of this build, started as its own process on a free 127.0.0.1 port with a
// temporary data folder. Without a mail command the server writes every e-mail code to its log,
// where the tests read it.

#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace tav::accounts::testing {

class ServerProcess
{
public:
    ServerProcess();
    ~ServerProcess();

    // Starts the server and waits until its health check answers; false when it did not.
    bool start();
    // Further command-line options of the next start (--version-file, --updates ...).
    void setExtraArguments(const QStringList &arguments) { m_extraArguments = arguments; }
    // Stops the server. Until it starts again its port is held by a stand-in that closes every
    // connection at once: a client finds the server gone, and no other test's server can take
    // the port meanwhile and answer in its place.
    void stop();
    // Stops the server and starts it again on the same port with the same data.
    bool restart();
    // Runs an administrator command (create-space, invite-link, set-role, remove-member ...) on
    // the server's data; its standard output, or none when it failed.
    std::optional<QString> runCommand(const QStringList &arguments) const;
    // The invite link that create-space printed.
    static std::optional<QString> inviteLinkIn(const QString &output);
    // The space id that create-space printed.
    static std::optional<QString> spaceIdIn(const QString &output);

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // The last code the server made for the address, read from its log.
    std::optional<QString> lastEmailCode(const QString &email) const;
    // The number of codes made for the address so far.
    int emailCodeCount(const QString &email) const;
    QString log() const;

private:
    // Starts the server on the port and waits for its health check.
    bool launch(quint16 port);
    // Ends the server's process.
    void end();
    QString dataPath() const { return m_dir.filePath(QStringLiteral("data")); }

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QStringList m_extraArguments;
    std::unique_ptr<QTcpServer> m_standIn; // holds the port while the server is stopped
};

} // namespace tav::accounts::testing
