#pragma once

// A tavrino-server of this build, started as its own process on a free 127.0.0.1 port with a
// temporary data folder. Without a mail command the server writes every e-mail code to its log,
// where the tests read it.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace tav::accounts::testing {

class ServerProcess
{
public:
    ServerProcess();
    ~ServerProcess();

    // Starts the server and waits until its health check answers; false when it did not.
    bool start();
    void stop();

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // The last code the server made for the address, read from its log.
    std::optional<QString> lastEmailCode(const QString &email) const;
    // The number of codes made for the address so far.
    int emailCodeCount(const QString &email) const;
    QString log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace tav::accounts::testing
