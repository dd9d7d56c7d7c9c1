/*
 * Runs acquireSingleInstanceLock against a real data directory in three states: a leftover lock
 * file, a lock already held, and a directory in the lock file's place. The tests check the
 * returned InstanceLock, then read the lock file or the log back from disk. The fixture gives each
 * test a fresh directory and log.
 */
#include "app/startup/single_instance_lock.h"
#include "base/log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/file.h>
#include <unistd.h>

namespace tav::app {
namespace {

// A file that can't be opened yields a marker text, so a failed comparison tells a missing file
// from an empty one.
QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(file.readAll());
}

class SingleInstanceLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_data = m_dir.path() + QStringLiteral("/data");
        resetLogForTesting();
        // The tests create entries straight under m_data, so they rely on this call to leave that
        // directory in place.
        openLogFile(m_data);
    }
    void TearDown() override { resetLogForTesting(); }

    QString log() const { return readAll(m_data + QStringLiteral("/tavrino.log")); }

    QTemporaryDir m_dir;
    QString m_data;
};

TEST_F(SingleInstanceLockTest, NormalStartWritesExactlyThePid)
{
    // A stale id of an earlier run is replaced, not appended to.
    QFile stale(m_data + QStringLiteral("/tavrino.lock"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // Thirteen digits are longer than a pid, so writing over them without truncating would leave
    // trailing nines and fail the comparison below.
    stale.write("9999999999999");
    stale.close();

    EXPECT_EQ(acquireSingleInstanceLock(m_data), InstanceLock::acquired);
    EXPECT_EQ(readAll(m_data + QStringLiteral("/tavrino.lock")), QString::number(::getpid()));
}

TEST_F(SingleInstanceLockTest, HeldLockKeepsTheHoldersIdAndLogsWarn)
{
    // Another holder: an open file description of its own with the lock and its id written.
    const QString path = m_data + QStringLiteral("/tavrino.lock");
    const int holder = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    // flock belongs to the open file description, not the process, so this descriptor can stand in
    // for another instance; it stays open until the checks are done because closing it drops the
    // lock.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::write(holder, "4242", 4), 4);

    EXPECT_EQ(acquireSingleInstanceLock(m_data), InstanceLock::heldElsewhere);
    EXPECT_FALSE(mayRunAsApplication(InstanceLock::heldElsewhere));
    EXPECT_EQ(readAll(path), QStringLiteral("4242"));
    EXPECT_TRUE(log().contains(
        QStringLiteral("  WARN  Tavrino läuft bereits – zweiter Start abgebrochen\n")))
        << log().toStdString();
    ::close(holder);
}

TEST_F(SingleInstanceLockTest, DirectoryAtTheLockPathLogsErrorAndStarts)
{
    // A directory can't be opened for writing, which forces the failed result even when the tests
    // run as root.
    ASSERT_TRUE(QDir().mkpath(m_data + QStringLiteral("/tavrino.lock")));
    const InstanceLock lock = acquireSingleInstanceLock(m_data);
    EXPECT_EQ(lock, InstanceLock::failed);
    EXPECT_TRUE(mayRunAsApplication(lock));
    EXPECT_TRUE(
        log().contains(QStringLiteral("  ERROR  Sperrdatei nicht möglich, starte trotzdem\n")))
        << log().toStdString();
}

} // namespace
} // namespace tav::app
