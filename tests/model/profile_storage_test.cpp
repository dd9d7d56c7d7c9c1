/*
 * Checks how ProfileStorage ties the boxes of one profile to a directory below the data directory.
 * Opening an account id makes data/profiles/<id>, moves old box files there when the profile has
 * none of its own, and opens the boxes in a fixed order; opening another id closes the previous
 * ones first. The tests look at both the engine, which knows the open boxes, and the files on
 * disk.
 */
#include "base/paths.h"
#include "model/forms/record_adapters.h"
#include "model/records/event.h"
#include "model/records/task.h"
#include "model/repositories/profile_storage.h"
#include "store/box.h"
#include "store/zell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tav::model {
namespace {

// Gives each test an empty temporary place and its own engine. The engine is declared after the
// temporary directory and therefore destroyed before it, while its files still exist.
class ProfileStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        // Just the path is set; the directory is not created, so a test can tell whether an
        // operation touched the disk at all.
        m_data = m_tmp.path() + QStringLiteral("/data");
        ::setenv("TAVRINO_DATA_DIR", m_data.toUtf8().constData(), 1);
    }
    // The variable belongs to the whole process and would otherwise reach tests that run later.
    void TearDown() override { ::unsetenv("TAVRINO_DATA_DIR"); }

    // Creates missing parent directories and empties a file that already exists.
    void touch(const QString &path, const QByteArray &bytes = {})
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList entries(const QString &dir) const
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir m_tmp;
    QString m_data;
    store::Zell m_engine;
};

TEST_F(ProfileStorageTest, OpensTheThirteenBoxesInTheProfileDirectory)
{
    // The order counts as well as the names: it is the order of opening, on which the test of a
    // failed open relies.
    EXPECT_EQ(profileBoxNames(),
        QStringList(
            {"events", "tasks", "boards", "mindmap_nodes", "brainstorms", "brainstorm_folders",
                "stats", "settings", "tags", "categories", "spaces", "ai_config", "ui_state"}));
    ProfileStorage storage(m_engine);
    storage.open(QStringLiteral("1718000000000000"));
    EXPECT_EQ(storage.openProfileId(), QStringLiteral("1718000000000000"));
    const QString dir = m_data + QStringLiteral("/profiles/1718000000000000");
    for (const QString &name : profileBoxNames()) {
        EXPECT_TRUE(m_engine.isBoxOpen(name.toStdString())) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir + "/" + name + ".zell")) << name.toStdString();
    }
    // The record boxes hold their type; the last two hold any value.
    EXPECT_NO_THROW(m_engine.lookupBox("tasks", store::ValueType::of<Task>()));
    EXPECT_NO_THROW(m_engine.lookupBox("ui_state", store::ValueType::any()));
    storage.close();
    EXPECT_FALSE(storage.openProfileId());
    EXPECT_FALSE(m_engine.isBoxOpen("events"));
}

TEST_F(ProfileStorageTest, ReopeningTheOpenProfileKeepsItsBoxes)
{
    ProfileStorage storage(m_engine);
    storage.open(QStringLiteral("1"));
    // The box handle is kept across the second open. Getting the same one back shows that the
    // boxes were not closed and opened again, which would leave earlier holders with a closed box.
    auto before = m_engine.lookupBox("tasks", store::ValueType::of<Task>());
    storage.open(QStringLiteral("1"));
    EXPECT_EQ(m_engine.lookupBox("tasks", store::ValueType::of<Task>()), before);
    EXPECT_TRUE(before->isOpen());

    storage.open(QStringLiteral("2"));
    EXPECT_FALSE(before->isOpen());
    EXPECT_EQ(storage.openProfileId(), QStringLiteral("2"));
    EXPECT_EQ(
        QString::fromStdString(m_engine.lookupBox("tasks", store::ValueType::of<Task>())->path()),
        m_data + "/profiles/2/tasks.zell");
}

TEST_F(ProfileStorageTest, AdoptsLegacyBoxFilesIntoTheFirstProfile)
{
    touch(m_data + "/events.zell");
    touch(m_data + "/events.lock");
    touch(m_data + "/tasks.zellc");
    touch(m_data + "/tavrino.log", "log");
    touch(m_data + "/tavrino.lock");
    QDir().mkpath(m_data + "/profiles/old.zell"); // a directory is never adopted

    ProfileStorage storage(m_engine);
    storage.open(QStringLiteral("7"));
    // The events files are gone from here, so they were moved and not copied. The compacted tasks
    // file, the log and the application's own lock stay, so the ending ".lock" alone does not make
    // a file a box file.
    EXPECT_EQ(
        entries(m_data), QStringList({"profiles", "tasks.zellc", "tavrino.lock", "tavrino.log"}));
    const QStringList own = entries(m_data + "/profiles/7");
    // Opening creates the boxes too, so this directory holds more than the adopted files;
    // contains() is used for that reason.
    EXPECT_TRUE(own.contains("events.zell"));
    EXPECT_TRUE(own.contains("events.lock"));
    EXPECT_FALSE(own.contains("tasks.zellc"));
}

TEST_F(ProfileStorageTest, ProfileWithItsOwnBoxesAdoptsNothing)
{
    // A single box file in the profile is enough to block adoption, even of a box the profile
    // lacks, so "boards" stays where it was.
    touch(m_data + "/profiles/7/events.zell");
    touch(m_data + "/boards.zell");
    ProfileStorage::adoptLegacyBoxFiles(m_data, m_data + "/profiles/7");
    EXPECT_TRUE(QFileInfo::exists(m_data + "/boards.zell"));
    // Without a data directory there is nothing to adopt.
    EXPECT_NO_THROW(ProfileStorage::adoptLegacyBoxFiles(m_tmp.path() + "/none", m_data));
}

TEST_F(ProfileStorageTest, RefusesAccountIdsThatAreNoNumber)
{
    ProfileStorage storage(m_engine);
    // The last id is a full-width digit one, which Unicode counts as a digit. Accepting just 0 to
    // 9 keeps ids usable as plain directory names and shuts out path parts such as "../1".
    for (const char *id : {"", "../1", "12a", "1/2", " 1", "-1", "１"}) {
        EXPECT_THROW(storage.open(QString::fromUtf8(id)), std::invalid_argument) << id;
    }
    // The id is refused before any directory is made.
    EXPECT_FALSE(QFileInfo::exists(m_data));
    EXPECT_TRUE(isValidAccountId(QStringLiteral("0123456789")));
}

TEST_F(ProfileStorageTest, FailedOpenLeavesNoBoxOpenForTheNextAccount)
{
    // A "boards" entry that is a directory cannot be opened as a box file; the boxes before
    // it in the order were opened already.
    QDir().mkpath(m_data + "/profiles/5/boards.zell");
    touch(m_data + "/profiles/5/events.zell");

    ProfileStorage storage(m_engine);
    // Profile 4 is open when the switch to 5 fails. Afterwards neither is: the old boxes are not
    // brought back, and the ones already opened for 5 are closed again.
    storage.open(QStringLiteral("4"));
    EXPECT_THROW(storage.open(QStringLiteral("5")), std::exception);
    EXPECT_FALSE(storage.openProfileId());
    for (const QString &name : profileBoxNames())
        EXPECT_FALSE(m_engine.isBoxOpen(name.toStdString())) << name.toStdString();

    storage.open(QStringLiteral("6"));
    EXPECT_EQ(storage.openProfileId(), QStringLiteral("6"));
    EXPECT_EQ(
        QString::fromStdString(m_engine.lookupBox("events", store::ValueType::of<Event>())->path()),
        m_data + "/profiles/6/events.zell");
}

} // namespace
} // namespace tav::model
