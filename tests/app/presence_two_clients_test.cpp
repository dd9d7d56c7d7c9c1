// Two people at work in one team space of a real tavrino-server of this build, each with the
// application's shell: a card Ann drags over a column of the board shows Bo her marker at the
// slot it would land in, in her colour, and goes when her drag ends; the day Ann looks at in the
// planner shows her dot in Bo's week.

#include "team_clients.h"

#include "app/shell/app_router.h"
#include "app/shell/app_shell.h"
#include "boards/board_screen.h"
#include "boards/columns/board_column_view.h"
#include "boards/columns/board_columns_view.h"
#include "boards/columns/card_list_view.h"
#include "boards/columns/drag_payload.h"
#include "boards/details/detail_parts.h"
#include "boards/details/task_detail_dialog.h"
#include "services/sync/live/live_session.h"
#include "services/sync/presence/presence_queries.h"
#include "ui/presence/item_presence_badge.h"
#include "week/columns/day_column.h"
#include "week/columns/week_view.h"
#include "week/logic/week_planner_state.h"
#include "week/page/week_plan_page.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>

#include <gtest/gtest.h>

namespace tav::app {
namespace {

using testing::TeamClient;
using testing::waitUntil;

class PresenceTwoClientsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_team.start()) << "tavrino-server did not start";
        ann = &m_team.addClient(QStringLiteral("Ann"));
        bo = &m_team.addClient(QStringLiteral("Bo"));
        // Only what the test does moves records: no periodic passes.
        const auto space = m_team.makeTeam(QStringLiteral("Crew"), {ann, bo}, 600'000);
        ASSERT_TRUE(space);
        remoteId = space->remoteId;
        ASSERT_TRUE(waitUntil([&] { return open(*ann) && open(*bo); }));
    }
    void TearDown() override
    {
        annShell.reset();
        boShell.reset();
        m_team.removeClients();
    }

    static bool open(TeamClient &c) { return c.sync().live().isOpen(); }
    static std::unique_ptr<AppShell> showShell(TeamClient &c)
    {
        auto shell = std::make_unique<AppShell>(*c.state);
        shell->resize(1300, 800);
        shell->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
        return shell;
    }
    static boards::CardListView *cards(AppShell &shell, const QString &columnId)
    {
        auto *screen = qobject_cast<boards::BoardScreen *>(shell.page(Page::boards));
        boards::BoardColumnView *view = screen->columnsView()->columnView(columnId);
        return view ? view->cardList() : nullptr;
    }

    testing::TeamServer m_team;
    TeamClient *ann = nullptr;
    TeamClient *bo = nullptr;
    std::unique_ptr<AppShell> annShell;
    std::unique_ptr<AppShell> boShell;
    QString remoteId;
};

TEST_F(PresenceTwoClientsTest, ACardDraggedByOneShowsItsMarkerToTheOtherAndADayItsDot)
{
    // Ann's board with one card reaches Bo.
    const auto board = ann->stores().boards().createBoard(
        QStringLiteral("Launch"), QStringList {QStringLiteral("todo"), QStringLiteral("doing")});
    ASSERT_TRUE(board);
    const auto task
        = ann->stores().tasks().createTask(board->id, board->columns[0].id, QStringLiteral("Plan"));
    ASSERT_TRUE(task);
    ASSERT_TRUE(waitUntil([&] {
        const QList<model::Task> tasks = bo->stores().tasks().value();
        return std::any_of(
            tasks.begin(), tasks.end(), [&](const model::Task &t) { return t.id == task->id; });
    }));

    for (TeamClient *client : {ann, bo}) {
        client->useDataFolder();
        client->state->setSelectedBoardId(board->id);
        client->state->router().go(QStringLiteral("/tasks"));
    }
    annShell = showShell(*ann);
    boShell = showShell(*bo);
    const QString doing = board->columns[1].id;
    ASSERT_TRUE(waitUntil([&] { return cards(*annShell, doing) && cards(*boShell, doing); }));

    // Ann picks the card up and holds it over the empty "doing" column.
    auto *annScreen = qobject_cast<boards::BoardScreen *>(annShell->page(Page::boards));
    annScreen->reportActiveItems({task->id}, model::PeerActivity::dragging);
    boards::BoardColumnView *target = annScreen->columnsView()->columnView(doing);
    std::unique_ptr<QMimeData> data(boards::makeDragPayload(boards::cardMimeType(), task->id));
    const QPoint at(target->width() / 2, target->height() - 4);
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);

    ASSERT_TRUE(waitUntil([&] {
        boards::CardListView *list = cards(*boShell, doing);
        return list && list->peerDrop() && list->peerDrop()->index == 0;
    }));
    // In Ann's member colour as Bo's space knows her.
    std::optional<QString> annId;
    for (const sync::PresencePeer &peer :
        bo->sync().live().presence().value().peers.value(remoteId))
        if (peer.name == QStringLiteral("Ann"))
            annId = peer.userId;
    ASSERT_TRUE(annId);
    EXPECT_EQ(cards(*boShell, doing)->peerDrop()->color,
        sync::presenceColor(*bo->stores().currentSpace().value(), *annId));

    // The drag leaves the column and ends: the marker goes.
    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
    annScreen->reportActiveItems({}, std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        boards::CardListView *list = cards(*boShell, doing);
        return list && !list->peerDrop();
    }));

    // Ann looks at a day of Bo's week in her planner: Bo sees her dot on that day.
    const QDate day = bo->state->weekPlanner().weekStart().value().addDays(3);
    bo->state->router().go(QStringLiteral("/home"));
    ann->state->weekPlanner().selectedDate().set(day);
    ann->state->router().go(QStringLiteral("/home"));
    auto *planner = qobject_cast<week::WeekPlanPage *>(boShell->page(Page::week));
    ASSERT_TRUE(waitUntil([&] {
        return planner->weekView()
            && planner->weekView()->column(3)->presenceBadge()->tooltipText() == "Ann";
    }));
    EXPECT_TRUE(planner->weekView()->column(2)->presenceBadge()->viewers().isEmpty());
}

// Ann opens a card's task dialog: Bo's card of that task carries her border for as long as the
// dialog is open, also after her next view report has cleared the dialog's items and activity,
// and loses it once she closed it.
TEST_F(PresenceTwoClientsTest, ACardOpenInTheOthersTaskDialogKeepsTheirBorder)
{
    const auto board = ann->stores().boards().createBoard(
        QStringLiteral("Launch"), QStringList {QStringLiteral("todo")});
    ASSERT_TRUE(board);
    const QString todo = board->columns[0].id;
    QStringList ids;
    for (const QString &title : {QStringLiteral("Plan"), QStringLiteral("Ship")}) {
        const auto task = ann->stores().tasks().createTask(board->id, todo, title);
        ASSERT_TRUE(task);
        ids.append(task->id);
    }
    ASSERT_TRUE(waitUntil([&] { return bo->stores().tasks().value().size() == 2; }));
    for (TeamClient *client : {ann, bo}) {
        client->useDataFolder();
        client->state->setSelectedBoardId(board->id);
        client->state->router().go(QStringLiteral("/tasks"));
    }
    annShell = showShell(*ann);
    boShell = showShell(*bo);
    ASSERT_TRUE(waitUntil([&] {
        boards::CardListView *list = cards(*boShell, todo);
        return list && list->cards().size() == 2;
    }));
    // The border of Bo's card of the task, none when no card shows it.
    const auto borderAtBo = [&](const QString &taskId) -> std::optional<QColor> {
        boards::CardListView *list = cards(*boShell, todo);
        for (qsizetype i = 0; list && i < list->cards().size(); ++i)
            if (list->cards()[i].id == taskId)
                return list->faceState(i).presenceBorder;
        return std::nullopt;
    };

    auto *annScreen = qobject_cast<boards::BoardScreen *>(annShell->page(Page::boards));
    annScreen->openTask(ids[1], true);
    const QString link = QStringLiteral("task:") + ids[1];
    sync::LiveSession &annLive = ann->sync().live();
    // Her dialog announced itself, and her shell's report has since cleared its items.
    ASSERT_TRUE(waitUntil([&] {
        return annLive.ownPresence().docId == link && annLive.ownPresence().activeItemIds.isEmpty();
    }));
    std::optional<QString> annId;
    ASSERT_TRUE(waitUntil([&] {
        for (const sync::PresencePeer &peer :
            bo->sync().live().presence().value().peers.value(remoteId))
            if (peer.name == QStringLiteral("Ann") && peer.docId == link
                && peer.activeItemIds.isEmpty())
                annId = peer.userId;
        return annId.has_value();
    }));
    const QColor annColor = sync::presenceColor(*bo->stores().currentSpace().value(), *annId);
    ASSERT_TRUE(waitUntil([&] { return borderAtBo(ids[1]) == annColor; }));
    EXPECT_EQ(borderAtBo(ids[0]), std::nullopt);

    auto *dialog = annShell->findChild<boards::TaskDetailDialog *>();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !borderAtBo(ids[1]); }));
}

} // namespace
} // namespace tav::app
