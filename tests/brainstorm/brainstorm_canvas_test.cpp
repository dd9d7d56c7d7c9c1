#include "canvas_view_fixture.h"
#include "fake_pen_time.h"

#include "brainstorm/logic/editing/undo_history.h"
#include "brainstorm/panels/empty_canvas_hint.h"
#include "brainstorm/pen/pen_layer.h"
#include "brainstorm/scene/canvas_scene.h"
#include "brainstorm/scene/node/node_item.h"
#include "model/records/user_settings.h"
#include "store/value.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/view_context.h"

#include <QDragEnterEvent>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tav::brainstorm {
namespace {

using testing::CanvasFixture;

class BrainstormCanvasTest : public CanvasFixture
{
protected:
    // The screen point of a point in a node's own view box.
    QPoint screenOf(const NodeItem *item, QPointF local)
    {
        return m_canvas->canvasView()->mapFromScene(item->mapToScene(local));
    }
    // A full press, move in steps and release of the left button on the canvas.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(viewport(), Qt::LeftButton, mods, from);
        const int steps = 5;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(viewport(), from + (to - from) * i / steps);
        QTest::mouseRelease(viewport(), Qt::LeftButton, mods, to);
        settle();
    }
};

TEST_F(BrainstormCanvasTest, EmptyListShowsOnlyTheEmptyStateAndItsDoubleClickStarts)
{
    auto &canvas = openCanvas();
    EXPECT_FALSE(canvas.canvasView()->isVisible());
    EXPECT_EQ(stores().selectedBrainstormId().value(), std::nullopt);

    auto *empty = canvas.findChild<EmptyCanvasHint *>();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->geometry(), canvas.rect());
    EXPECT_EQ(empty->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(empty->currentLayout().picture.isEmpty()); // 700 px tall: the picture shows
    QTest::mouseDClick(empty, Qt::LeftButton, {}, QPoint(300, 200));
    settle();
    ASSERT_EQ(stores().brainstorms().value().size(), 1);
    EXPECT_EQ(stores().brainstorms().value().first().name, "Untitled");
    EXPECT_EQ(canvas.currentBrainstormId(), stores().brainstorms().value().first().id);
    ASSERT_EQ(canvas.shownNodes().nodes().size(), 1);
    EXPECT_DOUBLE_EQ(canvas.shownNodes().nodes().first().x, 300 - 70);
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(BrainstormCanvasTest, DoubleClickAddsANodeThatEditsAndCommitsTyping)
{
    addBrainstorm();
    auto &canvas = openCanvas();
    canvas.viewportControl().setViewport({{100, 50}, 2.0});
    settle();

    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, QPoint(500, 350));
    settle();
    ASSERT_EQ(canvas.shownNodes().nodes().size(), 1);
    const auto node = canvas.shownNodes().nodes().first();
    // Centred under the point in canvas units: (500 − 100) / 2 − 70, (350 − 50) / 2 − 30.
    EXPECT_DOUBLE_EQ(node.x, 130);
    EXPECT_DOUBLE_EQ(node.y, 120);
    EXPECT_EQ(canvas.selection().ids(), QStringList {node.id});
    // One step for the new node, one for the label edit that opened on it.
    EXPECT_EQ(canvas.undoHistory().undoCount(*canvas.currentBrainstormId()), 2);

    NodeItem *item = canvas.nodeItem(node.id);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEditing());
    EXPECT_EQ(canvas.selection().editRequestId(), std::nullopt); // the request was taken
    EXPECT_TRUE(canvas.isTextEditing());

    QTest::keyClicks(viewport(), "Idea");
    // Not before the pause (which cannot end before the event loop runs again).
    EXPECT_EQ(stored(node.id)->label, "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(node.id)->label == "Idea"; }, 2000));

    // Backspace while the editor has the focus edits the text and deletes no node.
    QTest::keyClick(viewport(), Qt::Key_Backspace);
    settle();
    EXPECT_TRUE(stored(node.id));
    EXPECT_EQ(item->editor()->toPlainText(), "Ide");

    // Leaving the field commits the trimmed text; the edit is one undo step.
    QTest::keyClicks(viewport(), " more  ");
    item->commitLabelEdit();
    settle();
    EXPECT_EQ(stored(node.id)->label, "Ide more");
    EXPECT_FALSE(item->isEditing());
}

TEST_F(BrainstormCanvasTest, EscapeEndsALabelEditWithItsTextAndLaterKeysLeaveTheLabel)
{
    const QString b = addBrainstorm();
    const auto node = addNode(b, 0, 0, "Old");
    auto &canvas = openCanvas();
    canvas.selection().setIds({node.id});
    NodeItem *item = canvas.nodeItem(node.id);
    item->startLabelEdit();
    settle();
    ASSERT_TRUE(canvas.isTextEditing());
    QTest::keyClicks(viewport(), "New"); // over the whole label, selected at the start

    QTest::keyClick(viewport(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(item->isEditing());
    EXPECT_FALSE(canvas.isTextEditing());
    EXPECT_EQ(stored(node.id)->label, "New");
    EXPECT_TRUE(canvas.selection().ids().isEmpty());

    QTest::keyClicks(viewport(), "Q");
    settle();
    EXPECT_FALSE(item->isEditing());
    EXPECT_EQ(item->editor()->toPlainText(), "New");
    EXPECT_EQ(stored(node.id)->label, "New");
}

TEST_F(BrainstormCanvasTest, WorkPendingWhenTheScreenGoesDoesNothing)
{
    const QString b = addBrainstorm();
    const auto node = addNode(b, 0, 0, "Old");
    auto &canvas = openCanvas();
    NodeItem *item = canvas.nodeItem(node.id);
    item->startLabelEdit();
    settle();
    QTest::keyClicks(viewport(), "New");
    // The live commit is pending; the screen goes first: no label is stored, nothing crashes.
    // Its timer goes with the screen, so no later turn of the event loop can commit it.
    QList<QPointer<QTimer>> timers;
    for (QTimer *timer : item->findChildren<QTimer *>())
        timers.append(timer);
    ASSERT_TRUE(std::any_of(timers.begin(), timers.end(),
        [](const QPointer<QTimer> &t) { return t->isActive() && t->isSingleShot(); }));
    m_canvas.reset();
    EXPECT_TRUE(std::all_of(
        timers.begin(), timers.end(), [](const QPointer<QTimer> &t) { return t.isNull(); }));
    QCoreApplication::processEvents(); // the calls the node owed the screen
    EXPECT_EQ(stored(node.id)->label, "Old");
}

TEST_F(BrainstormCanvasTest, BodyDragCommitsOnePosition)
{
    const QString b = addBrainstorm();
    const auto node = addNode(b, 100, 100, "Drag me");
    auto &canvas = openCanvas();
    NodeItem *item = canvas.nodeItem(node.id);
    ASSERT_TRUE(item);

    QSignalSpy writes(&stores().nodes(), &NotifierBase::changed);
    const QPoint from = screenOf(item, item->bodyRect().center());
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(viewport(), from + QPoint(10 * i, 5 * i));
    EXPECT_TRUE(item->isDragging());
    EXPECT_EQ(writes.count(), 0); // live moves write nothing
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, from + QPoint(60, 30));
    settle();

    EXPECT_DOUBLE_EQ(stored(node.id)->x, 160);
    EXPECT_DOUBLE_EQ(stored(node.id)->y, 130);
    EXPECT_GE(writes.count(), 1);
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 1); // one step for the whole gesture
    EXPECT_EQ(canvas.selection().ids(), QStringList {node.id});
}

TEST_F(BrainstormCanvasTest, AnchorDraggedToEmptyCanvasMakesALinkedNodeInEditing)
{
    const QString b = addBrainstorm();
    const auto source = addNode(b, 100, 100, "Source");
    auto &canvas = openCanvas();
    NodeItem *item = canvas.nodeItem(source.id);
    ASSERT_TRUE(item);
    QList<std::optional<LinkPreview>> previews;
    QObject::connect(&canvas, &BrainstormCanvas::linkPreviewReported, &canvas,
        [&](const std::optional<LinkPreview> &p) { previews.append(p); });

    // The right anchor shows once the pointer comes near it; pressing it starts the drag.
    const QPoint anchor = screenOf(item, QPointF(36 + 140, 36 + 30));
    QTest::mouseMove(viewport(), anchor - QPoint(10, 0));
    QTest::mouseMove(viewport(), anchor);
    settle();
    QTest::mousePress(viewport(), Qt::LeftButton, {}, anchor);
    ASSERT_EQ(canvas.pointerInput().state().connectionDragSourceId, source.id);
    EXPECT_EQ(canvas.pointerInput().cursorShape(), Qt::CrossCursor);
    const QPoint drop(600, 200);
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(viewport(), anchor + (drop - anchor) * i / 5);
    EXPECT_TRUE(canvas.pointerInput().state().connectionDragStarted);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, drop);
    settle();

    ASSERT_EQ(canvas.shownNodes().nodes().size(), 2);
    const auto made = canvas.shownNodes().nodes().last();
    EXPECT_DOUBLE_EQ(made.x, 600 - 70);
    EXPECT_DOUBLE_EQ(made.y, 200 - 30);
    EXPECT_EQ(stored(source.id)->connections, QStringList {made.id + ":right:left"});
    EXPECT_EQ(canvas.selection().ids(), QStringList {made.id});
    ASSERT_TRUE(canvas.nodeItem(made.id));
    EXPECT_TRUE(canvas.nodeItem(made.id)->isEditing());
    EXPECT_EQ(canvas.pointerInput().state().connectionDragSourceId, std::nullopt);
    EXPECT_EQ(canvas.pointerInput().cursorShape(), Qt::ArrowCursor);
    // The preview went out while the drag ran and ended with one empty report.
    ASSERT_GE(previews.size(), 2);
    EXPECT_EQ(previews.last(), std::nullopt);
    EXPECT_TRUE(std::any_of(previews.begin(), previews.end(), [](const auto &p) { return p; }));
}

TEST_F(BrainstormCanvasTest, ViewerCannotStartAConnectionDragButPansAndSelects)
{
    // A team space in which the signed-in account edits, then only views.
    model::Space team;
    team.id = QStringLiteral("team");
    team.name = QStringLiteral("Team");
    team.members = {model::SpaceMember {"u", "U", "ann@x.org", "editor", false, {}}};
    stores().spaceRepository().put(team);
    stores().spaces().reloadSpaces();
    stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
    stores().setCurrentSpace(QStringLiteral("team"));
    const QString b = addBrainstorm();
    const auto one = addNode(b, 100, 100, "one");
    addNode(b, 400, 100, "two");
    auto &canvas = openCanvas();
    team.members[0].role = QStringLiteral("viewer");
    stores().spaceRepository().put(team);
    stores().spaces().reloadSpaces();
    ASSERT_FALSE(stores().canEdit());
    settle();
    NodeItem *item = canvas.nodeItem(one.id);
    const QPoint anchor = screenOf(item, QPointF(36 + 140, 36 + 30));
    QTest::mouseMove(viewport(), anchor);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, anchor);
    EXPECT_EQ(canvas.pointerInput().state().connectionDragSourceId, std::nullopt);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, anchor);
    settle();

    // A Shift band selects both; a plain drag on empty canvas pans.
    drag(QPoint(50, 50), QPoint(700, 300), Qt::ShiftModifier);
    EXPECT_EQ(canvas.selection().ids().size(), 2);
    EXPECT_TRUE(item->inputs().isSelected); // the views learn of the new selection
    EXPECT_FALSE(item->inputs().isSoleSelection);
    drag(QPoint(50, 50), QPoint(300, 300)); // without Shift: a pan, the selection stays
    canvas.selection().setIds({one.id});
    settle();
    EXPECT_TRUE(item->inputs().isSoleSelection);
    canvas.viewportControl().setViewport({});
    settle();
    drag(QPoint(50, 50), QPoint(700, 300), Qt::ShiftModifier);
    drag(QPoint(300, 500), QPoint(350, 520));
    EXPECT_EQ(canvas.viewportControl().viewport().pan, QPointF(50, 20));
    EXPECT_EQ(canvas.selection().ids().size(), 2); // a drag is no click
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, QPoint(800, 600));
    settle();
    EXPECT_EQ(canvas.shownNodes().nodes().size(), 2); // no node for a viewer
}

TEST_F(BrainstormCanvasTest, ResizeHandleCommitsSizeThenPositionAndKeepsBoth)
{
    const QString b = addBrainstorm();
    const auto node = addNode(b, 100, 100, "Box");
    auto &canvas = openCanvas();
    canvas.selection().selectOnly(node.id);
    settle();
    NodeItem *item = canvas.nodeItem(node.id);
    ASSERT_TRUE(item);

    // The top-left handle 30 px to the left: wider by 30 and 30 further left. (The side
    // handles lie under the anchors, which take the press on a sole selection.)
    const QRectF left = resizeHandleRect(ResizeHandle::topLeft, 140, 60);
    drag(screenOf(item, left.center()), screenOf(item, left.center()) + QPoint(-30, 0));
    const auto afterLeft = stored(node.id);
    EXPECT_DOUBLE_EQ(afterLeft->width, 170);
    EXPECT_DOUBLE_EQ(afterLeft->x, 70); // the move commit kept the new size
    EXPECT_DOUBLE_EQ(afterLeft->height, 60);
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 1);

    // The bottom-right corner far out clamps to 500 × 400.
    const QRectF corner = resizeHandleRect(ResizeHandle::bottomRight, 170, 60);
    drag(screenOf(item, corner.center()), screenOf(item, corner.center()) + QPoint(600, 600));
    EXPECT_DOUBLE_EQ(stored(node.id)->width, 500);
    EXPECT_DOUBLE_EQ(stored(node.id)->height, 400);
    EXPECT_DOUBLE_EQ(stored(node.id)->x, 70);
}

TEST_F(BrainstormCanvasTest, RotateHandleCommitsANormalisedTurn)
{
    const QString b = addBrainstorm();
    const auto node = addNode(b, 200, 200, "Turn");
    auto &canvas = openCanvas();
    canvas.selection().selectOnly(node.id);
    settle();
    NodeItem *item = canvas.nodeItem(node.id);
    ASSERT_TRUE(item);

    // From the bottom-right rotate handle a quarter turn clockwise about the centre, with Shift.
    const QPointF centre = item->bodyRect().center();
    const QPointF handle = rotateHandleCentres(140, 60)[3];
    const QPointF arm = handle - centre;
    const QPointF turned(-arm.y(), arm.x());
    QTest::mousePress(viewport(), Qt::LeftButton, {}, screenOf(item, handle));
    QTest::mouseMove(viewport(), screenOf(item, centre + arm * 0.7 + turned * 0.7));
    const QPoint end
        = canvas.canvasView()->mapFromScene(item->mapToScene(centre) + QPointF(-arm.y(), arm.x()));
    QTest::mouseMove(viewport(), end);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::ShiftModifier, end);
    settle();
    const double r = stored(node.id)->rotation;
    EXPECT_NEAR(r, std::numbers::pi / 2, 0.05);
    EXPECT_GT(r, -std::numbers::pi);
    EXPECT_LE(r, std::numbers::pi);
    EXPECT_EQ(canvas.undoHistory().undoCount(b), 1);
}

TEST_F(BrainstormCanvasTest, ItemsSitWhereTheViewportPutsThem)
{
    const QString b = addBrainstorm();
    // Tall enough that the label never makes the node grow, whatever the font's metrics.
    auto n = addNode(b, 40, -20, "Here", 100, 80);
    model::NodeChanges turn;
    turn.rotation = std::numbers::pi / 2;
    stores().nodes().updateMindMapNode(n.copyNode(turn));
    auto &canvas = openCanvas();
    for (const Viewport vp :
        {Viewport {{0, 0}, 1}, Viewport {{120.25, -40.5}, 2.5}, Viewport {{-300, 90}, 0.3}}) {
        canvas.viewportControl().setViewport(vp);
        settle();
        const Viewport eff = canvas.canvasView()->effectiveViewport();
        EXPECT_DOUBLE_EQ(eff.zoom, vp.zoom);
        EXPECT_NEAR(eff.pan.x(), vp.pan.x(), 1.0);
        EXPECT_NEAR(eff.pan.y(), vp.pan.y(), 1.0);
        const NodeItem *item = canvas.nodeItem(n.id);
        const QRectF shown
            = canvas.canvasView()->viewportTransform().mapRect(item->sceneBoundingRect());
        // The turned view box lies in the view's rectangle, centred on the node's centre.
        const QRectF expected = nodeViewScreenRect(40, -20, 100, 80, std::numbers::pi / 2, eff);
        EXPECT_NEAR(shown.center().x(), expected.center().x(), 1e-6);
        EXPECT_NEAR(shown.center().y(), expected.center().y(), 1e-6);
        EXPECT_NEAR(shown.width(), 152 * vp.zoom, 1e-6);
        EXPECT_NEAR(shown.height(), expected.height(), 1e-6);
    }
}

TEST_F(BrainstormCanvasTest, AHeightFittedToTheLabelStaysWhenTheSelectionChanges)
{
    // Records whose height is too small for their label (as a co-worker's client may store
    // them): each view grows to fit after its first frame, without a write.
    const QString b = addBrainstorm();
    const QString label = QStringLiteral("A label long enough to wrap over three lines or more");
    const auto a = addNode(b, 0, 0, label, 120, 30);
    const auto c = addNode(b, 200, 0, label, 120, 30);
    auto &canvas = openCanvas();
    const double fitted = canvas.nodeItem(a.id)->bodyRect().height();
    ASSERT_GT(fitted, 30);
    ASSERT_EQ(canvas.nodeItem(c.id)->bodyRect().height(), fitted);
    for (const QStringList &selection :
        {QStringList {a.id}, QStringList {a.id, c.id}, QStringList {c.id}, QStringList {}}) {
        SCOPED_TRACE(selection.join(u',').toStdString());
        canvas.selection().setIds(selection);
        settle();
        EXPECT_EQ(canvas.nodeItem(a.id)->bodyRect().height(), fitted);
        EXPECT_EQ(canvas.nodeItem(c.id)->bodyRect().height(), fitted);
    }
    EXPECT_EQ(stored(a.id)->height, 30);
    // A new label lays out again: the view takes the record's height and grows from there.
    model::NodeChanges shorter;
    shorter.label = QStringLiteral("Short");
    stores().nodes().updateMindMapNode(stored(a.id)->copyNode(shorter));
    settle();
    EXPECT_LT(canvas.nodeItem(a.id)->bodyRect().height(), fitted);
}

TEST_F(BrainstormCanvasTest, NodeViewsStackInListOrderBeyondAHundredNodes)
{
    // The scene holds the views in groups of places in the list: views on one spot stack in
    // list order across the groups, also after the nodes in front are deleted (the places of the
    // rest shift into other groups) and brought back.
    const QString b = addBrainstorm();
    for (int i = 0; i < 230; ++i)
        addNode(b, 0, 0, {}, 100, 60);
    auto &canvas = openCanvas();
    canvas.viewportControl().setViewport({{400, 300}, 1});
    settle();
    const QPointF spot = canvas.canvasView()->mapToScene(QPoint(450, 330));
    auto expectListOrderOnTop = [&](qsizetype count) {
        QStringList listed;
        for (const auto &n : canvas.shownNodes().nodes())
            listed.prepend(n.id); // the last in the list on top
        QStringList stacked;
        for (QGraphicsItem *item : canvas.canvasScene()->items(spot))
            if (const auto *node = dynamic_cast<NodeItem *>(item))
                stacked.append(node->inputs().node.id);
        ASSERT_EQ(listed.size(), count);
        EXPECT_EQ(stacked, listed);
        const NodeItem *top = canvas.canvasScene()->nodeBodyAt(spot);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->inputs().node.id, listed.first());
    };
    expectListOrderOnTop(230);

    QStringList front;
    for (qsizetype i = 0; i < 57; ++i)
        front.append(canvas.shownNodes().nodes().at(i).id);
    canvas.selection().setIds(front);
    settle();
    canvas.commands().deleteSelectedNodes();
    settle();
    expectListOrderOnTop(173);
    // Undone, the nodes come back with new views among the kept ones.
    canvas.commands().undo();
    settle();
    expectListOrderOnTop(230);
}

TEST_F(BrainstormCanvasTest, ViewportIsKeptPerBrainstorm)
{
    const QString a = addBrainstorm("A");
    const QString b = addBrainstorm("B");
    stores().uiStatePut(viewportKey(b), store::Value::doubleList({120, -40, 2.5}));
    stores().setSelectedBrainstormId(a);
    auto &canvas = openCanvas();
    EXPECT_EQ(canvas.viewportControl().viewport(), Viewport {});
    EXPECT_EQ(canvas.viewportControl().keeper().ownerId(), a);

    // The wheel zooms about the pointer.
    const QPoint at(400, 300);
    const QPointF under = canvas.viewportControl().viewport().toCanvas(at);
    QWheelEvent wheel(
        at, canvas.mapToGlobal(at), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport(), &wheel);
    EXPECT_NEAR(canvas.viewportControl().viewport().zoom, std::exp(120 * 0.0016), 1e-9);
    const QPointF back = canvas.viewportControl().viewport().toScreen(under);
    EXPECT_NEAR(back.x(), 400, 1e-9);
    EXPECT_NEAR(back.y(), 300, 1e-9);
    const Viewport zoomedA = canvas.viewportControl().viewport();

    stores().setSelectedBrainstormId(b);
    settle();
    EXPECT_EQ(decodeViewport(stores().uiStateGet(viewportKey(a))), zoomedA); // at once
    EXPECT_EQ(canvas.viewportControl().viewport(), Viewport({{120, -40}, 2.5}));

    stores().setSelectedBrainstormId(a);
    settle();
    EXPECT_EQ(canvas.viewportControl().viewport(), zoomedA);

    // Closing the screen saves the view once more.
    canvas.viewportControl().setViewport({{7, 8}, 0.5});
    m_canvas.reset();
    EXPECT_EQ(decodeViewport(stores().uiStateGet(viewportKey(a))), Viewport({{7, 8}, 0.5}));
}

TEST_F(BrainstormCanvasTest, AnEarlyTickOfTheSaveTimerWaitsOnInsteadOfGivingUp)
{
    const QString a = addBrainstorm("A");
    auto &canvas = openCanvas();
    canvas.viewportControl().setViewport({{30, 40}, 1.25});
    auto *timer = canvas.findChild<QTimer *>(QStringLiteral("viewportSave"));
    ASSERT_TRUE(timer);
    ASSERT_TRUE(timer->isActive());
    // Timers may fire a little before their time: the save is not due yet, so the timer waits
    // for what is left.
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_TRUE(stores().uiStateGet(viewportKey(a)).isNull());
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 2000));
    EXPECT_EQ(decodeViewport(stores().uiStateGet(viewportKey(a))), Viewport({{30, 40}, 1.25}));
}

TEST_F(BrainstormCanvasTest, AHeldZoomKeyStopsWhenTheKeysGoElsewhere)
{
    addBrainstorm();
    auto &canvas = openCanvas();
    auto *delay = canvas.findChild<QTimer *>(QStringLiteral("zoomRepeatDelay"));
    auto *tick = canvas.findChild<QTimer *>(QStringLiteral("zoomRepeatTick"));
    ASSERT_TRUE(delay && tick);
    const std::function<void()> leaves[] = {
        [&] { canvas.canvasView()->clearFocus(); },
        [&] {
            // Another window becomes active; the key's release goes there.
            QWidget other;
            other.show();
            QApplication::setActiveWindow(&other);
            QCoreApplication::processEvents();
        },
    };
    for (const auto &leave : leaves) {
        QApplication::setActiveWindow(&canvas);
        canvas.canvasView()->setFocus();
        QTest::keyPress(canvas.canvasView(), Qt::Key_W, Qt::AltModifier);
        ASSERT_TRUE(delay->isActive());
        QMetaObject::invokeMethod(delay, "timeout"); // the repeat has begun
        ASSERT_TRUE(tick->isActive());
        const double zoom = canvas.viewportControl().viewport().zoom;
        leave();
        EXPECT_FALSE(delay->isActive());
        EXPECT_FALSE(tick->isActive());
        EXPECT_DOUBLE_EQ(canvas.viewportControl().viewport().zoom, zoom);
    }
}

TEST_F(BrainstormCanvasTest, ADragOfFilesIsNotInvitedWhileTheCanvasCannotTakeThem)
{
    addBrainstorm();
    auto &canvas = openCanvas();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(m_tmp.filePath("picture.png"))});
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(canvas.acceptDrops());
}

TEST_F(BrainstormCanvasTest, KeysDeleteTheSelectionAndEscapeLeavesModes)
{
    const QString b = addBrainstorm();
    const auto one = addNode(b, 0, 0, "one");
    auto two = addNode(b, 300, 0, "two");
    model::NodeChanges link;
    link.connections = QStringList {one.id + ":right:left:3"};
    stores().nodes().updateMindMapNode(two.copyNode(link));
    auto &canvas = openCanvas();

    // With a selected connection, Delete removes only the connection.
    canvas.selection().setIds({one.id});
    canvas.selection().setConnection(
        ConnectionRef {two.id, model::ConnectionSide::right, one.id, model::ConnectionSide::left});
    settle();
    QTest::keyClick(viewport(), Qt::Key_Delete);
    settle();
    EXPECT_TRUE(stored(two.id)->connections.isEmpty());
    EXPECT_TRUE(stored(one.id));
    EXPECT_EQ(canvas.selection().connection(), std::nullopt);

    QTest::keyClick(viewport(), Qt::Key_Backspace);
    settle();
    EXPECT_FALSE(stored(one.id));
    EXPECT_TRUE(canvas.selection().ids().isEmpty());

    canvas.selection().setIds({two.id});
    canvas.pointerInput().machine().setMarquee(QPointF(1, 1), QPointF(50, 50));
    canvas.pen().setMode(true);
    canvas.pen().setEraser(true);
    QTest::keyClick(viewport(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(canvas.selection().ids().isEmpty());
    EXPECT_FALSE(canvas.pointerInput().state().marqueeActive);
    EXPECT_FALSE(canvas.pen().mode());
    EXPECT_TRUE(stored(two.id)); // Escape deletes nothing
}

TEST_F(BrainstormCanvasTest, HintShowsTheBindingAndDraftsMoveOnlyTheView)
{
    const QString b = addBrainstorm();
    // The bindings of the application, rebound once the canvas shows.
    ui::ShortcutBindingsNotifier bindings(ui::effectiveShortcutBindings(model::UserSettings {}));
    ui::setShortcutBindingsContext(qApp, &bindings);
    struct Restore
    {
        ~Restore() { ui::setShortcutBindingsContext(qApp, nullptr); }
    } restore;
    auto &canvas = openCanvas();
    QLabel *hint = nullptr;
    for (auto *l : canvas.findChildren<QLabel *>())
        if (l->text().startsWith("Double-click or "))
            hint = l;
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), "Double-click or Shift+A for a new node");
    EXPECT_TRUE(hint->isVisible());
    ui::ShortcutBindings rebound = bindings.value();
    rebound["brainstorm.addNode"] = ui::defaultBinding(0x70011, ui::ModifierFlags {.alt = true});
    bindings.set(rebound);
    settle();
    EXPECT_EQ(hint->text(), "Double-click or Alt+N for a new node");

    const auto n = addNode(b, 10, 10, "drafted");
    settle();
    EXPECT_FALSE(hint->isVisible());
    const double nan = std::nan("");
    canvas.setRemoteDrafts(
        {{n.id, NodeDraft {n.id, 500.0, nan, 1e12, std::nullopt, std::nullopt, std::nullopt, 4}}});
    settle();
    ASSERT_EQ(canvas.shownNodes().nodes().size(), 1);
    const auto shown = canvas.shownNodes().nodes().first();
    EXPECT_DOUBLE_EQ(shown.x, 500);
    EXPECT_DOUBLE_EQ(shown.y, 10); // not finite: ignored
    EXPECT_DOUBLE_EQ(shown.width, 140); // absurd: ignored
    EXPECT_EQ(shown.fillColorIndex, 4);
    EXPECT_DOUBLE_EQ(stored(n.id)->x, 10); // the stored node is untouched
}

TEST_F(BrainstormCanvasTest, ACoWorkersDragMovesItsNodeAtOnceAndDrawsAsATakeOfEveryNode)
{
    const QString b = addBrainstorm();
    const QString other = addBrainstorm(QStringLiteral("Other"));
    const auto a = addNode(b, 100, 100, "a");
    model::NewNode linked;
    linked.mindmapId = b;
    linked.x = 420;
    linked.y = 140;
    linked.label = QStringLiteral("c");
    linked.connections = {a.id + QStringLiteral(":left:right")};
    const auto c = *stores().nodes().createMindMapNode(linked);
    stores().setSelectedBrainstormId(b);
    auto &canvas = openCanvas();
    canvas.selection().setIds({a.id});
    settle();

    // Each draft of a drag moves the node's view at once, without a rebuild of the others.
    QSignalSpy rebuilds(&canvas, &BrainstormCanvas::rebuilt);
    for (const QPointF to : {QPointF(300, 260), QPointF(320, 330)}) {
        NodeDraft draft;
        draft.itemId = a.id;
        draft.x = to.x();
        draft.y = to.y();
        canvas.setRemoteDrafts({{a.id, draft}});
        ASSERT_TRUE(canvas.shownNodes().node(a.id));
        EXPECT_EQ(
            QPointF(canvas.shownNodes().node(a.id)->x, canvas.shownNodes().node(a.id)->y), to);
        EXPECT_EQ(canvas.nodeItem(a.id)->inputs().node.x, to.x());
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    EXPECT_EQ(rebuilds.count(), 0);
    EXPECT_DOUBLE_EQ(stored(a.id)->x, 100); // the stored node is untouched
    const QImage inPlace = canvas.grab().toImage();

    // The node list changes elsewhere: every node is taken again, and nothing on screen moves
    // (the connection to c, the minimap, the selected node's panels).
    addNode(other, 0, 0, "elsewhere");
    settle();
    ASSERT_GE(rebuilds.count(), 1);
    EXPECT_EQ(canvas.shownNodes().node(c.id)->x, 420);
    EXPECT_TRUE(canvas.grab().toImage() == inPlace);
}

TEST_F(BrainstormCanvasTest, PenDrawsARectangleThatIsStoredAsItsShape)
{
    addBrainstorm();
    auto &canvas = openCanvas();
    auto time = std::make_unique<testing::FakePenTime>();
    testing::FakePenTime *clock = time.get();
    canvas.pen().layer().setTime(std::move(time));
    canvas.pen().setMode(true);
    settle();

    // 200 × 120 px, clockwise from the top-left corner, an event every 8 ms: slowing down into
    // each corner and lingering there a little, as a hand does.
    const QList<QPointF> corners {{300, 200}, {500, 200}, {500, 320}, {300, 320}, {300, 200}};
    const auto moveTo = [&](QPointF p) {
        clock->advanceMs(8);
        QTest::mouseMove(viewport(), p.toPoint());
    };
    QTest::mousePress(viewport(), Qt::LeftButton, {}, corners[0].toPoint());
    for (int side = 0; side < 4; ++side) {
        for (int i = 1; i <= 20; ++i) {
            const double t = i / 20.0;
            moveTo(corners[side] + (corners[side + 1] - corners[side]) * (t * t * (3 - 2 * t)));
        }
        for (int i = 0; side < 3 && i < 12; ++i)
            moveTo(corners[side + 1] + QPointF(i % 2, 0));
    }
    ASSERT_TRUE(canvas.pen().layer().strokeInProgress());
    // The pen rests: recognised, morphed and held.
    clock->advanceMs(PenLayer::kIdleMs + PenLayer::kMorphMs + 100);
    EXPECT_TRUE(canvas.pen().layer().shapeHeld());
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, corners[0].toPoint());
    settle();

    ASSERT_EQ(canvas.shownNodes().nodes().size(), 1);
    const auto node = canvas.shownNodes().nodes().first();
    EXPECT_EQ(node.shape, "pen");
    EXPECT_EQ(node.size, "rechteck");
    EXPECT_EQ(node.penPoints, "0,0 1,1");
    EXPECT_EQ(node.label, "");
    EXPECT_EQ(node.strokeWidth, 3);
    EXPECT_EQ(node.colorIndex, qint64(0xFFFFFFFF));
    EXPECT_NEAR(node.x, 300, 8);
    EXPECT_NEAR(node.y, 200, 8);
    EXPECT_NEAR(node.width, 200, 16);
    EXPECT_NEAR(node.height, 120, 16);
    EXPECT_EQ(canvas.undoHistory().undoCount(*canvas.currentBrainstormId()), 1);
    EXPECT_FALSE(canvas.pen().layer().strokeInProgress());
}

} // namespace
} // namespace tav::brainstorm
