// Co-workers on the brainstorm canvas of the shell, fed through the presence state as the live
// channel would: their drafts move nodes, their pointers show, and the user's own selection is
// reported once per change. In the personal space nothing of theirs shows.

#include "team_clients.h"

#include "app/app_state.h"
#include "app/presence/canvas_presence.h"
#include "app/shell/app_shell.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "model/repositories/stores.h"
#include "services/sync/sync_controller.h"
#include "ui/presence/remote_cursor.h"
#include "ui/presence/remote_cursor_layer.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tav::app {
namespace {

const QString kRemote = QStringLiteral("R1");

class CanvasPresenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The profile opens in the client's own folder, without a server.
        m_client = std::make_unique<testing::TeamClient>(QStringLiteral("Ann Lee"),
            QStringLiteral("ann@example.com"), testing::TeamClient::Start::offline);
        ASSERT_TRUE(m_client->dir.isValid());
        m_state = m_client->state.get();
        ui::setShortcutBindingsContext(qApp, &m_state->shortcutBindings());
        model::Space team;
        team.id = QStringLiteral("team");
        team.name = QStringLiteral("Crew");
        team.remoteId = kRemote;
        team.members = {model::SpaceMember {
            QStringLiteral("u-ann"), QStringLiteral("Ann Lee"), QStringLiteral("ann@example.com")}};
        ASSERT_TRUE(testing::openOfflineTeamSpace(*m_client, QStringLiteral("1000"), team));
        model::Stores &stores = m_state->stores();
        const auto brainstorm = stores.brainstorms().createBrainstorm(QStringLiteral("Ideas"));
        ASSERT_TRUE(brainstorm);
        m_doc = brainstorm->id;
        model::NewNode node;
        node.mindmapId = m_doc;
        node.label = QStringLiteral("Node");
        node.x = 10;
        node.y = 20;
        const auto made = stores.nodes().createMindMapNode(node);
        ASSERT_TRUE(made);
        m_node = made->id;
        stores.setSelectedBrainstormId(m_doc);

        m_shell = std::make_unique<AppShell>(*m_state);
        m_shell->resize(1200, 800);
        m_shell->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_shell.get()));
        m_canvas = qobject_cast<brainstorm::BrainstormCanvas *>(m_shell->page(Page::brainstorm));
        ASSERT_TRUE(m_canvas);
        m_presence = m_canvas->findChild<CanvasPresence *>();
        ASSERT_TRUE(m_presence);
    }
    void TearDown() override
    {
        m_shell.reset();
        if (m_state)
            m_state->profiles().close();
        m_client.reset();
        ui::setShortcutBindingsContext(qApp, nullptr);
        m_state = nullptr;
        ::unsetenv("TAVRINO_DATA_DIR");
    }

    sync::PresenceNotifier &presence() { return m_state->syncController().live().presence(); }
    std::optional<double> shownX()
    {
        for (const model::BrainstormNode &node : m_canvas->shownNodes().nodes())
            if (node.id == m_node)
                return node.x;
        return std::nullopt;
    }
    sync::PresencePeer ann()
    {
        sync::PresencePeer peer;
        peer.clientId = 4;
        peer.userId = QStringLiteral("u-ann");
        peer.name = QStringLiteral("Ann Lee");
        peer.docId = m_doc;
        peer.cursor = QPointF(50, 60);
        peer.seenAt = m_state->stores().clock().now();
        return peer;
    }

    std::unique_ptr<testing::TeamClient> m_client;
    AppState *m_state = nullptr;
    std::unique_ptr<AppShell> m_shell;
    brainstorm::BrainstormCanvas *m_canvas = nullptr;
    CanvasPresence *m_presence = nullptr;
    QString m_doc;
    QString m_node;
};

TEST_F(CanvasPresenceTest, APeersDraftMovesTheNodeAndItsEndPutsItBack)
{
    presence().updatePeers(kRemote, {ann()});
    sync::ItemDraft draft;
    draft.itemId = m_node;
    draft.x = 300;
    draft.y = 400;
    presence().updateItemDraft(kRemote, 4, draft);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownX() == 300; }, 2000));
    sync::ItemDraft end;
    end.itemId = m_node; // the id alone ends it
    presence().updateItemDraft(kRemote, 4, end);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownX() == 10; }, 2000));

    // Ann's pointer is drawn where the canvas shows her point.
    ASSERT_EQ(m_presence->cursorLayer()->clientIds(), QList<qint64>({4}));
    const brainstorm::Viewport vp = m_canvas->viewportControl().viewport();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return m_presence->cursorLayer()->entry(4)->cursor()->pos()
                == vp.toScreen(QPointF(50, 60)).toPoint();
        },
        1000));
}

TEST_F(CanvasPresenceTest, DraftsReachTheCanvasAtMostOnceAFrame)
{
    presence().updatePeers(kRemote, {ann()});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_presence->cursorLayer()->entry(4) != nullptr; }, 2000));
    // A drag's drafts, each in a turn of its own and as fast as they come: every hand-over moves
    // the node and repaints the canvas, at most one a frame (16 ms), and the last place shows.
    const quint64 before = m_canvas->shownNodes().generation();
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= 30; ++i) {
        sync::ItemDraft draft;
        draft.itemId = m_node;
        draft.x = 100 + i;
        presence().updateItemDraft(kRemote, 4, draft);
        QCoreApplication::processEvents();
    }
    const quint64 handOvers = m_canvas->shownNodes().generation() - before;
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(handOvers, 1u);
    EXPECT_LE(handOvers, quint64(2 + elapsed / 15)) << elapsed << " ms";
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownX() == 130; }, 2000));
}

TEST_F(CanvasPresenceTest, DraftsRideOnTheWindowsNextPaintOrGetOneAFrameLater)
{
    presence().updatePeers(kRemote, {ann()});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_presence->cursorLayer()->entry(4) != nullptr; }, 2000));
    // The presence refresh takes the draft; the nodes move with the frame the window draws next
    // (a pan, a pointer's glide), not with a repaint of their own in between.
    sync::ItemDraft draft;
    draft.itemId = m_node;
    draft.x = 300;
    presence().updateItemDraft(kRemote, 4, draft);
    QCoreApplication::sendPostedEvents(m_presence, QEvent::MetaCall);
    EXPECT_EQ(shownX(), 10);
    m_canvas->window()->repaint();
    EXPECT_EQ(shownX(), 300);
    // Without a paint of the window they get one of their own.
    draft.x = 320;
    presence().updateItemDraft(kRemote, 4, draft);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownX() == 320; }, 2000));
}

TEST_F(CanvasPresenceTest, NothingOfACoWorkerShowsInThePersonalSpace)
{
    m_state->stores().setCurrentSpace(model::kPersonalSpaceId);
    presence().updatePeers(kRemote, {ann()});
    sync::ItemDraft draft;
    draft.itemId = m_node;
    draft.x = 300;
    presence().updateItemDraft(kRemote, 4, draft);
    // The canvas takes presence in on a posted call: one posted after it runs after it.
    bool turned = false;
    QMetaObject::invokeMethod(
        m_presence, [&] { turned = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return turned; }, 5000));
    EXPECT_TRUE(m_presence->cursorLayer()->clientIds().isEmpty());
    // Back in the team space the same presence shows.
    m_state->stores().setCurrentSpace(QStringLiteral("team"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_presence->cursorLayer()->clientIds() == QList<qint64>({4}); }, 5000));
}

TEST_F(CanvasPresenceTest, APanCarriesThePointersAtOnce)
{
    presence().updatePeers(kRemote, {ann()});
    ui::RemoteCursorLayer *layer = m_presence->cursorLayer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer->entry(4) != nullptr; }, 2000));
    ui::RemoteCursor *cursor = layer->entry(4)->cursor();
    const auto shownAt = [&] {
        return m_canvas->viewportControl().viewport().toScreen(QPointF(50, 60)).toPoint();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return cursor->pos() == shownAt(); }, 2000));
    // A pan every frame, as a drag of the canvas makes: the pointer stays on its point of the
    // canvas in every frame instead of gliding after it (a new glide at every frame would hold
    // it back for as long as the pan goes on).
    // The first move of the pointer after each pan puts it on its place (a glide would take
    // it part of the way first).
    for (int i = 0; i < 5; ++i) {
        brainstorm::Viewport v = m_canvas->viewportControl().viewport();
        v.pan += QPointF(30, 10);
        const QPoint before = cursor->pos();
        m_canvas->viewportControl().setViewport(v);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cursor->pos() != before; }, 5000)) << i;
        ASSERT_EQ(cursor->pos(), shownAt()) << i;
    }
}

TEST_F(CanvasPresenceTest, TheSelectionIsReportedOncePerChange)
{
    QList<QStringList> reports;
    QObject::connect(m_presence, &CanvasPresence::activeItemsReported, m_presence,
        [&](const QStringList &ids, const std::optional<model::PeerActivity> &activity) {
            reports.append(ids);
            EXPECT_EQ(activity,
                ids.isEmpty() ? std::nullopt : std::optional(model::PeerActivity::selected));
        });
    m_canvas->rebuildNow();
    m_canvas->rebuildNow();
    EXPECT_LE(reports.size(), 1); // the empty selection once, unless it was reported on showing
    reports.clear();
    m_canvas->nodeSelected(m_node);
    m_canvas->rebuildNow();
    m_canvas->rebuildNow();
    m_canvas->clearSelection();
    m_canvas->rebuildNow();
    EXPECT_EQ(reports, QList<QStringList>({{m_node}, {}}));
    EXPECT_TRUE(m_state->syncController().live().ownPresence().activeItemIds.isEmpty());
}

} // namespace
} // namespace tav::app
