/*
 * Builds a plain-text mail around a code and pipes it to an external command without blocking the
 * event loop. sendCode starts the process and returns; a normal exit, a failed start or a timeout
 * later ends in one shared completion step that reports the result. The process and its timer
 * belong to the sender, so destroying it ends a delivery still under way.
 */
#include "server/accounts/mail_sender.h"

#include "server/server_log.h"

#include <QProcess>
#include <QTimer>

#include <memory>

namespace tav::server {

namespace {

// Header values never carry line breaks or other control characters (header injection).
QString headerSafe(const QString &text, qsizetype maxLength)
{
    QString out;
    for (QChar c : text) {
        if (c.category() != QChar::Other_Control && c != QChar::LineSeparator
            && c != QChar::ParagraphSeparator)
            out.append(c);
    }
    return out.left(maxLength);
}

} // namespace

MailSender::MailSender(QString command, QString from, int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_command(std::move(command))
    , m_from(std::move(from))
    , m_timeoutMs(timeoutMs)
{ }

QByteArray MailSender::message(const QString &email, const QString &name, const QString &code) const
{
    // A name of nothing but blanks or control characters becomes empty here and gets the plain
    // "Hello," greeting.
    const QString greeting = headerSafe(name, 100).trimmed();
    QString text;
    if (!m_from.isEmpty())
        text += QStringLiteral("From: ") + headerSafe(m_from, 254) + QStringLiteral("\n");
    text += QStringLiteral("To: ") + headerSafe(email, 254) + QStringLiteral("\n");
    text += QStringLiteral("Subject: Your Tavrino code: ") + code + QStringLiteral("\n");
    // The empty line at the end separates the headers from the body, so further headers must go
    // before it.
    text += QStringLiteral("MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
                           "Content-Transfer-Encoding: 8bit\n\n");
    text += greeting.isEmpty() ? QStringLiteral("Hello,\n\n")
                               : QStringLiteral("Hello ") + greeting + QStringLiteral(",\n\n");
    text += QStringLiteral(
        "your confirmation code for Tavrino is %1. It is valid for 15 minutes.\n\n"
        "If you did not ask for it, you can ignore this message.\n")
                .arg(code);
    return text.toUtf8();
}

void MailSender::sendCode(
    const QString &email, const QString &name, const QString &code, std::function<void(bool)> done)
{
    if (m_command.trimmed().isEmpty()) {
        serverInfo(QStringLiteral("E-Mail-Code für %1: %2 (kein Mailversand eingerichtet)")
                       .arg(email, code));
        // Deferred so that done runs after sendCode has returned, as it does with a real command.
        QTimer::singleShot(0, this, [done = std::move(done)] { done(true); });
        return;
    }
    QStringList args = QProcess::splitCommand(m_command);
    const QString program = args.takeFirst();

    auto *process = new QProcess(this);
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    // Several signals can report the same delivery, for example a timeout followed by the exit of
    // the killed process. The shared callback is emptied before it is called, so later reports do
    // nothing. deleteLater is needed because this runs inside a signal of the process itself.
    auto complete = [process, finish](bool ok) {
        if (!*finish)
            return;
        auto callback = std::move(*finish);
        *finish = nullptr;
        process->deleteLater();
        callback(ok);
    };
    auto *timer = new QTimer(process);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, process, [process, complete, this] {
        serverWarn(QStringLiteral("Mailversand dauert zu lange: ") + m_command);
        process->kill();
        complete(false);
    });
    connect(process, &QProcess::finished, process,
        [process, complete](int exitCode, QProcess::ExitStatus status) {
            const bool ok = status == QProcess::NormalExit && exitCode == 0;
            if (!ok)
                serverWarn(QStringLiteral("Mailversand gescheitert: ")
                    + QString::fromUtf8(process->readAllStandardError()).trimmed());
            complete(ok);
        });
    connect(process, &QProcess::errorOccurred, process,
        [process, complete](QProcess::ProcessError error) {
            // A process that fails to start never emits finished, so it is completed here. A crash
            // does emit finished and is left to that handler.
            if (error != QProcess::FailedToStart)
                return;
            serverWarn(QStringLiteral("Mailprogramm startet nicht: ") + process->errorString());
            complete(false);
        });
    process->start(program, args);
    process->write(message(email, name, code));
    // The channel closes once the buffered message is written; a command reading to end of input
    // would otherwise keep waiting.
    process->closeWriteChannel();
    timer->start(m_timeoutMs);
}

} // namespace tav::server
