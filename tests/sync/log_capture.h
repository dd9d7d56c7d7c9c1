#pragma once

// The application log written into a temporary directory, for tests that check log lines.

#include "base/log.h"

#include <QFile>
#include <QTemporaryDir>

namespace tav::sync::testing {

class LogCapture
{
public:
    LogCapture() { openLogFile(m_dir.path()); }
    ~LogCapture() { resetLogForTesting(); }

    QString text() const
    {
        QFile f(m_dir.path() + QStringLiteral("/tavrino.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The messages of the lines after the start line, "<LEVEL>  <message>" each.
    QStringList entries() const
    {
        QStringList out;
        const QStringList lines = text().split(u'\n', Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < lines.size(); ++i)
            out.append(lines[i].section(QStringLiteral("  "), 1));
        return out;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace tav::sync::testing
