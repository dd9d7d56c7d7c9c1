// The canvas far out, where it draws the node views as boxes itself: the same pixels as the views
// drew themselves, the pointer still finds the views, and a selection made far out is the views'
// when zoomed back in. And the layer beneath the views copied between frames that share its
// inputs.
#include "brainstorm/panels/node_panel.h"
#include "brainstorm/panels/selection_frame.h"
#include "brainstorm/scene/canvas_scene.h"
#include "brainstorm/scene/node/node_item.h"
#include "canvas_view_fixture.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_palette.h"

#include <QImage>
#include <QPainter>

#include <numbers>

namespace tav::brainstorm {
namespace {

class CanvasFarViewTest : public testing::CanvasFixture
{
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        brainstorm = addBrainstorm();
        // A grid of 9 × 8 nodes in several colours, each connected to its left neighbour, with a
        // turned node and two nodes lying over others (also across groups of views).
        QString previous;
        for (int i = 0; i < 72; ++i) {
            model::NewNode v;
            v.mindmapId = brainstorm;
            v.x = (i % 9) * 190.0 + (i == 40 ? 60 : 0);
            v.y = (i / 9) * 110.0 + (i == 40 ? 30 : 0);
            v.width = 140;
            v.height = 60;
            v.colorIndex = i % 5;
            v.label = QStringLiteral("N%1").arg(i);
            if (!previous.isEmpty() && i % 9 != 0)
                v.connections = QStringList {previous + QStringLiteral(":right:left")};
            previous = stores().nodes().createMindMapNode(v)->id;
            ids.append(previous);
        }
        model::NodeChanges turn;
        turn.rotation = std::numbers::pi / 6;
        stores().nodes().updateMindMapNode(stored(ids.at(13))->copyNode(turn));
        model::NewNode over;
        over.mindmapId = brainstorm;
        over.x = 100;
        over.y = 40;
        over.width = 300;
        over.height = 120;
        over.colorIndex = 3;
        ids.append(stores().nodes().createMindMapNode(over)->id);
    }

    // The canvas rendered at a pixel ratio, through a painter moved by an offset (a part of a
    // pixel makes the canvas draw its boxes through the painter rather than into pixels).
    QImage shot(qreal dpr = 1, QPointF offset = {})
    {
        for (const QString &id : std::as_const(ids))
            if (NodeItem *item = m_canvas->nodeItem(id))
                item->finishAnimations();
        QImage image(m_canvas->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(offset);
        m_canvas->render(&painter);
        return image;
    }
    // The same frame with every view drawing itself (the scene told the zoom is not far).
    QImage shotDrawnByViews(qreal dpr = 1, QPointF offset = {})
    {
        m_canvas->canvasScene()->setZoom(kFarNodeZoom);
        QImage image = shot(dpr, offset);
        m_canvas->canvasScene()->setZoom(m_canvas->viewportControl().viewport().zoom);
        return image;
    }
    // A real Shift band from an empty corner over every node, far out at zoom 0.1.
    void bandOverEveryNodeFarOut()
    {
        m_canvas->viewportControl().setViewport({{20, 20}, 0.1});
        settle();
        QTest::mousePress(viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
        QTest::mouseMove(viewport(), QPoint(300, 200));
        QTest::mouseMove(viewport(), QPoint(600, 400));
        QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(600, 400));
        settle();
    }
    QPoint screenOf(const QString &id)
    {
        const NodeItem *item = m_canvas->nodeItem(id);
        return m_canvas->canvasView()->mapFromScene(item->mapToScene(item->bodyRect().center()));
    }

    QString brainstorm;
    QStringList ids;
};

TEST_F(CanvasFarViewTest, FarOutTheCanvasDrawsWhatTheViewsDrewPixelForPixel)
{
    auto &canvas = openCanvas();
    const struct
    {
        const char *name;
        double zoom;
        QStringList selection;
        bool drawnByLayer;
    } cases[] = {
        {"nothing selected", 0.12, {}, true},
        {"several selected", 0.12, ids.mid(5, 40), true},
        {"several, another zoom", 0.2, ids.mid(0, 30) + ids.mid(60), true},
        // A sole selection draws itself, with its handles.
        {"one selected", 0.12, {ids.at(20)}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        canvas.viewportControl().setViewport({{30.5, 20.25}, c.zoom});
        canvas.selection().setIds(c.selection);
        settle();
        EXPECT_EQ(canvas.nodeItem(ids.at(20))->isDrawnByLayer(), c.drawnByLayer);
        EXPECT_TRUE(canvas.nodeItem(ids.at(50))->isDrawnByLayer());
        const QImage far = shot();
        EXPECT_TRUE(far == shotDrawnByViews());
        EXPECT_TRUE(canvas.nodeItem(ids.at(50))->isDrawnByLayer());
    }
    // At twice the pixels, and through a painter off the pixel grid.
    canvas.viewportControl().setViewport({{30.5, 20.25}, 0.15});
    canvas.selection().setIds(ids.mid(3, 30));
    settle();
    EXPECT_TRUE(shot(2) == shotDrawnByViews(2));
    EXPECT_TRUE(shot(1, {0.5, 0.25}) == shotDrawnByViews(1, {0.5, 0.25}));
    // Near in every view draws itself.
    canvas.viewportControl().setViewport({{0, 0}, 1});
    settle();
    for (const QString &id : std::as_const(ids))
        EXPECT_FALSE(canvas.nodeItem(id)->isDrawnByLayer());
}

TEST_F(CanvasFarViewTest, FarOutTheBoxesFollowMovesSelectionsAndTheTheme)
{
    auto &canvas = openCanvas();
    canvas.viewportControl().setViewport({{30, 20}, 0.12});
    canvas.selection().setIds(ids.mid(0, 20));
    settle();
    ASSERT_TRUE(shot() == shotDrawnByViews());
    // A moved node among selected ones, then the selection changed around it.
    const auto node = stored(ids.at(10));
    ASSERT_TRUE(node);
    model::NodeChanges move;
    move.x = node->x + 230;
    stores().nodes().updateMindMapNode(node->copyNode(move));
    settle();
    EXPECT_TRUE(shot() == shotDrawnByViews());
    canvas.selection().setIds(ids.mid(8, 20));
    settle();
    EXPECT_TRUE(shot() == shotDrawnByViews());
    // Another theme: the cards (nodes without colours) and the rings take its colours.
    model::NodeChanges plain;
    plain.colorIndex = -1;
    plain.fillColorIndex = -1;
    for (const QString &id : std::as_const(ids))
        stores().nodes().updateMindMapNode(stored(id)->copyNode(plain));
    settle();
    const QImage dark = shot();
    ui::AppTheme light = ui::defaultAppTheme();
    light.palette = ui::presetPalette(QStringLiteral("hell"), false);
    canvas.setTheme(light);
    settle();
    const QImage lit = shot();
    EXPECT_FALSE(lit == dark);
    EXPECT_TRUE(lit == shotDrawnByViews());
}

TEST_F(CanvasFarViewTest, FarOutThePointerFindsTheViewsAndAClickSelects)
{
    auto &canvas = openCanvas();
    canvas.viewportControl().setViewport({{40, 40}, 0.15});
    settle();
    const QString target = ids.at(30);
    ASSERT_TRUE(canvas.nodeItem(target)->isDrawnByLayer());
    const QPointF spot = canvas.canvasView()->mapToScene(screenOf(target));
    const NodeItem *found = canvas.canvasScene()->nodeBodyAt(spot);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->nodeId(), target);

    QTest::mouseClick(viewport(), Qt::LeftButton, {}, screenOf(target));
    settle();
    EXPECT_EQ(canvas.selection().ids(), QStringList {target});
    // Selected alone it draws itself with its handles; the canvas still draws the others.
    EXPECT_FALSE(canvas.nodeItem(target)->isDrawnByLayer());
    EXPECT_TRUE(canvas.nodeItem(ids.at(70))->isDrawnByLayer());
    EXPECT_TRUE(shot() == shotDrawnByViews());
}

TEST_F(CanvasFarViewTest, ABandFarOutIsTheViewsSelectionBackNearIn)
{
    auto &canvas = openCanvas();
    bandOverEveryNodeFarOut();
    ASSERT_EQ(canvas.selection().ids().size(), ids.size());
    EXPECT_TRUE(shot() == shotDrawnByViews());

    // Near in, the views show the selection exactly as when it is made there.
    canvas.viewportControl().setViewport({{20, 20}, 1});
    settle();
    for (const QString &id : std::as_const(ids)) {
        EXPECT_TRUE(canvas.nodeItem(id)->inputs().isSelected);
        EXPECT_FALSE(canvas.nodeItem(id)->isDrawnByLayer());
    }
    const QImage afterFar = shot();
    canvas.selection().setIds({});
    settle();
    EXPECT_FALSE(shot() == afterFar);
    canvas.selection().setIds(ids);
    settle();
    EXPECT_TRUE(shot() == afterFar);

    // And the other way: a selection left far out is gone near in.
    canvas.viewportControl().setViewport({{20, 20}, 0.1});
    settle();
    canvas.selection().setIds({});
    settle();
    canvas.viewportControl().setViewport({{20, 20}, 1});
    settle();
    for (const QString &id : std::as_const(ids))
        EXPECT_FALSE(canvas.nodeItem(id)->inputs().isSelected);
    const QImage cleared = shot();
    canvas.selection().setIds(ids);
    settle();
    canvas.selection().setIds({});
    settle();
    EXPECT_TRUE(shot() == cleared);
}

TEST_F(CanvasFarViewTest, ABandFarOutDragsAsOneAndItsPanelsFollowTheShownNodes)
{
    auto &canvas = openCanvas();
    bandOverEveryNodeFarOut();
    ASSERT_EQ(canvas.selection().ids().size(), ids.size());
    EXPECT_TRUE(canvas.panels().selectionFrame()->isVisible());
    EXPECT_FALSE(canvas.panels().nodeInspector()->isVisible());

    // A drag of one of them, far out, moves every one by the same step.
    QHash<QString, QPointF> before;
    for (const QString &id : std::as_const(ids))
        before.insert(id, QPointF(stored(id)->x, stored(id)->y));
    const QPoint from = screenOf(ids.at(30));
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport(), from + QPoint(10, 6));
    QTest::mouseMove(viewport(), from + QPoint(20, 12));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, from + QPoint(20, 12));
    settle();
    const QPointF step = QPointF(stored(ids.at(30))->x, stored(ids.at(30))->y) - before[ids.at(30)];
    EXPECT_GT(step.x(), 100);
    EXPECT_GT(step.y(), 60);
    for (const QString &id : std::as_const(ids)) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(QPointF(stored(id)->x, stored(id)->y) - before[id], step);
        EXPECT_TRUE(canvas.nodeItem(id)->inputs().isSelected);
    }
    EXPECT_EQ(canvas.selection().ids().size(), ids.size());

    // The same selection list over shown nodes that changed: the panels take the nodes shown
    // now (two selected, one of them deleted by a co-worker, leaves one for the node panel).
    canvas.selection().setIds({ids.at(3), ids.at(4)});
    settle();
    EXPECT_TRUE(canvas.panels().selectionFrame()->isVisible());
    stores().nodes().deleteNode(ids.at(4));
    settle();
    EXPECT_FALSE(canvas.panels().selectionFrame()->isVisible());
    ASSERT_TRUE(canvas.panels().nodeInspector()->isVisible());
    EXPECT_EQ(canvas.panels().nodeInspector()->node().id, ids.at(3));
    // And back to nothing selected: no frame, no node panel, no view selected.
    canvas.selection().setIds({});
    settle();
    EXPECT_FALSE(canvas.panels().selectionFrame()->isVisible());
    EXPECT_FALSE(canvas.panels().nodeInspector()->isVisible());
    for (const QString &id : std::as_const(ids)) {
        if (NodeItem *item = canvas.nodeItem(id)) {
            EXPECT_FALSE(item->inputs().isSelected);
        }
    }
}

TEST_F(CanvasFarViewTest, TheFarFramesWorkDoneAheadIsRedoneForANewSizeOrNewViews)
{
    auto &canvas = openCanvas();
    canvas.viewportControl().setViewport({{20, 20}, 0.3});
    settle();
    const QImage nearIn = shot();
    canvas.prepareFar();
    EXPECT_TRUE(canvas.farPrepared());
    // Near in nothing drawn changes; far out the frame is the one drawn without it.
    EXPECT_TRUE(shot() == nearIn);
    canvas.viewportControl().setViewport({{20, 20}, 0.1});
    settle();
    const QImage farOut = shot();
    EXPECT_TRUE(shot() == farOut);
    EXPECT_TRUE(shotDrawnByViews() == farOut);

    // A new box size needs new buffers, a new node room for its box (checked before the event
    // loop runs: left idle, the canvas does the work by itself).
    canvas.resize(900, 700);
    EXPECT_FALSE(canvas.farPrepared());
    canvas.prepareFar();
    EXPECT_TRUE(canvas.farPrepared());
    settle();
    const QImage resized = shot();
    EXPECT_EQ(resized.size(), QSize(900, 700));
    EXPECT_TRUE(shotDrawnByViews() == resized);
    // (Near in, where no frame works the boxes out.)
    canvas.viewportControl().setViewport({{20, 20}, 0.3});
    settle();
    canvas.prepareFar();
    model::NewNode v;
    v.mindmapId = brainstorm;
    v.x = 300;
    v.y = 500;
    v.colorIndex = 2;
    ids.append(stores().nodes().createMindMapNode(v)->id);
    canvas.rebuildNow();
    EXPECT_FALSE(canvas.farPrepared());
    canvas.prepareFar();
    EXPECT_TRUE(canvas.farPrepared());
    // Out again: the boxes are worked out into the room made.
    canvas.viewportControl().setViewport({{20, 20}, 0.1});
    settle();
    const QImage withNode = shot();
    EXPECT_FALSE(withNode == resized);
    EXPECT_TRUE(shotDrawnByViews() == withNode);
}

TEST_F(CanvasFarViewTest, TheLayerBeneathTheViewsIsCopiedOnlyWhileItsInputsStay)
{
    auto &canvas = openCanvas();
    canvas.viewportControl().setViewport({{20, 20}, 0.3});
    settle();
    // A pan of one pixel and back: drawn afresh, then kept again.
    const auto panAwayAndBack = [&] {
        canvas.viewportControl().setViewport({{20.0, 21.0}, 0.3});
        settle();
        canvas.viewportControl().setViewport({{20, 20}, 0.3});
        settle();
    };
    // The first frame draws the layer, the second draws it into the kept picture, the third
    // copies it: all three alike.
    const QImage first = shot();
    const QImage second = shot();
    EXPECT_TRUE(second == first);
    EXPECT_TRUE(shot() == first);
    // A selection is no input of the layer: still copied, and the same as drawn afresh.
    canvas.selection().setIds(ids.mid(0, 10));
    settle();
    const QImage selected = shot();
    EXPECT_TRUE(shot() == selected);
    panAwayAndBack();
    EXPECT_TRUE(shot() == selected);
    // A moved node moves its connections (a step short enough that the view jumps there).
    const auto node = stored(ids.at(47));
    ASSERT_TRUE(node);
    model::NodeChanges move;
    move.y = node->y + 4;
    stores().nodes().updateMindMapNode(node->copyNode(move));
    settle();
    const QImage moved = shot();
    EXPECT_FALSE(moved == selected);
    EXPECT_TRUE(shot() == moved);
    panAwayAndBack();
    EXPECT_TRUE(shot() == moved);
}

} // namespace
} // namespace tav::brainstorm
