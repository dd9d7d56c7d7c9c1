// Two application states at work in one team space of a real tavrino-server of this build: each
// sees the other over the live channel, the pointer and the previews arrive as sent (coalesced,
// ends at once), previews leave with their sender, a change on the server reaches the other at
// once, a removal takes the space away, and a restarted server is found again.

#include "team_clients.h"

#include "services/sync/client/http_transport.h"
#include "services/sync/live/live_session.h"

#include <gtest/gtest.h>

namespace tav::app {
namespace {

using testing::TeamClient;
using testing::waitUntil;

// Network requests counted by path, each with whether a sync pass was running.
struct CountingTransport : sync::HttpTransport
{
    CountingTransport(std::function<void(const QString &, bool)> note)
        : note(std::move(note))
    { }
    void send(
        const sync::HttpRequest &request, std::function<void(sync::HttpResponse)> done) override
    {
        note(request.url.path(), false);
        inner->send(request, std::move(done));
    }
    std::function<void(const QString &, bool)> note;
    std::shared_ptr<sync::HttpTransport> inner = sync::makeNetworkTransport();
};

class LiveCollaborationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_team.start()) << "tavrino-server did not start";
        ann = &m_team.addClient(QStringLiteral("Ann"));
        bo = &m_team.addClient(QStringLiteral("Bo"));
        ASSERT_TRUE(m_team.signUp(*ann));
        ASSERT_TRUE(m_team.signUp(*bo));
        const auto space = m_team.createSpace(QStringLiteral("Crew"), ann->email());
        ASSERT_TRUE(space);
        remoteId = space->remoteId;
        link = space->link;
    }

    void joinBoth()
    {
        for (TeamClient *client : {ann, bo}) {
            // Only what the test does moves records.
            testing::TeamServer::setTimings(*client, 600'000);
            ASSERT_TRUE(m_team.join(*client, link)) << client->name.toStdString();
        }
        ASSERT_TRUE(waitUntil([&] { return open(*ann) && open(*bo); }));
    }
    static bool open(TeamClient &c) { return c.sync().live().isOpen(); }
    QList<sync::PresencePeer> peersAt(TeamClient &c)
    {
        return c.sync().live().presence().value().peers.value(remoteId);
    }
    std::optional<sync::PresencePeer> peerAt(TeamClient &c, const QString &userName)
    {
        for (const sync::PresencePeer &p : peersAt(c))
            if (p.name == userName)
                return p;
        return std::nullopt;
    }
    testing::TeamServer m_team;
    TeamClient *ann = nullptr;
    TeamClient *bo = nullptr;
    QString remoteId;
    QString link;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

TEST_F(LiveCollaborationTest, PointersAndPreviewsReachTheOtherAndLeaveWithTheirSender)
{
    joinBoth();
    ann->sync().live().setPresenceView(QStringLiteral("brainstorm"), QStringLiteral("b1"));
    bo->sync().live().setPresenceView(QStringLiteral("brainstorm"), QStringLiteral("b1"));
    ASSERT_TRUE(waitUntil([&] {
        const auto a = peerAt(*bo, "Ann");
        const auto b = peerAt(*ann, "Bo");
        return a && a->docId == QStringLiteral("b1") && b && b->docId == QStringLiteral("b1");
    }));
    EXPECT_EQ(peersAt(*bo).size(), 1); // not itself

    // Every cursor Bo's state takes, in order.
    QList<QPointF> cursors;
    QObject::connect(&bo->sync().live().presence(), &NotifierBase::changed, m_context.get(), [&] {
        if (const auto a = peerAt(*bo, "Ann");
            a && a->cursor && (cursors.isEmpty() || cursors.last() != *a->cursor))
            cursors.append(*a->cursor);
    });
    // Three moves within one window of 40 ms (it cannot end while the test does not run the
    // event loop): Bo sees the third alone. A fourth move after it is the next thing he sees,
    // so no other position of the three followed.
    for (int i = 1; i <= 3; ++i)
        ann->sync().live().reportCursor(QPointF(10 * i, 5), QRectF(0, 0, 1400, 900), 1);
    ASSERT_TRUE(waitUntil([&] { return !cursors.isEmpty(); }));
    EXPECT_EQ(peerAt(*bo, "Ann")->viewport, QRectF(0, 0, 1400, 900));
    ann->sync().live().reportCursor(QPointF(99, 5), QRectF(0, 0, 1400, 900), 1);
    ASSERT_TRUE(waitUntil([&] { return cursors.last() == QPointF(99, 5); }));
    EXPECT_EQ(cursors, QList<QPointF>({QPointF(30, 5), QPointF(99, 5)}));

    // A rectangle ended within 40 ms arrives only as its end: Bo never shows it.
    const auto marquees
        = [&] { return bo->sync().live().presence().value().marquees.value(remoteId); };
    bool sawMarquee = false;
    QObject::connect(&bo->sync().live().presence(), &NotifierBase::changed, m_context.get(),
        [&] { sawMarquee |= !marquees().isEmpty(); });
    ann->sync().live().relayMarquee(QRectF(0, 0, 50, 50));
    ann->sync().live().relayMarquee(std::nullopt);
    // A link end, a draft and its end, then the marquee that stays.
    sync::LinkPreview drag;
    drag.fromId = QStringLiteral("n1");
    drag.x = 12;
    ann->sync().live().relayLinkPreview(drag);
    const auto links = [&] { return bo->sync().live().presence().value().links.value(remoteId); };
    ASSERT_TRUE(waitUntil([&] { return links().size() == 1; }));
    EXPECT_EQ(links().begin()->preview, drag);
    ann->sync().live().relayLinkPreview(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return links().isEmpty(); }));
    EXPECT_FALSE(sawMarquee);

    sync::ItemDraft draft;
    draft.itemId = QStringLiteral("n1");
    draft.x = 100;
    draft.y = 200;
    ann->sync().live().relayItemDraft(draft);
    const auto drafts = [&] { return bo->sync().live().presence().value().drafts.value(remoteId); };
    ASSERT_TRUE(waitUntil([&] { return drafts().contains("n1"); }));
    EXPECT_EQ(drafts()["n1"].draft, draft);
    sync::ItemDraft end;
    end.itemId = QStringLiteral("n1"); // the id alone ends it
    ann->sync().live().relayItemDraft(end);
    ASSERT_TRUE(waitUntil([&] { return drafts().isEmpty(); }));

    // Ann starts a rectangle, a link and a draft, then her socket closes: they all go.
    ann->sync().live().relayMarquee(QRectF(1, 1, 5, 5));
    ann->sync().live().relayLinkPreview(drag);
    ann->sync().live().relayItemDraft(draft);
    ASSERT_TRUE(waitUntil(
        [&] { return marquees().size() == 1 && links().size() == 1 && drafts().size() == 1; }));
    ann->sync().live().disposeLive();
    ASSERT_TRUE(waitUntil([&] {
        return marquees().isEmpty() && links().isEmpty() && drafts().isEmpty()
            && !peerAt(*bo, "Ann");
    }));
}

TEST_F(LiveCollaborationTest, AChangeOnTheServerIsPulledOnceAndARemovalTakesTheSpaceAway)
{
    // A second space that Bo keeps.
    const auto other = m_team.createSpace(QStringLiteral("Other"), ann->email());
    ASSERT_TRUE(other);
    ASSERT_TRUE(m_team.join(*bo, other->link));
    joinBoth();

    // Bo's pulls of the space outside a sync pass come from a "changed" message. (Those of the
    // other space are left out: the categories that arrive with one space go on to the other,
    // whose notices may still come in.)
    int pullsOutsidePasses = 0;
    const QString pullPath = QStringLiteral("/spaces/") + remoteId + QStringLiteral("/pull");
    bo->sync().setTransportFactory([&] {
        return std::make_shared<CountingTransport>([&](const QString &path, bool) {
            if (path.endsWith(pullPath) && !bo->sync().isPassRunning())
                ++pullsOutsidePasses;
        });
    });
    bo->sync().live().setEnabled(true);
    bo->sync().live().connectLive();
    ASSERT_TRUE(waitUntil([&] { return open(*bo); }));
    // What the joins left to send (each side's categories) goes out first, and a pass of each
    // takes in what the other sent, so that only the board's change is counted below.
    const QList<testing::TeamClient *> both {ann, bo};
    ASSERT_TRUE(
        testing::TeamServer::syncUntil(both, [&] { return testing::TeamServer::settled(both); }));
    for (testing::TeamClient *client : both) {
        client->sync().syncNow();
        ASSERT_TRUE(waitUntil([&] { return !client->sync().isPassRunning(); }));
    }
    pullsOutsidePasses = 0;

    ann->stores().boards().createBoard(QStringLiteral("Shared plan"));
    const auto boHasBoard = [&] {
        for (const model::Board &board : bo->stores().boards().value())
            if (board.name == QStringLiteral("Shared plan"))
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(boHasBoard));
    // A second change is pulled once more: the first one's pull was its only one (a second
    // pull of it would have come before, its notice being ahead on the same connection).
    ann->stores().boards().createBoard(QStringLiteral("Second plan"));
    const auto boHasSecond = [&] {
        for (const model::Board &board : bo->stores().boards().value())
            if (board.name == QStringLiteral("Second plan"))
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return boHasSecond() && pullsOutsidePasses >= 2; }));
    EXPECT_EQ(pullsOutsidePasses, 2);

    // Bo is taken out of the current space.
    const QString localId = bo->stores().currentSpaceId().value();
    ASSERT_TRUE(m_team.server().runCommand({QStringLiteral("remove-member"),
        QStringLiteral("--space"), remoteId, QStringLiteral("--email"), bo->email()}));
    ASSERT_TRUE(waitUntil([&] { return bo->state->removedSpaceName().value().has_value(); }));
    EXPECT_EQ(*bo->state->removedSpaceName().value(), QStringLiteral("Crew"));
    EXPECT_EQ(bo->stores().currentSpaceId().value(), model::kPersonalSpaceId);
    for (const model::Space &space : bo->stores().spaces().value())
        EXPECT_NE(space.id, localId);
    EXPECT_FALSE(boHasBoard());
    ASSERT_NE(bo->sync().live().client(), nullptr);
    EXPECT_EQ(bo->sync().live().client()->watchedSpaces(), QStringList({other->remoteId}));
}

TEST_F(LiveCollaborationTest, ARestartedServerIsFoundAgainWithTheLastPresence)
{
    joinBoth();
    ann->sync().live().setPresenceView(QStringLiteral("brainstorm"), QStringLiteral("b7"));
    ASSERT_TRUE(waitUntil([&] {
        const auto a = peerAt(*bo, "Ann");
        return a && a->docId == QStringLiteral("b7");
    }));
    ASSERT_TRUE(m_team.server().restart());
    // The server starts empty: Ann is known again only once she said hello, watch and her last
    // presence on her new connection (the back-off's first wait is one second).
    bo->sync().live().presence().updatePeers(remoteId, {});
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto a = peerAt(*bo, "Ann");
            return open(*ann) && open(*bo) && a && a->docId == QStringLiteral("b7");
        },
        15'000));
    // And the watch of the new connection brings changes at once.
    ann->stores().boards().createBoard(QStringLiteral("After restart"));
    EXPECT_TRUE(waitUntil([&] {
        for (const model::Board &board : bo->stores().boards().value())
            if (board.name == QStringLiteral("After restart"))
                return true;
        return false;
    }));
}

} // namespace
} // namespace tav::app
