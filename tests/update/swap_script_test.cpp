/*
 * Runs the swap script with /bin/sh on folders in a temporary directory and looks at what it
 * leaves: the version in the installed place, the folders beside it and the lines in the log. Swap
 * prepares an installed 1.0, a new 1.1 in the workshop and the script, and its run method passes
 * the arguments and waits for the end. Failures between the two moves come from a small mv placed
 * first in PATH. An old folder left aside by such a failure is then brought back through
 * restoreInterruptedSwap.
 */
#include "services/update/swap_script.h"
#include "update_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>

namespace tav::update {
namespace {

// A process id that no longer runs: a child that has ended and been reaped.
QString endedPid()
{
    QProcess child;
    child.start(QStringLiteral("/bin/true"), {});
    child.waitForFinished();
    // QProcess gives 0 as the id when no process is running. That is no usable id for the script,
    // so a high number takes its place.
    return QString::number(child.processId() ? child.processId() : 999'999);
}

// Everything lies in one temporary directory that goes away with the object. Only the installed
// folder and the workshop are under "apps", while the log and the script are outside, so
// leftovers() shows nothing but the work of the swap.
struct Swap
{
    QTemporaryDir dir;
    QString installed;
    QString workshop;
    QString neu;
    QString log;
    QString script;

    explicit Swap(const QString &folderName = QStringLiteral("Tavrino"))
    {
        const QString parent = dir.filePath(QStringLiteral("apps"));
        installed = parent + u'/' + folderName;
        workshop = parent + QStringLiteral("/.tavrino-update");
        neu = workshop + QStringLiteral("/Tavrino");
        log = dir.filePath(QStringLiteral("tavrino-update.log"));
        testing::writeInstalledFolder(installed, QStringLiteral("1.0"));
        testing::writeInstalledFolder(neu, QStringLiteral("1.1"));
        const QString attempt = dir.filePath(QStringLiteral("attempt"));
        QDir().mkpath(attempt);
        // An empty name means that the script could not be written.
        script = writeSwapScript(attempt).value_or(QString());
    }

    // Gives the exit code of the script, or -1 if it did not start or did not end within 30
    // seconds. The arguments go over as a list without a shell in between, so blanks and quotes in
    // a folder name reach the script unchanged.
    int run(const QString &pid, const QString &start, const QString &limit,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProcessEnvironment(env);
        // A command hidden in a folder name, such as "touch pwned", would leave its file here,
        // where the test looks for it.
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral("/bin/sh"), {script, pid, neu, installed, log, start, limit});
        if (!process.waitForFinished(30'000))
            return -1;
        return process.exitCode();
    }

    QStringList leftovers() const
    {
        // Hidden entries are needed to see ".tavrino-update". QDir sorts by name, which puts it
        // before "Tavrino", and the tests rely on that order.
        return QDir(dir.filePath(QStringLiteral("apps")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString logText() const { return QString::fromUtf8(testing::readAll(log)); }
};

TEST(SwapScript, IsWrittenPrivatelyAndOnlyOnce)
{
    QTemporaryDir dir;
    const std::optional<QString> script = writeSwapScript(dir.path());
    ASSERT_TRUE(script);
    // For a file of one's own, Qt reports the owner's rights a second time as the user's. No right
    // for the group or for others may appear.
    EXPECT_EQ(QFile::permissions(*script),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    // A file (or a planted link) already there is never written through.
    QString error;
    EXPECT_FALSE(writeSwapScript(dir.path(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(swapScriptText().contains(QStringLiteral("src/services/update/swap_script.cpp")));
}

TEST(SwapScript, SwapsOnceTheProcessHasEnded)
{
    // Names a shell would read as code or as options do nothing but name the folder.
    const QString names[] = {QStringLiteral("Tavrino"), QStringLiteral("My Apps 'x' \"y\""),
        QStringLiteral("$(touch pwned)"), QStringLiteral("-rf"), QStringLiteral("`touch pwned`;x")};
    for (const QString &name : names) {
        Swap swap(name);
        ASSERT_FALSE(swap.script.isEmpty());
        EXPECT_EQ(swap.run(endedPid(), QStringLiteral("nein"), QStringLiteral("0")), 0)
            << name.toStdString() << swap.logText().toStdString();
        EXPECT_EQ(testing::runInstalled(swap.installed), QStringLiteral("1.1"))
            << name.toStdString();
        // Neither the old folder nor the workshop stays.
        EXPECT_EQ(swap.leftovers(), QStringList {name}) << name.toStdString();
        EXPECT_FALSE(QFile::exists(swap.dir.filePath(QStringLiteral("pwned"))));
        EXPECT_TRUE(swap.logText().contains(QStringLiteral("getauscht")));
        EXPECT_TRUE(swap.logText().contains(QStringLiteral("fertig")));
    }
}

TEST(SwapScript, LeavesTheInstalledFolderAloneWhileTheApplicationRuns)
{
    Swap swap;
    // The test's own process cannot end while it waits for the script, so the script has to run
    // into its limit.
    const QString self = QString::number(QCoreApplication::applicationPid());
    EXPECT_EQ(swap.run(self, QStringLiteral("ja"), QStringLiteral("5")), 1);
    EXPECT_EQ(testing::runInstalled(swap.installed), QStringLiteral("1.0"));
    // Giving up also clears away the new folder, while the installed one stays as it was.
    EXPECT_FALSE(QFile::exists(swap.neu));
    EXPECT_TRUE(
        swap.logText().contains(QStringLiteral("laeuft noch - abgebrochen, nichts angefasst")));
}

TEST(SwapScript, PutsTheOldFolderBackWhenTheNewOneCannotMove)
{
    Swap swap;
    // An mv that refuses to move the new folder and moves everything else.
    const QString bin = swap.dir.filePath(QStringLiteral("fakebin"));
    QDir().mkpath(bin);
    QFile mv(bin + QStringLiteral("/mv"));
    ASSERT_TRUE(mv.open(QIODevice::WriteOnly));
    // The path is the second argument because the script puts "--" before it. The real mv is
    // called by its full path, as a plain "mv" would find this file again and never end.
    mv.write(QStringLiteral("#!/bin/sh\n[ \"$2\" = '%1' ] && exit 1\nexec /bin/mv \"$@\"\n")
                 .arg(swap.neu)
                 .toUtf8());
    mv.close();
    mv.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Placed in front, so a plain "mv" in the script finds this one first. The rest of PATH stays
    // for the other commands.
    env.insert(QStringLiteral("PATH"), bin + u':' + env.value(QStringLiteral("PATH")));

    EXPECT_EQ(swap.run(endedPid(), QStringLiteral("nein"), QStringLiteral("0"), env), 1);
    EXPECT_EQ(testing::runInstalled(swap.installed), QStringLiteral("1.0"));
    // After a failed swap the workshop stays, unlike after a successful one.
    EXPECT_EQ(swap.leftovers(),
        (QStringList {QStringLiteral(".tavrino-update"), QStringLiteral("Tavrino")}));
    EXPECT_TRUE(swap.logText().contains(
        QStringLiteral("FEHLER: neue Fassung nicht einsetzbar - stelle alte zurueck")));
}

// An mv in front of the real one, for the script's runs: `rule` is shell code run first, with
// the arguments of the move ($1 is "--", $2 the folder moved).
QProcessEnvironment withMv(const Swap &swap, const QString &rule)
{
    const QString bin = swap.dir.filePath(QStringLiteral("fakebin"));
    QDir().mkpath(bin);
    QFile mv(bin + QStringLiteral("/mv"));
    // An ASSERT returns without a value, so it cannot be used in a function that returns
    // something.
    EXPECT_TRUE(mv.open(QIODevice::WriteOnly));
    // A rule that exits prevents the move. Otherwise the real mv takes over with the same
    // arguments.
    mv.write((QStringLiteral("#!/bin/sh\n") + rule + QStringLiteral("\nexec /bin/mv \"$@\"\n"))
                 .toUtf8());
    mv.close();
    mv.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin + u':' + env.value(QStringLiteral("PATH")));
    return env;
}

// The script ended between its two moves (the move of the new folder sends the script the
// signal and does not happen): the old folder moved aside comes back, by the script itself for
// the signals a shutdown sends first, and at the next start of the moved-aside copy after a
// SIGKILL. A restore that fails is logged.
TEST(SwapScript, AKillBetweenTheMovesLeavesAProgram)
{
    const struct
    {
        const char *signal;
        bool restoreFails;
        // Null for KILL, since that signal cannot be caught and the script gets no chance to write
        // a line.
        const char *logLine;
    } rows[] {
        {"TERM", false, "alte Fassung zurueckgestellt"},
        {"HUP", false, "alte Fassung zurueckgestellt"},
        {"INT", false, "alte Fassung zurueckgestellt"},
        {"TERM", true, "FEHLER: alte Fassung nicht zurueckstellbar - sie liegt in "},
        {"KILL", false, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.signal);
        Swap swap;
        // $PPID is the shell that started the mv, which is the script. The first move, of the
        // installed folder, does not match the path and goes through.
        QString rule = QStringLiteral("[ \"$2\" = '%1' ] && { kill -%2 $PPID; exit 1; }")
                           .arg(swap.neu, QString::fromLatin1(row.signal));
        // Also refuses to move a folder whose name holds ".alt-", which is the way back. The move
        // aside still works, as there the name is only the target, in $3.
        if (row.restoreFails)
            rule += QStringLiteral("\ncase \"$2\" in *.alt-*) exit 1 ;; esac");
        // The exit code is left aside, because a script ended by SIGKILL has none that means
        // anything.
        swap.run(endedPid(), QStringLiteral("nein"), QStringLiteral("0"), withMv(swap, rule));
        EXPECT_TRUE(swap.logText().contains(QStringLiteral("warte auf Prozess")));
        if (row.logLine) {
            EXPECT_TRUE(swap.logText().contains(QString::fromUtf8(row.logLine)))
                << swap.logText().toStdString();
        }
        // Here the script caught the signal and repaired things itself. The row with the failing
        // restore and the one with KILL go on below.
        if (!row.restoreFails && std::string_view(row.signal) != "KILL") {
            EXPECT_EQ(testing::runInstalled(swap.installed), QStringLiteral("1.0"));
            EXPECT_EQ(swap.leftovers(),
                (QStringList {QStringLiteral(".tavrino-update"), QStringLiteral("Tavrino")}));
            continue;
        }
        // No installed folder; the old one lies beside its place.
        EXPECT_FALSE(QFile::exists(swap.installed));
        const QStringList left = swap.leftovers();
        // Checked before the list is indexed: the workshop comes first, the folder moved aside
        // second.
        ASSERT_EQ(left.size(), 2) << left.join(u',').toStdString();
        ASSERT_TRUE(left[1].startsWith(QStringLiteral("Tavrino.alt-")));
        const QString aside = swap.dir.filePath(QStringLiteral("apps/")) + left[1];
        // Started from there, it puts itself back.
        const platform::SwapRecovery recovery
            = platform::restoreInterruptedSwap(aside + QStringLiteral("/bin/tavrino"));
        EXPECT_EQ(recovery.outcome, platform::SwapRecovery::Outcome::restored);
        EXPECT_EQ(recovery.to, QFileInfo(swap.installed).absoluteFilePath());
        EXPECT_EQ(testing::runInstalled(swap.installed), QStringLiteral("1.0"));
        EXPECT_EQ(swap.leftovers(),
            (QStringList {QStringLiteral(".tavrino-update"), QStringLiteral("Tavrino")}));
    }
}

// Only a moved-aside copy whose installed folder is missing moves back.
TEST(SwapScript, OnlyAMovedAsideCopyWithoutItsFolderMovesBack)
{
    QTemporaryDir dir;
    const QString apps = dir.filePath(QStringLiteral("apps"));
    testing::writeInstalledFolder(apps + QStringLiteral("/Tavrino"), QStringLiteral("1.1"));
    testing::writeInstalledFolder(apps + QStringLiteral("/Tavrino.alt-77"), QStringLiteral("1.0"));
    testing::writeInstalledFolder(apps + QStringLiteral("/Other"), QStringLiteral("1.0"));
    // Three reasons to leave things alone: the installed folder itself, a copy moved aside whose
    // folder is there, and a folder without the ".alt-" ending.
    for (const char *folder : {"Tavrino", "Tavrino.alt-77", "Other"}) {
        SCOPED_TRACE(folder);
        const platform::SwapRecovery recovery = platform::restoreInterruptedSwap(
            apps + u'/' + QString::fromLatin1(folder) + QStringLiteral("/bin/tavrino"));
        EXPECT_EQ(recovery.outcome, platform::SwapRecovery::Outcome::none);
    }
    // Had the copy been moved over the installed folder, 1.0 would answer here.
    EXPECT_EQ(testing::runInstalled(apps + QStringLiteral("/Tavrino")), QStringLiteral("1.1"));
}

TEST(SwapScript, TouchesNothingWithoutAnExecutableInTheNewFolder)
{
    Swap swap;
    QFile::remove(swap.neu + QStringLiteral("/bin/tavrino"));
    // The script has to notice this before its first move, so the old version stays in place and
    // still runs.
    EXPECT_EQ(swap.run(endedPid(), QStringLiteral("nein"), QStringLiteral("0")), 1);
    EXPECT_EQ(testing::runInstalled(swap.installed), QStringLiteral("1.0"));
}

TEST(SwapScript, ArgumentsFollowTheInstallMode)
{
    PreparedUpdate prepared;
    prepared.pid = QStringLiteral("42");
    prepared.newFolder = QStringLiteral("/a/new");
    prepared.installedFolder = QStringLiteral("/a/Tavrino");
    prepared.logPath = QStringLiteral("/d/tavrino-update.log");
    EXPECT_EQ(swapScriptArguments(prepared, true),
        (QStringList {QStringLiteral("42"), QStringLiteral("/a/new"), QStringLiteral("/a/Tavrino"),
            QStringLiteral("/d/tavrino-update.log"), QStringLiteral("ja"), QStringLiteral("600")}));
    // Only the last two arguments depend on the mode, "ja" and "600" or "nein" and "0". The first
    // four are the same either way.
    EXPECT_EQ(swapScriptArguments(prepared, false).mid(4),
        (QStringList {QStringLiteral("nein"), QStringLiteral("0")}));
}

} // namespace
} // namespace tav::update
