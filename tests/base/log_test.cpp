/*
 * Checks the log file: how it is created and rotated, how its lines look and what happens when it
 * cannot be written. The log is process-wide state reached through free functions, so the fixture
 * gives it a FakeClock before each test and resets it afterwards. A typical test calls openLogFile
 * with a temporary directory, writes through logInfo or its siblings and compares the bytes on
 * disk. The clock stands still until a test sets it, so whole lines can be compared, time
 * included.
 */
#include "base/clock.h"
#include "base/log.h"
#include "zone_guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tav {
namespace {

class LogTest : public ::testing::Test
{
protected:
    // The zone is fixed before the local time is set, so the result does not depend on the
    // machine. The directory in m_dir is not created here, which leaves that to openLogFile.
    void SetUp() override
    {
        m_zone.emplace("UTC");
        ASSERT_TRUE(m_tmp.isValid());
        m_dir = m_tmp.path() + QStringLiteral("/data");
        m_clock.set(DateTime::local(2026, 3, 4, 9, 5, 7, 123456));
        setLogClock(&m_clock);
    }
    // The log was given the address of m_clock, so it is reset while that member still exists.
    void TearDown() override { resetLogForTesting(); }

    QString logPath() const { return m_dir + QStringLiteral("/tavrino.log"); }
    // A file that cannot be opened gives a marker text, so it cannot pass for an empty one.
    QByteArray read(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeFileOfSize(const QString &path, qint64 size, char fill)
    {
        QDir().mkpath(m_dir);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, fill));
    }

    std::optional<testing::ZoneGuard> m_zone;
    QTemporaryDir m_tmp;
    QString m_dir;
    FakeClock m_clock;
};

const QByteArray kStart = "2026-03-04T09:05:07.123456  INFO  --- Tavrino gestartet ("
    + operatingSystemName().toUtf8() + ") ---\n";

TEST_F(LogTest, OpenCreatesPrivateFileAndWritesStartLine)
{
    openLogFile(m_dir);
    ASSERT_EQ(logFilePath(), logPath());
    EXPECT_EQ(read(logPath()), kStart);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(logPath().toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(m_dir.toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LogTest, RotatesOnlyAboveOneMebibyte)
{
    struct Case
    {
        qint64 size;
        bool rotated;
    };
    // Exactly 1'048'576 bytes stay in place and get the start line appended. One byte more moves
    // the content to .old, where it replaces the three bytes already there.
    for (Case c : {Case {1'048'576, false}, Case {1'048'577, true}, Case {0, false}}) {
        SCOPED_TRACE(c.size);
        QDir(m_dir).removeRecursively();
        writeFileOfSize(logPath(), c.size, 'x');
        writeFileOfSize(logPath() + ".old", 3, 'o'); // an earlier predecessor
        openLogFile(m_dir);
        if (c.rotated) {
            EXPECT_EQ(read(logPath()), kStart);
            EXPECT_EQ(read(logPath() + ".old"), QByteArray(c.size, 'x'));
        } else {
            EXPECT_EQ(read(logPath()), QByteArray(c.size, 'x') + kStart);
            EXPECT_EQ(read(logPath() + ".old"), "ooo");
        }
        resetLogForTesting();
        setLogClock(&m_clock);
    }
}

TEST_F(LogTest, LineFormats)
{
    openLogFile(m_dir);
    struct Case
    {
        std::function<void()> write;
        QByteArray line;
    };
    const QByteArray t = "2026-03-04T09:05:07.123456  ";
    const Case cases[] = {
        {[] { logInfo("Hallo"); }, t + "INFO  Hallo\n"},
        {[] { logWarn("Zwei\nZeilen"); }, t + "WARN  Zwei\nZeilen\n"},
        {[] { logInfo(QString::fromUtf8("Größe ✓")); }, t + "INFO  Größe ✓\n"},
        {[] { logError("Fehler beim Sync", QStringLiteral("timeout")); },
            t + "ERROR  Fehler beim Sync\ntimeout\n"},
        {[] { logError("Fehler", std::nullopt); }, t + "ERROR  Fehler\nnull\n"},
        {[] { logError("Fehler", QStringLiteral("e"), QStringLiteral("#0 main\n#1 start")); },
            t + "ERROR  Fehler\ne\n#0 main\n#1 start\n"},
        {[] { logError("Ausnahme", std::runtime_error("kaputt")); },
            t + "ERROR  Ausnahme\nkaputt\n"},
    };
    for (const auto &c : cases) {
        // Emptying the file leaves just the next line to compare. It also shows that writing goes
        // to the current end of the file: from an old offset, the line would have zero bytes in
        // front of it.
        QFile::resize(logPath(), 0);
        c.write();
        EXPECT_EQ(read(logPath()), c.line);
    }
    // Milliseconds only when the microseconds are whole milliseconds.
    QFile::resize(logPath(), 0);
    m_clock.set(DateTime::local(2026, 3, 4, 9, 5, 7, 120000));
    logInfo("x");
    EXPECT_EQ(read(logPath()), "2026-03-04T09:05:07.120  INFO  x\n");
}

TEST_F(LogTest, ReCreatesRemovedFileAndKeepsLogging)
{
    openLogFile(m_dir);
    // The new file holds only the message: the start line comes from openLogFile, not from
    // re-creating the file.
    QFile::remove(logPath());
    logInfo("wieder da");
    EXPECT_EQ(read(logPath()), "2026-03-04T09:05:07.123456  INFO  wieder da\n");
}

TEST_F(LogTest, UnwritableDirectoryTurnsLoggingOff)
{
    if (::geteuid() == 0) {
        // root writes anywhere; a path below a regular file cannot be created by anyone.
        writeFileOfSize(m_dir + "/blocker", 1, 'b');
        openLogFile(m_dir + "/blocker/data");
    } else {
        // Mode 0500 lets the owner list and enter the directory but not create data in it. The
        // mode is restored at the end so that the temporary directory can be cleaned up.
        QDir().mkpath(m_dir);
        ::chmod(m_dir.toUtf8().constData(), 0500);
        openLogFile(m_dir + "/data");
    }
    EXPECT_FALSE(logFilePath().has_value());
    EXPECT_NO_THROW(logInfo("niemand hört zu"));
    EXPECT_NO_THROW(logError("x", std::nullopt));
    ::chmod(m_dir.toUtf8().constData(), 0700);
}

TEST_F(LogTest, NothingIsWrittenBeforeOpen)
{
    logInfo("zu früh");
    EXPECT_FALSE(QFileInfo::exists(logPath()));
    EXPECT_FALSE(logFilePath().has_value());
}

} // namespace
} // namespace tav
