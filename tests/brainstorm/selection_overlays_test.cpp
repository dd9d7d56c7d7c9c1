// The selection frame and the node style toolbar on the canvas screen, driven with QTest: a
// frame drag or a handle drag is one undo step, a pick stores the colour on the stored nodes,
// and a viewer starts none of these.
#include "brainstorm/logic/editing/undo_history.h"
#include "brainstorm/logic/panels/style_toolbar_rules.h"
#include "brainstorm/panels/node_style_toolbar.h"
#include "brainstorm/panels/selection_frame.h"
#include "brainstorm/panels/zoom_badge.h"
#include "brainstorm/scene/canvas_scene.h"
#include "brainstorm/scene/node/node_item.h"
#include "canvas_view_fixture.h"
#include "ui/color/color_picker_popover.h"
#include "ui/color/color_picker_rules.h"
#include "ui/color/color_tile.h"
#include "ui/theme/view_context.h"

#include <QSignalSpy>

namespace tav::brainstorm {
namespace {

class SelectionOverlaysTest : public testing::CanvasFixture
{
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        brainstorm = addBrainstorm();
    }

    BrainstormCanvas &openWith(const QStringList &selection, Viewport viewport = {})
    {
        auto &canvas = openCanvas();
        canvas.viewportControl().setViewport(viewport);
        canvas.selection().setIds(selection);
        settle();
        return canvas;
    }
    model::BrainstormNode addStroke(const char *kind, double x, double y, double w, double h)
    {
        model::NewNode v;
        v.mindmapId = brainstorm;
        v.shape = QStringLiteral("pen");
        v.size = QString::fromLatin1(kind);
        v.penPoints = QStringLiteral("0,0 0.5,1 1,0");
        v.x = x;
        v.y = y;
        v.width = w;
        v.height = h;
        return *stores().nodes().createMindMapNode(v);
    }
    int undoSteps() { return m_canvas->undoHistory().undoCount(brainstorm); }
    QRectF storedBox(const QString &id)
    {
        const auto n = stored(id);
        return n ? QRectF(n->x, n->y, n->width, n->height) : QRectF();
    }
    // Presses at from, moves to each point in turn and releases at the last one.
    void drag(QPoint from, const QList<QPoint> &path)
    {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
        for (const QPoint &p : path)
            QTest::mouseMove(viewport(), p);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, path.isEmpty() ? from : path.last());
        settle();
    }
    // The signed-in user becomes a viewer of a team space holding the brainstorm.
    void makeViewerSpace()
    {
        model::Space team;
        team.id = QStringLiteral("team");
        team.name = QStringLiteral("Team");
        team.members
            = {model::SpaceMember {"u1", "Ann", "ann@x.org", "viewer", false, std::nullopt}};
        stores().spaceRepository().put(team);
        stores().spaces().reloadSpaces();
        stores().setCurrentSpace(team.id);
        brainstorm = addBrainstorm(QStringLiteral("Shared"));
        stores().setSelectedBrainstormId(brainstorm);
    }

    QString brainstorm;
};

TEST_F(SelectionOverlaysTest, DraggingTheFrameMovesEveryNodeAsOneUndoStep)
{
    const auto a = addNode(brainstorm, 100, 300, QStringLiteral("a"));
    const auto b = addNode(brainstorm, 400, 300, QStringLiteral("b"));
    const auto c = addNode(brainstorm, 250, 450, QStringLiteral("c"));
    const auto other = addNode(brainstorm, 800, 800, QStringLiteral("other"));
    auto &canvas = openWith({a.id, b.id, c.id}, {{0, 0}, 0.5});
    SelectionFrame *frame = canvas.panels().selectionFrame();
    ASSERT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->labelText(), QStringLiteral("3 selected"));
    const int before = undoSteps();

    // At zoom 0.5 the nodes show at half their canvas place; (150, 170) is inside the frame
    // between a and b. The pointer goes (100, 40) in several moves.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, QPoint(150, 170));
    ASSERT_TRUE(canvas.commands().multiEditStart());
    // The drag's frames move the nodes without rebuilding the whole canvas (the start's undo
    // step has rebuilt it once).
    QCoreApplication::processEvents();
    QSignalSpy rebuilds(&canvas, &BrainstormCanvas::rebuilt);
    QTest::mouseMove(viewport(), QPoint(190, 180));
    QTest::mouseMove(viewport(), QPoint(250, 210));
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilds.count(), 0);
    // During the drag the nodes move only on screen.
    EXPECT_EQ(canvas.nodeItem(a.id)->pos().x(), 300 - kNodeMargin);
    EXPECT_EQ(storedBox(a.id), QRectF(100, 300, 140, 60));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, QPoint(250, 210));
    settle();

    EXPECT_FALSE(canvas.commands().multiEditStart());
    EXPECT_EQ(storedBox(a.id), QRectF(300, 380, 140, 60));
    EXPECT_EQ(storedBox(b.id), QRectF(600, 380, 140, 60));
    EXPECT_EQ(storedBox(c.id), QRectF(450, 530, 140, 60));
    EXPECT_EQ(storedBox(other.id), QRectF(800, 800, 140, 60));
    EXPECT_EQ(undoSteps(), before + 1);
    // The views stay where the drag left them (no glide back and forth).
    EXPECT_EQ(canvas.nodeItem(a.id)->liveBox(), (LiveBox {300, 380, 140, 60}));
    EXPECT_EQ(canvas.nodeItem(a.id)->pos(), QPointF(300 - kNodeMargin, 380 - kNodeMargin));

    // One undo brings all three back.
    ASSERT_TRUE(canvas.undoHistory().undo());
    settle();
    EXPECT_EQ(storedBox(a.id), QRectF(100, 300, 140, 60));
    EXPECT_EQ(storedBox(b.id), QRectF(400, 300, 140, 60));
    EXPECT_EQ(storedBox(c.id), QRectF(250, 450, 140, 60));
}

TEST_F(SelectionOverlaysTest, AClickOnTheFrameLeavesNoUndoStep)
{
    const auto a = addNode(brainstorm, 100, 300, QStringLiteral("a"));
    const auto b = addNode(brainstorm, 400, 300, QStringLiteral("b"));
    openWith({a.id, b.id});
    const int before = undoSteps();
    drag(QPoint(300, 330), {});
    EXPECT_EQ(undoSteps(), before);
    EXPECT_EQ(storedBox(a.id), QRectF(100, 300, 140, 60));
    // The press went to the frame, not to the canvas: the selection stays.
    EXPECT_EQ(m_canvas->selection().ids(), QStringList({a.id, b.id}));
}

TEST_F(SelectionOverlaysTest, AHandleDragScalesAboutTheJointCentre)
{
    const auto a = addNode(brainstorm, 0, 0, QStringLiteral("a"), 100, 50);
    const auto b = addNode(brainstorm, 200, 0, QStringLiteral("b"), 100, 50);
    auto &canvas = openWith({a.id, b.id}, {{100, 200}, 1.0});
    // The joint box shows at (100, 200)–(400, 250): the frame's bottom-right corner is (408,
    // 258) and its centre (250, 225). Twice as far from the centre is factor 2.
    const int before = undoSteps();
    drag(QPoint(408, 258), {QPoint(480, 270), QPoint(566, 291)});
    EXPECT_EQ(storedBox(a.id), QRectF(-150, -25, 200, 100));
    EXPECT_EQ(storedBox(b.id), QRectF(250, -25, 200, 100));
    EXPECT_EQ(undoSteps(), before + 1);
    // The frame follows the scaled nodes.
    EXPECT_EQ(canvas.panels().selectionFrame()->pos(), QPointF(-150, -25));
}

TEST_F(SelectionOverlaysTest, FrameShowsForStrokesButNotForALoneCurve)
{
    const auto rect = addStroke("rechteck", 100, 300, 80, 60);
    const auto curve = addStroke("kurve", 300, 300, 80, 60);
    const auto text = addNode(brainstorm, 500, 300);
    auto &canvas = openWith({rect.id});
    EXPECT_TRUE(canvas.panels().selectionFrame()->isVisible());
    EXPECT_EQ(canvas.panels().selectionFrame()->labelText(), QStringLiteral("1 selected"));
    // Only strokes: the bar offers the ink swatch alone.
    EXPECT_FALSE(
        canvas.panels().styleToolbar()->fillSwatch()->isVisibleTo(canvas.panels().styleToolbar()));
    canvas.selection().setIds({curve.id});
    settle();
    EXPECT_FALSE(canvas.panels().selectionFrame()->isVisible());
    canvas.selection().setIds({text.id});
    settle();
    EXPECT_FALSE(canvas.panels().selectionFrame()->isVisible());
    EXPECT_TRUE(
        canvas.panels().styleToolbar()->fillSwatch()->isVisibleTo(canvas.panels().styleToolbar()));
    canvas.selection().setIds({curve.id, text.id});
    settle();
    EXPECT_TRUE(canvas.panels().selectionFrame()->isVisible());
}

TEST_F(SelectionOverlaysTest, APickStoresTheColourOnTheStoredNodesAsOneStep)
{
    const auto a = addNode(brainstorm, 100, 400, QStringLiteral("a"));
    const auto b = addNode(brainstorm, 400, 400, QStringLiteral("b"));
    auto &canvas = openWith({a.id, b.id});
    // A co-worker drags a and previews a colour on it: the pick must not store their draft.
    NodeDraft draft;
    draft.itemId = a.id;
    draft.x = 999;
    draft.colorIndex = 6;
    canvas.setRemoteDrafts({{a.id, draft}});
    settle();
    NodeStyleToolbar *bar = canvas.panels().styleToolbar();
    ASSERT_TRUE(bar->isVisible());
    // Room above the nodes: the bar stands above them, its bottom centre 8 px over their top.
    EXPECT_FALSE(bar->placement().below);
    EXPECT_EQ(bar->geometry().bottom() + 1, 368);

    QTest::mouseClick(bar->fillSwatch(), Qt::LeftButton);
    ASSERT_EQ(bar->openPanel(), true);
    ASSERT_TRUE(bar->picker());
    const int before = undoSteps();
    const int index = ui::offeredPaletteIndices().at(2);
    QTest::mouseClick(bar->picker()->paletteTiles().at(2), Qt::LeftButton);
    settle();

    EXPECT_FALSE(bar->openPanel());
    EXPECT_EQ(undoSteps(), before + 1);
    for (const auto &id : {a.id, b.id}) {
        EXPECT_EQ(stored(id)->fillColorIndex, index);
        EXPECT_EQ(stored(id)->colorIndex, 0) << "the outline stays as stored";
    }
    EXPECT_EQ(stored(a.id)->x, 100);

    // "No border" clears the outline of both in one more step.
    QTest::mouseClick(bar->borderSwatch(), Qt::LeftButton);
    ASSERT_EQ(bar->openPanel(), false);
    QTest::mouseClick(bar->picker()->noColorTile(), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored(a.id)->colorIndex, -1);
    EXPECT_EQ(stored(b.id)->colorIndex, -1);
    EXPECT_EQ(undoSteps(), before + 2);
}

TEST_F(SelectionOverlaysTest, HoverPreviewsOnTheSelectionAndDraftsOnlyForOneNode)
{
    const auto a = addNode(brainstorm, 100, 400, QStringLiteral("a"));
    const auto b = addNode(brainstorm, 400, 400, QStringLiteral("b"));
    auto &canvas = openWith({a.id, b.id});
    QSignalSpy drafts(&canvas, &BrainstormCanvas::itemDraftRelayed);
    canvas.panels().styleToolbar()->pressSwatch(false);
    ui::ColorTile *tile = canvas.panels().styleToolbar()->picker()->paletteTiles().at(1);
    const int index = ui::offeredPaletteIndices().at(1);
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(tile, &enter);
    settle();
    EXPECT_EQ(canvas.nodeItem(a.id)->inputs().previewBorderColorIndex, index);
    EXPECT_EQ(canvas.nodeItem(b.id)->inputs().previewBorderColorIndex, index);
    EXPECT_EQ(drafts.count(), 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tile, &leave);
    settle();
    EXPECT_FALSE(canvas.nodeItem(a.id)->inputs().previewBorderColorIndex);

    // One node: co-workers see the preview, and its end.
    canvas.selection().setIds({a.id});
    settle();
    QApplication::sendEvent(tile, &enter);
    ASSERT_EQ(drafts.count(), 1);
    EXPECT_EQ(drafts.at(0).at(0).value<NodeDraft>().colorIndex, index);
    QApplication::sendEvent(tile, &leave);
    ASSERT_EQ(drafts.count(), 2);
    EXPECT_FALSE(drafts.at(1).at(0).value<NodeDraft>().colorIndex);
    // Nothing was stored.
    EXPECT_EQ(stored(a.id)->colorIndex, 0);
}

TEST_F(SelectionOverlaysTest, TheBarStandsBelowNodesNearTheTopAndHidesDuringAResize)
{
    const auto a = addNode(brainstorm, 100, 100, QStringLiteral("a"));
    auto &canvas = openWith({a.id});
    NodeStyleToolbar *bar = canvas.panels().styleToolbar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->placement().below);
    // One node: the bar keeps clear of its rotate handles.
    EXPECT_EQ(bar->geometry().top(), 100 + 60 + int(kStyleBarGapPastHandlesUnits) + 8);
    // The panel opens downwards, away from the node: the row stays on top.
    bar->pressSwatch(true);
    EXPECT_EQ(bar->barBox()->y(), 0);
    // The panel is wider than the row: beside the row the pointer reaches the canvas.
    QWidget *beside = canvas.childAt(bar->mapTo(&canvas, QPoint(2, 19)));
    EXPECT_TRUE(beside != bar && !bar->isAncestorOf(beside));
    EXPECT_TRUE(bar->isAncestorOf(canvas.childAt(bar->mapTo(&canvas, QPoint(2, 60)))));

    canvas.nodeLiveBounds(a.id, QRectF(100, 100, 200, 80));
    EXPECT_FALSE(bar->isVisible());
    canvas.nodeLiveEnded(a.id);
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(SelectionOverlaysTest, AFailedWriteIsLoggedAndTheCanvasKeepsGoing)
{
    const auto a = addNode(brainstorm, 100, 300, QStringLiteral("a"));
    const auto b = addNode(brainstorm, 400, 300, QStringLiteral("b"));
    auto &canvas = openWith({a.id, b.id});
    QTest::mousePress(viewport(), Qt::LeftButton, {}, QPoint(300, 330));
    QTest::mouseMove(viewport(), QPoint(340, 360));
    // The storage goes away under the drag: the writes at its end fail.
    m_profiles->close();
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, QPoint(340, 360));
    settle();
    EXPECT_FALSE(canvas.commands().multiEditStart());
    QFile log(*logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Knotenpositionen konnten nicht gespeichert werden"));
    // A style pick as well.
    canvas.commands().applyStyleChange(
        StyleChange {true, 3}, canvas.panels().styleToolbar()->nodes());
    EXPECT_TRUE(log.readAll().contains("Knoten konnten nicht gespeichert werden"));
}

TEST_F(SelectionOverlaysTest, AViewerStartsNoGestureThatChangesNodes)
{
    makeViewerSpace();
    const auto a = addNode(brainstorm, 100, 300, QStringLiteral("a"));
    const auto b = addNode(brainstorm, 400, 300, QStringLiteral("b"));
    auto &canvas = openWith({a.id, b.id});
    stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
    ASSERT_FALSE(stores().canEdit());
    settle();
    ASSERT_TRUE(canvas.panels().selectionFrame()->isVisible());
    NodeStyleToolbar *bar = canvas.panels().styleToolbar();
    ASSERT_TRUE(bar->isVisible());

    // Nothing moves on screen either while the pointer is down.
    QList<QRectF> seen;
    auto dragWatching = [&](QPoint from, const QList<QPoint> &path) {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
        for (const QPoint &p : path) {
            QTest::mouseMove(viewport(), p);
            for (const auto &id : {a.id, b.id}) {
                const NodeItem *item = canvas.nodeItem(id);
                seen << QRectF(item->pos() + QPointF(kNodeMargin, kNodeMargin),
                    QSizeF(item->liveBox().width, item->liveBox().height));
            }
        }
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, path.last());
    };
    const struct
    {
        const char *name;
        std::function<void()> gesture;
    } gestures[] = {
        {"frame move",
            [&] {
                dragWatching(QPoint(300, 330), {QPoint(340, 360), QPoint(400, 400)});
            }},
        {"handle scale",
            [&] {
                dragWatching(QPoint(548, 368), {QPoint(600, 400), QPoint(700, 450)});
            }},
        {"style pick",
            [&] {
                bar->pressSwatch(true);
                QTest::mouseClick(bar->picker()->paletteTiles().at(3), Qt::LeftButton);
            }},
        {"delete", [&] { QTest::mouseClick(bar->deleteButton(), Qt::LeftButton); }},
    };
    for (const auto &g : gestures) {
        g.gesture();
        settle();
        EXPECT_FALSE(canvas.commands().multiEditStart()) << g.name;
        EXPECT_EQ(undoSteps(), 0) << g.name;
        EXPECT_EQ(storedBox(a.id), QRectF(100, 300, 140, 60)) << g.name;
        EXPECT_EQ(storedBox(b.id), QRectF(400, 300, 140, 60)) << g.name;
        EXPECT_EQ(stored(a.id)->fillColorIndex, -1) << g.name;
    }
    for (const QRectF &box : seen)
        EXPECT_TRUE(box == QRectF(100, 300, 140, 60) || box == QRectF(400, 300, 140, 60))
            << box.x();
    // A viewer may still look: the panels open and preview.
    bar->pressSwatch(false);
    EXPECT_EQ(bar->openPanel(), false);
}

TEST_F(SelectionOverlaysTest, TheZoomBadgeShowsThePercentAndAClickGoesBackTo100)
{
    auto &canvas = openWith({}, {{120, -40}, 0.347});
    ZoomBadge badge([&canvas] { canvas.viewportControl().resetZoom(); });
    QSignalSpy clicks(&badge, &ZoomBadge::clicked);
    badge.setZoom(canvas.viewportControl().viewport().zoom);
    EXPECT_EQ(badge.text(), QStringLiteral("35%"));
    EXPECT_EQ(badge.size(), QSize(56, 28));
    EXPECT_EQ(badge.toolTip(), QStringLiteral("Zoom to 100 % (click)"));
    EXPECT_EQ(badge.backgroundColor(), QColor(Qt::transparent));
    badge.show();
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(&badge, &enter);
    EXPECT_EQ(badge.backgroundColor(), ui::appThemeOf(&badge).palette.hover);
    EXPECT_EQ(badge.textColor(), ui::appThemeOf(&badge).palette.text);

    QTest::mouseClick(&badge, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    // The zoom is 1 and the canvas origin stays where it was on the screen.
    EXPECT_EQ(canvas.viewportControl().viewport(), (Viewport {{120, -40}, 1.0}));
}

} // namespace
} // namespace tav::brainstorm
