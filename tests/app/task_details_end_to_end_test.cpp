// Ann Stone and Mia Stone on one task of a team-space board, each in the task dialog of an
// application state of their own, kept in step through a real tavrino-server of this build.
// Ann's "@Mia, look" records Mia's member id and shows as a mention on Mia's side. A tick and a
// comment made in the two open dialogs, one after the other or at once, both stand on both
// sides.

#include "board_page.h"
#include "team_clients.h"

#include "boards/details/checklist_view.h"
#include "boards/details/comments_panel.h"
#include "boards/details/mention_text.h"
#include "boards/details/task_detail_dialog.h"
#include "boards/logic/board_rules.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace tav::app {
namespace {

using testing::BoardPage;
using testing::TeamClient;
using testing::TeamServer;

class TaskDetailsEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_team.start()) << "tavrino-server did not start";
        ann = &m_team.addClient(QStringLiteral("Ann Stone"));
        mia = &m_team.addClient(QStringLiteral("Mia Stone"));
        ASSERT_TRUE(m_team.makeTeam(QStringLiteral("Crew"), {ann, mia}));

        // Ann's task with a checklist of two items, on both sides.
        model::Stores &stores = ann->stores();
        const std::optional<model::Board> board
            = stores.boards().createBoard(QStringLiteral("Launch"));
        ASSERT_TRUE(board);
        boardId = board->id;
        const std::optional<model::Task> task = stores.tasks().createTask(
            boardId, boards::sortedColumns(*board).first().id, QStringLiteral("Press kit"));
        ASSERT_TRUE(task);
        taskId = task->id;
        checklistId = stores.newId();
        draftId = stores.newId();
        reviewId = stores.newId();
        model::Task withChecklist = *task;
        withChecklist.checklists = {model::Checklist {checklistId, QStringLiteral("Checklist"),
            {{draftId, QStringLiteral("Draft")}, {reviewId, QStringLiteral("Review")}}}};
        stores.tasks().updateTask(withChecklist);
        ASSERT_TRUE(TeamServer::syncUntil({ann, mia}, [&] {
            return TeamServer::settled({ann, mia}) && itemsDone(*mia).size() == 2;
        }));
        annPage = std::make_unique<BoardPage>(*ann, boardId);
        miaPage = std::make_unique<BoardPage>(*mia, boardId);
    }
    void TearDown() override
    {
        annPage.reset();
        miaPage.reset();
    }

    static model::Task stored(TeamClient &client, const QString &id)
    {
        return client.stores().taskRepository().find(id).value_or(model::Task {});
    }
    model::Task stored(TeamClient &client) const { return stored(client, taskId); }
    // The checklist's items as stored: title and whether ticked.
    QList<std::pair<QString, bool>> itemsDone(TeamClient &client) const
    {
        QList<std::pair<QString, bool>> items;
        for (const model::Checklist &checklist : stored(client).checklists)
            if (checklist.id == checklistId)
                for (const model::Subtask &item : checklist.items)
                    items.append({item.title, item.isCompleted});
        return items;
    }
    QStringList commentTexts(TeamClient &client) const
    {
        QStringList texts;
        for (const model::Comment &comment : stored(client).comments)
            texts.append(comment.text);
        return texts;
    }
    // Types into the composer of the page's open dialog; Enter sends it.
    static void type(BoardPage &page, const QString &text)
    {
        page.activate();
        boards::CommentComposer *composer = page.dialog()->commentsPanel()->composer();
        QTest::mouseClick(composer, Qt::LeftButton, {}, composer->rect().center());
        QTest::keyClicks(composer, text);
        BoardPage::settle();
    }
    static void send(BoardPage &page)
    {
        page.activate();
        QTest::keyClick(page.dialog()->commentsPanel()->composer(), Qt::Key_Return);
        BoardPage::settle();
    }
    void tick(BoardPage &page, const QString &itemId) const
    {
        page.activate();
        boards::ChecklistView *view = page.dialog()->checklistView(checklistId);
        ASSERT_TRUE(view);
        QCheckBox *box = view->checkBoxOf(itemId);
        ASSERT_TRUE(box);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 8));
        BoardPage::settle();
    }

    TeamServer m_team;
    TeamClient *ann = nullptr;
    TeamClient *mia = nullptr;
    QString boardId;
    QString taskId;
    QString checklistId;
    QString draftId;
    QString reviewId;
    std::unique_ptr<BoardPage> annPage;
    std::unique_ptr<BoardPage> miaPage;
};

TEST_F(TaskDetailsEndToEnd, AMentionOfMiaIsRecordedAndShownOnHerSide)
{
    ASSERT_TRUE(annPage->openTask(taskId));
    type(*annPage, QStringLiteral("@Mia, look"));
    send(*annPage);
    const QList<model::Comment> comments = stored(*ann).comments;
    ASSERT_EQ(comments.size(), 1);
    const model::Comment &comment = comments.first();
    EXPECT_EQ(comment.text, "@Mia, look");
    const std::optional<model::SpaceMember> miaMember = mia->member();
    const std::optional<model::SpaceMember> annMember = ann->member();
    ASSERT_TRUE(miaMember && annMember);
    EXPECT_EQ(comment.mentions, QStringList({miaMember->id}));
    EXPECT_EQ(comment.authorId, annMember->id);
    EXPECT_EQ(comment.authorName, "Ann Stone");

    ASSERT_TRUE(TeamServer::syncUntil({ann, mia}, [&] {
        return TeamServer::settled({ann, mia}) && stored(*mia).comments.size() == 1;
    }));
    const model::Comment arrived = stored(*mia).comments.first();
    EXPECT_EQ(arrived.id, comment.id);
    EXPECT_EQ(arrived.text, comment.text);
    EXPECT_EQ(arrived.mentions, comment.mentions);
    EXPECT_EQ(arrived.authorId, comment.authorId);

    // Mia's dialog shows it by Ann, "@Mia" drawn as a mention.
    boards::TaskDetailDialog *dialog = miaPage->openTask(taskId);
    ASSERT_TRUE(dialog);
    boards::CommentView *view = dialog->commentsPanel()->commentView(comment.id);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->authorLabel()->text(), "Ann Stone");
    EXPECT_EQ(view->body()->text(), "@Mia, look");
    const QList<QTextLayout::FormatRange> runs = view->body()->formats();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.first().start, 0);
    EXPECT_EQ(runs.first().length, 4);
}

TEST_F(TaskDetailsEndToEnd, ATickAndACommentInBothOpenDialogsBothStand)
{
    ASSERT_TRUE(annPage->openTask(taskId));
    ASSERT_TRUE(miaPage->openTask(taskId));

    // Ann starts a comment; Mia ticks "Draft" meanwhile.
    type(*annPage, QStringLiteral("Draft looks good"));
    tick(*miaPage, draftId);
    ASSERT_TRUE(TeamServer::syncUntil({mia, ann}, [&] {
        return TeamServer::settled({ann, mia}) && itemsDone(*ann).value(0).second;
    }));
    EXPECT_TRUE(annPage->dialog()->checklistView(checklistId)->checkBoxOf(draftId)->isChecked());

    // Ann sends it once the tick reached her; Mia ticks "Review" once the comment reached her.
    send(*annPage);
    ASSERT_TRUE(TeamServer::syncUntil({ann, mia}, [&] {
        return TeamServer::settled({ann, mia}) && !commentTexts(*mia).isEmpty();
    }));
    ASSERT_TRUE(miaPage->dialog()->commentsPanel()->commentView(stored(*mia).comments[0].id));
    tick(*miaPage, reviewId);
    ASSERT_TRUE(TeamServer::syncUntil({mia, ann}, [&] {
        return TeamServer::settled({ann, mia}) && itemsDone(*ann).value(1).second;
    }));

    for (TeamClient *client : {ann, mia}) {
        SCOPED_TRACE(client->name.toStdString());
        EXPECT_EQ(commentTexts(*client), QStringList({"Draft looks good"}));
        EXPECT_EQ(itemsDone(*client),
            (QList<std::pair<QString, bool>>({{"Draft", true}, {"Review", true}})));
    }
}

// A tick and a comment made at once, before either side heard of the other's. Each side pushes
// its whole task; whichever lands second was made against a version without the other's change,
// so the server keeps its copy and that side puts both together and sends the task again (or it
// hears of the other's change first and does so before its push).
TEST_F(TaskDetailsEndToEnd, ATickAndACommentMadeAtOnceBothStand)
{
    ASSERT_TRUE(annPage->openTask(taskId));
    ASSERT_TRUE(miaPage->openTask(taskId));
    type(*annPage, QStringLiteral("Same moment"));
    tick(*miaPage, draftId);
    send(*annPage);
    ASSERT_TRUE(TeamServer::syncUntil({ann, mia}, [&] {
        return TeamServer::settled({ann, mia}) && commentTexts(*ann) == commentTexts(*mia)
            && itemsDone(*ann) == itemsDone(*mia);
    }));
    for (TeamClient *client : {ann, mia}) {
        SCOPED_TRACE(client->name.toStdString());
        EXPECT_EQ(commentTexts(*client), QStringList({"Same moment"}));
        EXPECT_EQ(itemsDone(*client),
            (QList<std::pair<QString, bool>>({{"Draft", true}, {"Review", false}})));
    }
}

} // namespace
} // namespace tav::app
