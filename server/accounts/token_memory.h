#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

namespace tav::server {

// The bearer tokens found valid within the last minute, kept on the event loop by their SHA-256.
// What it knows decides only how work is queued and whether a large body is read at once; every
// request's token is still checked by its work on the storage workers.
class TokenMemory
{
public:
    TokenMemory();

    bool knows(const QString &token) const;
    void note(const QString &token);

private:
    QHash<QByteArray, qint64> m_valid;
    QElapsedTimer m_clock;
};

} // namespace tav::server
