#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace tav::server {

// Delivers e-mail codes through a sendmail-compatible command (the message with its headers on
// standard input, as "sendmail -t" reads it). Without a command the code is written to the
// server log, which is how a server without mail is used for testing.
class MailSender : public QObject
{
    Q_OBJECT
public:
    MailSender(QString command, QString from, int timeoutMs = 20'000, QObject *parent = nullptr);

    // Calls done(true) once the command has taken the message, done(false) when it failed,
    // could not be started or took too long. done runs on the event loop, exactly once.
    void sendCode(const QString &email, const QString &name, const QString &code,
        std::function<void(bool)> done);

    // The message as handed to the command.
    QByteArray message(const QString &email, const QString &name, const QString &code) const;

private:
    QString m_command;
    QString m_from;
    int m_timeoutMs;
};

} // namespace tav::server
