// Applying the server's changes to the boxes of one space: what is written, what is refused,
// and what the stored snapshot takes from it.

#include "log_capture.h"
#include "sync_fixture.h"

#include "model/forms/record_json.h"

#include "services/sync/exchange/change_applier.h"
#include "services/sync/exchange/record_text_cache.h"
#include "services/sync/exchange/space_exchange.h"
#include "services/sync/exchange/sync_snapshot_store.h"

#include <set>

namespace tav::sync {
namespace {

using testing::SyncFixture;

SyncResult reply(const char *changes)
{
    return readSyncResult(parseJson(std::string(R"({"version":7,"changes":)") + changes + "}"));
}

class ChangeApplierTest : public SyncFixture
{
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        clearCategories();
    }
    int apply(const SyncResult &result, bool serverWins = false)
    {
        SnapshotEdit stored(m_stored);
        return ChangeApplier(*m_stores, m_records).apply("team", result, stored, serverWins);
    }
    // The snapshot as if the boxes had just been exchanged with the server.
    void markSynced() { m_stored = buildSpaceSnapshot(m_records, "team"); }
    std::optional<QString> taskTitle(const QString &id)
    {
        const auto task = m_stores->taskRepository().find(id);
        return task ? std::optional<QString>(task->title) : std::nullopt;
    }

    RecordTextCache m_records {m_engine};
    SpaceSnapshot m_stored;
    testing::LogCapture m_log;
};

TEST_F(ChangeApplierTest, WritesRecordsIntoTheSpaceAndRecordsTheirTexts)
{
    const int n = apply(reply(R"({
        "boards.upserts":[{"id":"b1","name":"B","colorIndex":0,"columns":[],
                           "createdAt":"2026-01-02T03:04:05.678","spaceId":"theirs"}],
        "tasks.upserts":[{"id":"t1","title":"T","boardId":"b1","columnId":"c","priority":"low",
                          "createdAt":"2026-01-02T03:04:05.678"}],
        "categories.upserts":[{"id":"c1","name":"C","colorIndex":2}]})"));
    EXPECT_EQ(n, 3);
    // The board is the local space's, whatever space id the sender had.
    EXPECT_EQ(m_stores->boardRepository().find("b1")->spaceId, "team");
    EXPECT_EQ(taskTitle("t1"), "T");
    // What was written is what the snapshot of the boxes now holds.
    const SpaceSnapshot now = buildSpaceSnapshot(m_records, "team");
    EXPECT_EQ(m_stored, now);
    EXPECT_TRUE(m_stored[Collection::boards].at("b1").contains(R"("spaceId":"team")"));
}

TEST_F(ChangeApplierTest, UnreadableRecordsAndIdsAreSkippedWithAnError)
{
    putBoard("b1");
    putTask("t-keep", "b1");
    markSynced();
    const int n = apply(reply(R"({
        "tasks.upserts":[{"id":"t1","title":42,"boardId":"b1","columnId":"c"},
                         "no object",
                         {"title":"no id","boardId":"b1","columnId":"c"},
                         {"id":"t2","title":"fine","boardId":"b1","columnId":"c",
                          "priority":"low","createdAt":"2026-01-02T03:04:05"},
                         {"id":"t3","title":"bad date","boardId":"b1","columnId":"c",
                          "createdAt":"yesterday"}],
        "tasks.deletes":[12, null, ""],
        "tasks.removed":["t-keep"],
        "gadgets.upserts":[{"id":"g1"}],
        "tasks.deletes.extra":["t-keep"]})"));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(taskTitle("t2"), "fine");
    EXPECT_FALSE(taskTitle("t1"));
    EXPECT_FALSE(taskTitle("t3"));
    EXPECT_TRUE(taskTitle("t-keep")); // only "<wire>.deletes" deletes
    EXPECT_FALSE(m_stored[Collection::tasks].contains("t1"));
    EXPECT_FALSE(m_stored[Collection::tasks].contains("t3"));
    const QStringList log = m_log.entries();
    EXPECT_EQ(log.count("ERROR  Konnte tasks nicht übernehmen"), 7) << log.join('\n').toStdString();
}

TEST_F(ChangeApplierTest, ALargeReplyIsReadInItsOrder)
{
    // Enough records to be read on several threads: the unreadable ones are refused one by one
    // in the reply's order, and a record sent twice is written as sent last.
    putBoard("b1");
    markSynced();
    constexpr int kTasks = 3'000;
    const std::set<int> unreadable = {0, 1'499, 1'500, 2'999};
    Json tasks = Json::array();
    for (int i = 0; i < kTasks; ++i) {
        Json task = {{"id", "t" + std::to_string(i)}, {"title", "Task " + std::to_string(i)},
            {"boardId", "b1"}, {"columnId", "c"}, {"priority", "low"},
            {"createdAt", "2026-01-02T03:04:05"}};
        if (unreadable.count(i))
            task["title"] = i; // a title must be a text
        tasks.push_back(task);
    }
    tasks.push_back({{"id", "t7"}, {"title", "Sent last"}, {"boardId", "b1"}, {"columnId", "c"},
        {"priority", "low"}, {"createdAt", "2026-01-02T03:04:05"}});
    SyncResult result;
    result.version = 7;
    result.upserts.emplace_back(Collection::tasks, std::vector<Json>(tasks.begin(), tasks.end()));
    EXPECT_EQ(apply(result), kTasks - int(unreadable.size()));
    EXPECT_EQ(taskTitle("t7"), "Sent last");
    EXPECT_EQ(taskTitle("t2998"), "Task 2998");
    for (int i : unreadable)
        EXPECT_FALSE(taskTitle(QStringLiteral("t%1").arg(i))) << i;
    EXPECT_EQ(m_stored, buildSpaceSnapshot(m_records, "team"));
    EXPECT_EQ(m_log.entries().count("ERROR  Konnte tasks nicht übernehmen"), 4);
}

TEST_F(ChangeApplierTest, ApplyingStaysInItsSpace)
{
    putBoard("b-mine", "personal");
    putTask("t-mine", "b-mine", "mine");
    putBrainstorm("m-mine", "personal");
    putNode("n-mine", "m-mine", "mine");
    putEvent("e-mine", "personal");
    putBoard("b1");
    putTask("t1", "b1", "old");
    markSynced();
    const int n = apply(reply(R"({
        "boards.upserts":[{"id":"b-mine","name":"taken","colorIndex":0,"columns":[],
                           "createdAt":"2026-01-02T03:04:05"}],
        "tasks.upserts":[{"id":"t-mine","title":"taken","boardId":"b1","columnId":"c",
                          "createdAt":"2026-01-02T03:04:05"},
                         {"id":"t-new","title":"moved in","boardId":"b-mine","columnId":"c",
                          "createdAt":"2026-01-02T03:04:05"},
                         {"id":"t1","title":"new","boardId":"b1","columnId":"c",
                          "createdAt":"2026-01-02T03:04:05"}],
        "nodes.upserts":[{"id":"n-mine","label":"taken","mindmapId":"m-other"}],
        "events.upserts":[{"id":"e-mine","title":"taken","startDate":"2026-01-02T03:04:05",
                           "endDate":"2026-01-02T03:04:05"}],
        "events.deletes":["e-mine"],
        "boards.deletes":["b-mine"],
        "nodes.deletes":["n-mine"]})"));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(taskTitle("t1"), "new");
    EXPECT_EQ(taskTitle("t-mine"), "mine");
    EXPECT_FALSE(taskTitle("t-new"));
    EXPECT_EQ(m_stores->boardRepository().find("b-mine")->name, "Board b-mine");
    EXPECT_EQ(m_stores->boardRepository().find("b-mine")->spaceId, "personal");
    EXPECT_EQ(m_stores->nodeRepository().find("n-mine")->label, "mine");
    EXPECT_EQ(m_stores->eventRepository().find("e-mine")->title, "Event e-mine");
    // Nothing of the other space enters this one's stored snapshot.
    EXPECT_FALSE(m_stored[Collection::boards].contains("b-mine"));
    EXPECT_FALSE(m_stored[Collection::tasks].contains("t-new"));
    EXPECT_EQ(m_log.entries().count(
                  "WARN  Konnte tasks nicht übernehmen: t-mine gehört zu einem anderen Space"),
        1);
}

TEST_F(ChangeApplierTest, ABoardGoesWithItsTasksAndLabelsAndANodeWithoutItsBrainstorm)
{
    putBoard("b1");
    putTask("t1", "b1");
    putTask("t2", "b1");
    putLabel("l1", QString("b1"));
    putBoard("b2");
    putTask("t3", "b2");
    putBrainstorm("m1");
    putNode("n1", "m1");
    markSynced();
    const int n = apply(reply(R"({"boards.deletes":["b1"],"brainstorms.deletes":["m1"],
                                   "tasks.deletes":["t-never-here"]})"));
    EXPECT_EQ(n, 2); // an id the box does not hold is not counted
    EXPECT_FALSE(taskTitle("t1"));
    EXPECT_FALSE(taskTitle("t2"));
    EXPECT_TRUE(taskTitle("t3"));
    EXPECT_FALSE(m_stores->tagRepository().find("l1"));
    EXPECT_TRUE(m_stores->nodeRepository().find("n1"));
    EXPECT_FALSE(m_stored[Collection::boards].contains("b1"));
    // The tasks left the boxes but not the stored snapshot: the next pass sends their deletes.
    EXPECT_TRUE(m_stored[Collection::tasks].contains("t1"));
}

// Tasks made elsewhere on a board deleted here arrive before the deletion went out, and a task of
// it stayed behind (an older version left it). None holds anything of this side: when the board
// comes back, the server's state stands and nothing goes out as it once arrived.
TEST_F(ChangeApplierTest, TheRestOfABoardDeletedHereTakesTheServersState)
{
    putBoard("b1");
    putTask("t1", "b1", "left behind");
    markSynced();
    m_stores->boardRepository().remove("b1");
    apply(reply(R"({"tasks.upserts":[
        {"id":"t2","title":"theirs","boardId":"b1","columnId":"c","createdAt":"2026-01-02T03:04:05"},
        {"id":"t3","title":"theirs","boardId":"b1","columnId":"c","createdAt":"2026-01-02T03:04:05"}]})"));
    // The next pass deletes them with the board; that push was recorded.
    const SpaceChanges deletes = diffSnapshots(buildSpaceSnapshot(m_records, "team"), m_stored);
    EXPECT_EQ(
        deletes.deletes[indexOf(Collection::tasks)], (std::vector<QByteArray> {"t1", "t2", "t3"}));
    m_stored = buildSpaceSnapshot(m_records, "team");
    // Someone else kept the board and changed t3 and t1.
    apply(reply(R"({
        "boards.upserts":[{"id":"b1","name":"back","colorIndex":0,"columns":[],
                           "createdAt":"2026-01-02T03:04:05"}],
        "tasks.upserts":[{"id":"t3","title":"newer","boardId":"b1","columnId":"c",
                          "createdAt":"2026-01-02T03:04:05"},
                         {"id":"t1","title":"kept","boardId":"b1","columnId":"c",
                          "createdAt":"2026-01-02T03:04:05"}]})"));
    EXPECT_FALSE(taskTitle("t2"));
    EXPECT_EQ(taskTitle("t3"), "newer");
    EXPECT_EQ(taskTitle("t1"), "kept");
    const SpaceChanges next = diffSnapshots(buildSpaceSnapshot(m_records, "team"), m_stored);
    EXPECT_TRUE(next.isEmpty()) << next.count();
}

TEST_F(ChangeApplierTest, ARecordEqualToTheBoxIsNeitherWrittenNorCounted)
{
    putBoard("b1");
    markSynced();
    const QByteArray text = m_stored[Collection::boards].at("b1");
    int writes = 0;
    const int id = m_stores->boardRepository().box()->watch([&](const auto &) { ++writes; });
    const int n = apply(readSyncResult(
        parseJson(R"({"version":3,"changes":{"boards.upserts":[)" + text.toStdString() + "]}}")));
    m_stores->boardRepository().box()->unwatch(id);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(writes, 0);
}

TEST_F(ChangeApplierTest, AnUnpushedLocalChangeIsNotOverwrittenButTheServersTextIsRecorded)
{
    putBoard("b1");
    putTask("t-edit", "b1", "synced");
    putTask("t-del", "b1", "synced");
    putTask("t-gone", "b1", "synced");
    markSynced();
    // Local changes not pushed yet: an edit, a new task, a deletion.
    putTask("t-edit", "b1", "local edit");
    putTask("t-new", "b1", "local new");
    m_stores->taskRepository().remove("t-gone");
    const char *changes = R"({
        "tasks.upserts":[
            {"id":"t-edit","title":"remote edit","boardId":"b1","columnId":"c",
             "createdAt":"2026-01-02T03:04:05"},
            {"id":"t-new","title":"remote new","boardId":"b1","columnId":"c",
             "createdAt":"2026-01-02T03:04:05"},
            {"id":"t-gone","title":"remote edit","boardId":"b1","columnId":"c",
             "createdAt":"2026-01-02T03:04:05"}],
        "tasks.deletes":["t-del"]})";
    // t-del had no local change; t-edit keeps its title and takes the server's other change (its
    // column), as a task changed on both sides does.
    EXPECT_EQ(apply(reply(changes)), 2);
    EXPECT_EQ(taskTitle("t-edit"), "local edit");
    EXPECT_EQ(m_stores->taskRepository().find("t-edit")->columnId, "c");
    EXPECT_EQ(taskTitle("t-new"), "local new");
    EXPECT_FALSE(taskTitle("t-gone"));
    EXPECT_FALSE(taskTitle("t-del"));
    EXPECT_TRUE(m_stored[Collection::tasks].at("t-edit").contains("remote edit"));
    // The next pass sends the local versions, which then replace the server's.
    const SpaceChanges next = diffSnapshots(buildSpaceSnapshot(m_records, "team"), m_stored);
    const auto &upserts = next.upserts[indexOf(Collection::tasks)];
    ASSERT_EQ(upserts.size(), 2u);
    EXPECT_TRUE(upserts[0].second.contains("local edit"));
    EXPECT_TRUE(upserts[1].second.contains("local new"));
    EXPECT_EQ(next.deletes[indexOf(Collection::tasks)], std::vector<QByteArray> {"t-gone"});

    // In a viewer's space the server's copy wins.
    putTask("t-edit", "b1", "local again");
    EXPECT_EQ(apply(reply(changes), true), 3);
    EXPECT_EQ(taskTitle("t-edit"), "remote edit");
    EXPECT_EQ(taskTitle("t-gone"), "remote edit");
}

// A task ticked here and commented on there since the last exchange: the box takes the comment
// along with the tick, the stored snapshot the server's state, so the next pass sends both.
TEST_F(ChangeApplierTest, ATaskChangedHereAndThereHoldsBothChanges)
{
    putBoard("b1");
    model::Task task = putTask("t1", "b1");
    task.checklists = {{"l1", "Checklist", {{"i1", "Draft", false}, {"i2", "Review", false}}}};
    // At the millisecond, as records travel.
    task.createdAt = DateTime::fromMilliseconds(task.createdAt.millisecondsSinceEpoch(), false);
    m_stores->taskRepository().put(task);
    markSynced();
    model::Task ticked = task;
    ticked.checklists[0].items[0].isCompleted = true;
    m_stores->taskRepository().put(ticked);
    model::Task commented = task;
    commented.comments = {{"c1", "Same moment", task.createdAt, "u2", "Mia", {}}};
    const std::string changes
        = R"({"tasks.upserts":[)" + model::taskToJson(commented).dump() + "]}";

    EXPECT_EQ(apply(reply(changes.c_str())), 1);
    model::Task both = ticked;
    both.comments = commented.comments;
    EXPECT_EQ(m_stores->taskRepository().find("t1"), both);
    const RecordText *here = m_records.find(Collection::tasks, "t1");
    ASSERT_TRUE(here);
    EXPECT_EQ(m_stored[Collection::tasks].at("t1"),
        QByteArray::fromStdString(model::taskToJson(commented).dump()));
    const SpaceChanges next = diffSnapshots(buildSpaceSnapshot(m_records, "team"), m_stored);
    ASSERT_EQ(next.upserts[indexOf(Collection::tasks)].size(), 1u);
    EXPECT_EQ(next.upserts[indexOf(Collection::tasks)][0].second, here->text);

    // The same reply again finds both changes here: nothing more is written.
    EXPECT_EQ(apply(reply(changes.c_str())), 0);
    EXPECT_EQ(m_stores->taskRepository().find("t1"), both);

    // In a viewer's space the server's copy still wins.
    EXPECT_EQ(apply(reply(changes.c_str()), true), 1);
    EXPECT_EQ(m_stores->taskRepository().find("t1"), commented);
}

// A node renamed here and moved there since the last exchange: the box takes the new place
// along with the new label, the stored snapshot the server's state, so the next pass sends both.
// A node whose push went unanswered (in doubt) is put together against the state it keeps.
TEST_F(ChangeApplierTest, ANodeChangedHereAndThereHoldsBothChanges)
{
    for (const bool pushedWithoutReply : {false, true}) {
        SCOPED_TRACE(pushedWithoutReply ? "in doubt" : "agreed");
        putBrainstorm("m1");
        const model::BrainstormNode node = putNode("n1", "m1", "Root by Ann");
        markSynced();
        model::BrainstormNode renamed = node;
        renamed.label = "Root renamed by Ann";
        m_stores->nodeRepository().put(renamed);
        if (pushedWithoutReply) {
            QByteArray &entry = m_stored[Collection::nodes].at("n1");
            entry = inDoubtText(&entry);
        }
        model::BrainstormNode moved = node;
        moved.x = 400;
        moved.y = 300;
        const std::string changes
            = R"({"nodes.upserts":[)" + model::nodeToJson(moved).dump() + "]}";

        EXPECT_EQ(apply(reply(changes.c_str())), 1);
        model::BrainstormNode both = renamed;
        both.x = 400;
        both.y = 300;
        EXPECT_EQ(m_stores->nodeRepository().find("n1"), both);
        const RecordText *here = m_records.find(Collection::nodes, "n1");
        ASSERT_TRUE(here);
        const SpaceChanges next = diffSnapshots(buildSpaceSnapshot(m_records, "team"), m_stored);
        ASSERT_EQ(next.upserts[indexOf(Collection::nodes)].size(), 1u);
        EXPECT_EQ(next.upserts[indexOf(Collection::nodes)][0].second, here->text);
    }
}

TEST_F(ChangeApplierTest, WhatWasWrittenBeforeAFailureStaysRecorded)
{
    // The tasks box is gone: the boards are written, the tasks fail.
    m_stores->taskRepository().box()->close();
    EXPECT_ANY_THROW(apply(reply(R"({
        "boards.upserts":[{"id":"b1","name":"B","colorIndex":0,"columns":[],
                           "createdAt":"2026-01-02T03:04:05"}],
        "tasks.upserts":[{"id":"t1","title":"T","boardId":"b1","columnId":"c",
                          "createdAt":"2026-01-02T03:04:05"}]})")));
    EXPECT_TRUE(m_stores->boardRepository().find("b1"));
    EXPECT_TRUE(m_stored[Collection::boards].contains("b1"));
    EXPECT_FALSE(m_stored[Collection::tasks].contains("t1"));
}

TEST_F(ChangeApplierTest, AFailedReplyKeepsWhatItWroteButNotItsVersion)
{
    SyncSnapshotStore snapshots(*m_stores);
    SpaceExchange exchange(*m_stores, m_records, snapshots);
    snapshots.writeSyncVersion("team", 3);
    m_stores->taskRepository().box()->close();
    EXPECT_ANY_THROW(exchange.record("team", 3, reply(R"({
        "boards.upserts":[{"id":"b1","name":"B","colorIndex":0,"columns":[],
                           "createdAt":"2026-01-02T03:04:05"}],
        "tasks.upserts":[{"id":"t1","title":"T","boardId":"b1","columnId":"c",
                          "createdAt":"2026-01-02T03:04:05"}]})"),
        {}, false));
    EXPECT_EQ(snapshots.readSyncVersion("team"), 3);
    // Read back from the box: the board counts as exchanged, so it is not sent back.
    snapshots.forgetAll();
    EXPECT_TRUE(snapshots.loadSnapshot("team")[Collection::boards].contains("b1"));
}

// The first pull of a joined space: a category that came with it counts as exchanged, the
// profile's own categories go to the space with the next pass (every member then knows the
// category of an event made here); the version is stored, the time is not.
TEST_F(ChangeApplierTest, TheFirstPullOfAJoinedSpaceLeavesTheProfilesCategoriesToBeSent)
{
    putCategory("c-mine");
    SyncSnapshotStore snapshots(*m_stores);
    SpaceExchange exchange(*m_stores, m_records, snapshots);
    const int n = exchange.recordFirstPull("team", reply(R"({
        "boards.upserts":[{"id":"b1","name":"B","colorIndex":0,"columns":[],
                           "createdAt":"2026-01-02T03:04:05"}],
        "categories.upserts":[{"id":"c-theirs","name":"Meeting","colorIndex":3}]})"),
        false);
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(m_stores->categoryRepository().find("c-theirs"));
    const SpaceSnapshot &stored = snapshots.loadSnapshot("team");
    EXPECT_TRUE(stored[Collection::categories].contains("c-theirs"));
    EXPECT_FALSE(stored[Collection::categories].contains("c-mine"));
    const SpaceChanges pending = exchange.pendingChanges("team");
    EXPECT_EQ(pending.count(), 1u);
    const auto &categories = pending.upserts[size_t(indexOf(Collection::categories))];
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].first, "c-mine");
    EXPECT_EQ(snapshots.readSyncVersion("team"), 7);
    EXPECT_FALSE(snapshots.readSyncTime("team"));
}

} // namespace
} // namespace tav::sync
