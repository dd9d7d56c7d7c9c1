// Two application states, each with its own data folder, joined to one team space of a real
// tavrino-server of this build. A seeded random run of creates, edits and deletes on both sides,
// with server restarts and a sign-out and sign-in in between, must leave both profiles with the
// same records as the server, and every write either standing or replaced by a later one.
//
// The seed is printed; TAV_TWO_CLIENTS_SEED=<n> runs that seed again.

#include "team_clients.h"

#include "services/sync/client/sync_requests.h"
#include "services/sync/client/sync_result.h"
#include "services/sync/exchange/record_text_cache.h"
#include "services/sync/exchange/space_snapshot.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace tav::app {
namespace {

using sync::Collection;

// "<collection>/<id>" -> the record's text without its spaceId (each profile names the space
// by its own local id); none: deleted.
using Texts = std::map<QString, QByteArray>;

QByteArray withoutSpaceId(const QByteArray &text)
{
    Json json = Json::parse(text.toStdString());
    json.erase("spaceId");
    return QByteArray::fromStdString(json.dump());
}

QString keyOf(Collection collection, const QByteArray &id)
{
    return QString::fromLatin1(sync::wireName(collection)) + u'/' + QString::fromUtf8(id);
}

Texts textsOf(const sync::SpaceSnapshot &snapshot)
{
    Texts texts;
    for (Collection c : sync::kCollections)
        for (const auto &[id, text] : snapshot[c])
            texts[keyOf(c, id)] = withoutSpaceId(text);
    return texts;
}

using testing::TeamClient;
using testing::TeamServer;

Texts textsOf(TeamClient &client)
{
    sync::RecordTextCache cache(client.state->engine());
    return textsOf(sync::buildSpaceSnapshot(cache, client.spaceId));
}

class TwoClientsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_team.start()) << "tavrino-server did not start"; }

    bool join(TeamClient &client, const QString &link)
    {
        for (const model::EventCategory &category : client.stores().categories().value())
            m_ownCategories[&client].append("categories/" + category.id);
        return m_team.join(client, link);
    }
    // The texts of the space; the profile's categories from before the join among them (they
    // go to the space with the first pass after it).
    Texts sharedTexts(TeamClient &client) { return textsOf(client); }

    // The server's records of the space, with the snapshot's membership (tasks and labels of
    // its boards, nodes of its brainstorms), as texts without the space id.
    Texts serverTexts(TeamClient &reader)
    {
        std::optional<sync::JsonResult> reply;
        sync::pullChanges(reader.sync().createServerClient(), m_remoteId, 0,
            [&](sync::JsonResult r) { reply = r; });
        EXPECT_TRUE(testing::waitUntil([&] { return reply.has_value(); }));
        if (!reply || !reply->ok())
            return {};
        const sync::SyncResult result = sync::readSyncResult(reply->get());
        std::map<Collection, std::vector<sync::RemoteRecord>> records;
        for (const auto &[collection, objects] : result.upserts)
            for (const Json &object : objects)
                records[collection].push_back(
                    sync::readRemoteRecord(collection, object, reader.spaceId));
        QSet<QString> boards;
        QSet<QString> brainstorms;
        for (const sync::RemoteRecord &r : records[Collection::boards])
            boards.insert(r.id);
        for (const sync::RemoteRecord &r : records[Collection::brainstorms])
            brainstorms.insert(r.id);
        Texts texts;
        for (const auto &[collection, list] : records)
            for (const sync::RemoteRecord &r : list) {
                const QString owner = r.text.owner.value_or(QString());
                if ((collection == Collection::tasks || collection == Collection::labels)
                    && !boards.contains(owner))
                    continue;
                if (collection == Collection::nodes && !brainstorms.contains(owner))
                    continue;
                texts[keyOf(collection, r.id.toUtf8())] = withoutSpaceId(r.text.text);
            }
        return texts;
    }

    TeamServer m_team;
    std::map<TeamClient *, QStringList> m_ownCategories; // "categories/<id>" before the join
    QString m_remoteId;
};

// What each client wrote last to each record: its text, or none for a deletion.
using LastWrites = std::map<QString, std::optional<QByteArray>>;

void noteWrites(LastWrites &last, const Texts &before, const Texts &after)
{
    for (const auto &[key, text] : after) {
        const auto it = before.find(key);
        if (it == before.end() || it->second != text)
            last[key] = text;
    }
    for (const auto &[key, text] : before)
        if (!after.count(key))
            last[key] = std::nullopt;
}

// One random change through the lists, as the screens make them. The ids of boards and
// brainstorms deleted go into deletedOwners.
void randomChange(
    TeamClient &client, std::mt19937 &random, int step, std::set<QString> &deletedOwners)
{
    model::Stores &stores = client.stores();
    const auto pick
        = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    const QString label = QStringLiteral("%1 %2").arg(client.name).arg(step);
    const QList<model::Board> boards = stores.boards().value();
    const QList<model::Brainstorm> brainstorms = stores.brainstorms().value();
    QList<model::Task> tasks;
    for (const model::Task &task : stores.tasks().value())
        for (const model::Board &board : boards)
            if (board.id == task.boardId)
                tasks.append(task);
    QList<model::BrainstormNode> nodes;
    for (const model::BrainstormNode &node : stores.nodes().value())
        for (const model::Brainstorm &brainstorm : brainstorms)
            if (brainstorm.id == node.mindmapId)
                nodes.append(node);
    QList<model::Tag> labels;
    for (const model::Tag &tag : stores.tags().value())
        for (const model::Board &board : boards)
            if (tag.boardId == board.id)
                labels.append(tag);
    const QList<model::Event> events = stores.events().value();

    switch (pick(16)) {
    case 0:
        stores.boards().createBoard(label);
        return;
    case 1:
        if (!boards.isEmpty()) {
            model::Board board = boards[pick(int(boards.size()))];
            board.name = label;
            stores.boards().updateBoard(board);
        }
        return;
    case 2:
        if (!boards.isEmpty() && pick(3) == 0) {
            const QString id = boards[pick(int(boards.size()))].id;
            deletedOwners.insert(id);
            stores.boards().deleteBoard(id);
        }
        return;
    case 3:
    case 4:
        if (!boards.isEmpty()) {
            const model::Board &board = boards[pick(int(boards.size()))];
            stores.tasks().createTask(board.id, board.columns.value(0).id, label);
        }
        return;
    case 5:
        if (!tasks.isEmpty()) {
            model::Task task = tasks[pick(int(tasks.size()))];
            task.title = label;
            stores.tasks().updateTask(task);
        }
        return;
    case 6:
        if (!tasks.isEmpty())
            stores.tasks().removeTask(tasks[pick(int(tasks.size()))].id);
        return;
    case 7:
        stores.brainstorms().createBrainstorm(label);
        return;
    case 8:
        if (!brainstorms.isEmpty() && pick(3) == 0) {
            const QString id = brainstorms[pick(int(brainstorms.size()))].id;
            deletedOwners.insert(id);
            stores.nodes().deleteBrainstormNodes(id);
            stores.brainstorms().deleteBrainstorm(id);
        }
        return;
    case 9:
    case 10:
        if (!brainstorms.isEmpty()) {
            model::NewNode node;
            node.label = label;
            node.mindmapId = brainstorms[pick(int(brainstorms.size()))].id;
            node.x = pick(800);
            node.y = pick(600);
            stores.nodes().createMindMapNode(node);
        }
        return;
    case 11:
        if (!nodes.isEmpty()) {
            const model::BrainstormNode &node = nodes[pick(int(nodes.size()))];
            stores.nodes().setNodePosition(node.id, pick(800), pick(600));
        }
        return;
    case 12:
        if (!nodes.isEmpty())
            stores.nodes().deleteNode(nodes[pick(int(nodes.size()))].id);
        return;
    case 13: {
        model::Event event;
        event.title = label;
        event.startDate = DateTime::local(2026, 12, 14 + pick(5), 9, 0);
        event.endDate = event.startDate;
        stores.events().createEvent(event);
        return;
    }
    case 14:
        // The week planner's edits and deletes write the box and reload the list.
        if (!events.isEmpty()) {
            model::Event event = events[pick(int(events.size()))];
            if (pick(2) == 0) {
                event.title = label;
                stores.eventRepository().put(event);
            } else {
                stores.eventRepository().remove(event.id);
            }
            stores.events().reloadEvents();
        }
        return;
    case 15:
        if (!boards.isEmpty() && (labels.isEmpty() || pick(2) == 0)) {
            stores.tags().createTag(boards[pick(int(boards.size()))].id, -1, label);
        } else if (!labels.isEmpty()) {
            model::Tag tag = labels[pick(int(labels.size()))];
            if (pick(3) == 0) {
                stores.tags().deleteTag(tag.id);
            } else {
                tag.name = label;
                stores.tags().updateTag(tag);
            }
        }
        return;
    }
}

TEST_F(TwoClientsTest, ARandomRunEndsWithTheSameRecordsEverywhere)
{
    unsigned seed = std::random_device {}();
    if (const char *given = std::getenv("TAV_TWO_CLIENTS_SEED"))
        seed = unsigned(std::strtoul(given, nullptr, 10));
    std::cout << "TwoClients seed: " << seed << std::endl;
    RecordProperty("seed", int(seed));
    std::mt19937 random(seed);

    TeamClient &ann = m_team.addClient(QStringLiteral("Ann"));
    TeamClient &bo = m_team.addClient(QStringLiteral("Bo"));
    ASSERT_TRUE(m_team.signUp(ann));
    ASSERT_TRUE(m_team.signUp(bo));
    const std::optional<testing::ServerSpace> space
        = m_team.createSpace(QStringLiteral("Crew"), ann.email());
    ASSERT_TRUE(space);
    m_remoteId = space->remoteId;
    for (TeamClient *client : {&ann, &bo}) {
        TeamServer::setTimings(*client, 1'000, 200);
        ASSERT_TRUE(join(*client, space->link)) << client->name.toStdString();
    }

    std::map<TeamClient *, LastWrites> last;
    std::set<QString> deletedOwners;
    const auto step = [&](int n) {
        TeamClient &client = std::bernoulli_distribution(0.5)(random) ? ann : bo;
        if (!client.stores().isUiStateOpen())
            return; // signed out
        const Texts before = textsOf(client);
        randomChange(client, random, n, deletedOwners);
        noteWrites(last[&client], before, textsOf(client));
        // Now and then the other side and the server get a moment. This is the run's random
        // schedule, not a wait for something: what is checked at the end (both sides settle on
        // the same records) holds however much happens within it.
        QTest::qWait(std::uniform_int_distribution<int>(0, 40)(random));
    };
    int n = 0;
    for (int i = 0; i < 60; ++i)
        step(++n);
    // The server goes away for a while; both sides go on editing.
    m_team.server().stop();
    for (int i = 0; i < 20; ++i)
        step(++n);
    // It stays away until both sides have failed to reach it.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            return ann.sync().state().value().phase == model::SyncPhase::error
                && bo.sync().state().value().phase == model::SyncPhase::error;
        },
        30'000));
    ASSERT_TRUE(m_team.server().restart());
    for (int i = 0; i < 30; ++i)
        step(++n);
    // Bo signs out; Ann goes on; Bo comes back.
    ASSERT_TRUE(m_team.signOut(bo));
    for (int i = 0; i < 20; ++i)
        step(++n);
    ASSERT_TRUE(m_team.signIn(bo));
    TeamServer::setTimings(bo, 1'000, 200);
    ASSERT_EQ(bo.stores().currentSpaceId().value(), bo.spaceId);
    for (int i = 0; i < 40; ++i)
        step(++n);
    // Once more the server restarts, right in the middle of the traffic.
    ASSERT_TRUE(m_team.server().restart());
    for (int i = 0; i < 20; ++i)
        step(++n);

    // Quiet passes until nothing is left to send and both sides show the same.
    const auto settled = [&] {
        return TeamServer::settled({&ann, &bo}) && sharedTexts(ann) == sharedTexts(bo);
    };
    if (!TeamServer::syncUntil({&ann, &bo}, settled, 60'000)) {
        for (TeamClient *client : {&ann, &bo}) {
            const sync::SyncState &st = client->sync().state().value();
            std::cout << client->name.toStdString() << ": pass running "
                      << client->sync().isPassRunning() << ", pending "
                      << client->sync().exchange().pendingChanges(client->spaceId).count()
                      << ", phase " << int(st.phase) << ", error "
                      << st.error.value_or("-").toStdString() << ", token " << st.token.has_value()
                      << std::endl;
        }
        const Texts a = sharedTexts(ann);
        const Texts b = sharedTexts(bo);
        int shown = 0;
        for (const auto &[key, text] : a) {
            const auto it = b.find(key);
            if ((it == b.end() || it->second != text) && shown++ < 8)
                std::cout << "Ann " << key.toStdString() << " " << text.toStdString() << "\n  Bo "
                          << (it == b.end() ? std::string("-") : it->second.toStdString())
                          << std::endl;
        }
        for (const auto &[key, text] : b)
            if (!a.count(key) && shown++ < 16)
                std::cout << "Bo only " << key.toStdString() << std::endl;
    }
    ASSERT_TRUE(settled()) << "seed " << seed;

    const Texts server = serverTexts(ann);
    const Texts annTexts = sharedTexts(ann);
    EXPECT_EQ(annTexts, sharedTexts(bo));
    EXPECT_EQ(annTexts, server);
    EXPECT_EQ(serverTexts(bo), server);
    EXPECT_GT(annTexts.size(), 10u);
    // Each profile's categories from before the join reached the server and the other.
    for (TeamClient *client : {&ann, &bo}) {
        EXPECT_FALSE(m_ownCategories[client].isEmpty());
        for (const QString &key : m_ownCategories[client])
            EXPECT_TRUE(server.count(key) && textsOf(ann).count(key) && textsOf(bo).count(key))
                << key.toStdString();
    }

    // Every record stands as one side wrote it last, or is gone because one side deleted it
    // last, or left the space with its board or brainstorm. Records neither side wrote in the
    // run (the profiles' categories from before it) are left out.
    //
    // Not settled yet: a board or brainstorm deleted on one side while the other edits in it
    // comes back with the other's later edits, but without the records the deleting side had
    // already sent deletes for. Until what such a delete means for records its side never saw
    // is decided, a record of a board or brainstorm deleted in the run may end deleted.
    const auto ownerGone = [&](const QString &key, const std::optional<QByteArray> &text) {
        if (!text)
            return false;
        const Json json = Json::parse(text->toStdString());
        const auto ownerKey = [&](const char *field, const char *collection) {
            const auto it = json.find(field);
            if (it == json.end() || !it->is_string())
                return false;
            const QString owner = QString::fromStdString(it->get<std::string>());
            return deletedOwners.count(owner)
                || !server.count(QString::fromLatin1(collection) + u'/' + owner);
        };
        if (key.startsWith("tasks/") || key.startsWith("labels/"))
            return ownerKey("boardId", "boards");
        if (key.startsWith("nodes/"))
            return ownerKey("mindmapId", "brainstorms");
        return false;
    };
    std::set<QString> keys;
    for (auto &[client, writes] : last)
        for (const auto &[key, text] : writes)
            keys.insert(key);
    for (const QString &key : keys) {
        std::optional<QByteArray> final;
        if (const auto it = server.find(key); it != server.end())
            final = it->second;
        bool matches = false;
        for (auto &[client, writes] : last)
            if (const auto it = writes.find(key); it != writes.end()
                && (it->second == final || (!final && ownerGone(key, it->second))))
                matches = true;
        std::string written;
        for (auto &[client, writes] : last)
            if (const auto it = writes.find(key); it != writes.end())
                written += "\n  " + client->name.toStdString() + " wrote last "
                    + (it->second ? it->second->toStdString() : std::string("(deleted)"));
        EXPECT_TRUE(matches) << key.toStdString() << " ends as "
                             << (final ? final->toStdString() : std::string("deleted"))
                             << ", which neither side wrote last (seed " << seed << ")" << written;
    }
}

} // namespace
} // namespace tav::app
