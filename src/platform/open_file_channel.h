#pragma once

// The channel over which the desktop hands files to the running application. On Linux the
// files come from the command line: the first start takes its own, and a second start with
// files hands them over a local socket that only this user can reach, then exits. The running
// application takes the waiting files whenever it is ready (takePendingFiles).

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace tav::platform {

class OpenFileChannel : public QObject
{
    Q_OBJECT
public:
    explicit OpenFileChannel(QObject *parent = nullptr);
    ~OpenFileChannel() override;

    // The socket of the data directory: inside it when the path is short enough, else a name
    // derived from it.
    static QString socketNameFor(const QString &dataDirectory);
    // The file arguments of a command line (everything after the program that is not an
    // option), as absolute paths.
    static QStringList filesFromArguments(const QStringList &arguments);
    // A second start: hands the files to the running application and waits for its answer.
    // False when nobody listens or the answer does not come in time.
    static bool handOver(const QString &socketName, const QStringList &files, int timeoutMs = 3000);

    // The running application: listens for second starts (user-only socket).
    bool listen(const QString &socketName);
    // Files waiting to be taken, for example the first start's own.
    void addPendingFiles(const QStringList &files);
    // The waiting files, each handed out once.
    QStringList takePendingFiles();

signals:
    // New files are waiting.
    void filesOpened();

private:
    QLocalServer *m_server = nullptr;
    QStringList m_pending;
};

} // namespace tav::platform
