// Two people on one board of a team space, each with an application state of their own, kept in
// step through a real tavrino-server of this build. A card dropped in the middle of a column on
// one side shows in the same column and order on the other. Undoing the drop puts back only the
// cards still as the drop left them: what the co-worker did meanwhile (a card renamed and one
// ticked, both moved by the drop, and a new card) stands on both sides.

#include "board_page.h"
#include "team_clients.h"

#include "boards/logic/board_rules.h"
#include "boards/logic/task_detail_writer.h"
#include "boards/logic/task_edits.h"

#include <QHash>
#include <QTest>

#include <gtest/gtest.h>

namespace tav::app {
namespace {

using testing::BoardPage;
using testing::TeamClient;
using testing::TeamServer;

class BoardsEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_team.start()) << "tavrino-server did not start";
        ann = &m_team.addClient(QStringLiteral("Ann"));
        bo = &m_team.addClient(QStringLiteral("Bo"));
        ASSERT_TRUE(m_team.makeTeam(QStringLiteral("Crew"), {ann, bo}));

        // Ann's board with five cards in its first column, on both sides.
        const std::optional<model::Board> board
            = ann->stores().boards().createBoard(QStringLiteral("Sprint"));
        ASSERT_TRUE(board);
        boardId = board->id;
        columnId = boards::sortedColumns(*board).first().id;
        for (int i = 1; i <= 5; ++i)
            ASSERT_TRUE(ann->stores().tasks().createTask(
                boardId, columnId, QStringLiteral("Card %1").arg(i)));
        ASSERT_TRUE(TeamServer::syncUntil({ann, bo}, [&] {
            return TeamServer::settled({ann, bo}) && titlesAt(*bo) == titlesAt(*ann)
                && titlesAt(*bo).size() == 5;
        }));
        annPage = std::make_unique<BoardPage>(*ann, boardId);
        boPage = std::make_unique<BoardPage>(*bo, boardId);
    }
    void TearDown() override
    {
        annPage.reset();
        boPage.reset();
    }

    // The titles of the column's cards in the order the board shows them, from the task list.
    QStringList titlesAt(TeamClient &client) const
    {
        QStringList titles;
        for (const model::Task &task : boards::cardsOfColumn(
                 boards::tasksOfBoard(client.stores().tasks().value(), boardId), columnId))
            titles.append(task.title);
        return titles;
    }
    QString idOf(TeamClient &client, const QString &title) const
    {
        for (const model::Task &task : client.stores().tasks().value())
            if (task.boardId == boardId && task.title == title)
                return task.id;
        return {};
    }
    static model::Task stored(TeamClient &client, const QString &taskId)
    {
        return client.stores().taskRepository().find(taskId).value_or(model::Task {});
    }
    // Nothing left to send, and both pages show the column alike.
    bool shownAlike() const
    {
        return TeamServer::settled({ann, bo})
            && annPage->shownIds(columnId) == boPage->shownIds(columnId);
    }

    TeamServer m_team;
    TeamClient *ann = nullptr;
    TeamClient *bo = nullptr;
    QString boardId;
    QString columnId;
    std::unique_ptr<BoardPage> annPage;
    std::unique_ptr<BoardPage> boPage;
};

TEST_F(BoardsEndToEnd, AMidColumnDropShowsAlikeAndItsUndoKeepsTheCoWorkersEdits)
{
    QStringList ids; // Card 1 ... Card 5
    QHash<QString, qint64> ordersBefore;
    for (int i = 1; i <= 5; ++i) {
        ids.append(idOf(*ann, QStringLiteral("Card %1").arg(i)));
        ordersBefore.insert(ids.last(), stored(*ann, ids.last()).order);
    }
    const QString &card1 = ids[0];
    const QString &card2 = ids[1];
    const QString &card3 = ids[2];

    // Ann drags Card 1 onto the slot above Card 4.
    annPage->activate();
    annPage->dropCard(card1, columnId, 3);
    const QStringList dropped {"Card 2", "Card 3", "Card 1", "Card 4", "Card 5"};
    ASSERT_EQ(annPage->shownTitles(columnId), dropped);
    ASSERT_EQ(annPage->screen().history().undoCount(), 1);
    ASSERT_TRUE(TeamServer::syncUntil({ann, bo}, [&] { return shownAlike(); }));
    EXPECT_EQ(boPage->shownTitles(columnId), dropped);
    // Stored densely on both sides, so that the order shown does not hang on ties.
    for (TeamClient *client : {ann, bo}) {
        QList<qint64> orders;
        for (const QString &id : annPage->shownIds(columnId))
            orders.append(stored(*client, id).order);
        EXPECT_EQ(orders, QList<qint64>({0, 1, 2, 3, 4})) << client->name.toStdString();
    }

    // Meanwhile Bo renames Card 2 (in the task dialog's way) and ticks Card 3 on the board, both
    // cards the drop moved, and adds a card to the column.
    boPage->activate();
    ASSERT_TRUE(boards::TaskDetailWriter(bo->stores(), card2).apply([](const model::Task &task) {
        return boards::editTitle(task, QStringLiteral("Card 2 by Bo"));
    }));
    boPage->screen().record([&] { bo->stores().tasks().toggleTaskDone(card3); });
    boPage->screen().record(
        [&] { bo->stores().tasks().createTask(boardId, columnId, QStringLiteral("From Bo")); });
    ASSERT_TRUE(TeamServer::syncUntil({bo, ann}, [&] {
        return shownAlike() && stored(*ann, card2).title == QLatin1String("Card 2 by Bo")
            && stored(*ann, card3).completedAt && !idOf(*ann, QStringLiteral("From Bo")).isEmpty();
    }));
    const QString fromBo = idOf(*ann, QStringLiteral("From Bo"));
    const qint64 fromBoOrder = stored(*ann, fromBo).order;

    // Ann undoes her drop by the page's key.
    annPage->activate();
    QTest::keyClick(&annPage->screen(), Qt::Key_Z, Qt::ControlModifier);
    BoardPage::settle();
    EXPECT_EQ(annPage->screen().history().undoCount(), 0);
    EXPECT_EQ(annPage->screen().history().redoCount(), 1);
    ASSERT_TRUE(TeamServer::syncUntil({ann, bo},
        [&] { return shownAlike() && stored(*bo, card1).order == ordersBefore[card1]; }));

    // Card 1, Card 4 and Card 5 are back where they were before the drop. Card 2 and Card 3 stay
    // as Bo left them, where the drop had put them; Bo's card stays as Bo made it.
    for (TeamClient *client : {ann, bo}) {
        SCOPED_TRACE(client->name.toStdString());
        for (const QString &id : {ids[0], ids[3], ids[4]})
            EXPECT_EQ(stored(*client, id).order, ordersBefore[id]);
        EXPECT_EQ(stored(*client, card2).title, "Card 2 by Bo");
        EXPECT_EQ(stored(*client, card2).order, 0);
        EXPECT_TRUE(stored(*client, card3).completedAt);
        EXPECT_EQ(stored(*client, card3).order, 1);
        EXPECT_EQ(stored(*client, fromBo).title, "From Bo");
        EXPECT_EQ(stored(*client, fromBo).order, fromBoOrder);
    }
    const QStringList shown = annPage->shownTitles(columnId);
    ASSERT_EQ(shown.size(), 6) << shown.join(", ").toStdString();
    EXPECT_EQ(shown.first(), "Card 2 by Bo");
    EXPECT_LT(shown.indexOf("Card 1"), shown.indexOf("Card 4"));
    EXPECT_LT(shown.indexOf("Card 4"), shown.indexOf("Card 5"));
}

} // namespace
} // namespace tav::app
