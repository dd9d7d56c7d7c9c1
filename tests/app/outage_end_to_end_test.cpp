// Ann Stone and Mia Stone in one team space, each with an application state of their own, kept
// in step through a real tavrino-server of this build that is stopped and started again. While
// it is away Ann ticks a checklist item of a task and Mia comments on the same task (or Ann
// renames an event and Mia sets its time, or Mia moves a node that Ann renames): once it is
// back, both changes stand on both sides and on the server, whichever side reaches it first.

#include "team_clients.h"

#include "boards/logic/board_rules.h"
#include "model/forms/record_json.h"
#include "services/sync/client/sync_requests.h"
#include "services/sync/client/sync_result.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tav::app {
namespace {

using testing::TeamClient;
using testing::TeamServer;
using testing::waitUntil;

// The network of one client, which a test can cut: while `offline` every request fails as a
// refused connection would, without reaching the server; with `cutNextPush` the next push
// reaches the server but its answer is lost on the way back.
struct Wire
{
    bool offline = false;
    bool cutNextPush = false;
    int pushesCut = 0;
};

class WiredTransport final : public sync::HttpTransport
{
public:
    explicit WiredTransport(std::shared_ptr<Wire> wire)
        : m_wire(std::move(wire))
        , m_inner(sync::makeNetworkTransport())
    { }

    void send(
        const sync::HttpRequest &request, std::function<void(sync::HttpResponse)> done) override
    {
        if (m_wire->offline) {
            QTimer::singleShot(0, [done = std::move(done)] {
                sync::HttpResponse refused;
                refused.failure = QStringLiteral("Connection refused");
                done(refused);
            });
            return;
        }
        if (m_wire->cutNextPush && request.url.path().endsWith(QLatin1String("/push"))) {
            m_wire->cutNextPush = false;
            return m_inner->send(request, [wire = m_wire, done](sync::HttpResponse) {
                ++wire->pushesCut;
                sync::HttpResponse cut;
                cut.failure = QStringLiteral("Connection closed");
                done(cut);
            });
        }
        m_inner->send(request, std::move(done));
    }

private:
    std::shared_ptr<Wire> m_wire;
    std::shared_ptr<sync::HttpTransport> m_inner;
};

class OutageEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_team.start()) << "tavrino-server did not start";
        ann = &m_team.addClient(QStringLiteral("Ann Stone"));
        mia = &m_team.addClient(QStringLiteral("Mia Stone"));
        const std::optional<testing::ServerSpace> space
            = m_team.makeTeam(QStringLiteral("Crew"), {ann, mia});
        ASSERT_TRUE(space);
        remoteId = space->remoteId;

        // Ann's task with a checklist of two items, on both sides.
        model::Stores &stores = ann->stores();
        const std::optional<model::Board> board
            = stores.boards().createBoard(QStringLiteral("Launch"));
        ASSERT_TRUE(board);
        boardId = board->id;
        columnId = boards::sortedColumns(*board).first().id;
        const std::optional<model::Task> task
            = stores.tasks().createTask(boardId, columnId, QStringLiteral("Press kit"));
        ASSERT_TRUE(task);
        taskId = task->id;
        checklistId = stores.newId();
        draftId = stores.newId();
        model::Task withChecklist = *task;
        withChecklist.checklists = {model::Checklist {checklistId, QStringLiteral("Checklist"),
            {{draftId, QStringLiteral("Draft")}, {stores.newId(), QStringLiteral("Review")}}}};
        stores.tasks().updateTask(withChecklist);
        ASSERT_TRUE(TeamServer::syncUntil({ann, mia}, [&] {
            return TeamServer::settled({ann, mia}) && itemsDone(stored(*mia)).size() == 2;
        }));
    }

    static std::optional<model::Task> find(TeamClient &client, const QString &id)
    {
        return client.stores().taskRepository().find(id);
    }
    model::Task stored(TeamClient &client) const
    {
        return find(client, taskId).value_or(model::Task {});
    }
    // The checklist's items: title and whether ticked.
    QList<std::pair<QString, bool>> itemsDone(const model::Task &task) const
    {
        QList<std::pair<QString, bool>> items;
        for (const model::Checklist &checklist : task.checklists)
            if (checklist.id == checklistId)
                for (const model::Subtask &item : checklist.items)
                    items.append({item.title, item.isCompleted});
        return items;
    }
    static QStringList commentTexts(const model::Task &task)
    {
        QStringList texts;
        for (const model::Comment &comment : task.comments)
            texts.append(comment.text);
        return texts;
    }
    // The server's copies of the space's records of one collection.
    std::vector<Json> serverRecords(sync::Collection wanted)
    {
        std::optional<sync::JsonResult> reply;
        sync::pullChanges(
            ann->sync().createServerClient(), remoteId, 0, [&](sync::JsonResult r) { reply = r; });
        EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }));
        if (!reply || !reply->ok())
            return {};
        for (const auto &[collection, objects] : sync::readSyncResult(reply->get()).upserts)
            if (collection == wanted)
                return objects;
        return {};
    }
    // The server's copies of the space's tasks, by id.
    std::map<QString, model::Task> serverTasks()
    {
        std::map<QString, model::Task> tasks;
        for (const Json &object : serverRecords(sync::Collection::tasks)) {
            const model::Task task = model::taskFromJson(object);
            tasks[task.id] = task;
        }
        return tasks;
    }
    QString serverBoardName()
    {
        for (const Json &object : serverRecords(sync::Collection::boards))
            if (object.value("id", "") == boardId.toStdString())
                return QString::fromStdString(object.value("name", ""));
        return {};
    }

    void tick(TeamClient &client) const
    {
        model::Task task = stored(client);
        for (model::Checklist &checklist : task.checklists)
            if (checklist.id == checklistId)
                checklist.items[0].isCompleted = true;
        client.stores().tasks().updateTask(task);
    }
    static void comment(TeamClient &client, const QString &taskId, const QString &text)
    {
        model::Task task = *find(client, taskId);
        task.comments.append(model::Comment {client.stores().newId(), text,
            client.stores().clock().now(), QStringLiteral("u"), client.name, {}});
        client.stores().tasks().updateTask(task);
    }
    // Waits until a pass of the client that started after now failed: the change is in doubt
    // here, sent to a server that did not answer.
    static bool passFailed(TeamClient &client)
    {
        bool failed = false;
        const QMetaObject::Connection watch
            = QObject::connect(&client.sync(), &sync::SyncController::passFinished,
                [&](const sync::SyncController::PassReport &report) {
                    failed = failed || report.failed;
                });
        client.sync().syncNow();
        const bool ok = waitUntil([&] { return failed && !client.sync().isPassRunning(); });
        QObject::disconnect(watch);
        return ok;
    }
    // Runs passes of the client until it has nothing left to send.
    static bool sent(TeamClient &client)
    {
        return TeamServer::syncUntil({&client}, [&] { return TeamServer::settled({&client}); });
    }
    // Both sides and the server hold the tick and the comment.
    void expectBothStand()
    {
        const auto both = [&](const model::Task &task) {
            return commentTexts(task) == QStringList({"Looks good"})
                && itemsDone(task).value(0) == std::pair<QString, bool>("Draft", true);
        };
        ASSERT_TRUE(TeamServer::syncUntil({ann, mia},
            [&] {
                return TeamServer::settled({ann, mia}) && both(stored(*ann)) && both(stored(*mia));
            }))
            << "Ann: " << commentTexts(stored(*ann)).join(',').toStdString() << " "
            << itemsDone(stored(*ann)).value(0).second
            << "; Mia: " << commentTexts(stored(*mia)).join(',').toStdString() << " "
            << itemsDone(stored(*mia)).value(0).second;
        const std::map<QString, model::Task> server = serverTasks();
        ASSERT_TRUE(server.count(taskId));
        EXPECT_TRUE(both(server.at(taskId)))
            << commentTexts(server.at(taskId)).join(',').toStdString() << " "
            << itemsDone(server.at(taskId)).value(0).second;
    }

    TeamServer m_team;
    TeamClient *ann = nullptr;
    TeamClient *mia = nullptr;
    QString remoteId;
    QString boardId;
    QString columnId;
    QString taskId;
    QString checklistId;
    QString draftId;
};

// The issue as reported: both applications keep their live channels and timers, and the server
// comes back while both are running.
TEST_F(OutageEndToEnd, ATickAndACommentMadeWhileTheServerWasAwayBothStand)
{
    m_team.server().stop();
    tick(*ann);
    comment(*mia, taskId, QStringLiteral("Looks good"));
    ASSERT_TRUE(passFailed(*ann));
    ASSERT_TRUE(passFailed(*mia));
    ASSERT_TRUE(m_team.server().restart());
    expectBothStand();
}

// What was changed while the server was away reaches it once it is back: no pass is run by the
// test, the timed passes and the polls' pauses are far off, and nobody else changes anything.
TEST_F(OutageEndToEnd, AChangeMadeWhileTheServerWasAwayReachesItOnceItIsBack)
{
    for (TeamClient *client : {ann, mia})
        TeamServer::setTimings(*client, 600'000, 600'000);
    m_team.server().stop();
    model::Board board = *ann->stores().boardRepository().find(boardId);
    board.name = QStringLiteral("Renamed while away");
    ann->stores().boards().updateBoard(board);
    ASSERT_TRUE(passFailed(*ann));
    ASSERT_TRUE(m_team.server().restart());
    EXPECT_TRUE(waitUntil([&] { return serverBoardName() == "Renamed while away"; }, 30'000))
        << serverBoardName().toStdString();
}

// Who reaches the server first once it is back, and how.
enum class Return {
    annFirst,
    miaFirst,
    together, // both at once, each push carrying other records too
    annCutOff, // Ann's first push lands but its answer is lost; she sends it again after Mia
};

struct OrderCase
{
    const char *name;
    Return order;
};

void PrintTo(const OrderCase &c, std::ostream *out)
{
    *out << c.name;
}

class OutageOrderEndToEnd : public OutageEndToEnd, public ::testing::WithParamInterface<OrderCase>
{
protected:
    // Each side's network runs through a wire the test controls (no live channel then: the long
    // polls carry the news).
    void wire(TeamClient &client, const std::shared_ptr<Wire> &wire)
    {
        client.sync().setTransportFactory(
            [wire] { return std::make_shared<WiredTransport>(wire); });
    }
    // The server starts again, and the two sides reach it in the order given.
    void comeBack(Return order, Wire &annWire, Wire &miaWire)
    {
        annWire.offline = true;
        miaWire.offline = true;
        ASSERT_TRUE(m_team.server().restart());
        switch (order) {
        case Return::annFirst:
            annWire.offline = false;
            ASSERT_TRUE(sent(*ann));
            miaWire.offline = false;
            break;
        case Return::miaFirst:
            miaWire.offline = false;
            ASSERT_TRUE(sent(*mia));
            annWire.offline = false;
            break;
        case Return::together:
            annWire.offline = false;
            miaWire.offline = false;
            ann->sync().syncNow();
            mia->sync().syncNow();
            break;
        case Return::annCutOff:
            annWire.cutNextPush = true;
            annWire.offline = false;
            ann->sync().syncNow();
            ASSERT_TRUE(waitUntil([&] { return annWire.pushesCut == 1; }));
            annWire.offline = true;
            miaWire.offline = false;
            ASSERT_TRUE(sent(*mia));
            annWire.offline = false;
            break;
        }
    }
};

TEST_P(OutageOrderEndToEnd, BothChangesStandOnBothSidesAndOnTheServer)
{
    const Return order = GetParam().order;
    const auto annWire = std::make_shared<Wire>();
    const auto miaWire = std::make_shared<Wire>();
    wire(*ann, annWire);
    wire(*mia, miaWire);

    m_team.server().stop();
    tick(*ann);
    comment(*mia, taskId, QStringLiteral("Looks good"));
    std::optional<model::Task> miaNew;
    if (order == Return::together) {
        model::Board board = *ann->stores().boardRepository().find(boardId);
        board.name = QStringLiteral("Launch day");
        ann->stores().boards().updateBoard(board);
        miaNew = mia->stores().tasks().createTask(boardId, columnId, QStringLiteral("Flyers"));
        ASSERT_TRUE(miaNew);
    }
    ASSERT_TRUE(passFailed(*ann));
    ASSERT_TRUE(passFailed(*mia));

    // Both stay cut off until the test lets them through.
    ASSERT_NO_FATAL_FAILURE(comeBack(order, *annWire, *miaWire));
    expectBothStand();
    if (order == Return::together) {
        for (TeamClient *client : {ann, mia}) {
            SCOPED_TRACE(client->name.toStdString());
            EXPECT_EQ(client->stores().boardRepository().find(boardId)->name, "Launch day");
            EXPECT_TRUE(find(*client, miaNew->id));
        }
        EXPECT_TRUE(serverTasks().count(miaNew->id));
    }
}

const auto kOrders = ::testing::Values(OrderCase {"AnnFirst", Return::annFirst},
    OrderCase {"MiaFirst", Return::miaFirst}, OrderCase {"Together", Return::together},
    OrderCase {"AnnCutOffAndSentAgain", Return::annCutOff});

std::string orderName(const ::testing::TestParamInfo<OrderCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Orders, OutageOrderEndToEnd, kOrders, orderName);

// An event of the week planner: Ann renames it and Mia sets its time while the server is away.
// The server holds back the push of the side that comes back second, which puts both changes
// together and sends them again.
class OutageEventEndToEnd : public OutageOrderEndToEnd
{
};

TEST_P(OutageEventEndToEnd, AnEventsNewTitleAndNewTimeBothStand)
{
    const Return order = GetParam().order;
    const auto annWire = std::make_shared<Wire>();
    const auto miaWire = std::make_shared<Wire>();
    wire(*ann, annWire);
    wire(*mia, miaWire);

    model::Event fields;
    fields.title = QStringLiteral("Review");
    fields.startDate = DateTime::local(2026, 12, 21, 10, 0);
    fields.endDate = DateTime::local(2026, 12, 21, 11, 0);
    fields.startTime = QStringLiteral("10:00");
    const std::optional<model::Event> made = ann->stores().events().createEvent(fields);
    ASSERT_TRUE(made);
    const auto eventOf = [&](TeamClient &client) {
        return client.stores().eventRepository().find(made->id).value_or(model::Event {});
    };
    ASSERT_TRUE(TeamServer::syncUntil({ann, mia}, [&] {
        return TeamServer::settled({ann, mia}) && eventOf(*mia).title == "Review";
    }));

    m_team.server().stop();
    const auto editOf = [](const model::Event &event) {
        return model::EventEdit {event.title, event.startDate, event.endDate, event.startTime,
            event.category, event.colorIndex, event.isPinned, event.pinnedWeekday};
    };
    model::EventEdit renamed = editOf(eventOf(*ann));
    renamed.title = QStringLiteral("Review by Ann");
    ann->stores().events().updateEvent(made->id, renamed);
    model::EventEdit moved = editOf(eventOf(*mia));
    moved.startDate = DateTime::local(2026, 12, 21, 10, 44);
    moved.startTime = QStringLiteral("10:44");
    mia->stores().events().updateEvent(made->id, moved);
    ASSERT_TRUE(passFailed(*ann));
    ASSERT_TRUE(passFailed(*mia));

    ASSERT_NO_FATAL_FAILURE(comeBack(order, *annWire, *miaWire));
    const auto both = [](const model::Event &event) {
        return event.title == "Review by Ann" && event.startTime == QStringLiteral("10:44")
            && event.startDate == DateTime::local(2026, 12, 21, 10, 44);
    };
    ASSERT_TRUE(TeamServer::syncUntil({ann, mia},
        [&] {
            return TeamServer::settled({ann, mia}) && both(eventOf(*ann)) && both(eventOf(*mia));
        }))
        << "Ann: " << model::eventToJson(eventOf(*ann)).dump()
        << "\nMia: " << model::eventToJson(eventOf(*mia)).dump();
    bool onServer = false;
    for (const Json &object : serverRecords(sync::Collection::events))
        if (object.value("id", "") == made->id.toStdString())
            onServer = both(model::eventFromJson(object));
    EXPECT_TRUE(onServer);
}

INSTANTIATE_TEST_SUITE_P(Orders, OutageEventEndToEnd, kOrders, orderName);

// Ann's brainstorm "Ideas" with its node "Root by Ann": while the server is away Mia drags the
// node to another place and Ann renames it. Once it is back both sides hold the new label at the
// new place, whichever side reaches it first.
class OutageNodeEndToEnd : public OutageOrderEndToEnd
{
protected:
    void SetUp() override
    {
        OutageOrderEndToEnd::SetUp();
        if (HasFatalFailure())
            return;
        model::Stores &stores = ann->stores();
        const std::optional<model::Brainstorm> ideas
            = stores.brainstorms().createBrainstorm(QStringLiteral("Ideas"));
        ASSERT_TRUE(ideas);
        model::NewNode values;
        values.mindmapId = ideas->id;
        values.label = QStringLiteral("Root by Ann");
        values.x = 100;
        values.y = 50;
        const std::optional<model::BrainstormNode> root = stores.nodes().createMindMapNode(values);
        ASSERT_TRUE(root);
        nodeId = root->id;
        ASSERT_TRUE(TeamServer::syncUntil({ann, mia}, [&] {
            return TeamServer::settled({ann, mia}) && node(*mia);
        }));
    }

    std::optional<model::BrainstormNode> node(TeamClient &client) const
    {
        return client.stores().nodeRepository().find(nodeId);
    }
    static bool renamedAndMoved(const model::BrainstormNode &node)
    {
        return node.label == "Root renamed by Ann" && node.x == 400 && node.y == 300;
    }
    static std::string describe(const std::optional<model::BrainstormNode> &node)
    {
        if (!node)
            return "none";
        return QStringLiteral("%1 at %2,%3")
            .arg(node->label)
            .arg(node->x)
            .arg(node->y)
            .toStdString();
    }

    QString nodeId;
};

TEST_P(OutageNodeEndToEnd, ALabelChangedHereAndAPlaceThereBothStand)
{
    const Return order = GetParam().order;
    const auto annWire = std::make_shared<Wire>();
    const auto miaWire = std::make_shared<Wire>();
    wire(*ann, annWire);
    wire(*mia, miaWire);

    m_team.server().stop();
    mia->stores().nodes().setNodePosition(nodeId, 400, 300);
    model::BrainstormNode renamed = *node(*ann);
    renamed.label = QStringLiteral("Root renamed by Ann");
    ann->stores().nodes().updateMindMapNode(renamed);
    ASSERT_TRUE(passFailed(*ann));
    ASSERT_TRUE(passFailed(*mia));

    ASSERT_NO_FATAL_FAILURE(comeBack(order, *annWire, *miaWire));

    EXPECT_TRUE(TeamServer::syncUntil({ann, mia},
        [&] {
            return TeamServer::settled({ann, mia}) && node(*ann) && renamedAndMoved(*node(*ann))
                && node(*mia) && renamedAndMoved(*node(*mia));
        }))
        << "Ann: " << describe(node(*ann)) << "; Mia: " << describe(node(*mia));
    std::optional<model::BrainstormNode> onServer;
    for (const Json &object : serverRecords(sync::Collection::nodes))
        if (object.value("id", "") == nodeId.toStdString())
            onServer = model::nodeFromJson(object);
    ASSERT_TRUE(onServer);
    EXPECT_TRUE(renamedAndMoved(*onServer)) << describe(onServer);
}

INSTANTIATE_TEST_SUITE_P(Orders, OutageNodeEndToEnd, kOrders, orderName);

} // namespace
} // namespace tav::app
