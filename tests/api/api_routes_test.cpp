/*
 * Sends HTTP requests to the API through the fixture's call() and compares status and body text
 * with the expected answer, then looks in the stores to see what the request left behind. Starting
 * records are either made by earlier requests or written by helpers straight into the
 * repositories. Ids count up from id-1 within a test and the clock stands at 2026-12-16 09:00, so
 * expected ids depend on the order of the requests: one more creating request shifts those after
 * it. Refused requests are also checked for leaving the profile's files unchanged.
 */
#include "api_fixture.h"

#include "model/forms/record_json.h"

#include <QSignalSpy>

namespace tav::api {
namespace {

using testing::ApiFixture;

// The helpers bypass the routes, so a test can start from records with ids of its own choosing.
// Each writes the repository first and then reloads the matching store, because requests and
// assertions also look at the store's list.
class ApiRoutesTest : public ApiFixture
{
protected:
    model::Board board(const QString &id, const QString &spaceId = QStringLiteral("personal"))
    {
        model::Board b;
        b.id = id;
        b.name = id;
        b.columns = {model::BoardColumn {"todo", "todo", 0, 0, -1},
            model::BoardColumn {"done", "done", 1, 0, -1}};
        b.spaceId = spaceId;
        stores().boardRepository().put(b);
        stores().boards().reloadBoards();
        return b;
    }
    // The brainstorm's id goes into mindmapId. A node is given no space of its own here, so rights
    // over it have to be found through that brainstorm, which the caller creates separately.
    model::BrainstormNode node(const QString &id, const QString &brainstormId)
    {
        model::BrainstormNode n;
        n.id = id;
        n.label = id;
        n.mindmapId = brainstormId;
        n.shape = "rounded";
        stores().nodeRepository().put(n);
        stores().nodes().reloadNodes();
        return n;
    }
    // createdAt is fixed and differs from the test clock, so a seeded brainstorm can be told from
    // one made by a request.
    model::Brainstorm brainstorm(const QString &id, const QString &spaceId = "personal")
    {
        model::Brainstorm b;
        b.id = id;
        b.name = id;
        b.spaceId = spaceId;
        b.createdAt = DateTime::local(2026, 1, 2, 3, 4, 5);
        stores().brainstormRepository().put(b);
        stores().brainstorms().reloadBrainstorms();
        return b;
    }
    // Reads the repository and not the published list, so assertions see what was really stored.
    // The result is empty for an unknown id.
    std::optional<model::Task> storedTask(const QString &id)
    {
        return stores().taskRepository().find(id);
    }
};

// Every route's success answer, exactly, and what it stored.
TEST_F(ApiRoutesTest, FoldersAndBrainstorms)
{
    auto answer = call("POST", "/folders", R"({"name":"Work","colorIndex":3})");
    EXPECT_EQ(answer.body,
        R"({"folder":{"id":"id-1","name":"Work","colorIndex":3,"createdAt":"2026-12-16T09:00:00.000"}})");
    // The answer does not mention the space, so the stored folder is asked: a new record goes into
    // the current space.
    EXPECT_EQ(stores().folders().value().value(0).spaceId, "personal");
    EXPECT_EQ(call("GET", "/folders").body,
        R"({"folders":[{"id":"id-1","name":"Work","colorIndex":3,"createdAt":"2026-12-16T09:00:00.000"}]})");

    // This becomes id-2 and is the first in folder id-1, which gives it order 0. The order is a
    // real number and is therefore written as 0.0.
    answer = call("POST", "/brainstorms",
        R"({"name":"Ideas","description":"d","colorIndex":2,"folderId":"id-1"})");
    EXPECT_EQ(answer.body,
        R"({"brainstorm":{"id":"id-2","name":"Ideas","description":"d","colorIndex":2,)"
        R"("createdAt":"2026-12-16T09:00:00.000","folderId":"id-1","order":0.0}})");
    // This becomes id-3. Optional members that were not sent appear in the answer as null.
    answer = call("POST", "/brainstorms", R"({"name":"Loose"})");
    EXPECT_EQ(answer.json()["brainstorm"]["description"], nullptr);
    EXPECT_EQ(answer.json()["brainstorm"]["folderId"], nullptr);
    EXPECT_EQ(call("GET", "/brainstorms").json()["brainstorms"].size(), 2u);

    EXPECT_EQ(
        call("PATCH", "/brainstorms/id-3/folder", R"({"folderId":"id-1"})").body, R"({"ok":true})");
    EXPECT_EQ(stores().brainstormRepository().find("id-3")->folderId, "id-1");
    // Last in the folder: after "Ideas" at order 0.
    EXPECT_EQ(stores().brainstormRepository().find("id-3")->order, 1.0);

    // One node is put into id-2 so that the duplicate has something to copy. It has to show up
    // under the copy's own id, which is read from the answer.
    node("n1", "id-2");
    answer = call("POST", "/brainstorms/id-2/duplicate");
    EXPECT_EQ(answer.json()["brainstorm"]["name"], "Ideas_copy");
    const QString copyId = QString::fromStdString(answer.json()["brainstorm"]["id"]);
    EXPECT_EQ(call("GET", "/brainstorms/" + copyId.toUtf8() + "/nodes").json()["nodes"].size(), 1u);
    EXPECT_EQ(call("POST", "/brainstorms/nothing/duplicate").body, R"({"error":"not found"})");

    // Deleting the folder takes its brainstorms out of it first.
    EXPECT_EQ(call("DELETE", "/folders/id-1").body, R"({"ok":true})");
    EXPECT_TRUE(stores().folders().value().isEmpty());
    // The brainstorms outlive their folder. The loop runs over the whole list, so it covers id-2
    // and id-3, which were put in the folder, as well as the copy.
    for (const model::Brainstorm &b : stores().brainstorms().value())
        EXPECT_EQ(b.folderId, std::nullopt) << b.id.toStdString();

    // Deleting is repeatable: an id that does not exist is answered with ok, as the last two calls
    // show. Listing the nodes of a deleted brainstorm gives an empty list and no 404, though n1
    // was in it.
    EXPECT_EQ(call("DELETE", "/brainstorms/id-2").body, R"({"ok":true})");
    EXPECT_FALSE(stores().brainstormRepository().find("id-2"));
    EXPECT_EQ(call("GET", "/brainstorms/id-2/nodes").body, R"({"nodes":[]})");
    EXPECT_EQ(call("DELETE", "/brainstorms/nothing").body, R"({"ok":true})");
    EXPECT_EQ(call("DELETE", "/folders/nothing").body, R"({"ok":true})");
}

// Each row is one request that must be refused with exactly this status and message. Malformed or
// missing fields give 400, while ids that name nothing give 404.
TEST_F(ApiRoutesTest, RequiredFieldsAndUnknownIds)
{
    // These records exist so that a row fails for the one reason it names. For example, the
    // unknown column is asked for on a board that does exist.
    board("b1");
    brainstorm("m1");
    node("n1", "m1");
    struct Case
    {
        QByteArray method;
        QByteArray path;
        QByteArray body;
        int status;
        // Only the message; the loop wraps it, so name required is expected as {"error":"name
        // required"}.
        QByteArray error;
    };
    // Positions in messages count from 0, so the first item of the first checklist is
    // checklists[0].items[0]. A weekday of 8 is refused even without isPinned, and isPinned
    // without a weekday is refused too. The side x:y matters because stored connections join
    // target and sides with colons, as in id:right:left, and a side with a colon would blur the
    // parts.
    const QList<Case> cases {
        {"POST", "/folders", R"({"name":""})", 400, "name required"},
        {"POST", "/brainstorms", R"({})", 400, "name required"},
        {"POST", "/boards", R"({"name":""})", 400, "name required"},
        {"POST", "/labels", R"({})", 400, "name required"},
        {"POST", "/events", R"({"title":"t"})", 400, "title and date required"},
        {"POST", "/events", R"({"title":"t","date":"16.12.2026"})", 400, "date must be ISO 8601"},
        {"POST", "/events", R"({"title":"t","date":"2026-12-16","pinnedWeekday":8})", 400,
            "pinnedWeekday must be a weekday from 1 to 7"},
        {"POST", "/events", R"({"title":"t","date":"2026-12-16","isPinned":true})", 400,
            "pinnedWeekday must be a weekday from 1 to 7"},
        {"POST", "/boards/b1/tasks", R"({"title":"t"})", 400, "title and columnId required"},
        {"POST", "/boards/b1/tasks", R"({"title":"t","columnId":"todo","checklists":[{}]})", 400,
            "checklists[0].title must be text"},
        {"POST", "/boards/b1/tasks",
            R"({"title":"t","columnId":"todo","checklists":[{"title":"c","items":[{"done":true}]}]})",
            400, "checklists[0].items[0].title must be text"},
        {"POST", "/boards/b1/tasks",
            R"({"title":"t","columnId":"todo","comments":[{"hoursAgo":1}]})", 400,
            "comments[0].text must be text"},
        {"POST", "/boards/nothing/tasks", R"({"title":"t","columnId":"todo"})", 404,
            "board not found"},
        {"POST", "/boards/b1/tasks", R"({"title":"t","columnId":"nothing"})", 404,
            "column not found"},
        {"POST", "/labels", R"({"name":"l","boardId":"nothing"})", 404, "board not found"},
        {"POST", "/brainstorms", R"({"name":"x","folderId":"nothing"})", 404, "folder not found"},
        {"PATCH", "/brainstorms/m1/folder", R"({"folderId":"nothing"})", 404, "folder not found"},
        {"POST", "/brainstorms/nothing/nodes", R"({})", 404, "brainstorm not found"},
        {"PATCH", "/nodes/nothing", R"({})", 404, "node not found"},
        {"POST", "/nodes/n1/connect", R"({})", 400, "toId required"},
        {"POST", "/nodes/nothing/connect", R"({"toId":"n1"})", 404, "from node not found"},
        {"POST", "/nodes/n1/connect", R"({"toId":"nothing"})", 404, "to node not found"},
        {"POST", "/nodes/n1/connect", R"({"toId":"n1","fromSide":"x:y"})", 400,
            "fromSide must be top, right, bottom or left"},
        {"POST", "/nodes/n1/connect", R"({"toId":"n1","toSide":"middle"})", 400,
            "toSide must be top, right, bottom or left"},
    };
    // Taken after the seeding, so the comparison below covers the refused requests alone.
    const auto before = profileFiles();
    for (const Case &c : cases) {
        // Names the request in a failure message, since all rows share the same assertions.
        SCOPED_TRACE((c.method + ' ' + c.path + ' ' + c.body).toStdString());
        const auto answer = call(c.method, c.path, c.body);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, (R"({"error":")" + c.error + R"("})").toStdString());
    }
    EXPECT_EQ(profileFiles(), before);
    // The lists must be unchanged as well as the files. The seeding makes no tasks, events or
    // labels, so these three start out empty.
    EXPECT_TRUE(stores().tasks().value().isEmpty());
    EXPECT_TRUE(stores().events().value().isEmpty());
    EXPECT_TRUE(stores().tags().value().isEmpty());
}

TEST_F(ApiRoutesTest, Events)
{
    auto answer = call("POST", "/events",
        R"({"title":"Dentist","date":"2026-12-18","startTime":"09:30","category":"c1",)"
        R"("colorIndex":4,"isPinned":true,"pinnedWeekday":5})");
    EXPECT_EQ(answer.body, R"({"ok":true,"title":"Dentist","id":"id-1"})");
    const model::Event event = stores().events().value().value(0);
    // A date without a time means midnight local time. With no end date sent, the event ends on
    // the day it starts, and the start time stays separate as text.
    EXPECT_EQ(event.startDate, DateTime::local(2026, 12, 18));
    EXPECT_EQ(event.endDate, event.startDate);
    EXPECT_EQ(event.startTime, "09:30");
    EXPECT_EQ(event.category, "c1");
    EXPECT_EQ(event.colorIndex, 4);
    EXPECT_TRUE(event.isPinned);
    EXPECT_EQ(event.pinnedWeekday, 5);
    EXPECT_FALSE(event.isAllDay);
    EXPECT_EQ(event.spaceId, "personal");

    // A time with an offset is stored as local time.
    call("POST", "/events", R"({"title":"Call","date":"2026-12-18T10:00:00Z"})");
    // The second event is at index 1, behind the dentist. Comparing microseconds since the epoch
    // checks that 10:00Z is still the same instant, whatever time zone the test machine is in.
    const model::Event call2 = stores().events().value().value(1);
    EXPECT_FALSE(call2.startDate.isUtc());
    EXPECT_EQ(call2.startDate.microsecondsSinceEpoch(),
        DateTime::utc(2026, 12, 18, 10).microsecondsSinceEpoch());
    // No category was sent, so this is the default.
    EXPECT_EQ(call2.category, "personal");
}

TEST_F(ApiRoutesTest, BoardsTasksAndLabels)
{
    // Without a columns member a board gets three default columns. The board takes id-1 and its
    // columns id-2 to id-4.
    auto answer = call("POST", "/boards", R"({"name":"Plan"})");
    EXPECT_EQ(answer.body,
        R"({"board":{"id":"id-1","name":"Plan","columns":[{"id":"id-2","name":"todo"},)"
        R"({"id":"id-3","name":"in Progress"},{"id":"id-4","name":"done"}]}})");
    // An empty list is not the same as a missing one: it is kept, and no default columns are
    // added. This board therefore uses up only id-5.
    EXPECT_EQ(
        call("POST", "/boards", R"({"name":"Empty","columns":[]})").json()["board"]["columns"],
        Json::array());
    // The list also gives each column's order, which the answer to the creating request leaves
    // out.
    EXPECT_EQ(call("GET", "/boards").body,
        R"({"boards":[{"id":"id-1","name":"Plan","columns":[{"id":"id-2","name":"todo","order":0},)"
        R"({"id":"id-3","name":"in Progress","order":1},{"id":"id-4","name":"done","order":2}]},)"
        R"({"id":"id-5","name":"Empty","columns":[]}]})");

    // Both checklists are called Steps and both items a, so ids derived from titles would collide.
    // The last checklist has no items and the second comment no hoursAgo, which shows that both
    // members may be left out.
    answer = call("POST", "/boards/id-1/tasks",
        R"({"title":"Write","columnId":"id-2","deadline":"2026-12-20","priority":"high",)"
        R"("tags":["l1"],"checklists":[{"title":"Steps","items":[{"title":"a","done":true},)"
        R"({"title":"a"}]},{"title":"Steps"}],"comments":[{"text":"first","hoursAgo":2.7},)"
        R"({"text":"second"}]})");
    EXPECT_EQ(answer.body, R"({"task":{"id":"id-6","title":"Write"}})");
    const model::Task task = *storedTask("id-6");
    // Orders within a column start at 1; the next task in the same column gets 2.
    EXPECT_EQ(task.order, 1);
    EXPECT_EQ(task.priority, "high");
    EXPECT_EQ(task.deadline, DateTime::local(2026, 12, 20));
    EXPECT_EQ(task.tags, QStringList {"l1"});
    ASSERT_EQ(task.checklists.size(), 2);
    ASSERT_EQ(task.checklists[0].items.size(), 2);
    // Equal titles keep ids of their own, all under the task's id.
    QSet<QString> ids;
    for (const model::Checklist &checklist : task.checklists) {
        ids.insert(checklist.id);
        for (const model::Subtask &item : checklist.items)
            ids.insert(item.id);
    }
    // Two checklists and two items make four ids, and the set would be smaller if two were equal.
    EXPECT_EQ(ids.size(), 4);
    for (const QString &id : ids)
        EXPECT_TRUE(id.startsWith("id-6-")) << id.toStdString();
    EXPECT_TRUE(task.checklists[0].items[0].isCompleted);
    ASSERT_EQ(task.comments.size(), 2);
    EXPECT_EQ(task.comments[0].id, "id-6-c0");
    // The clock says 09:00. 2.7 hours are cut to 2 whole hours, which gives 07:00; a comment
    // without hoursAgo counts as one hour old, which gives 08:00.
    EXPECT_EQ(task.comments[0].createdAt, DateTime::local(2026, 12, 16, 7, 0));
    EXPECT_EQ(task.comments[1].createdAt, DateTime::local(2026, 12, 16, 8, 0));

    // A deadline that cannot be read does not refuse the task, which is stored without one. The
    // date of an event is stricter and gives 400.
    answer = call(
        "POST", "/boards/id-1/tasks", R"({"title":"Next","columnId":"id-2","deadline":"soon"})");
    const model::Task next = *storedTask(QString::fromStdString(answer.json()["task"]["id"]));
    EXPECT_EQ(next.order, 2);
    EXPECT_EQ(next.deadline, std::nullopt);

    answer
        = call("POST", "/labels", R"({"name":"Urgent","colorValue":4294901760,"boardId":"id-1"})");
    const QString labelId = QString::fromStdString(answer.json()["label"]["id"]);
    EXPECT_EQ(
        answer.body, R"({"label":{"id":")" + labelId.toStdString() + R"(","name":"Urgent"}})");
    // 4294901760 is above 2147483647, the largest signed 32-bit value, so the colour needs a
    // 64-bit integer all the way from request to store.
    EXPECT_EQ(stores().tags().value().value(0).colorValue, 4294901760LL);

    // Both tasks and the label belong to this board and must go with it.
    EXPECT_EQ(call("DELETE", "/boards/id-1").body, R"({"ok":true})");
    EXPECT_TRUE(stores().tasks().value().isEmpty());
    EXPECT_TRUE(stores().tags().value().isEmpty());
}

// Two records of one name or title: the answer names the one this request made, and a second
// task of an older one's title leaves the older one's checklists alone.
TEST_F(ApiRoutesTest, EqualNamesAndTitlesNameTheNewRecord)
{
    // The clock does not move between the requests, so the six boards share name and createdAt and
    // only the id tells them apart. An answer built from a lookup by name or time could describe
    // one of the earlier boards.
    for (int i = 0; i < 6; ++i) {
        const auto answer = call("POST", "/boards", R"({"name":"Same"})");
        const QString id = QString::fromStdString(answer.json()["board"]["id"]);
        EXPECT_EQ(stores().boardRepository().find(id)->createdAt, m_clock.now());
        // The column ids must belong to the same board as the id in the answer, not to a namesake.
        EXPECT_EQ(answer.json()["board"]["columns"][0]["id"],
            stores().boardRepository().find(id)->columns[0].id.toStdString());
    }
    const model::Board b = board("zz");
    // Written directly, with a checklist of its own, so that a search by title would meet this
    // task before the new one.
    model::Task older;
    older.id = "aaa-older"; // first in key order
    older.title = "Same";
    older.boardId = "zz";
    older.columnId = "todo";
    older.checklists = {model::Checklist {"k", "Keep", {}}};
    stores().taskRepository().put(older);
    stores().tasks().reloadTasks();
    const auto answer = call("POST", "/boards/zz/tasks",
        R"({"title":"Same","columnId":"todo","checklists":[{"title":"New"}]})");
    const QString id = QString::fromStdString(answer.json()["task"]["id"]);
    EXPECT_NE(id, "aaa-older");
    EXPECT_EQ(storedTask("aaa-older")->checklists, older.checklists);
    EXPECT_EQ(storedTask(id)->checklists.value(0).title, "New");
}

TEST_F(ApiRoutesTest, Nodes)
{
    brainstorm("m1");
    auto answer = call("POST", "/brainstorms/m1/nodes",
        R"({"label":"A","x":10,"y":20.5,"fontSize":18,"strokeColorIndex":3})");
    // The request sends only label, position, font size and stroke colour. The width, height,
    // shape, size and stroke width checked below are defaults.
    const model::BrainstormNode a = stores().nodes().value().value(0);
    // The answer has to be the text of the stored node in full, defaults included, so that a
    // client need not read it again.
    EXPECT_EQ(answer.body, "{\"node\":" + dumpJson(model::nodeToJson(a)) + "}");
    EXPECT_EQ(a.label, "A");
    EXPECT_EQ(a.x, 10.0);
    EXPECT_EQ(a.y, 20.5);
    EXPECT_EQ(a.width, 140.0);
    EXPECT_EQ(a.height, 60.0);
    EXPECT_EQ(a.shape, "rounded");
    EXPECT_EQ(a.size, "medium");
    EXPECT_EQ(a.strokeWidth, 2.0);
    EXPECT_EQ(a.fontSize, 18.0);
    EXPECT_EQ(a.strokeColorIndex, 3);
    answer = call("POST", "/brainstorms/m1/nodes", R"({"label":"B"})");
    const QString b = QString::fromStdString(answer.json()["node"]["id"]);

    EXPECT_EQ(call("GET", "/brainstorms/m1/nodes").json()["nodes"].size(), 2u);

    // An empty change stores the node as it is.
    answer = call("PATCH", "/nodes/" + a.id.toUtf8(), "{}");
    EXPECT_EQ(answer.json()["node"], model::nodeToJson(a));
    // Only the members sent are changed: x stays 10. A colour index is a whole number, so 2.9 is
    // cut to 2, while the rotation stays real.
    answer = call(
        "PATCH", "/nodes/" + a.id.toUtf8(), R"({"label":"A2","colorIndex":2.9,"rotation":1.5})");
    const model::BrainstormNode changed = *stores().nodeRepository().find(a.id);
    EXPECT_EQ(changed.label, "A2");
    EXPECT_EQ(changed.colorIndex, 2);
    EXPECT_EQ(changed.rotation, 1.5);
    EXPECT_EQ(changed.x, 10.0);
    EXPECT_EQ(answer.json()["node"], model::nodeToJson(changed));

    const QByteArray connect = "/nodes/" + a.id.toUtf8() + "/connect";
    const QByteArray to = R"({"toId":")" + b.toUtf8() + R"("})";
    // With no sides given, the connection runs from right to left. Sending the same request again
    // succeeds with a note and adds no second entry.
    EXPECT_EQ(call("POST", connect, to).body, R"({"ok":true})");
    EXPECT_EQ(call("POST", connect, to).body, R"({"ok":true,"note":"already connected"})");
    // Other sides make a different connection, so the same two nodes may be joined twice. The
    // stored list keeps both, in the order they were made.
    EXPECT_EQ(call("POST", connect,
                  R"({"toId":")" + b.toUtf8() + R"(","fromSide":"bottom","toSide":"top"})")
                  .body,
        R"({"ok":true})");
    EXPECT_EQ(stores().nodeRepository().find(a.id)->connections,
        (QStringList {b + ":right:left", b + ":bottom:top"}));

    // A node of another brainstorm is no target.
    brainstorm("m2");
    node("other", "m2");
    EXPECT_EQ(call("POST", connect, R"({"toId":"other"})").status, 404);

    EXPECT_EQ(call("DELETE", "/nodes/" + b.toUtf8()).body, R"({"ok":true})");
    EXPECT_FALSE(stores().nodeRepository().find(b));
    EXPECT_EQ(call("DELETE", "/nodes/nothing").body, R"({"ok":true})");
}

// A change shows at once: one publication of the list, with the record in it, before the answer.
TEST_F(ApiRoutesTest, ChangesArePublishedOnceBeforeTheAnswer)
{
    QSignalSpy brainstorms(&stores().brainstorms(), &NotifierBase::changed);
    // Filled at the moment of the signal, so it shows what a listener would see then. The
    // connection stays in place and later publications append too, which is why it is compared
    // before the second brainstorm is posted.
    QStringList seen;
    QObject::connect(&stores().brainstorms(), &NotifierBase::changed, [&] {
        for (const model::Brainstorm &b : stores().brainstorms().value())
            seen.append(b.id);
    });
    const auto answer = call("POST", "/brainstorms", R"({"name":"Shown"})");
    EXPECT_EQ(brainstorms.count(), 1);
    // A signal sent before the record was in the list would leave this empty, and a second signal
    // would list the id twice.
    EXPECT_EQ(seen, QStringList {QString::fromStdString(answer.json()["brainstorm"]["id"])});

    // The kept answer of the list follows the publication.
    EXPECT_EQ(call("GET", "/brainstorms").json()["brainstorms"].size(), 1u);
    // The GET before this may have left a kept answer with one brainstorm. The next GET must not
    // return it.
    call("POST", "/brainstorms", R"({"name":"Second"})");
    EXPECT_EQ(call("GET", "/brainstorms").json()["brainstorms"].size(), 2u);

    // Both spies start here, so the brainstorm requests do not count. The task spy also covers the
    // creation of the board, which must not publish the task list.
    QSignalSpy boards(&stores().boards(), &NotifierBase::changed);
    QSignalSpy tasks(&stores().tasks(), &NotifierBase::changed);
    call("POST", "/boards", R"({"name":"B"})");
    EXPECT_EQ(boards.count(), 1);
    const QByteArray boardId
        = QByteArray::fromStdString(stores().boards().value().value(0).id.toStdString());
    const QByteArray column
        = QByteArray::fromStdString(stores().boards().value().value(0).columns[0].id.toStdString());
    call(
        "POST", "/boards/" + boardId + "/tasks", R"({"title":"t","columnId":")" + column + R"("})");
    EXPECT_EQ(tasks.count(), 1);
}

// A viewer changes nothing: 403, no write, no publication. Node and task routes also need the
// edit right in the space of their brainstorm or board, whatever space is current.
TEST_F(ApiRoutesTest, ViewersAreRefused)
{
    model::Space team;
    team.id = "team";
    team.name = "Team";
    // The role is tied to the member's email. It takes effect once the same email is set as the
    // current account below, after the records are in place.
    team.members = {model::SpaceMember {"u1", "Ann", "ann@x.org", "viewer", false, std::nullopt}};
    stores().spaceRepository().put(team);
    stores().spaces().reloadSpaces();
    board("tb", "team");
    brainstorm("tm", "team");
    // These nodes belong to the team space only through their brainstorm tm, which is the path the
    // check of rights has to follow.
    node("tn", "tm");
    node("tn2", "tm");
    // The counterpart in the personal space, used at the end to show that the refusal is not
    // general.
    brainstorm("pm");
    stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));

    struct Case
    {
        QByteArray method;
        QByteArray path;
        QByteArray body;
    };
    // Refused while the team space is current.
    const QList<Case> inTeam {
        {"POST", "/folders", R"({"name":"f"})"},
        {"DELETE", "/folders/x", {}},
        {"POST", "/brainstorms", R"({"name":"b"})"},
        {"DELETE", "/brainstorms/tm", {}},
        {"PATCH", "/brainstorms/tm/folder", R"({})"},
        {"POST", "/brainstorms/tm/duplicate", {}},
        {"POST", "/events", R"({"title":"t","date":"2026-12-16"})"},
        {"POST", "/boards", R"({"name":"b"})"},
        {"DELETE", "/boards/tb", {}},
        {"POST", "/labels", R"({"name":"l"})"},
    };
    // Refused from the personal space too: the records live in the team space.
    const QList<Case> anywhere {
        {"POST", "/boards/tb/tasks", R"({"title":"t","columnId":"todo"})"},
        {"POST", "/labels", R"({"name":"l","boardId":"tb"})"},
        {"POST", "/brainstorms/tm/nodes", R"({})"},
        {"PATCH", "/nodes/tn", R"({"label":"x"})"},
        {"DELETE", "/nodes/tn", {}},
        {"POST", "/nodes/tn/connect", R"({"toId":"tn2"})"},
        {"DELETE", "/brainstorms/tm", {}},
        {"POST", "/brainstorms/tm/duplicate", {}},
        {"DELETE", "/boards/tb", {}},
    };
    // Each run makes new spies and a new snapshot, so its checks cover its own requests and not
    // the switching of spaces in between.
    const auto run = [&](const QList<Case> &cases) {
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        // The stores have different types, so the list names their common base; the braces alone
        // would give no single element type.
        for (NotifierBase *n : std::initializer_list<NotifierBase *> {&stores().tags(),
                 &stores().events(), &stores().folders(), &stores().tasks(), &stores().boards(),
                 &stores().nodes(), &stores().brainstorms()})
            spies.push_back(std::make_unique<QSignalSpy>(n, &NotifierBase::changed));
        const auto before = profileFiles();
        for (const Case &c : cases) {
            SCOPED_TRACE((c.method + ' ' + c.path).toStdString());
            const auto answer = call(c.method, c.path, c.body);
            EXPECT_EQ(answer.status, 403);
            EXPECT_EQ(answer.body, R"({"error":"read-only space"})");
        }
        EXPECT_EQ(profileFiles(), before);
        for (const auto &spy : spies)
            EXPECT_EQ(spy->count(), 0);
    };
    stores().setCurrentSpace("team");
    // An assertion that ends the test, because the refusals below would mean nothing if the
    // account were not a viewer here.
    ASSERT_TRUE(stores().isCurrentSpaceReadOnly());
    run(inTeam);
    run(anywhere);
    stores().setCurrentSpace("personal");
    ASSERT_FALSE(stores().isCurrentSpaceReadOnly());
    // The same requests again, now with a writable space current: only the space of the record can
    // cause the refusal.
    run(anywhere);
    // The personal space's own records still change.
    EXPECT_EQ(call("POST", "/brainstorms/pm/nodes", R"({})").status, 200);
}

} // namespace
} // namespace tav::api
