/*
 * Checks how canvas edits are decided and how they are carried out. The first half calls plain
 * rule functions with tables of cases: where a paste lands, which connections a copy keeps,
 * whether nodes or an image are pasted, what a slash command means. The second half runs
 * CanvasEditing on real stores together with the undo history, and looks at the stored nodes, the
 * step counts and the log. It also covers users who may only view, and writes that fail.
 */
#include "brainstorm/logic/editing/canvas_edit_rules.h"
#include "brainstorm/logic/editing/canvas_editing.h"
#include "brainstorm/logic/editing/undo_history.h"

#include "canvas_fixture.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

namespace tav::brainstorm {
namespace {

using testing::box;

// --- Rules ------------------------------------------------------------------------------------

TEST(CanvasEditRulesTest, PasteGoesToThePointOrCentresOnThePointerOrTheMiddle)
{
    // A group of 300 × 100 at (100, 50).
    const QList<BrainstormNode> group {box("a", 100, 50, 140, 60), box("b", 260, 90, 140, 60)};
    // a covers x 100 to 240 and y 50 to 110, b covers x 260 to 400 and y 90 to 150; together that
    // is 300 × 100. Half of it, 150 and 50, is what the cases below subtract to centre the group.
    EXPECT_EQ(groupBounds(group), QRectF(100, 50, 300, 100));
    const QSizeF size(1000, 700);
    const Viewport zoomed {{100, 50}, 2.0};
    struct Case
    {
        const char *name;
        std::optional<QPointF> point;
        QPointF pointer;
        Viewport viewport;
        QPointF expected;
    };
    // A given point is the top-left corner itself; otherwise the group is centred on the pointer,
    // or on the middle of the view when the pointer is outside. Pointer (500, 300) gives (500 −
    // 150, 300 − 50) = (350, 250); the middle of 1000 × 700 is (500, 350) and gives (350, 300).
    // The left and top edges belong to the view, the right and bottom ones do not.
    const Case cases[] = {
        {"given point", QPointF(7, 9), {500, 300}, {}, {7, 9}},
        {"pointer inside", std::nullopt, {500, 300}, {}, {350, 250}},
        {"pointer at the top-left corner counts as inside", std::nullopt, {0, 0}, {}, {-150, -50}},
        {"pointer on the right edge is outside", std::nullopt, {1000, 10}, {}, {350, 300}},
        {"pointer on the bottom edge is outside", std::nullopt, {10, 700}, {}, {350, 300}},
        {"pointer left of the box", std::nullopt, {-1, 10}, {}, {350, 300}},
        // (500 − 100) / 2 − 150, (300 − 50) / 2 − 50
        {"zoomed and panned", std::nullopt, {500, 300}, zoomed, {50, 75}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pasteTopLeft(group, c.point, c.pointer, size, c.viewport), c.expected) << c.name;
}

TEST(CanvasEditRulesTest, DuplicateSitsThirtyUnitsRightAndBelow)
{
    EXPECT_EQ(duplicateTopLeft({}), std::nullopt);
    // The corner is that of the group, not of its first node: smallest x 100 from a, smallest y 20
    // from b, then 30 added to each.
    EXPECT_EQ(duplicateTopLeft({box("a", 100, 40), box("b", 160, 20)}), QPointF(130, 50));
}

TEST(CanvasEditRulesTest, ConnectionsFollowTheCopiesAndLeaveTheRest)
{
    const QHash<QString, QString> newIds {{"a", "A"}, {"b", "B"}};
    const QStringList connections {
        "b:right:left", // to a copied node
        "b:top:bottom:7", // with its colour
        "c:right:left", // to a node outside the copy
        "a", // malformed
        "b:left", // too few parts
    };
    // Only the target id is exchanged; sides and colour are carried over. An entry that is
    // malformed or leads out of the copy is dropped, so a copy never points at a node it was not
    // copied with.
    EXPECT_EQ(
        remapConnections(connections, newIds), QStringList({"B:right:left", "B:top:bottom:7"}));
    EXPECT_TRUE(remapConnections({"c:right:left"}, newIds).isEmpty());
}

TEST(CanvasEditRulesTest, PasteChoosesTheImageOnlyWhenTheClipboardChanged)
{
    // now is the stamp of the image on the clipboard, atCopy the one noted when the nodes were
    // copied; no value means there was no image.
    struct Case
    {
        const char *name;
        bool haveNodes;
        std::optional<qint64> now, atCopy;
        PasteSource expected;
    };
    // Without copied nodes the answer is the image even if there is none. With copied nodes the
    // image wins only if one is there now and its stamp differs from the noted one, so an old
    // image left on the clipboard does not hide a newer copy of nodes.
    const Case cases[] = {
        {"nothing copied", false, std::nullopt, std::nullopt, PasteSource::image},
        {"no image on the clipboard", true, std::nullopt, 120, PasteSource::nodes},
        {"the same image as at the copy", true, 120, 120, PasteSource::nodes},
        {"an image put there after the copy", true, 340, std::nullopt, PasteSource::image},
        {"another image than at the copy", true, 340, 120, PasteSource::image},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pasteSource(c.haveNodes, c.now, c.atCopy), c.expected) << c.name;
}

TEST(CanvasEditRulesTest, SlashCommandsAreParsedFromTheTrimmedLabel)
{
    struct Case
    {
        const char *text;
        std::optional<SlashCommand> expected;
    };
    // The name ends at the first white space, tab included, and is lowered; the rest is trimmed
    // but keeps its inner spaces and its case. A lone slash still parses, with an empty name, and
    // it is isKnownSlashCommand that turns it away.
    const Case cases[] = {
        {"/task Buy milk", SlashCommand {"task", "Buy milk"}},
        {"  /TASK   Buy milk  ", SlashCommand {"task", "Buy milk"}},
        {"/task", SlashCommand {"task", ""}},
        {"/link https://x.org/a b", SlashCommand {"link", "https://x.org/a b"}},
        {"/Img", SlashCommand {"img", ""}},
        {"/", SlashCommand {"", ""}},
        {"/task\tTab title", SlashCommand {"task", "Tab title"}},
        {"task", std::nullopt},
        {"a /task", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseSlashCommand(c.text), c.expected) << c.text;
    EXPECT_TRUE(isKnownSlashCommand("task"));
    EXPECT_TRUE(isKnownSlashCommand("img"));
    EXPECT_TRUE(isKnownSlashCommand("link"));
    EXPECT_FALSE(isKnownSlashCommand("todo"));
    EXPECT_FALSE(isKnownSlashCommand(""));
    EXPECT_EQ(taskTitleOf({"task", ""}), "Task");
    // The scheme is cut only in lower case and only at the very start; other text comes back
    // unchanged.
    EXPECT_EQ(linkLabelOf("https://x.org/a"), "x.org/a");
    EXPECT_EQ(linkLabelOf("http://x.org"), "x.org");
    EXPECT_EQ(linkLabelOf("HTTPS://x.org"), "HTTPS://x.org");
    EXPECT_EQ(linkLabelOf("see https://x.org"), "see https://x.org");
}

// --- Edits through the stores ---------------------------------------------------------------

class CanvasEditingTest : public testing::CanvasStoreFixture
{
protected:
    void SetUp() override
    {
        CanvasStoreFixture::SetUp();
        testing::ensureGuiApp();
        // The editing object is given the history, so the history is made first and TearDown
        // releases the two in the opposite order.
        m_history = std::make_unique<CanvasUndoHistory>(stores());
        m_editing = std::make_unique<CanvasEditing>(stores(), *m_history);
    }
    void TearDown() override
    {
        m_editing.reset();
        m_history.reset();
        CanvasStoreFixture::TearDown();
    }
    QList<BrainstormNode> nodesOf(const QString &brainstorm)
    {
        // Reads the list the store currently shows, which a preview can change before anything is
        // written; the test of a failed write relies on that.
        QList<BrainstormNode> out;
        for (const BrainstormNode &n : stores().nodes().value())
            if (n.mindmapId == brainstorm)
                out.append(n);
        return out;
    }
    // A team space in which the signed-in user only views; b1 lies in it.
    void becomeViewer()
    {
        // The right to edit follows from the space of the selected brainstorm and the member entry
        // with the account's address. Records are therefore put and reloaded before the space, the
        // account and the brainstorm are selected.
        model::Space team;
        team.id = QStringLiteral("team");
        team.name = QStringLiteral("Team");
        team.members = {{"u", "U", "ann@x.org", "viewer", false, {}}};
        stores().spaceRepository().put(team);
        stores().brainstormRepository().put(brainstorm("b1", std::nullopt, 1.0, team.id));
        stores().spaces().reloadSpaces();
        stores().setCurrentSpace(team.id);
        stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
        stores().setSelectedBrainstormId(QStringLiteral("b1"));
        // A failing ASSERT leaves only this helper, not the test that called it, so it stands
        // last.
        ASSERT_FALSE(stores().canEdit());
    }
    std::unique_ptr<CanvasUndoHistory> m_history;
    std::unique_ptr<CanvasEditing> m_editing;
};

TEST_F(CanvasEditingTest, PasteCopiesFieldsKeepsInnerConnectionsAndIsOneStep)
{
    // a gets a value in every field the copy must keep, plus a parent and a connectedTo entry,
    // which it must not keep.
    BrainstormNode a = box("a", 100, 100, 140, 60, {"b:right:left:5", "c:bottom:top"});
    a.parentId = "c";
    a.connectedTo = {"b"};
    a.fillColorIndex = 4;
    a.fontSize = 18;
    a.rotation = 0.5;
    a.opacity = 0.4;
    a.cornerRadius = 3;
    a.strokeColorIndex = 2;
    a.strokeWidth = 5;
    a.description = "about a";
    const BrainstormNode b = box("b", 300, 140);
    const BrainstormNode c = box("c", 600, 600, 140, 60, {"a:left:right"});
    storeNodes({a, b, c});

    // a's connection to c, which is not copied, is dropped.
    const QStringList made = m_editing->pasteNodes({a, b}, "b2", QPointF(10, 20));
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(m_history->undoCount("b1"), 1); // the step belongs to the selected brainstorm
    const BrainstormNode ca = *stored(made[0]);
    const BrainstormNode cb = *stored(made[1]);
    EXPECT_EQ(ca.mindmapId, "b2");
    EXPECT_EQ(QPointF(ca.x, ca.y), QPointF(10, 20));
    // Distances inside the group stay: b lies (200, 40) from a, and (10, 20) + (200, 40) = (210,
    // 60).
    EXPECT_EQ(QPointF(cb.x, cb.y), QPointF(210, 60));
    // The returned ids follow the order of the nodes passed in, so made[1] is the copy of b.
    EXPECT_EQ(ca.connections, QStringList {made[1] + ":right:left:5"});
    EXPECT_EQ(ca.parentId, std::nullopt);
    EXPECT_TRUE(ca.connectedTo.isEmpty());
    EXPECT_EQ(ca.fillColorIndex, 4);
    EXPECT_EQ(ca.fontSize, 18);
    EXPECT_EQ(ca.rotation, 0.5);
    EXPECT_EQ(ca.opacity, 0.4);
    EXPECT_EQ(ca.cornerRadius, 3);
    EXPECT_EQ(ca.strokeColorIndex, 2);
    EXPECT_EQ(ca.strokeWidth, 5);
    EXPECT_EQ(ca.description, "about a");
    EXPECT_TRUE(cb.connections.isEmpty());
    // The originals are untouched.
    EXPECT_EQ(*stored("a"), a);
}

TEST_F(CanvasEditingTest, CopyNotesTheClipboardImageAndAnotherImageWinsThePaste)
{
    // Puts a PNG on the clipboard and returns its size in bytes, the number the stamp is compared
    // with below. The sides 4 and 40 are far enough apart to give different sizes. The clipboard
    // takes ownership of the mime data, so nothing deletes it here.
    auto putImage = [](int side) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        auto *data = new QMimeData;
        data->setData("image/png", png);
        QGuiApplication::clipboard()->setMimeData(data);
        return qint64(png.size());
    };
    // The clipboard outlives a single test, so it is emptied before the first question.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(m_editing->pasteSource(), PasteSource::image); // nothing copied yet

    const qint64 first = putImage(4);
    m_editing->copyNodes({box("a", 0, 0)});
    EXPECT_EQ(m_editing->clipboardImageStamp(), first);
    EXPECT_EQ(m_editing->pasteSource(), PasteSource::nodes);
    putImage(40);
    EXPECT_EQ(m_editing->pasteSource(), PasteSource::image);
    // With the image gone the copied nodes are on offer again: putting another image there did not
    // discard them.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(m_editing->pasteSource(), PasteSource::nodes);
}

TEST_F(CanvasEditingTest, SlashCommandsMakeTasksAndLinks)
{
    storeNodes({box("n", 0, 0)});
    stores().boardRepository().put(board("board", {column("doing", 2), column("todo", 1)}));
    stores().boards().reloadBoards();

    struct Case
    {
        const char *text;
        bool handled;
        const char *label; // the node's label afterwards
        qint64 colorIndex;
        std::optional<QString> description;
    };
    // A command that is not handled must leave the node as it was, label "n" and colour 0. An
    // upper-case scheme makes a valid link but is not cut from the label.
    const Case cases[] = {
        {"/task Buy milk", true, "✓ Buy milk", 3, std::nullopt},
        {"/TASK", true, "✓ Task", 3, std::nullopt},
        {"/link https://x.org/p", true, "x.org/p", 1, QString("https://x.org/p")},
        {"/link HTTP://x.org", true, "HTTP://x.org", 1, QString("HTTP://x.org")},
        {"/link", false, "n", 0, std::nullopt},
        {"/todo something", false, "n", 0, std::nullopt},
        {"/img", false, "n", 0, std::nullopt}, // no image store attached
        {"no command", false, "n", 0, std::nullopt},
    };
    for (const Case &c : cases) {
        // The node is put back under the same id for each case, so no case sees the label of the
        // one before. Tasks are not cleared and add up to the two checked after the loop.
        storeNodes({box("n", 0, 0)});
        EXPECT_EQ(m_editing->runNodeSlashCommand(*stored("n"), c.text), c.handled) << c.text;
        EXPECT_EQ(stored("n")->label, QString(c.label)) << c.text;
        EXPECT_EQ(stored("n")->colorIndex, c.colorIndex) << c.text;
        EXPECT_EQ(stored("n")->description, c.description) << c.text;
    }
    // The two tasks went into the first column by order.
    QStringList titles;
    for (const model::Task &t : stores().taskRepository().all()) {
        EXPECT_EQ(t.columnId, "todo");
        EXPECT_EQ(t.boardId, "board");
        titles << t.title;
    }
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Buy milk", "Task"}));
}

TEST_F(CanvasEditingTest, TaskCommandWithoutColumnsAnswersFalse)
{
    storeNodes({box("n", 0, 0)});
    // A board without columns has no place for a task. The command must then fail as a whole: no
    // task is made and the node's label is not rewritten either.
    stores().boardRepository().put(board("board", {}));
    stores().boards().reloadBoards();
    EXPECT_FALSE(m_editing->runNodeSlashCommand(*stored("n"), "/task x"));
    EXPECT_EQ(stored("n")->label, "n");
    EXPECT_TRUE(stores().taskRepository().all().isEmpty());
}

TEST_F(CanvasEditingTest, AViewerStartsNothingThatChangesNodes)
{
    storeNodes({box("a", 0, 0), box("b", 200, 0)});
    becomeViewer();
    // Taken after becomeViewer(), which itself writes a space and a brainstorm; from here on the
    // files must not change in length.
    const auto before = fileLengths();

    EXPECT_TRUE(m_editing->pasteNodes({*stored("a")}, "b1", QPointF(0, 0)).isEmpty());
    EXPECT_EQ(m_editing->duplicateNodeAt(*stored("a"), "b1", 50, 50), std::nullopt);
    EXPECT_EQ(m_editing->addNodeAt("b1", QPointF(0, 0)), std::nullopt);
    EXPECT_FALSE(m_editing->runNodeSlashCommand(*stored("a"), "/task x"));
    EXPECT_FALSE(m_editing->runNodeSlashCommand(*stored("a"), "/link https://x.org"));
    m_editing->moveNode("a", 500, 500);
    EXPECT_FALSE(m_editing->undo());
    EXPECT_FALSE(m_editing->redo());
    // Copying is allowed.
    m_editing->copyNodes({*stored("a")});
    EXPECT_EQ(m_editing->clipboardNodes().size(), 1);

    EXPECT_EQ(fileLengths(), before);
    EXPECT_EQ(nodesOf("b1").size(), 2);
    EXPECT_EQ(m_history->undoCount("b1"), 0);
    EXPECT_TRUE(stores().boards().value().isEmpty());
}

TEST_F(CanvasEditingTest, UndoThenRedoReturnsToTheStateBeforeAndANewChangeClearsRedo)
{
    storeNodes({box("a", 0, 0)});
    const auto before = nodesOf("b1");
    // The point is the middle of the new node: (170, 130) less half of 140 × 60 gives the corner
    // (100, 100).
    const auto id = m_editing->addNodeAt("b1", QPointF(170, 130));
    ASSERT_TRUE(id);
    EXPECT_EQ(stored(*id)->x, 100);
    EXPECT_EQ(stored(*id)->y, 100);
    const auto after = nodesOf("b1");

    EXPECT_TRUE(m_editing->undo());
    EXPECT_EQ(nodesOf("b1"), before);
    EXPECT_TRUE(m_editing->redo());
    // Whole records are compared, so redo has to bring the node back under its old id and not make
    // a similar one.
    EXPECT_EQ(nodesOf("b1"), after);
    EXPECT_TRUE(m_editing->undo());
    EXPECT_EQ(m_history->redoCount("b1"), 1);
    // A new change after an undo starts another course of edits, so the step waiting for redo is
    // dropped.
    m_editing->duplicateNodeAt(*stored("a"), "b1", 30, 30);
    EXPECT_EQ(m_history->redoCount("b1"), 0);
    EXPECT_FALSE(m_editing->redo());
}

TEST_F(CanvasEditingTest, AFailedWriteIsLoggedAndTheListShowsWhatIsStored)
{
    storeNodes({box("a", 0, 0)});
    BrainstormNode moved = *stored("a");
    moved.x = 400;
    // guarded() catches the exception and answers false. By then the preview has already moved the
    // node to x = 400 in the shown list, so the list must also be brought back to the stored x =
    // 0.
    EXPECT_FALSE(m_editing->guarded("a test write", [&] {
        stores().nodes().previewNodes({moved}); // shown before the write, as updates do
        throw std::runtime_error("disk full");
    }));
    ASSERT_EQ(nodesOf("b1").size(), 1);
    EXPECT_EQ(nodesOf("b1").first().x, 0);
}

TEST_F(CanvasEditingTest, AnUndoThatCannotWriteKeepsItsStepAndIsLogged)
{
    storeNodes({box("a", 0, 0)});
    ASSERT_TRUE(m_editing->addNodeAt("b1", QPointF(170, 130)));
    const auto after = nodesOf("b1");

    m_profiles->close(); // every write now fails
    EXPECT_FALSE(m_editing->undo());
    EXPECT_TRUE(logText().contains("Canvas: undo failed"));
    // The step may move to the redo side only once its write succeeded. Had it moved here, the
    // node would still be stored with no undo left to remove it.
    EXPECT_EQ(m_history->undoCount("b1"), 1);
    EXPECT_EQ(m_history->redoCount("b1"), 0);

    // Opening the profile again makes writes possible, and the very same step can now be undone
    // and redone.
    m_profiles->open(QStringLiteral("1000"));
    EXPECT_TRUE(m_editing->undo());
    EXPECT_EQ(nodesOf("b1").size(), 1);
    EXPECT_TRUE(m_editing->redo());
    EXPECT_EQ(nodesOf("b1"), after);
}

} // namespace
} // namespace tav::brainstorm
