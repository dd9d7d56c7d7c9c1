/*
 * Drives an open brainstorm canvas with synthetic key and mouse events and checks what reaches the
 * stored records, the selection and the undo history. The usual path is to fill the stores through
 * addBrainstorm and addNode, build the canvas with openCanvas, send input to its viewport, call
 * settle(), and then read the result back through stored() or canvas.selection(). Undo history is
 * kept per brainstorm, so tests that switch brainstorms ask for a count by id. Positions are
 * worked out in scene units, and the mouse offsets equal scene distances only while the view is at
 * zoom 1.
 */
#include "canvas_view_fixture.h"

#include "brainstorm/logic/editing/canvas_editing.h"
#include "brainstorm/logic/editing/undo_history.h"
#include "brainstorm/panels/brainstorm_toolbar.h"
#include "brainstorm/scene/canvas_scene.h"
#include "brainstorm/scene/node/node_item.h"
#include "model/records/user_settings.h"
#include "ui/buttons/toolbar_icon_button.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/view_context.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGraphicsTextItem>

#include <functional>

namespace tav::brainstorm {
namespace {

using testing::CanvasFixture;

class CanvasShortcutsTest : public CanvasFixture
{
protected:
    // Goes from item coordinates to scene to viewport pixels, using the pan and zoom of the
    // moment. A point kept across a view change or a node move no longer hits the same spot.
    QPoint screenOf(const NodeItem *item, QPointF local)
    {
        return m_canvas->canvasView()->mapFromScene(item->mapToScene(local));
    }
    // Press and release come as one pair before settling. A test that has to look while the key is
    // still down uses QTest::keyPress and keyRelease instead.
    void key(int k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(viewport(), Qt::Key(k), mods);
        settle();
    }
    // A double click as the window system delivers it: press, release, double click, release.
    void doubleClick(QPoint p)
    {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, p);
        // The left button appears both as the button that caused the event and in the set of held
        // buttons, because it is down at this moment. The event lives on the stack, which works
        // because sendEvent delivers it before returning.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, p, viewport()->mapToGlobal(p), Qt::LeftButton,
            Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport(), &dbl);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, p);
        settle();
    }
    // Counts steps of the brainstorm on show only. The id is an optional that is dereferenced
    // unchecked, so a brainstorm must be selected before the call.
    int undoSteps() { return m_canvas->undoHistory().undoCount(*m_canvas->currentBrainstormId()); }
    // Covers the nodes of all brainstorms in the store, in store order, so comparing the result
    // with a list also catches an extra node.
    QStringList storedIds()
    {
        QStringList ids;
        for (const auto &n : stores().nodes().value())
            ids << n.id;
        return ids;
    }
    // A team space where the signed-in user only views, holding the brainstorm.
    void becomeViewer(const QString &brainstormId)
    {
        // The steps build on each other: the space and the moved brainstorm are put in the
        // repositories, then the spaces are reloaded, and only then are the space, the account and
        // the brainstorm selected.
        model::Space team;
        team.id = QStringLiteral("team");
        team.name = QStringLiteral("Team");
        // The address here must equal the one given to setCurrentAccountEmail below. That match is
        // what ties the signed-in user to the "viewer" role.
        team.members = {{"u", "U", "ann@x.org", "viewer", false, {}}};
        stores().spaceRepository().put(team);
        auto b = *stores().brainstormRepository().find(brainstormId);
        b.spaceId = team.id;
        stores().brainstormRepository().put(b);
        stores().spaces().reloadSpaces();
        stores().setCurrentSpace(team.id);
        stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
        stores().setSelectedBrainstormId(brainstormId);
        // A failed ASSERT leaves only this helper, not the calling test, so the caller checks
        // canEdit() on the canvas again.
        ASSERT_FALSE(stores().canEdit());
    }
};

TEST_F(CanvasShortcutsTest, CopyPasteAndUndoRoundTripThroughTheKeys)
{
    const QString b = addBrainstorm();
    // Stays out of the selection on purpose: the link from "three" to it leads out of the copied
    // set, while the link from "one" to "two" stays inside it.
    const auto outside = addNode(b, 0, 400, "outside");
    auto one = addNode(b, 100, 100, "one");
    const auto two = addNode(b, 300, 100, "two");
    auto three = addNode(b, 100, 250, "three");
    model::NodeChanges c1;
    // A connection is written as the target's id followed by two sides, here from the right of
    // "one" to the left of "two".
    c1.connections = QStringList {two.id + ":right:left"};
    stores().nodes().updateMindMapNode(one.copyNode(c1));
    model::NodeChanges c3;
    c3.connections = QStringList {outside.id + ":bottom:top"};
    stores().nodes().updateMindMapNode(three.copyNode(c3));
    // The system clipboard outlives a single test, so content left by an earlier one is removed
    // before the canvas opens.
    QGuiApplication::clipboard()->clear();
    auto &canvas = openCanvas();
    // Taken after both links are stored, so the comparison after undo covers whole records with
    // their connections, not just the number of nodes.
    const auto before = canvas.shownNodes().nodes();

    canvas.selection().setIds({one.id, two.id, three.id});
    settle();
    // Paste places the copies around the pointer, so the pointer has to be in position before
    // Ctrl+V.
    QTest::mouseMove(viewport(), QPoint(600, 400));
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);

    // Four nodes existed and three were copied, which makes seven.
    ASSERT_EQ(canvas.shownNodes().nodes().size(), 7);
    const QStringList copies = canvas.selection().ids();
    ASSERT_EQ(copies.size(), 3);
    QHash<QString, model::BrainstormNode> copyOf; // by label
    for (const QString &id : copies)
        copyOf.insert(stored(id)->label, *stored(id));
    // Three different labels among three copies show that each source was copied exactly once, so
    // the lookups by label below are unambiguous.
    ASSERT_EQ(copyOf.keys().size(), 3);
    // The group's box (100, 100)-(440, 310) is centred on the pointer (600, 400).
    EXPECT_DOUBLE_EQ(copyOf["one"].x, 600 - 170);
    // Nodes measure 140 by 60, so the box is 340 by 210 and its halves are 170 and 105. "one"
    // lands at (430, 295), and "three", which lay 150 below it, at y 445.
    EXPECT_DOUBLE_EQ(copyOf["one"].y, 400 - 105);
    EXPECT_DOUBLE_EQ(copyOf["three"].y, 400 - 105 + 150);
    // The link must name the copy of "two", not the original, or the pasted group would hang on to
    // the source nodes.
    EXPECT_EQ(copyOf["one"].connections, QStringList {copyOf["two"].id + ":right:left"});
    EXPECT_TRUE(copyOf["three"].connections.isEmpty()); // its link left the copied set
    // Three new nodes and their rewritten link count as a single step, so one Ctrl+Z removes the
    // whole paste.
    EXPECT_EQ(undoSteps(), 1);

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(canvas.shownNodes().nodes(), before);
    EXPECT_TRUE(canvas.selection().ids().isEmpty());
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(canvas.shownNodes().nodes().size(), 7);
    // Redo brings the copy back under the id it had before the undo, so links that name it still
    // resolve.
    EXPECT_TRUE(stored(copyOf["one"].id));

    // The clipboard lives on: pasting into another brainstorm copies the nodes there.
    const QString other = addBrainstorm("Other");
    stores().setSelectedBrainstormId(other);
    settle();
    key(Qt::Key_V, Qt::ControlModifier);
    // The other brainstorm started empty, so the three nodes shown are exactly the pasted ones.
    EXPECT_EQ(canvas.shownNodes().nodes().size(), 3);
}

TEST_F(CanvasShortcutsTest, EveryCanvasShortcutDispatchesFromTheKeyHandler)
{
    const QString b = addBrainstorm();
    const auto a = addNode(b, 100, 40, "a");
    const auto c = addNode(b, 160, 20, "c");
    auto &canvas = openCanvas();
    // The pointer stays here for the whole table; the Shift+A row derives the position of its new
    // node from it.
    QTest::mouseMove(viewport(), QPoint(400, 300));

    // One row of the table: arrange prepares the state before the key goes down, and check runs
    // while it is still held. The name goes into the trace so that a failure tells which shortcut
    // broke.
    struct Case
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        std::function<void()> arrange;
        std::function<void()> check;
    };
    // Differs from the default in both offset and zoom, so that resetting the view, zooming to 100
    // % and zooming either way each produce a visible change.
    const Viewport start {{10, 20}, 0.5};
    // The lambdas hold this by reference, so each check sees the value the loop stored just before
    // its key press and counts only the steps of its own row.
    int stepsBefore = 0;
    const Case cases[] = {
        {"Shift+A adds a node under the pointer", Qt::Key_A, Qt::ShiftModifier, [] {},
            [&] {
                ASSERT_EQ(canvas.shownNodes().nodes().size(), 3);
                ASSERT_EQ(canvas.selection().ids().size(), 1);
                const auto made = *stored(canvas.selection().ids().first());
                // The pointer is turned into scene units and the 140 by 60 node is centred on it:
                // (400 - 10) / 0.5 = 780, less 70 gives x 710; (300 - 20) / 0.5 = 560, less 30
                // gives y 530.
                EXPECT_DOUBLE_EQ(made.x, (400 - 10) / 0.5 - 70);
                EXPECT_DOUBLE_EQ(made.y, (300 - 20) / 0.5 - 30);
            }},
        {"Ctrl+A selects every node", Qt::Key_A, Qt::ControlModifier, [] {},
            [&] {
                // The list comparison is sensitive to order, so the selection has to follow the
                // order in which the nodes were added.
                EXPECT_EQ(canvas.selection().ids(), QStringList({a.id, c.id}));
            }},
        {"Ctrl+D duplicates 30 units right and below", Qt::Key_D, Qt::ControlModifier,
            [&] {
                canvas.selection().setIds({a.id, c.id});
            },
            [&] {
                ASSERT_EQ(canvas.shownNodes().nodes().size(), 4);
                const QStringList copies = canvas.selection().ids();
                ASSERT_EQ(copies.size(), 2);
                // The copies are selected in the order of their sources: "a" goes from (100, 40)
                // to (130, 70) and "c" from (160, 20) to (190, 50).
                EXPECT_DOUBLE_EQ(stored(copies[0])->x, 130);
                EXPECT_DOUBLE_EQ(stored(copies[0])->y, 70);
                EXPECT_DOUBLE_EQ(stored(copies[1])->x, 190);
                EXPECT_DOUBLE_EQ(stored(copies[1])->y, 50);
                EXPECT_EQ(undoSteps() - stepsBefore, 1);
            }},
        {"Ctrl+D without a selection does nothing", Qt::Key_D, Qt::ControlModifier,
            [&] { canvas.clearSelection(); },
            [&] {
                EXPECT_EQ(canvas.shownNodes().nodes().size(), 2);
                EXPECT_EQ(undoSteps(), stepsBefore);
            }},
        {"Meta+F fits the selection to its text", Qt::Key_F, Qt::MetaModifier,
            [&] { canvas.selection().setIds({a.id}); },
            [&] {
                EXPECT_NE(stored(a.id)->width, 140); // "a" needs far less than 140
                // The node outside the selection keeps its width, which shows that the command is
                // limited to what is selected.
                EXPECT_EQ(stored(c.id)->width, 140);
                EXPECT_EQ(undoSteps() - stepsBefore, 1);
            }},
        {"Alt+A zooms to 100 %", Qt::Key_A, Qt::AltModifier, [] {},
            [&] { EXPECT_DOUBLE_EQ(canvas.viewportControl().viewport().zoom, 1.0); }},
        {"Alt+R resets the view", Qt::Key_R, Qt::AltModifier, [] {},
            [&] { EXPECT_EQ(canvas.viewportControl().viewport(), Viewport {}); }},
        {"Alt+E fits the nodes into view", Qt::Key_E, Qt::AltModifier, [] {},
            [&] {
                // The expected view comes from fitToView itself, so this row checks that the key
                // reaches the command, not the arithmetic of the fit.
                EXPECT_EQ(
                    canvas.viewportControl().viewport(), *fitToView(canvas.shownNodes().nodes()));
            }},
        {"Alt+W zooms in", Qt::Key_W, Qt::AltModifier, [] {},
            [&] { EXPECT_GT(canvas.viewportControl().viewport().zoom, 0.5); }},
        {"Alt+Q zooms out", Qt::Key_Q, Qt::AltModifier, [] {},
            [&] { EXPECT_LT(canvas.viewportControl().viewport().zoom, 0.5); }},
        {"Alt+C optimises the connections", Qt::Key_C, Qt::AltModifier,
            [&] {
                model::NodeChanges link;
                // Joins the two top sides as a starting point. The check accepts any other result,
                // so it does not depend on which sides the command picks.
                link.connections = QStringList {c.id + ":top:top"};
                stores().nodes().updateMindMapNode(stored(a.id)->copyNode(link));
            },
            [&] { EXPECT_NE(stored(a.id)->connections, QStringList {c.id + ":top:top"}); }},
        {"Alt+T without a selection explains tidy", Qt::Key_T, Qt::AltModifier,
            [&] { canvas.clearSelection(); },
            [&] {
                EXPECT_EQ(canvas.canvasMessage(),
                    "Tidy up: select nodes first – one node tidies up its whole branch");
            }},
        {"Alt+D (AI summary) does nothing", Qt::Key_D, Qt::AltModifier,
            [&] { canvas.selection().setIds({a.id}); },
            [&] {
                EXPECT_EQ(canvas.shownNodes().nodes().size(), 2);
                EXPECT_EQ(canvas.selection().ids(), QStringList {a.id});
            }},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        // Back to the two nodes, no history, the start view.
        for (const auto &n : canvas.shownNodes().nodes())
            if (n.id != a.id && n.id != c.id)
                stores().nodes().deleteNode(n.id);
        // Writing back the records captured at creation also reverts changed widths and
        // connections, so no row inherits what an earlier one did to these two nodes.
        stores().nodes().updateMindMapNode(a);
        stores().nodes().updateMindMapNode(c);
        // A zoom repeat still running from an earlier row would move the view again, so it is
        // stopped before the start view is set.
        m_canvas->viewportControl().stopZoomRepeat();
        canvas.viewportControl().setViewport(start);
        canvas.clearSelection();
        settle();
        cs.arrange();
        settle();
        // Read after arrange has settled, so steps caused by the preparation are not charged to
        // the shortcut.
        stepsBefore = undoSteps();
        // Press and release are split so that the check sees the effect of the press alone, with
        // the key still down.
        QTest::keyPress(viewport(), Qt::Key(cs.key), cs.mods);
        settle();
        cs.check();
        QTest::keyRelease(viewport(), Qt::Key(cs.key), cs.mods);
        settle();
    }
}

TEST_F(CanvasShortcutsTest, AMatchedShortcutEndsTheKeyAndTextEditingKeepsItsKeys)
{
    const QString b = addBrainstorm();
    const auto n = addNode(b, 100, 100, "keep");
    auto &canvas = openCanvas();

    // The AI summary bound to Delete: the key deletes nothing.
    ui::ShortcutBindings bindings = ui::effectiveShortcutBindings(model::UserSettings {});
    ui::ShortcutBinding del;
    del.physicalKey = 0x7004C;
    del.label = "Del";
    // Replaces the binding of this one action in the effective set; the others keep their usual
    // keys.
    bindings.insert("brainstorm.aiSummarize", del);
    ui::ShortcutBindingsNotifier notifier(bindings);
    ui::setShortcutBindingsContext(&canvas, &notifier);
    canvas.selection().setIds({n.id});
    settle();
    // The key matches a shortcut whose action does nothing here. The node survives only if that
    // match also keeps the key from the canvas's own delete handling.
    key(Qt::Key_Delete);
    EXPECT_TRUE(stored(n.id));
    EXPECT_EQ(canvas.selection().ids(), QStringList {n.id});
    // The notifier is a local of this test, so the canvas lets go of it before it is destroyed.
    ui::setShortcutBindingsContext(&canvas, nullptr);

    // While a label is edited, Ctrl+Z and Ctrl+A belong to the editor.
    NodeItem *item = canvas.nodeItem(n.id);
    item->startLabelEdit();
    settle();
    ASSERT_TRUE(canvas.isTextEditing());
    // Read once editing has begun, so that a difference afterwards can only come from the two
    // keys.
    const int steps = canvas.undoHistory().undoCount(b);
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(canvas.undoHistory().undoCount(b), steps);
    EXPECT_EQ(canvas.shownNodes().nodes().size(), 1);
}

TEST_F(CanvasShortcutsTest, AClickOnAToolbarButtonLeavesTheKeysWithTheCanvas)
{
    const QString b = addBrainstorm();
    const auto n = addNode(b, 100, 100, "gone");
    auto &canvas = openCanvas();
    canvas.selection().setIds({n.id});
    settle();
    // Creates the one step that Ctrl+Z has to take back at the end.
    key(Qt::Key_Delete);
    ASSERT_FALSE(stored(n.id));

    // Zoom in from the toolbar, then Ctrl+Z where the window system sends it: to the focus.
    const auto buttons
        = canvas.panels().brainstormToolbar()->findChildren<ui::ToolbarIconButton *>();
    const auto zoomIn
        = std::find_if(buttons.begin(), buttons.end(), [](const ui::ToolbarIconButton *button) {
              // Matching the start of the tooltip is enough, so text after "Zoom in" does not
              // matter.
              return button->toolTip().startsWith("Zoom in");
          });
    ASSERT_NE(zoomIn, buttons.end());
    QTest::mouseClick(*zoomIn, Qt::LeftButton);
    settle();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Sent to whatever holds the focus after the click, not to the viewport. If the button had
    // kept the focus, the canvas would miss the key and the node would stay deleted.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(stored(n.id));
}

TEST_F(CanvasShortcutsTest, CommandsAfterASwitchNeverReachTheBrainstormLeft)
{
    const QString a = addBrainstorm("A");
    const auto kept = addNode(a, 100, 100, "keep me");
    const auto edited = addNode(a, 400, 100, "old");
    const QString b = addBrainstorm("B");
    const auto other = addNode(b, 100, 100, "B's");
    // A has to be the selected brainstorm when the canvas opens, because the setup below acts on
    // its nodes.
    stores().setSelectedBrainstormId(a);
    auto &canvas = openCanvas();
    // One step in A's history, then a selection in A and a label being typed.
    canvas.selection().setIds({kept.id, edited.id});
    settle();
    key(Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(canvas.undoHistory().undoCount(a), 1);
    QStringList inA;
    for (const auto &n : stores().nodes().value())
        if (n.mindmapId == a)
            inA << n.id;
    // The two nodes and their duplicates. These ids are collected now so that each can be looked
    // up after the keys were pressed in B.
    ASSERT_EQ(inA.size(), 4);
    // Leaves a live selection in A, so a Delete that wrongly reached A would have a node to
    // remove.
    canvas.selection().setIds({kept.id});
    settle();
    canvas.nodeItem(edited.id)->startLabelEdit();
    settle();
    // Left uncommitted on purpose: the switch that follows has to store the text, and store it in
    // A.
    QTest::keyClicks(viewport(), "typed");

    // B is chosen in the library, a button of its toolbar is clicked, then the keys.
    stores().setSelectedBrainstormId(b);
    settle();
    EXPECT_EQ(stored(edited.id)->label, "typed");
    EXPECT_TRUE(canvas.selection().ids().isEmpty());
    const auto buttons
        = canvas.panels().brainstormToolbar()->findChildren<ui::ToolbarIconButton *>();
    const auto zoomIn
        = std::find_if(buttons.begin(), buttons.end(), [](const ui::ToolbarIconButton *button) {
              return button->toolTip().startsWith("Zoom in");
          });
    ASSERT_NE(zoomIn, buttons.end());
    QTest::mouseClick(*zoomIn, Qt::LeftButton);
    settle();
    // Each of the three keys would remove a selected node. Nothing is selected in B, so they must
    // have no effect in either brainstorm. The focus widget is fetched anew for each key, since an
    // earlier one could have moved the focus.
    for (const auto &[k, mods] : {std::pair {Qt::Key_Delete, Qt::KeyboardModifiers {}},
             {Qt::Key_Backspace, {}}, {Qt::Key_X, Qt::ControlModifier}}) {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
        settle();
    }
    // Nothing of A went, B is whole, and B has no step.
    for (const QString &id : inA)
        EXPECT_TRUE(stored(id)) << id.toStdString();
    EXPECT_EQ(stored(kept.id)->label, "keep me");
    EXPECT_TRUE(stored(other.id));
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 0);
    // The label's step went to A's history.
    EXPECT_EQ(canvas.undoHistory().undoCount(a), 2);

    // Back in A its selection is there again; undo and redo work on A's own steps.
    stores().setSelectedBrainstormId(a);
    settle();
    EXPECT_EQ(canvas.selection().ids(), QStringList {kept.id});
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stored(edited.id)->label, "old");
    key(Qt::Key_Z, Qt::ControlModifier);
    // The store counts both brainstorms: two nodes in A and one in B. The first undo took back the
    // label, the second the duplication.
    EXPECT_EQ(stores().nodes().value().size(), 3); // the duplicates are gone
    EXPECT_EQ(stored(kept.id)->label, "keep me");
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    // One redo brings back the two duplicates, 3 + 2 = 5, and leaves the label step undone.
    EXPECT_EQ(stores().nodes().value().size(), 5);
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 0);
}

TEST_F(CanvasShortcutsTest, ADragReleasedInPlaceLeavesNoStepAndOneElsewhereLeavesOne)
{
    const QString b = addBrainstorm();
    const auto n = addNode(b, 100, 100, "drag");
    auto &canvas = openCanvas();
    NodeItem *item = canvas.nodeItem(n.id);
    ASSERT_TRUE(item);
    const QPoint from = screenOf(item, item->bodyRect().center());

    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    // Moves far enough to begin a real drag before returning, so the missing step comes from the
    // unchanged position and not from a press that was merely a click.
    QTest::mouseMove(viewport(), from + QPoint(40, 0));
    QTest::mouseMove(viewport(), from);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, from);
    settle();
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 0);
    EXPECT_DOUBLE_EQ(stored(n.id)->x, 100);

    // The same start point still hits the node, because the first drag put it back where it was.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport(), from + QPoint(40, 0));
    QTest::mouseMove(viewport(), from + QPoint(50, 10));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, from + QPoint(50, 10));
    settle();
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 1);
    // The last pointer offset counts, not the sum of the moves: 100 + 50 = 150.
    EXPECT_DOUBLE_EQ(stored(n.id)->x, 150);

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(stored(n.id)->x, 100);
}

TEST_F(CanvasShortcutsTest, ALabelEditWithSeveralCommitsAndACommandIsOneStep)
{
    const QString b = addBrainstorm();
    const auto n = addNode(b, 100, 100, "old");
    auto &canvas = openCanvas();
    NodeItem *item = canvas.nodeItem(n.id);
    item->startLabelEdit();
    settle();
    QTest::keyClicks(viewport(), "Fir");
    // Nothing commits explicitly here; the editor stores the text by itself after a while, so the
    // test polls for up to two seconds. "Fir" replaces "old" entirely, so typing starts over the
    // whole label.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(n.id)->label == "Fir"; }, 2000));
    QTest::keyClicks(viewport(), "st");
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(n.id)->label == "First"; }, 2000));
    item->commitLabelEdit();
    settle();
    // Two stores while typing and the final commit add up to one step, so a single undo goes back
    // to the label from before the edit.
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 1);

    // A command typed as the label stores its result and the editor forgets the text.
    item->startLabelEdit();
    settle();
    item->editor()->setPlainText("/link https://x.org/docs");
    item->commitLabelEdit();
    settle();
    // The command keeps the address without its scheme as the label and puts the full address into
    // the description.
    EXPECT_EQ(stored(n.id)->label, "x.org/docs");
    EXPECT_EQ(stored(n.id)->description, "https://x.org/docs");
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 2);
    // Label and description changed in the same step, so one undo restores the first and empties
    // the second.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stored(n.id)->label, "First");
    EXPECT_EQ(stored(n.id)->description, std::nullopt);
}

TEST_F(CanvasShortcutsTest, AViewerSelectsAndCopiesButChangesNothing)
{
    const QString b = addBrainstorm();
    const auto n = addNode(b, 100, 100, "look");
    // The role is set before the canvas opens, so the canvas and its node items are built for a
    // user without edit rights.
    becomeViewer(b);
    QGuiApplication::clipboard()->clear();
    auto &canvas = openCanvas();
    ASSERT_FALSE(canvas.canEdit());
    NodeItem *item = canvas.nodeItem(n.id);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->inputs().canEdit);
    const QPoint from = screenOf(item, item->bodyRect().center());

    // A press selects; the drag that follows moves nothing.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(viewport(), from + QPoint(15 * i, 0));
    // Checked while the button is still down, since a released drag would report false in any
    // case.
    EXPECT_FALSE(item->isDragging());
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, from + QPoint(60, 0));
    settle();
    EXPECT_EQ(canvas.selection().ids(), QStringList {n.id});
    EXPECT_DOUBLE_EQ(stored(n.id)->x, 100);

    // No label editing, no new node, no paste, no duplicate, no delete.
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, from);
    settle();
    EXPECT_FALSE(item->isEditing());
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, QPoint(700, 600));
    settle();
    // The double clicks may have changed the selection, and the copy, duplicate and delete keys
    // need a node to act on.
    canvas.selection().setIds({n.id});
    settle();
    key(Qt::Key_C, Qt::ControlModifier);
    // Copying is allowed to a viewer. A filled clipboard also means that the paste below is
    // refused for lack of rights and not because there is nothing to paste.
    EXPECT_EQ(canvas.commands().editing().clipboardNodes().size(), 1);
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_D, Qt::ControlModifier);
    key(Qt::Key_A, Qt::ShiftModifier);
    key(Qt::Key_Delete);
    // One comparison covers four refused commands: a paste, a duplicate or a new node would
    // lengthen the list, and a delete would empty it.
    EXPECT_EQ(storedIds(), QStringList {n.id});
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 0);
    EXPECT_FALSE(canvas.commands().runNodeSlashCommand(n.id, "/task Nope"));
    EXPECT_TRUE(stores().tasks().value().isEmpty());
}

TEST_F(CanvasShortcutsTest, ShiftClickTogglesANodeInTheSelection)
{
    const QString b = addBrainstorm();
    const auto one = addNode(b, 100, 100, "one");
    const auto two = addNode(b, 400, 100, "two");
    auto &canvas = openCanvas();
    const QPoint p1
        = screenOf(canvas.nodeItem(one.id), canvas.nodeItem(one.id)->bodyRect().center());
    const QPoint p2
        = screenOf(canvas.nodeItem(two.id), canvas.nodeItem(two.id)->bodyRect().center());

    QTest::mouseClick(viewport(), Qt::LeftButton, {}, p1);
    settle();
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ShiftModifier, p2);
    settle();
    // The ids come in the order of the clicks, the newly added node last.
    EXPECT_EQ(canvas.selection().ids(), QStringList({one.id, two.id}));
    // With two selected the multi-selection frame lies over both and takes the pointer; a
    // single selected node toggles off again.
    canvas.selection().setIds({two.id});
    settle();
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ShiftModifier, p2);
    settle();
    EXPECT_TRUE(canvas.selection().ids().isEmpty());
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, p1);
    settle();
    EXPECT_EQ(canvas.selection().ids(), QStringList {one.id});
}

TEST_F(CanvasShortcutsTest, ASecondNodeByDoubleClickLeavesOnlyItSelected)
{
    addBrainstorm();
    auto &canvas = openCanvas();
    // A double click on empty canvas creates a node and opens its label for typing, which is why
    // the keys below need no further click.
    doubleClick(QPoint(200, 200));
    ASSERT_EQ(canvas.shownNodes().nodes().size(), 1);
    const QString first = canvas.shownNodes().nodes().first().id;
    QTest::keyClicks(viewport(), "One");
    settle();

    doubleClick(QPoint(600, 450));
    ASSERT_EQ(canvas.shownNodes().nodes().size(), 2);
    // Finds the new node by its difference from the first id, so the test does not depend on the
    // order in which the canvas lists its nodes.
    const QString second
        = canvas.shownNodes().nodes()[canvas.shownNodes().nodes().first().id == first ? 1 : 0].id;
    EXPECT_EQ(canvas.selection().ids(), QStringList {second});
    EXPECT_FALSE(canvas.nodeItem(first)->inputs().isSelected);
    EXPECT_TRUE(canvas.nodeItem(second)->inputs().isSelected);
    // Creating the second node ended the edit of the first and stored its text, although nothing
    // committed it explicitly.
    EXPECT_FALSE(canvas.nodeItem(first)->isEditing());
    EXPECT_EQ(stored(first)->label, "One");
}

using NodeAnimationTest = testing::CanvasFixture;

TEST_F(NodeAnimationTest, ANewSizeFromTheRecordGlidesAndAResizeFollowsThePointer)
{
    const QString b = addBrainstorm();
    const auto n = addNode(b, 100, 100, "a");
    auto &canvas = openCanvas();
    NodeItem *item = canvas.nodeItem(n.id);
    ASSERT_TRUE(item);

    // Started before the record changes, so the measured time is at least as long as the animation
    // has been running.
    QElapsedTimer since;
    since.start();
    model::NodeChanges wider;
    wider.width = 300.0;
    stores().nodes().updateMindMapNode(stored(n.id)->copyNode(wider));
    settle();
    // On a slow machine the glide may already be over by now, so the halfway width is checked only
    // while less than the animation's duration has passed.
    if (since.elapsed() < kNodeLookMs) {
        EXPECT_LT(item->liveBox().width, 300);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->liveBox().width == 300; }, 2000));

    // A glide that is cut short by a still picture ends where it was going.
    model::NodeChanges narrower;
    narrower.width = 120.0;
    stores().nodes().updateMindMapNode(stored(n.id)->copyNode(narrower));
    settle();
    item->finishAnimations();
    EXPECT_EQ(item->liveBox().width, 120);
}

using InspectorCallbacksTest = testing::CanvasFixture;

TEST_F(InspectorCallbacksTest, AChangeIsOneStepAndASliderDragIsOne)
{
    const QString b = addBrainstorm();
    const auto n = addNode(b, 100, 100, "inspected");
    auto &canvas = openCanvas();

    model::NodeChanges red;
    red.fillColorIndex = 5;
    // The result is read on the next line without settling, so the command has to write to the
    // store before it returns.
    canvas.commands().storeInspectedNode(stored(n.id)->copyNode(red));
    EXPECT_EQ(stored(n.id)->fillColorIndex, 5);
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 1);

    // Opens a group that gathers the stores up to endSliderUndoGroup into one step: sizes 13, 15
    // and 18 raise the count only from 1 to 2.
    canvas.panels().beginSliderUndoGroup();
    for (double size : {13.0, 15.0, 18.0}) {
        model::NodeChanges font;
        font.fontSize = size;
        canvas.commands().storeInspectedNode(stored(n.id)->copyNode(font));
    }
    canvas.panels().endSliderUndoGroup();
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 2);
    // A slider dragged back to where it started leaves no step.
    canvas.panels().beginSliderUndoGroup();
    model::NodeChanges there, back;
    there.fontSize = 20.0;
    back.fontSize = 18.0;
    // The size goes from 18 to 20 and back to 18. The group compares its start with its end, finds
    // no difference and adds nothing, so the count stays at 2.
    canvas.commands().storeInspectedNode(stored(n.id)->copyNode(there));
    canvas.commands().storeInspectedNode(stored(n.id)->copyNode(back));
    canvas.panels().endSliderUndoGroup();
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 2);

    canvas.commands().undo();
    settle();
    // The undo skips the sizes in between and returns to 12, the value before the first drag. The
    // colour belongs to the earlier step and stays.
    EXPECT_EQ(stored(n.id)->fontSize, 12);
    EXPECT_EQ(stored(n.id)->fillColorIndex, 5);
}

} // namespace
} // namespace tav::brainstorm
