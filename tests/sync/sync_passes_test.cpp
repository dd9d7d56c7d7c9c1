// Sync passes and long polls against a scripted server whose replies the tests hold and release:
// what goes out, what a late or stale reply may still write, and when passes run.

#include "fake_transport.h"
#include "log_capture.h"
#include "sync_fixture.h"

#include "model/forms/record_json.h"
#include "services/sync/sync_controller.h"
#include "services/sync/sync_settings.h"

#include <QUrlQuery>

#include <algorithm>

namespace tav::sync {
namespace {

using testing::FakeTransport;
using testing::member;
using testing::waitUntil;

// What the scripted server answers; requests of the held kinds wait for the test.
struct ScriptedServer
{
    qint64 version = 0;
    QByteArray spaces = R"({"spaces":[{"id":"r1","members":[
        {"userId":"u1","name":"Ann","email":"ann@example.com","role":"owner"}]}]})";
    bool holdPushes = false;
    bool holdPulls = false;
    bool holdWatches = true;
    bool down = false; // every request fails as a refused connection does

    std::optional<HttpResponse> answer(const HttpRequest &request)
    {
        if (down)
            return FakeTransport::failure("Connection refused");
        const QString path = request.url.path();
        if (path.endsWith("/spaces"))
            return FakeTransport::json(200, spaces);
        if (path.endsWith("/watch") && holdWatches)
            return std::nullopt;
        if (path.endsWith("/pull") && holdPulls)
            return std::nullopt;
        if (path.endsWith("/push")) {
            if (holdPushes)
                return std::nullopt;
            return FakeTransport::json(200, versionReply(++version));
        }
        return FakeTransport::json(200, versionReply(version));
    }
    static QByteArray versionReply(qint64 v, const char *changes = "{}")
    {
        return "{\"version\":" + QByteArray::number(v) + ",\"changes\":" + changes + "}";
    }
};

class SyncPassesTest : public testing::SyncFixture
{
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        clearCategories();
        putTeamSpace("team", QString("r1"), {member("u1", "ann@example.com", "owner")});
        m_net->route = [this](const HttpRequest &r) { return m_server.answer(r); };
        m_sync = std::make_unique<SyncController>(*m_stores);
        m_sync->setTransportFactory(testing::factoryOf(m_net));
        m_sync->setTimings({60'000, 120, 50, 40'000});
        QObject::connect(m_sync.get(), &SyncController::passFinished,
            [this](const SyncController::PassReport &report) { m_passes.append(report); });
    }
    void TearDown() override
    {
        m_sync.reset();
        SyncFixture::TearDown();
    }

    void signIn() { m_sync->signInSync("ann@example.com", "Ann", "tok"); }
    // Signs in and waits for the first pass to end.
    void signInAndSettle()
    {
        signIn();
        ASSERT_TRUE(waitUntil([&] { return m_passes.size() == 1; }));
    }
    QList<HttpRequest> requestsTo(const QString &suffix) const
    {
        QList<HttpRequest> out;
        for (const HttpRequest &r : m_net->requests)
            if (r.url.path().endsWith(suffix))
                out.append(r);
        return out;
    }
    static qint64 sinceOf(const HttpRequest &r)
    {
        return QUrlQuery(r.url).queryItemValue("since").toLongLong();
    }
    // The oldest held request to the path's end, answered.
    void release(const QString &suffix, const QByteArray &body, int status = 200)
    {
        for (auto it = m_net->pending.begin(); it != m_net->pending.end(); ++it) {
            if (!it->request.url.path().endsWith(suffix))
                continue;
            auto done = std::move(it->done);
            m_net->pending.erase(it);
            done(FakeTransport::json(status, body));
            return;
        }
        ADD_FAILURE() << "no held request to " << suffix.toStdString();
    }
    // The oldest held request to the path's end, failed without an answer.
    void fail(const QString &suffix)
    {
        for (auto it = m_net->pending.begin(); it != m_net->pending.end(); ++it) {
            if (!it->request.url.path().endsWith(suffix))
                continue;
            auto done = std::move(it->done);
            m_net->pending.erase(it);
            done(FakeTransport::failure("Connection closed"));
            return;
        }
        ADD_FAILURE() << "no held request to " << suffix.toStdString();
    }
    int heldCount(const QString &suffix) const
    {
        return int(std::count_if(m_net->pending.begin(), m_net->pending.end(),
            [&](const auto &p) { return p.request.url.path().endsWith(suffix); }));
    }
    bool holds(const QString &suffix) const
    {
        for (const auto &p : m_net->pending)
            if (p.request.url.path().endsWith(suffix))
                return true;
        return false;
    }
    qint64 storedVersion() const
    {
        const store::Value v = m_stores->uiStateGet("sync.version.team");
        return v.isNull() ? 0 : v.asInt();
    }
    void touchBoards() { m_stores->boards().reloadBoards(); }
    // A change written the way the screens write: through a list that then reloads.
    void renameBoard(const QString &id, const QString &name)
    {
        model::Board board = *m_stores->boardRepository().find(id);
        board.name = name;
        m_stores->boards().updateBoard(board);
    }
    void renameTask(const QString &id, const QString &title)
    {
        model::Task task = *m_stores->taskRepository().find(id);
        task.title = title;
        m_stores->tasks().updateTask(task);
    }
    std::optional<QString> taskTitle(const QString &id)
    {
        const auto task = m_stores->taskRepository().find(id);
        return task ? std::optional<QString>(task->title) : std::nullopt;
    }

    std::shared_ptr<FakeTransport> m_net = std::make_shared<FakeTransport>();
    ScriptedServer m_server;
    std::unique_ptr<SyncController> m_sync;
    QList<SyncController::PassReport> m_passes;
    testing::LogCapture m_log;
};

TEST_F(SyncPassesTest, APassPushesWhatChangedAndPullsWhenNothingDid)
{
    putBoard("b1");
    signInAndSettle();
    ASSERT_EQ(requestsTo("/push").size(), 1);
    const Json body = parseJson(requestsTo("/push")[0].body.toStdString());
    EXPECT_EQ(body["since"], 0);
    EXPECT_EQ(body["upserts"]["boards"][0]["id"], "b1");
    EXPECT_EQ(m_passes[0].pushed, 1);
    EXPECT_EQ(storedVersion(), 1);
    EXPECT_EQ(m_sync->state().value().phase, SyncPhase::idle);
    EXPECT_TRUE(m_sync->state().value().lastSync);
    // The poll of the space was started after the first pass.
    EXPECT_TRUE(waitUntil([&] { return holds("/watch"); }));
    EXPECT_EQ(sinceOf(requestsTo("/watch").last()), 1);
    const std::shared_ptr<store::Box> snapshotBox
        = m_engine.findOpenBox(SyncSnapshotStore::snapshotBoxName("team").toStdString());
    ASSERT_TRUE(snapshotBox);
    const uint64_t written = snapshotBox->fileLength();

    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return m_passes.size() == 2; }));
    EXPECT_EQ(requestsTo("/push").size(), 1);
    ASSERT_EQ(requestsTo("/pull").size(), 1);
    EXPECT_EQ(sinceOf(requestsTo("/pull")[0]), 1);
    // Nothing changed: the stored snapshot was not written again.
    EXPECT_EQ(m_passes[1].pushed, 0);
    EXPECT_EQ(snapshotBox->fileLength(), written);
}

TEST_F(SyncPassesTest, WithoutASharedTeamSpaceNothingHappens)
{
    m_stores->spaceRepository().remove("team");
    putTeamSpace("local-only", std::nullopt);
    signIn();
    m_sync->syncNow();
    EXPECT_FALSE(m_sync->isPassRunning());
    EXPECT_EQ(m_sync->state().value().phase, SyncPhase::idle);
    EXPECT_TRUE(m_net->requests.isEmpty());
}

TEST_F(SyncPassesTest, AnEditMadeWhileAPushIsOutGoesOutNext)
{
    putBoard("b1");
    m_server.holdPushes = true;
    signIn();
    ASSERT_TRUE(waitUntil([&] { return holds("/push"); }));
    renameBoard("b1", "edited while out");
    m_server.holdPushes = false;
    release("/push", ScriptedServer::versionReply(++m_server.version));
    // The change asked for a pass during the pass: one follow-up sends it.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/push").size() == 2; }));
    const Json second = parseJson(requestsTo("/push")[1].body.toStdString());
    EXPECT_EQ(second["since"], 1);
    EXPECT_EQ(second["upserts"]["boards"][0]["name"], "edited while out");
}

// The stored snapshot takes what a reply brought, not what the boxes hold when it lands: a
// change not sent yet stays a change and goes out with the next pass.
TEST_F(SyncPassesTest, AChangeNotSentWhenAPollReplyLandsGoesOutNext)
{
    putBoard("b1");
    putTask("t1", "b1", "synced");
    signInAndSettle();
    ASSERT_TRUE(waitUntil([&] { return holds("/watch"); }));
    // Written straight into the box: no list reloads, so no pass is asked for yet.
    putTask("t1", "b1", "not sent yet");
    release("/watch",
        ScriptedServer::versionReply(2,
            R"({"tasks.upserts":[{"id":"t2","title":"theirs","boardId":"b1","columnId":"c1",
                "createdAt":"2026-01-02T03:04:05"}]})"));
    ASSERT_TRUE(waitUntil([&] { return storedVersion() == 2; }));
    EXPECT_EQ(taskTitle("t2"), "theirs");
    m_server.version = 2;
    const qsizetype pushes = requestsTo("/push").size();
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/push").size() == pushes + 1; }));
    const Json sent = parseJson(requestsTo("/push").last().body.toStdString());
    ASSERT_EQ(sent["upserts"]["tasks"].size(), 1u) << sent.dump();
    EXPECT_EQ(sent["upserts"]["tasks"][0]["title"], "not sent yet");
}

// The canvas publishes unsaved previews through the node list; a pass reads the boxes.
TEST_F(SyncPassesTest, AnUnsavedPreviewIsNeverSent)
{
    putBrainstorm("m1");
    putNode("n1", "m1", "saved");
    signInAndSettle();
    model::BrainstormNode moved = *m_stores->nodeRepository().find("n1");
    moved.label = "being dragged";
    model::BrainstormNode drawn = moved;
    drawn.id = "n2";
    const qsizetype pushes = requestsTo("/push").size();
    const qsizetype passes = m_passes.size();
    m_stores->nodes().previewNodes({moved, drawn});
    // The published list asks for a pass, which finds nothing to send.
    ASSERT_TRUE(waitUntil([&] { return m_passes.size() > passes && !m_sync->isPassRunning(); }));
    EXPECT_EQ(requestsTo("/push").size(), pushes);
}

TEST_F(SyncPassesTest, ALatePollReplyRollsNothingBack)
{
    putBoard("b1");
    putTask("t1", "b1", "v1");
    signInAndSettle();
    ASSERT_TRUE(waitUntil([&] { return holds("/watch"); }));
    const qint64 pollSince = sinceOf(requestsTo("/watch").last());
    // A pass brings the newer state first.
    m_server.holdPulls = true;
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return holds("/pull"); }));
    release("/pull",
        ScriptedServer::versionReply(5,
            R"({"tasks.upserts":[{"id":"t1","title":"v3","boardId":"b1","columnId":"c1",
                "createdAt":"2026-01-02T03:04:05"}]})"));
    ASSERT_TRUE(waitUntil([&] { return m_passes.size() == 2; }));
    EXPECT_EQ(taskTitle("t1"), "v3");
    EXPECT_EQ(storedVersion(), 5);
    // The poll answered earlier, with an older state, arrives only now.
    release("/watch",
        ScriptedServer::versionReply(3,
            R"({"tasks.upserts":[{"id":"t1","title":"v2","boardId":"b1","columnId":"c1",
                "createdAt":"2026-01-02T03:04:05"}]})"));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/watch").size() >= 2; }));
    EXPECT_EQ(pollSince, 1);
    EXPECT_EQ(taskTitle("t1"), "v3");
    EXPECT_EQ(storedVersion(), 5);
    EXPECT_EQ(sinceOf(requestsTo("/watch").last()), 5);
}

TEST_F(SyncPassesTest, APollEchoingAPushStillOutBringsNothingBack)
{
    putBoard("b1");
    signInAndSettle();
    ASSERT_TRUE(waitUntil([&] { return holds("/watch"); }));
    // A new task and a renamed board go out; while the push is out, the task is deleted and
    // the board renamed again.
    m_server.holdPushes = true;
    putTask("t1", "b1", "new");
    renameBoard("b1", "first");
    ASSERT_TRUE(waitUntil([&] { return holds("/push"); }));
    m_stores->taskRepository().remove("t1");
    renameBoard("b1", "second");
    m_stores->tasks().reloadTasks();
    // The server took the push and answers the poll with it before the push's own reply.
    Json pushed;
    for (const auto &held : m_net->pending)
        if (held.request.url.path().endsWith("/push"))
            pushed = parseJson(held.request.body.toStdString());
    ASSERT_TRUE(pushed.contains("upserts")) << pushed.dump();
    const QByteArray echo = ScriptedServer::versionReply(2,
        ("{\"tasks.upserts\":" + pushed["upserts"]["tasks"].dump()
            + ",\"boards.upserts\":" + pushed["upserts"]["boards"].dump() + "}")
            .c_str());
    release("/watch", echo);
    ASSERT_TRUE(waitUntil([&] { return storedVersion() == 2; }));
    EXPECT_EQ(taskTitle("t1"), std::nullopt);
    EXPECT_EQ(m_stores->boardRepository().find("b1")->name, "second");
    // The push's reply comes; the next pass sends the deletion and the second name.
    m_server.holdPushes = false;
    m_server.version = 2;
    release("/push", echo);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/push").size() == 3; }));
    Json next = parseJson(requestsTo("/push").last().body.toStdString());
    EXPECT_EQ(next["deletes"]["tasks"], Json::array({"t1"})) << next.dump();
    EXPECT_EQ(next["upserts"]["boards"][0]["name"], "second") << next.dump();
    EXPECT_EQ(taskTitle("t1"), std::nullopt);
}

TEST_F(SyncPassesTest, AStalePushReplyRecordsThePushAndPullsAgain)
{
    putBoard("b1");
    signInAndSettle();
    ASSERT_TRUE(waitUntil([&] { return holds("/watch"); }));
    m_server.holdPushes = true;
    renameBoard("b1", "renamed");
    ASSERT_TRUE(waitUntil([&] { return holds("/push"); }));
    // Meanwhile a poll moves the space on.
    release("/watch",
        ScriptedServer::versionReply(4,
            R"({"tasks.upserts":[{"id":"t9","title":"theirs","boardId":"b1","columnId":"c1",
                "createdAt":"2026-01-02T03:04:05"}]})"));
    ASSERT_TRUE(waitUntil([&] { return storedVersion() == 4; }));
    m_server.holdPushes = false;
    m_server.version = 5;
    release("/push",
        ScriptedServer::versionReply(5,
            R"({"tasks.upserts":[{"id":"t9","title":"stale","boardId":"b1",
                             "columnId":"c1","createdAt":"2026-01-02T03:04:05"}]})"));
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning() && m_passes.size() >= 2; }));
    EXPECT_EQ(taskTitle("t9"), "theirs");
    const QList<HttpRequest> pulls = requestsTo("/pull");
    ASSERT_FALSE(pulls.isEmpty());
    EXPECT_EQ(sinceOf(pulls.last()), 4);
    EXPECT_EQ(storedVersion(), 5);
    // The pushed name counts as sent: the next pass has nothing to push.
    const int pushes = int(requestsTo("/push").size());
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning(); }));
    EXPECT_EQ(requestsTo("/push").size(), pushes);
}

TEST_F(SyncPassesTest, AnOlderStateArrivingWhileANewerEditIsOutDoesNotReplaceIt)
{
    putBoard("b1");
    putTask("t1", "b1", "first");
    signInAndSettle();
    ASSERT_TRUE(waitUntil([&] { return holds("/watch"); }));
    ASSERT_EQ(sinceOf(requestsTo("/watch").last()), 1);
    // The server takes a rename, but its reply is lost (the server went down meanwhile).
    m_server.holdPushes = true;
    renameTask("t1", "older");
    ASSERT_TRUE(waitUntil([&] { return holds("/push"); }));
    release("/push", R"({"error":"unavailable"})", 503);
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning(); }));
    // A newer rename goes out; while it is out, the poll brings the older one.
    renameTask("t1", "newer");
    ASSERT_TRUE(waitUntil([&] { return holds("/push"); }));
    ASSERT_EQ(parseJson(requestsTo("/push").last().body.toStdString())["since"], 1);
    const char *older = R"({"tasks.upserts":[{"id":"t1","title":"older","boardId":"b1",
        "columnId":"c1","createdAt":"2026-01-02T03:04:05"}]})";
    release("/watch", ScriptedServer::versionReply(2, older));
    ASSERT_TRUE(waitUntil([&] { return storedVersion() == 2; }));
    EXPECT_EQ(taskTitle("t1"), "newer");
    // The newer rename lands on the server after the poll's state; its reply is stale, and the
    // pull after it brings the newer name back.
    m_server.holdPulls = true;
    release("/push", ScriptedServer::versionReply(3));
    ASSERT_TRUE(waitUntil([&] { return holds("/pull"); }));
    EXPECT_EQ(sinceOf(requestsTo("/pull").last()), 2);
    release("/pull",
        ScriptedServer::versionReply(3,
            R"({"tasks.upserts":[{"id":"t1","title":"newer","boardId":"b1","columnId":"c1",
                "createdAt":"2026-01-02T03:04:05"}]})"));
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning() && storedVersion() == 3; }));
    EXPECT_EQ(taskTitle("t1"), "newer");
    // Nothing is left to push: the older name never goes out again.
    m_server.holdPushes = false;
    m_server.holdPulls = false;
    m_server.version = 3;
    const qsizetype pushes = requestsTo("/push").size();
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning(); }));
    EXPECT_EQ(requestsTo("/push").size(), pushes);
    EXPECT_EQ(taskTitle("t1"), "newer");
}

// A poll answered while a push is out, and before the push's reply: what the poll said of the
// pushed task, and whether the push landed before the poll's state or after it.
struct CrossingCase
{
    const char *name;
    bool deleteHere; // the push deletes the task instead of renaming it to "mine"
    bool editAfterPush; // renamed again to "later" while the push is out
    qint64 pushVersion; // the version the push made on the server (the poll's state is 3)
    const char *pollChanges; // what the poll brings, at version 3; none: the push's own records
    std::optional<QString> box; // the task's title here in the end; none: deleted
    // What the next pass sends for the task: nothing, or the title (an empty text: its delete).
    std::optional<QString> sentNext;
};

void PrintTo(const CrossingCase &c, std::ostream *out)
{
    *out << c.name;
}

const char *const kTheirsAfter = R"({"tasks.upserts":[{"id":"t1","title":"theirs","boardId":"b1",
    "columnId":"c1","createdAt":"2026-01-02T03:04:05"}]})";
const char *const kDeletedAfter = R"({"tasks.deletes":["t1"]})";

class PushCrossedByAPollTest : public SyncPassesTest,
                               public ::testing::WithParamInterface<CrossingCase>
{
};

// Every acknowledged write stands unless a later one replaced it: a change someone made after the
// push landed is taken here (where nothing changed the task since the push), and a change that
// landed before the push is replaced by it.
TEST_P(PushCrossedByAPollTest, TheLaterWriteStandsOnBothSides)
{
    const CrossingCase &c = GetParam();
    putBoard("b1");
    putTask("t1", "b1", "first");
    signInAndSettle();
    ASSERT_TRUE(waitUntil([&] { return holds("/watch"); }));
    m_server.holdPushes = true;
    if (c.deleteHere)
        m_stores->tasks().removeTask("t1");
    else
        renameTask("t1", "mine");
    ASSERT_TRUE(waitUntil([&] { return holds("/push"); }));
    // The server's echo of the push: the records as it sent them.
    const Json pushed = parseJson(requestsTo("/push").last().body.toStdString());
    const std::string echo = c.deleteHere
        ? R"({"tasks.deletes":["t1"]})"
        : "{\"tasks.upserts\":" + pushed["upserts"]["tasks"].dump() + "}";
    if (c.editAfterPush)
        renameTask("t1", "later");
    release(
        "/watch", ScriptedServer::versionReply(3, c.pollChanges ? c.pollChanges : echo.c_str()));
    ASSERT_TRUE(waitUntil([&] { return storedVersion() == 3; }));
    // Whether the push came before or after the poll's state cannot be told yet: the task stays
    // as it is here.
    EXPECT_EQ(taskTitle("t1"),
        c.editAfterPush ? std::optional<QString>("later")
                        : (c.deleteHere ? std::nullopt : std::optional<QString>("mine")));
    m_server.holdPushes = false;
    m_server.holdPulls = true;
    const qsizetype pushes = requestsTo("/push").size();
    release("/push", ScriptedServer::versionReply(c.pushVersion));
    // The push's reply is behind the stored version: the space is pulled again. The server
    // then holds the later of the two writes.
    ASSERT_TRUE(waitUntil([&] { return holds("/pull"); }));
    EXPECT_EQ(sinceOf(requestsTo("/pull").last()), 3);
    m_server.version = std::max<qint64>(3, c.pushVersion);
    release("/pull",
        ScriptedServer::versionReply(m_server.version, c.pushVersion > 3 ? echo.c_str() : "{}"));
    m_server.holdPulls = false;
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning() && !m_passes.isEmpty(); }));
    EXPECT_EQ(taskTitle("t1"), c.box);
    // Another pass (besides any follow-up that what was written asked for).
    const qsizetype passes = m_passes.size();
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return m_passes.size() > passes && !m_sync->isPassRunning(); }));
    EXPECT_EQ(taskTitle("t1"), c.box);
    const QList<HttpRequest> after = requestsTo("/push").mid(pushes);
    if (!c.sentNext) {
        EXPECT_TRUE(after.isEmpty()) << after.first().body.toStdString();
        return;
    }
    ASSERT_FALSE(after.isEmpty());
    const Json sent = parseJson(after.first().body.toStdString());
    if (c.sentNext->isEmpty())
        EXPECT_EQ(sent["deletes"]["tasks"], Json::array({"t1"})) << sent.dump();
    else
        EXPECT_EQ(sent["upserts"]["tasks"][0]["title"], c.sentNext->toStdString()) << sent.dump();
}

INSTANTIATE_TEST_SUITE_P(Cases, PushCrossedByAPollTest,
    ::testing::Values(
        // The push landed at 2, the poll's state is 3: theirs is the later write.
        CrossingCase {"RenamedThenTheirsTakesTheirs", false, false, 2, kTheirsAfter,
            QString("theirs"), std::nullopt},
        CrossingCase {"RenamedThenDeletedThereIsDeleted", false, false, 2, kDeletedAfter,
            std::nullopt, std::nullopt},
        CrossingCase {"DeletedThenTheirsTakesTheirs", true, false, 2, kTheirsAfter,
            QString("theirs"), std::nullopt},
        CrossingCase {"RenamedAgainMeanwhileSendsTheLaterName", false, true, 2, kTheirsAfter,
            QString("later"), QString("later")},
        CrossingCase {"TheEchoOfThePushSendsNothing", false, false, 3, nullptr, QString("mine"),
            std::nullopt},
        // The push landed at 4, after the poll's state: the push is the later write.
        CrossingCase {"TheirsBeforeThePushKeepsMine", false, false, 4, kTheirsAfter,
            QString("mine"), std::nullopt},
        CrossingCase {"TheirsBeforeTheDeleteKeepsItDeleted", true, false, 4, kTheirsAfter,
            std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<CrossingCase> &info) { return info.param.name; });

// A push of a ticked task while someone else commented on it after the push's since: the server
// keeps its state and answers with it, either at once or after a poll brought that state first
// (the push's reply is then stale), or the push gets no answer at all after that poll. Each time
// the task here ends with both changes, and a pass sends them, made against the version that
// knows the comment.
enum class TaskPushEnd { refused, refusedAfterAPoll, unansweredAfterAPoll };

void PrintTo(TaskPushEnd end, std::ostream *out)
{
    *out << int(end);
}

class TaskPushCrossedTest : public SyncPassesTest, public ::testing::WithParamInterface<TaskPushEnd>
{
protected:
    static std::string textOf(const model::Task &task) { return model::taskToJson(task).dump(); }
    std::string storedTask()
    {
        const std::optional<model::Task> task = m_stores->taskRepository().find("t1");
        return task ? textOf(*task) : std::string("(none)");
    }
};

TEST_P(TaskPushCrossedTest, TheTaskTakesTheOtherChangeAndGoesOutWithBoth)
{
    const TaskPushEnd end = GetParam();
    putBoard("b1");
    model::Task task = putTask("t1", "b1", "Press kit");
    task.checklists = {{"l1", "Checklist", {{"i1", "Draft", false}, {"i2", "Review", false}}}};
    // At the millisecond, as records travel.
    task.createdAt = DateTime::fromMilliseconds(task.createdAt.millisecondsSinceEpoch(), false);
    m_stores->taskRepository().put(task);
    signInAndSettle();
    ASSERT_TRUE(waitUntil([&] { return holds("/watch"); }));

    m_server.holdPushes = true;
    model::Task ticked = task;
    ticked.checklists[0].items[0].isCompleted = true;
    m_stores->tasks().updateTask(ticked);
    ASSERT_TRUE(waitUntil([&] { return holds("/push"); }));
    model::Task commented = task;
    commented.comments = {{"c1", "Same moment", task.createdAt, "u2", "Mia", {}}};
    const std::string theirs = R"({"tasks.upserts":[)" + model::taskToJson(commented).dump() + "]}";
    if (end != TaskPushEnd::refused) {
        release("/watch", ScriptedServer::versionReply(2, theirs.c_str()));
        ASSERT_TRUE(waitUntil([&] { return storedVersion() == 2; }));
        // Whether the push was taken cannot be told yet: the tick stays as it is.
        EXPECT_EQ(storedTask(), textOf(ticked));
    }
    const qsizetype pushes = requestsTo("/push").size();
    m_server.holdPushes = false;
    m_server.version = 2;
    if (end == TaskPushEnd::unansweredAfterAPoll)
        release("/push", R"({"error":"The server is busy."})", 503);
    else
        release("/push", ScriptedServer::versionReply(2, theirs.c_str()));

    model::Task both = ticked;
    both.comments = commented.comments;
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning(); }));
    EXPECT_EQ(storedTask(), textOf(both));
    if (end == TaskPushEnd::unansweredAfterAPoll)
        m_sync->syncNow();
    ASSERT_TRUE(
        waitUntil([&] { return requestsTo("/push").size() > pushes && !m_sync->isPassRunning(); }));
    const Json sent = parseJson(requestsTo("/push").at(pushes).body.toStdString());
    EXPECT_EQ(sent["since"], 2);
    ASSERT_EQ(sent["upserts"]["tasks"].size(), 1u) << sent.dump();
    EXPECT_EQ(textOf(model::taskFromJson(sent["upserts"]["tasks"][0])), textOf(both));
    // Taken this time: nothing is left to send.
    const qsizetype after = requestsTo("/push").size();
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning(); }));
    EXPECT_EQ(requestsTo("/push").size(), after);
    EXPECT_EQ(storedTask(), textOf(both));
}

INSTANTIATE_TEST_SUITE_P(Ends, TaskPushCrossedTest,
    ::testing::Values(
        TaskPushEnd::refused, TaskPushEnd::refusedAfterAPoll, TaskPushEnd::unansweredAfterAPoll),
    [](const ::testing::TestParamInfo<TaskPushEnd> &info) {
        switch (info.param) {
        case TaskPushEnd::refused:
            return "Refused";
        case TaskPushEnd::refusedAfterAPoll:
            return "RefusedAfterAPoll";
        case TaskPushEnd::unansweredAfterAPoll:
            return "UnansweredAfterAPoll";
        }
        return "";
    });

// Which request's reply comes back stale: the poll, the pull of a pass or the pull after a live
// notice. Another reply moved the space on while it was out.
enum class StaleAsker { poll, passPull, noticePull };

void PrintTo(StaleAsker asker, std::ostream *out)
{
    *out << int(asker);
}

class StaleReplyTest : public SyncPassesTest, public ::testing::WithParamInterface<StaleAsker>
{
};

// A reply asked with an older version is not applied (it may be older than what the boxes took
// since); the space is asked again from the stored version, so nothing of it is lost.
TEST_P(StaleReplyTest, ItsChangesAreDroppedAndTheSpaceAskedAgain)
{
    putBoard("b1");
    signInAndSettle();
    ASSERT_TRUE(waitUntil([&] { return holds("/watch"); }));
    m_server.holdPulls = true;
    const auto task = [](const char *id) {
        return std::string(R"({"id":")") + id
            + R"(","title":"theirs","boardId":"b1","columnId":"c1",
                "createdAt":"2026-01-02T03:04:05"})";
    };
    // The other reply changes nothing here (so no list reloads and asks for a pass, which
    // would fetch the rest by itself).
    const QByteArray moved = ScriptedServer::versionReply(2);
    const QByteArray stale
        = ScriptedServer::versionReply(3, ("{\"tasks.upserts\":[" + task("t3") + "]}").c_str());
    const QByteArray rest
        = ScriptedServer::versionReply(3, ("{\"tasks.upserts\":[" + task("t3") + "]}").c_str());
    const QString asker = GetParam() == StaleAsker::poll ? "/watch" : "/pull";
    if (GetParam() == StaleAsker::passPull)
        m_sync->syncNow();
    else
        m_sync->pullAfterRemoteChange("r1");
    ASSERT_TRUE(waitUntil([&] { return holds("/pull"); }));
    EXPECT_EQ(sinceOf(requestsTo("/pull").last()), 1);
    // The other request's reply comes first.
    release(GetParam() == StaleAsker::poll ? "/pull" : "/watch", moved);
    ASSERT_TRUE(waitUntil([&] { return storedVersion() == 2; }));
    const qsizetype asked = requestsTo(asker).size();
    release(asker, stale);
    EXPECT_FALSE(taskTitle("t3"));
    EXPECT_EQ(storedVersion(), 2);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(asker).size() == asked + 1 && holds(asker); }))
        << "the space was not asked again";
    EXPECT_EQ(sinceOf(requestsTo(asker).last()), 2);
    release(asker, rest);
    ASSERT_TRUE(waitUntil([&] { return storedVersion() == 3; }));
    EXPECT_EQ(taskTitle("t3"), "theirs");
}

INSTANTIATE_TEST_SUITE_P(Askers, StaleReplyTest,
    ::testing::Values(StaleAsker::poll, StaleAsker::passPull, StaleAsker::noticePull),
    [](const ::testing::TestParamInfo<StaleAsker> &info) {
        switch (info.param) {
        case StaleAsker::poll:
            return "Poll";
        case StaleAsker::passPull:
            return "PassPull";
        case StaleAsker::noticePull:
            return "NoticePull";
        }
        return "";
    });

// How a push ended without its reply being recorded. The server may have stored it all the same.
enum class PushEnd { errorReply, brokenConnection, signOut };

class PushWithoutReplyTest : public SyncPassesTest, public ::testing::WithParamInterface<PushEnd>
{
};

// A record that a push sent is in doubt until a reply records it: deleted, or changed back to
// the server's earlier text, it goes out again as the box holds it. Taken as unchanged, it would
// stay on the server as the lost push made it and come back to every member.
TEST_P(PushWithoutReplyTest, ItsRecordsGoOutAgainAsTheBoxHoldsThem)
{
    putBoard("b1");
    putTask("t1", "b1", "first");
    signInAndSettle();
    ASSERT_TRUE(waitUntil([&] { return holds("/watch"); }));
    m_server.holdPushes = true;
    renameTask("t1", "lost");
    putTask("t2", "b1", "new");
    m_stores->tasks().reloadTasks();
    ASSERT_TRUE(waitUntil([&] { return holds("/push"); }));
    const Json lost = parseJson(requestsTo("/push").last().body.toStdString());
    ASSERT_EQ(lost["upserts"]["tasks"].size(), 2u) << lost.dump();
    const qsizetype pushes = requestsTo("/push").size();
    // While it is out, both are undone here.
    renameTask("t1", "first");
    m_stores->tasks().removeTask("t2");
    m_server.holdPushes = false;
    switch (GetParam()) {
    case PushEnd::errorReply:
        release("/push", R"({"error":"unavailable"})", 503);
        break;
    case PushEnd::brokenConnection: {
        auto held = std::find_if(m_net->pending.begin(), m_net->pending.end(),
            [](const auto &p) { return p.request.url.path().endsWith("/push"); });
        ASSERT_NE(held, m_net->pending.end());
        auto done = std::move(held->done);
        m_net->pending.erase(held);
        done(FakeTransport::failure("Connection closed"));
        break;
    }
    case PushEnd::signOut:
        m_sync->signOutSync();
        signIn();
        break;
    }
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/push").size() == pushes + 1; }));
    const Json again = parseJson(requestsTo("/push").last().body.toStdString());
    ASSERT_EQ(again["upserts"]["tasks"].size(), 1u) << again.dump();
    EXPECT_EQ(again["upserts"]["tasks"][0]["id"], "t1");
    EXPECT_EQ(again["upserts"]["tasks"][0]["title"], "first");
    EXPECT_EQ(again["deletes"]["tasks"], Json::array({"t2"})) << again.dump();
    // Once that push's reply is recorded, nothing is in doubt any more.
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning(); }));
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning(); }));
    EXPECT_EQ(requestsTo("/push").size(), pushes + 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, PushWithoutReplyTest,
    ::testing::Values(PushEnd::errorReply, PushEnd::brokenConnection, PushEnd::signOut),
    [](const ::testing::TestParamInfo<PushEnd> &info) {
        switch (info.param) {
        case PushEnd::errorReply:
            return "ErrorReply";
        case PushEnd::brokenConnection:
            return "BrokenConnection";
        case PushEnd::signOut:
            return "SignOut";
        }
        return "";
    });

TEST_F(SyncPassesTest, AReplyAfterSignOutWritesNothing)
{
    putBoard("b1");
    signInAndSettle();
    ASSERT_TRUE(waitUntil([&] { return holds("/watch"); }));
    m_server.holdPulls = true;
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return holds("/pull"); }));
    m_sync->signOutSync();
    const char *changes = R"({"tasks.upserts":[{"id":"t1","title":"late","boardId":"b1",
        "columnId":"c1","createdAt":"2026-01-02T03:04:05"}]})";
    release("/pull", ScriptedServer::versionReply(7, changes));
    release("/watch", ScriptedServer::versionReply(7, changes));
    QCoreApplication::processEvents();
    EXPECT_FALSE(taskTitle("t1"));
    EXPECT_EQ(storedVersion(), 1);
    EXPECT_EQ(m_sync->state().value().phase, SyncPhase::off);
    // Signed in again at once: the old session's replies still write nothing.
    m_server.holdPulls = false;
}

// The session a request was made in ended otherwise: a profile was opened (the controller reads
// its settings again), or the server took the user out of the space.
enum class LateAfter { profileOpened, spaceRemoved };

class LateReplyTest : public SyncPassesTest, public ::testing::WithParamInterface<LateAfter>
{
};

TEST_P(LateReplyTest, WritesNothing)
{
    putBoard("b1");
    signInAndSettle();
    ASSERT_TRUE(waitUntil([&] { return holds("/watch"); }));
    m_server.holdPulls = true;
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return holds("/pull"); }));
    if (GetParam() == LateAfter::profileOpened)
        m_sync->loadSyncSettings();
    else
        m_sync->leaveRemovedSpace("r1");
    const char *changes = R"({"boards.upserts":[{"id":"b9","name":"late","colorIndex":0,
        "columns":[],"createdAt":"2026-01-02T03:04:05"}],
        "tasks.upserts":[{"id":"t1","title":"late","boardId":"b9","columnId":"c1",
        "createdAt":"2026-01-02T03:04:05"}]})";
    // The oldest held pull and poll are the ended session's.
    release("/pull", ScriptedServer::versionReply(7, changes));
    release("/watch", ScriptedServer::versionReply(7, changes));
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_stores->boardRepository().find("b9"));
    EXPECT_FALSE(taskTitle("t1"));
    EXPECT_EQ(storedVersion(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, LateReplyTest,
    ::testing::Values(LateAfter::profileOpened, LateAfter::spaceRemoved),
    [](const ::testing::TestParamInfo<LateAfter> &info) {
        return info.param == LateAfter::profileOpened ? "ProfileOpened" : "SpaceRemoved";
    });

TEST_F(SyncPassesTest, TenChangesWithinAHundredMillisecondsGiveOnePass)
{
    signInAndSettle();
    int changes = 0;
    QTimer burst;
    burst.setInterval(10);
    QObject::connect(&burst, &QTimer::timeout, [&] {
        touchBoards();
        if (++changes == 10)
            burst.stop();
    });
    QElapsedTimer sinceLast;
    QObject::connect(&m_stores->boards(), &NotifierBase::changed, [&] { sinceLast.restart(); });
    qint64 waitedAfterLast = -1;
    QObject::connect(
        m_sync.get(), &SyncController::passFinished, [&](const SyncController::PassReport &) {
            if (waitedAfterLast < 0)
                waitedAfterLast = sinceLast.elapsed();
        });
    const int spacesBefore = int(requestsTo("/spaces").size());
    burst.start();
    ASSERT_TRUE(waitUntil([&] { return m_passes.size() == 2; }));
    EXPECT_EQ(changes, 10);
    EXPECT_GE(waitedAfterLast, 120);
    // No second pass follows (a bounded wait for one that must not come).
    EXPECT_FALSE(waitUntil([&] { return m_passes.size() > 2; }, 400));
    EXPECT_EQ(requestsTo("/spaces").size(), spacesBefore + 1);
}

TEST_F(SyncPassesTest, TriggersDuringAPassGiveOneFollowUp)
{
    signInAndSettle();
    const qsizetype pulls = requestsTo("/pull").size();
    m_server.holdPulls = true;
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return holds("/pull"); }));
    EXPECT_EQ(m_sync->state().value().phase, SyncPhase::syncing);
    // A poll reply (its time-out: nothing new) publishes idle in the middle of the pass; the
    // pass still counts as running.
    release("/watch", ScriptedServer::versionReply(m_server.version));
    ASSERT_TRUE(waitUntil([&] { return m_sync->state().value().phase == SyncPhase::idle; }));
    m_sync->syncNow();
    touchBoards();
    m_sync->syncNow();
    EXPECT_FALSE(waitUntil([&] { return requestsTo("/pull").size() > pulls + 1; }, 300));
    m_server.holdPulls = false;
    release("/pull", ScriptedServer::versionReply(m_server.version));
    ASSERT_TRUE(waitUntil([&] { return m_passes.size() == 3; }));
    EXPECT_EQ(requestsTo("/pull").size(), pulls + 2);
    EXPECT_FALSE(waitUntil([&] { return m_passes.size() > 3; }, 400));
}

TEST_F(SyncPassesTest, ARefusedTokenEndsTheSession)
{
    putBoard("b1");
    int rejected = 0;
    QObject::connect(&m_sync->sessionRejectedFlag(), &NotifierBase::changed, [&] {
        if (m_sync->sessionRejectedFlag().value())
            ++rejected;
    });
    m_server.holdPushes = true;
    signIn();
    EXPECT_EQ(readUiStateText(*m_stores, kTokenKey), "tok");
    ASSERT_TRUE(waitUntil([&] { return holds("/push"); }));
    release("/push", R"({"error":"Your session has ended."})", 401);
    ASSERT_TRUE(waitUntil([&] { return m_sync->state().value().phase == SyncPhase::off; }));
    EXPECT_FALSE(m_sync->state().value().token);
    EXPECT_FALSE(m_sync->state().value().accountEmail);
    EXPECT_FALSE(readUiStateText(*m_stores, kTokenKey));
    EXPECT_FALSE(readUiStateText(*m_stores, kAccountNameKey));
    EXPECT_FALSE(readUiStateText(*m_stores, kAccountEmailKey));
    EXPECT_EQ(rejected, 1);
    EXPECT_TRUE(
        m_log.entries().contains("INFO  Sitzung vom Server abgelehnt - Verbindung getrennt"));
    // No more passes: neither a trigger nor the timer sends anything.
    const qsizetype sent = m_net->requests.size();
    m_sync->syncNow();
    touchBoards();
    EXPECT_FALSE(waitUntil([&] { return m_net->requests.size() > sent; }, 400));
    EXPECT_FALSE(m_sync->isPassRunning());
}

TEST_F(SyncPassesTest, AViewersEditsAreNeverPushed)
{
    putBoard("b1");
    m_stores->spaceRepository().put([&] {
        model::Space space = *m_stores->spaceRepository().find("team");
        space.members = {member("u1", "ann@example.com", "viewer")};
        return space;
    }());
    m_stores->spaces().reloadSpaces();
    m_server.spaces = R"({"spaces":[{"id":"r1","members":[
        {"userId":"u1","email":"ann@example.com","role":"viewer"}]}]})";
    signInAndSettle();
    EXPECT_TRUE(requestsTo("/push").isEmpty());
    EXPECT_EQ(requestsTo("/pull").size(), 1);
}

TEST_F(SyncPassesTest, AnEmptySpaceListFailsThePassAndRemovesNothing)
{
    putBoard("b1");
    m_server.spaces = "{}";
    signInAndSettle();
    EXPECT_TRUE(m_passes[0].failed);
    EXPECT_EQ(m_sync->state().value().phase, SyncPhase::error);
    EXPECT_TRUE(m_stores->spaceRepository().find("team"));
    EXPECT_TRUE(m_stores->boardRepository().find("b1"));
    EXPECT_FALSE(m_sync->removedSpaceName().value());
    EXPECT_TRUE(m_log.entries().contains("ERROR  Abgleich fehlgeschlagen"));
}

TEST_F(SyncPassesTest, ASpaceTheServerNoLongerListsIsLeft)
{
    putBoard("b1");
    putTask("t1", "b1");
    m_stores->setCurrentSpace("team");
    m_server.spaces = R"({"spaces":[]})";
    signInAndSettle();
    EXPECT_FALSE(m_passes[0].failed);
    EXPECT_EQ(m_sync->removedSpaceName().value(), "Team team");
    EXPECT_FALSE(m_stores->spaceRepository().find("team"));
    EXPECT_FALSE(m_stores->boardRepository().find("b1"));
    EXPECT_FALSE(m_stores->taskRepository().find("t1"));
    EXPECT_EQ(m_stores->currentSpaceId().value(), "personal");
    EXPECT_TRUE(requestsTo("/push").isEmpty());
    EXPECT_TRUE(m_log.entries().contains("INFO  Aus Space entfernt: Team team"));
}

TEST_F(SyncPassesTest, MemberListsFollowTheServer)
{
    m_server.spaces = R"({"spaces":[{"id":"r1","members":[
        {"userId":"u1","name":"Ann","email":"ann@example.com","role":"owner"},
        {"userId":"u2","name":"Bob","email":"bob@example.com","role":"viewer"}]}]})";
    signInAndSettle();
    const model::Space space = *m_stores->spaceRepository().find("team");
    ASSERT_EQ(space.members.size(), 2);
    EXPECT_EQ(space.members[1].role, "viewer");
    EXPECT_EQ(space.remoteId, "r1");
    EXPECT_EQ(space.name, "Team team");
}

TEST_F(SyncPassesTest, LargeChangesGoOutInSeveralPushes)
{
    putBrainstorm("m1");
    for (int i = 0; i < 2'500; ++i)
        putNode(QStringLiteral("n%1").arg(i, 4, 10, QChar('0')), "m1");
    signInAndSettle();
    const QList<HttpRequest> pushes = requestsTo("/push");
    ASSERT_EQ(pushes.size(), 2);
    EXPECT_EQ(sinceOf(pushes[0]), 0);
    const Json first = parseJson(pushes[0].body.toStdString());
    const Json second = parseJson(pushes[1].body.toStdString());
    EXPECT_EQ(first["since"], 0);
    EXPECT_EQ(second["since"], 1);
    EXPECT_EQ(first["upserts"]["brainstorms"].size() + first["upserts"]["nodes"].size(), 2'000u);
    EXPECT_EQ(second["upserts"]["nodes"].size(), 501u);
    EXPECT_EQ(m_passes[0].pushed, 2'501);
}

// A server that could not be reached is asked every probeMs whether it is back; its first
// answer runs a pass at once, so a change made meanwhile does not wait for the timed pass.
TEST_F(SyncPassesTest, AChangeMadeWhileTheServerWasAwayGoesOutAsSoonAsItAnswers)
{
    putBoard("b1");
    SyncController::Timings timings;
    timings.periodicMs = 600'000;
    timings.pollPauseMs = 600'000;
    timings.probeMs = 20;
    m_sync->setTimings(timings);
    signInAndSettle();
    ASSERT_TRUE(waitUntil([&] { return holds("/watch"); }));
    m_server.down = true;
    fail("/watch");
    renameBoard("b1", "made while away");
    ASSERT_TRUE(waitUntil([&] { return m_passes.size() == 2 && !m_sync->isPassRunning(); }));
    ASSERT_TRUE(m_passes[1].failed);
    const qsizetype pushes = requestsTo("/push").size();
    m_server.down = false;
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/push").size() > pushes; }));
    const Json sent = parseJson(requestsTo("/push").last().body.toStdString());
    EXPECT_EQ(sent["upserts"]["boards"][0]["name"], "made while away") << sent.dump();
    // Back, the server is not asked any more.
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning(); }));
    const qsizetype probes = requestsTo("/health").size();
    EXPECT_GT(probes, 0);
    const qsizetype passes = m_passes.size();
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return m_passes.size() > passes && !m_sync->isPassRunning(); }));
    EXPECT_EQ(requestsTo("/health").size(), probes);
}

// A server restored from an older backup answers a since beyond its version with all it holds,
// at its lower version. The space is asked from that version from then on (kept at the higher
// one, it would never hear of what others write after the restore up to it), and what the
// server lost goes out again as this side holds it, not taken back to the server's older state.
TEST_F(SyncPassesTest, AServerThatWentBackIsAskedFromItsVersionAndGetsBackWhatItLost)
{
    const model::Board board = putBoard("b1");
    putTask("t1", "b1", "agreed");
    signInAndSettle();
    m_server.version = 5;
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning() && storedVersion() == 5; }));

    // Restored at version 2: the board as it was then, the task not at all.
    model::Board older = board;
    older.name = "Board b1 as it was";
    const std::string changes = R"({"boards.upserts":[)" + model::boardToJson(older).dump() + "]}";
    m_server.holdPulls = true;
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return holds("/pull"); }));
    EXPECT_EQ(sinceOf(requestsTo("/pull").last()), 5);
    m_server.version = 2;
    m_server.holdPulls = false;
    release("/pull", ScriptedServer::versionReply(2, changes.c_str()));
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning(); }));
    EXPECT_EQ(storedVersion(), 2);
    EXPECT_EQ(m_stores->boardRepository().find("b1")->name, "Board b1");
    EXPECT_EQ(taskTitle("t1"), "agreed");

    const qsizetype pushes = requestsTo("/push").size();
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/push").size() > pushes; }));
    const Json sent = parseJson(requestsTo("/push").last().body.toStdString());
    EXPECT_EQ(sent["since"], 2);
    ASSERT_EQ(sent["upserts"]["boards"].size(), 1u) << sent.dump();
    EXPECT_EQ(sent["upserts"]["boards"][0]["name"], "Board b1");
    ASSERT_EQ(sent["upserts"]["tasks"].size(), 1u) << sent.dump();
    EXPECT_EQ(sent["upserts"]["tasks"][0]["title"], "agreed");
    // Taken: nothing is left to send.
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning(); }));
    const qsizetype after = requestsTo("/push").size();
    m_sync->syncNow();
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning(); }));
    EXPECT_EQ(requestsTo("/push").size(), after);
}

// Joining a space this profile already holds while a push of it is out: the join's first pull
// may have been answered before the push landed and come back after the push's reply. Older than
// what that reply recorded, it puts nothing back.
TEST_F(SyncPassesTest, TheFirstPullOfARejoinAnsweredBeforeAPushLandedPutsNothingBack)
{
    putBoard("b1");
    model::Task task = putTask("t1", "b1", "first");
    task.createdAt = DateTime::fromMilliseconds(task.createdAt.millisecondsSinceEpoch(), false);
    m_stores->taskRepository().put(task);
    signInAndSettle();
    ASSERT_EQ(storedVersion(), 1);
    m_server.holdPushes = true;
    renameTask("t1", "mine");
    ASSERT_TRUE(waitUntil([&] { return holds("/push"); }));
    m_server.holdPushes = false;
    m_server.version = 2;
    release("/push", ScriptedServer::versionReply(2));
    ASSERT_TRUE(waitUntil([&] { return !m_sync->isPassRunning() && storedVersion() == 2; }));

    // The first pull, answered at version 1.
    const std::string older = R"({"tasks.upserts":[)" + model::taskToJson(task).dump() + "]}";
    const SyncResult first
        = readSyncResult(parseJson(ScriptedServer::versionReply(1, older.c_str()).toStdString()));
    m_sync->exchange().recordFirstPull("team", first, false);
    EXPECT_EQ(taskTitle("t1"), "mine");
    EXPECT_EQ(storedVersion(), 2);
    // Nothing is to be sent, and nothing was lost: the server holds "mine".
    EXPECT_TRUE(m_sync->exchange().pendingChanges("team").isEmpty());
}

// Taken out of a space and joined again under the same local id while the space's poll is out:
// whichever comes first, the old poll's answer or the pass after the rejoin, the space has one
// poll.
class RejoinWhilePollingTest : public SyncPassesTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(RejoinWhilePollingTest, TheSpaceKeepsOnePoll)
{
    const bool answeredFirst = GetParam();
    putBoard("b1");
    signInAndSettle();
    ASSERT_TRUE(waitUntil([&] { return holds("/watch"); }));
    m_sync->leaveRemovedSpace("r1");
    ASSERT_FALSE(m_stores->spaceRepository().find("team"));
    const auto rejoin = [&] {
        putTeamSpace("team", QString("r1"), {member("u1", "ann@example.com", "owner")});
        const qsizetype passes = m_passes.size();
        m_sync->syncNow();
        ASSERT_TRUE(waitUntil([&] { return m_passes.size() > passes; }));
    };
    if (answeredFirst) {
        release("/watch", ScriptedServer::versionReply(m_server.version));
        rejoin();
    } else {
        rejoin();
        release("/watch", ScriptedServer::versionReply(m_server.version));
    }
    ASSERT_TRUE(waitUntil([&] { return holds("/watch"); }));
    // A second loop would have its own request out by now; give the loop a few turns.
    for (int turn = 0; turn < 3; ++turn) {
        EXPECT_EQ(heldCount("/watch"), 1);
        EXPECT_EQ(m_sync->watchLoopCount(), 1);
        const qsizetype asked = requestsTo("/watch").size();
        release("/watch", ScriptedServer::versionReply(m_server.version));
        ASSERT_TRUE(waitUntil([&] { return requestsTo("/watch").size() > asked; }));
    }
    EXPECT_EQ(heldCount("/watch"), 1);
}

INSTANTIATE_TEST_SUITE_P(Orders, RejoinWhilePollingTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool> &info) {
        return info.param ? "OldPollAnsweredFirst" : "RejoinedFirst";
    });

} // namespace
} // namespace tav::sync
