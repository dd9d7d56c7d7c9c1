/*
 * Checks how a second start of the program passes its files to the one already running. Arguments
 * are first reduced to absolute file paths, then sent over a local socket whose name is derived
 * from the data folder. The listening channel keeps received files pending, signals filesOpened
 * and gives them up through takePendingFiles. The tests also cover a missing listener and the file
 * permissions that keep other users out.
 */
#include "fake_transport.h"
#include "platform/open_file_channel.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tav::platform {
namespace {

using sync::testing::waitUntil;

TEST(OpenFileChannel, FilesFromArguments)
{
    // The program name and options are dropped and relative paths become absolute. After "--" a
    // leading dash no longer marks an option, so -c.zip counts as a file.
    const QString here = QFileInfo(QStringLiteral("a.tavrino")).absoluteFilePath();
    EXPECT_EQ(OpenFileChannel::filesFromArguments(
                  {QStringLiteral("tavrino"), QStringLiteral("-style"), QStringLiteral("a.tavrino"),
                      QStringLiteral("/x/b.json"), QStringLiteral("--"), QStringLiteral("-c.zip")}),
        (QStringList {here, QStringLiteral("/x/b.json"),
            QFileInfo(QStringLiteral("-c.zip")).absoluteFilePath()}));
    EXPECT_TRUE(OpenFileChannel::filesFromArguments({QStringLiteral("tavrino")}).isEmpty());
}

// Two second starts in quick succession: each file is handed out once, in order, and the
// socket is reachable by its user only.
TEST(OpenFileChannel, TwoQuickHandOversGiveEachFileOnce)
{
    QTemporaryDir dir;
    const QString name = OpenFileChannel::socketNameFor(dir.path());
    EXPECT_EQ(name, dir.path() + QStringLiteral("/tavrino.sock"));
    OpenFileChannel channel;
    ASSERT_TRUE(channel.listen(name));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    // 077 covers the group and other bits: 0600 & 077 is 0, while 0660 & 077 would leave 060.
    EXPECT_EQ(st.st_mode & 077, 0u);

    QStringList taken;
    // Appending makes the result the same whether the files arrive with one signal or several.
    QObject::connect(
        &channel, &OpenFileChannel::filesOpened, [&] { taken += channel.takePendingFiles(); });
    std::atomic<bool> ok1 = false, ok2 = false;
    std::thread starts([&] {
        ok1 = OpenFileChannel::handOver(name, {QStringLiteral("/a/one.tavrino")});
        ok2 = OpenFileChannel::handOver(
            name, {QStringLiteral("/a/two.json"), QStringLiteral("/a/drei ü.zip")});
    });
    // Not a fatal assertion: returning early would destroy a thread that is not joined, which ends
    // the whole process.
    EXPECT_TRUE(waitUntil([&] { return taken.size() == 3; }));
    starts.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    EXPECT_EQ(taken,
        (QStringList {QStringLiteral("/a/one.tavrino"), QStringLiteral("/a/two.json"),
            QStringLiteral("/a/drei ü.zip")}));
    // Taking the files also empties the pending list, so a second call finds nothing.
    EXPECT_TRUE(channel.takePendingFiles().isEmpty());
}

TEST(OpenFileChannel, NobodyListening)
{
    QTemporaryDir dir;
    EXPECT_FALSE(OpenFileChannel::handOver(
        OpenFileChannel::socketNameFor(dir.path()), {QStringLiteral("/a.tavrino")}, 200));
}

// A data folder too long for a socket path puts the socket in the user's runtime folder (mode
// 0700), not under a name in the shared temporary folder that anyone could take first.
TEST(OpenFileChannel, ALongDataFolderKeepsTheSocketInTheUsersRuntimeFolder)
{
    // The folder name has 121 characters and "/tavrino.sock" adds 13; 134 is more than a Unix
    // socket address holds (108 bytes on Linux, 104 on macOS). The folder itself is not created.
    const QString longDir = QStringLiteral("/") + QString(120, u'd');
    const QString name = OpenFileChannel::socketNameFor(longDir);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ASSERT_FALSE(runtime.isEmpty());
    EXPECT_EQ(QFileInfo(name).absolutePath(), runtime);
    EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QStringLiteral("tavrino-")));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(runtime).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, ::getuid());
    OpenFileChannel channel;
    // Listening shows that the fallback name is short enough to be used, not just well formed.
    EXPECT_TRUE(channel.listen(name));
}

} // namespace
} // namespace tav::platform
