// Co-workers on the board page, the task dialog, the sidebar's board rows and the planner's days
// of the shell, fed through the presence state as the live channel would (no network): their
// pointers, drop markers, card borders and drag previews show on the board, their pointers over
// the task dialog of the same task, their dots at the board row and the day they look at. The
// shell reports the planner's day and the open task as the user's view. In the personal space
// nothing of theirs shows.

#include "app/app_state.h"
#include "app/shell/app_router.h"
#include "app/shell/app_shell.h"
#include "app/shell/sidebar.h"
#include "app/shell/sidebar_state.h"
#include "boards/board_screen.h"
#include "boards/columns/board_column_view.h"
#include "boards/columns/board_columns_view.h"
#include "boards/columns/card_list_view.h"
#include "boards/columns/peer_drag_preview_layer.h"
#include "boards/details/comments_panel.h"
#include "boards/details/detail_parts.h"
#include "boards/details/task_detail_dialog.h"
#include "boards/sidebar/sidebar_board_list.h"
#include "model/repositories/stores.h"
#include "services/sync/live/live_session.h"
#include "services/sync/presence/presence_queries.h"
#include "services/sync/sync_controller.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/presence/offscreen_peer_layer.h"
#include "ui/presence/remote_cursor_layer.h"
#include "ui/theme/view_context.h"
#include "week/columns/day_column.h"
#include "week/columns/week_view.h"
#include "week/logic/calendar_days.h"
#include "week/logic/week_planner_state.h"
#include "week/page/week_plan_page.h"

#include <QApplication>
#include <QEnterEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tav::app {
namespace {

// The space's remote id. Presence is fed under this id, while the stores know the same space by
// its local id "team".
const QString kRemote = QStringLiteral("R1");
const QColor kAnnColor(0x22D3EE); // the second member's colour

// Sets up a shown shell on a team space with two members and a board of three columns. Its two
// tasks, Plan and Ship, both lie in the first column, so m_tasks[0] and m_tasks[1] are also the
// cards 0 and 1 of cards(0). The tests feed presence() and then read the widgets.
class BoardPresenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ::setenv("TAVRINO_DATA_DIR", m_dir.path().toUtf8().constData(), 1);
        m_state = std::make_unique<AppState>(m_dir.path(), false);
        ui::setShortcutBindingsContext(qApp, &m_state->shortcutBindings());
        m_state->profiles().open(QStringLiteral("1000"));
        model::Stores &stores = m_state->stores();
        stores.raiseStorageRevision();
        model::Space team;
        team.id = QStringLiteral("team");
        team.name = QStringLiteral("Crew");
        team.remoteId = kRemote;
        // Ann has to stay second in this list, because the colour the tests expect for her is that
        // of the second place.
        team.members = {model::SpaceMember {QStringLiteral("u-me"), QStringLiteral("Me"),
                            QStringLiteral("me@example.com")},
            model::SpaceMember {QStringLiteral("u-ann"), QStringLiteral("Ann Lee"),
                QStringLiteral("ann@example.com")}};
        // The space is written straight to its repository, so the list of spaces is reloaded
        // before the new one is made current.
        stores.spaceRepository().put(team);
        stores.spaces().reloadSpaces();
        stores.setCurrentSpace(team.id);
        // The team space is already current here, which makes the board and its tasks belong to it
        // and not to the personal space.
        const auto board = stores.boards().createBoard(QStringLiteral("Launch"),
            QStringList {QStringLiteral("todo"), QStringLiteral("doing"), QStringLiteral("done")});
        ASSERT_TRUE(board);
        // Has to be set before the loop, as column(0) reads the first column's id from it.
        m_board = *board;
        for (const QString &title : {QStringLiteral("Plan"), QStringLiteral("Ship")}) {
            const auto task = stores.tasks().createTask(m_board.id, column(0), title);
            ASSERT_TRUE(task);
            m_tasks.append(task->id);
        }
        m_state->setSelectedBoardId(m_board.id);

        m_shell = std::make_unique<AppShell>(*m_state);
        m_shell->resize(900, 700);
        m_shell->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_shell.get()));
        m_state->router().go(QStringLiteral("/tasks"));
        settle();
        m_screen = qobject_cast<boards::BoardScreen *>(m_shell->page(Page::boards));
        // A selected id alone does not show that the screen found the board, so the board itself
        // is checked as well.
        ASSERT_TRUE(m_screen && m_screen->board());
    }
    void TearDown() override
    {
        // Dialogs are closed and their deferred deletes run while shell and state are still there.
        for (ui::BlurredDialog *d : m_shell->findChildren<ui::BlurredDialog *>())
            if (!d->isClosed())
                d->close();
        settle();
        // Taken down in reverse order: the shell uses the state, and the profile is closed before
        // the state that holds it goes.
        m_shell.reset();
        if (m_state)
            m_state->profiles().close();
        m_state.reset();
        ::unsetenv("TAVRINO_DATA_DIR");
    }

    // Runs several rounds because one event can post the next, and sends deferred deletes
    // explicitly because processEvents() may leave them queued.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QString column(int i) const { return m_board.columns[i].id; }
    boards::BoardColumnsView *strip() const { return m_screen->columnsView(); }
    boards::CardListView *cards(int i) const { return strip()->columnView(column(i))->cardList(); }
    sync::PresenceNotifier &presence() { return m_state->syncController().live().presence(); }
    // Builds a peer who looks at the given document and has no pointer, active item or activity;
    // the tests add what they need. The client id 4 is the key under which her pointer is found
    // and her draft is sent, while the user id links her to the member of the space. The time
    // comes from the stores' own clock, so by that clock she was seen just now.
    sync::PresencePeer ann(const QString &docId)
    {
        sync::PresencePeer peer;
        peer.clientId = 4;
        peer.userId = QStringLiteral("u-ann");
        peer.name = QStringLiteral("Ann Lee");
        peer.docId = docId;
        peer.seenAt = m_state->stores().clock().now();
        return peer;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<AppShell> m_shell;
    // Part of the shell, not owned here, and not to be used once m_shell is reset.
    boards::BoardScreen *m_screen = nullptr;
    model::Board m_board;
    QStringList m_tasks;
};

// The drag arrives in two parts: updatePeers() brings the pointer, the active item and the
// activity, updateItemDraft() the place where the card would land. They are also withdrawn one at
// a time, which shows what on the board depends on which part.
TEST_F(BoardPresenceTest, ACoWorkerDraggingACardShowsEverywhereOnTheBoard)
{
    // The strip is scrolled: pointers and previews are drawn shifted by the offset.
    strip()->horizontalScrollBar()->setValue(60);
    // The offset is read back, because a scroll bar limits a value to its range and 60 might not
    // be reached.
    const double scroll = strip()->scrollOffset();
    sync::PresencePeer peer = ann(m_board.id);
    // Pointers are given in the coordinates of the strip's whole content: with an offset of 60, an
    // x of 400 is drawn at 340.
    peer.cursor = QPointF(400, 120);
    peer.activeItemIds = {m_tasks[1]};
    peer.activity = model::PeerActivity::dragging;
    presence().updatePeers(kRemote, {peer});
    sync::ItemDraft draft;
    draft.itemId = m_tasks[1];
    // The draft moves Ship from the first column to the top of the second. The stored task is not
    // touched, so its card stays in cards(0).
    draft.columnId = column(1);
    draft.index = 0;
    presence().updateItemDraft(kRemote, 4, draft);
    settle();

    // The pointer, in her colour, at x minus the scroll offset.
    ui::RemoteCursorEntry *entry = strip()->cursorLayer()->entry(4);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->position(), QPointF(400 - scroll, 120));
    EXPECT_EQ(entry->cursor()->person().color, kAnnColor);
    // The card she drags follows her pointer; the card itself carries her colour.
    const boards::PeerDragPreviewLayer *previews = strip()->dragPreviewLayer();
    ASSERT_EQ(previews->previews().size(), 1);
    EXPECT_EQ(previews->previews()[0].task.id, m_tasks[1]);
    // The preview's corner lies 14 to the right of the pointer and 10 below it: with an offset of
    // 60 that is (354, 130).
    EXPECT_EQ(previews->cardOrigin(0), QPointF(400 - scroll + 14, 130));
    EXPECT_EQ(cards(0)->faceState(1).presenceBorder, kAnnColor);
    // Plan lies in the same column but is not dragged, so the border must belong to the single
    // card.
    EXPECT_EQ(cards(0)->faceState(0).presenceBorder, std::nullopt);
    // Her marker where the card would land, in the column she is over only.
    ASSERT_TRUE(cards(1)->peerDrop());
    EXPECT_EQ(cards(1)->peerDrop()->color, kAnnColor);
    EXPECT_EQ(cards(1)->peerDrop()->index, 0);
    EXPECT_FALSE(cards(0)->peerDrop());

    // Her draft ends: the marker goes; she leaves the board: pointer, preview and border go.
    draft.columnId.reset();
    // A draft without column and index tells that there is no landing place any more, although the
    // item id is still set.
    draft.index.reset();
    presence().updateItemDraft(kRemote, 4, draft);
    settle();
    EXPECT_FALSE(cards(1)->peerDrop());
    // She stays a peer of the space, still marked as dragging the same task. The changed document
    // alone has to remove her from this board.
    peer.docId = QStringLiteral("other");
    presence().updatePeers(kRemote, {peer});
    settle();
    EXPECT_TRUE(strip()->cursorLayer()->clientIds().isEmpty());
    EXPECT_TRUE(previews->previews().isEmpty());
    EXPECT_EQ(cards(0)->faceState(1).presenceBorder, std::nullopt);
}

TEST_F(BoardPresenceTest, APointerOutOfSightGetsAnIndicatorThatScrollsToIt)
{
    sync::PresencePeer peer = ann(m_board.id);
    // The strip is not scrolled, so this point lies 500 pixels beyond the right edge of what is
    // visible.
    peer.cursor = QPointF(strip()->viewport()->width() + 500, 100);
    presence().updatePeers(kRemote, {peer});
    settle();
    const QList<ui::OffscreenPeerIndicator *> shown = strip()->offscreenLayer()->indicators();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->place().side, ui::IndicatorSide::right);
    QTest::mouseClick(shown[0], Qt::LeftButton);
    // The click scrolls until the pointer is 200 from the left edge, or as far as the bar goes.
    // With a viewport 600 wide the pointer is at 1100 and the target is 900, unless the maximum is
    // smaller.
    const double target
        = std::min<double>(peer.cursor->x() - 200, strip()->horizontalScrollBar()->maximum());
    // The offset is polled, so the scrolling may take several frames; the streamed value shows
    // where it stopped if the target is not reached.
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip()->scrollOffset() == target; }, 5000))
        << strip()->scrollOffset();
}

TEST_F(BoardPresenceTest, CoViewersGetTheirDotsAtTheBoardRowAndTheDayTheyLookAt)
{
    // Counted from the start of the week shown, so the day is column 2 whatever today is.
    const QDate day = m_state->weekPlanner().weekStart().value().addDays(2);
    sync::PresencePeer onBoard = ann(m_board.id);
    sync::PresencePeer onDay = ann(week::dayLink(day));
    // The second peer starts as a copy of the usual one and needs another client id as well as
    // another user, since client ids tell peers apart.
    onDay.clientId = 5;
    onDay.userId = QStringLiteral("u-zed");
    onDay.name = QStringLiteral("Zed");
    presence().updatePeers(kRemote, {onBoard, onDay});
    m_state->sidebar().setExpanded(true);
    m_state->sidebar().setArea(model::SidebarArea::boards);
    settle();
    boards::SidebarBoardList *list = m_shell->sidebar()->areaList()->boardList();
    ASSERT_TRUE(list);
    // The test's space has a single board, so row 0 is its row.
    auto *badge = list->rowWidget(0)->findChild<ui::ItemPresenceBadge *>("presenceBadge");
    ASSERT_TRUE(badge);
    // Only the first name of "Ann Lee" is shown. Zed is missing here because he looks at a day and
    // not at the board.
    EXPECT_EQ(badge->tooltipText(), "Ann");
    EXPECT_FALSE(badge->isHidden());
    // The badge rests at the row's end while the row is not hovered.
    QWidget *row = list->rowWidget(0);
    // The hover events are sent by hand, so the result does not depend on where the real mouse
    // pointer is.
    QEnterEvent enter(QPointF(20, 10), QPointF(20, 10), row->mapToGlobal(QPointF(20, 10)));
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(badge->isHidden());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(badge->isHidden());

    m_state->router().go(QStringLiteral("/home"));
    settle();
    auto *planner = qobject_cast<week::WeekPlanPage *>(m_shell->page(Page::week));
    ASSERT_TRUE(planner && planner->weekView());
    // The other six days are checked to be empty too, so a dot on the wrong day fails, and so does
    // one for Ann, who is on the board.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(planner->weekView()->column(i)->presenceBadge()->tooltipText(),
            i == 2 ? QString("Zed") : QString())
            << i;

    // In the personal space nobody's dots show.
    m_state->stores().setCurrentSpace(model::kPersonalSpaceId);
    // The peers are still in the presence state; the change of space alone has to take their dots
    // away.
    settle();
    EXPECT_TRUE(planner->weekView()->column(2)->presenceBadge()->viewers().isEmpty());
}

TEST_F(BoardPresenceTest, TheTaskDialogAnnouncesItsTaskAndShowsPointersOnIt)
{
    // The shell's own view is read from the live session, which is where it would be passed on
    // from.
    sync::LiveSession &live = m_state->syncController().live();
    m_screen->openTask(m_tasks[0], true);
    settle();
    auto *dialog = m_shell->findChild<boards::TaskDetailDialog *>();
    ASSERT_TRUE(dialog);
    // After its first frame the view is the task without items (the open item of the shell).
    const QString link = QStringLiteral("task:") + m_tasks[0];
    // Both conditions are in one predicate, because they must hold at the same moment: the
    // document may change to the task before the active items are cleared.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return live.ownPresence().docId == link && live.ownPresence().activeItemIds.isEmpty();
    }));
    EXPECT_EQ(live.ownPresence().area, "boards");
    EXPECT_EQ(live.ownPresence().activity, std::nullopt);

    // Her document is the task's link and not the board's id, so her pointer belongs to the
    // dialog.
    sync::PresencePeer peer = ann(link);
    peer.cursor = QPointF(120, 80);
    presence().updatePeers(kRemote, {peer});
    settle();
    auto *layer = dialog->findChild<ui::RemoteCursorLayer *>("taskPointers");
    ASSERT_TRUE(layer);
    ASSERT_TRUE(layer->entry(4));
    EXPECT_EQ(layer->entry(4)->position(), QPointF(120, 80)); // taken unchanged
    // The layer covers the whole dialog, so its coordinates are the dialog's own and a pointer
    // needs no shift.
    EXPECT_EQ(layer->geometry(), dialog->rect());

    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // Closing gives the view back to the board underneath: the document changes from the "task:"
    // link to the bare board id.
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.ownPresence().docId == m_board.id; }));
    EXPECT_TRUE(live.ownPresence().activeItemIds.isEmpty());
    EXPECT_EQ(live.ownPresence().activity, std::nullopt);
}

// In a team space a member's initials are white on the muted member colour: a comment's author
// and the members offered for a mention; someone who is no member keeps the neutral colours.
TEST_F(BoardPresenceTest, CommentAvatarsTakeTheMembersMutedColours)
{
    model::Task task = *m_state->stores().taskRepository().find(m_tasks[0]);
    model::Comment byAnn;
    byAnn.id = QStringLiteral("c1");
    byAnn.text = QStringLiteral("hi");
    byAnn.authorId = QStringLiteral("u-ann");
    byAnn.authorName = QStringLiteral("Ann Lee");
    // Copied from the first comment and then given its own id and author, so a difference in
    // colour can only come from the author.
    model::Comment byGuest = byAnn;
    byGuest.id = QStringLiteral("c2");
    byGuest.authorId = QStringLiteral("u-guest");
    byGuest.authorName = QStringLiteral("Guest");
    task.comments = {byAnn, byGuest};
    // The comments are stored before the task is opened, so the dialog finds them when it is
    // built.
    m_state->stores().tasks().updateTask(task);
    m_screen->openTask(m_tasks[0]);
    settle();
    auto *dialog = m_shell->findChild<boards::TaskDetailDialog *>();
    ASSERT_TRUE(dialog);
    boards::CommentsPanel *panel = dialog->commentsPanel();
    // The expected value comes from the same function that mutes colours elsewhere, so the test
    // checks who gets a colour and not the exact shade.
    const QColor annMuted = sync::mutedPresenceColor(kAnnColor);
    ASSERT_TRUE(panel->commentView("c1"));
    EXPECT_EQ(panel->commentView("c1")->authorColor(), annMuted);
    // An empty value stands for the neutral colours.
    EXPECT_EQ(panel->commentView("c2")->authorColor(), std::nullopt);
    EXPECT_EQ(panel->memberColor("u-ann"), annMuted);
    EXPECT_EQ(panel->memberColor("u-guest"), std::nullopt);
}

// Selects two days in turn: the first shows that the page reports its day at all, the second that
// it follows a change while it stays open.
TEST_F(BoardPresenceTest, TheHomePageReportsTheSelectedDay)
{
    sync::LiveSession &live = m_state->syncController().live();
    m_state->router().go(QStringLiteral("/home"));
    // A fixed date lets the expected document id be written out: 5 March 2024 becomes
    // "tag:2024-03-05".
    m_state->weekPlanner().selectedDate().set(QDate(2024, 3, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.ownPresence().docId == "tag:2024-03-05"; }));
    EXPECT_EQ(live.ownPresence().area, "home");
    m_state->weekPlanner().selectedDate().set(QDate(2024, 3, 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.ownPresence().docId == "tag:2024-03-06"; }));
}

TEST_F(BoardPresenceTest, NothingOfACoWorkerShowsOnTheBoardInThePersonalSpace)
{
    m_state->stores().setCurrentSpace(model::kPersonalSpaceId);
    // The board of the team space stays selected but is no board of this space.
    m_state->setSelectedBoardId(m_board.id);
    // The update still names the team's remote id, so it arrives for a space that is not the
    // current one. The peer has a pointer, an active item and the dragging activity, which in the
    // team space would bring up a pointer, a border and a preview.
    sync::PresencePeer peer = ann(m_board.id);
    peer.cursor = QPointF(100, 100);
    peer.activeItemIds = {m_tasks[0]};
    peer.activity = model::PeerActivity::dragging;
    presence().updatePeers(kRemote, {peer});
    settle();
    // The strip and its layers exist even without a board of this space, so they can be read and
    // have to be empty.
    EXPECT_TRUE(strip()->cursorLayer()->clientIds().isEmpty());
    EXPECT_TRUE(strip()->dragPreviewLayer()->previews().isEmpty());
    EXPECT_TRUE(strip()->offscreenLayer()->indicators().isEmpty());
}

} // namespace
} // namespace tav::app
