// Event categories in a team space of a real tavrino-server of this build: each profile has its
// own list, with its own ids; the lists go with the space, so an event one member files under a
// category made before the join shows that category on the other computer, and the other's next
// start leaves the event as it is (before, it wiped the category there and sent that to all).

#include "team_clients.h"

#include "services/sync/client/sync_requests.h"
#include "services/sync/client/sync_result.h"

#include <gtest/gtest.h>

namespace tav::app {
namespace {

using testing::TeamClient;
using testing::TeamServer;

std::optional<model::Event> eventAt(TeamClient &client, const QString &id)
{
    return client.stores().eventRepository().find(id);
}

bool knowsCategory(TeamClient &client, const QString &id)
{
    for (const model::EventCategory &category : client.stores().categories().value())
        if (category.id == id)
            return true;
    return false;
}

TEST(TeamCategoriesTest, AnEventsCategoryTravelsWithTheSpaceAndOutlivesTheOthersStart)
{
    TeamServer team;
    ASSERT_TRUE(team.start()) << "tavrino-server did not start";
    TeamClient &ann = team.addClient(QStringLiteral("Ann"));
    TeamClient &bo = team.addClient(QStringLiteral("Bo"));
    // Only what the test does moves records: no periodic passes.
    const auto space = team.makeTeam(QStringLiteral("Crew"), {&ann, &bo}, 600'000);
    ASSERT_TRUE(space);

    // Bo files a meeting under his "Meeting", a category of his profile from before the join.
    std::optional<model::EventCategory> meeting;
    for (const model::EventCategory &category : bo.stores().categories().value())
        if (category.name == QStringLiteral("Meeting"))
            meeting = category;
    ASSERT_TRUE(meeting);
    model::Event fields;
    fields.title = QStringLiteral("Team sync");
    fields.startDate = DateTime::local(2026, 12, 21, 10, 0);
    fields.endDate = DateTime::local(2026, 12, 21, 11, 0);
    fields.category = meeting->id;
    fields.colorIndex = meeting->colorIndex;
    const std::optional<model::Event> made = bo.stores().events().createEvent(fields);
    ASSERT_TRUE(made);

    // The event and its category reach Ann: her planner draws it in the category's colour.
    ASSERT_TRUE(TeamServer::syncUntil(
        {&bo, &ann}, [&] { return eventAt(ann, made->id) && knowsCategory(ann, meeting->id); }));
    EXPECT_EQ(eventAt(ann, made->id)->category, meeting->id);

    // Ann's application starts again (her profile's lists are loaded anew), then both sync.
    ann.stores().raiseStorageRevision();
    ASSERT_TRUE(TeamServer::syncUntil({&ann, &bo}, [&] {
        return TeamServer::settled({&ann, &bo});
    }));
    for (TeamClient *client : {&ann, &bo}) {
        const std::optional<model::Event> event = eventAt(*client, made->id);
        ASSERT_TRUE(event) << client->name.toStdString();
        EXPECT_EQ(event->category, meeting->id) << client->name.toStdString();
        EXPECT_EQ(event->colorIndex, meeting->colorIndex) << client->name.toStdString();
    }
    // And the server holds it as Bo made it.
    std::optional<sync::JsonResult> reply;
    sync::pullChanges(
        bo.sync().createServerClient(), space->remoteId, 0, [&](sync::JsonResult r) { reply = r; });
    ASSERT_TRUE(testing::waitUntil([&] { return reply.has_value(); }));
    ASSERT_TRUE(reply->ok());
    bool found = false;
    for (const auto &[collection, objects] : sync::readSyncResult(reply->get()).upserts)
        for (const Json &object : objects)
            if (collection == sync::Collection::events
                && object.value("id", std::string()) == made->id.toStdString()) {
                found = true;
                EXPECT_EQ(object.value("category", std::string()), meeting->id.toStdString());
            }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace tav::app
