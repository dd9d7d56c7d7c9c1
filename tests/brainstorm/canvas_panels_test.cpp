// The panels over the canvas on the real canvas: the toolbar's buttons run their actions, the
// pen toolbar, the inspectors and the minimap change the canvas through it, and the canvas places
// them.
#include "canvas_view_fixture.h"

#include "brainstorm/logic/editing/undo_history.h"
#include "brainstorm/logic/geometry/node_size.h"
#include "brainstorm/logic/layout/layout_runner.h"
#include "brainstorm/panels/brainstorm_toolbar.h"
#include "brainstorm/panels/connection_panel.h"
#include "brainstorm/panels/minimap_view.h"
#include "brainstorm/panels/node_panel.h"
#include "brainstorm/panels/panel_slider.h"
#include "brainstorm/panels/pen_toolbar.h"
#include "model/records/user_settings.h"
#include "ui/buttons/hover_icon_button.h"
#include "ui/buttons/toggle_icon_button.h"
#include "ui/buttons/toolbar_icon_button.h"
#include "ui/color/color_picker_popover.h"
#include "ui/color/color_swatch_button.h"
#include "ui/shortcuts/shortcut_binding.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/theme_palette.h"
#include "ui/theme/view_context.h"

#include <QLabel>
#include <QScrollArea>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace tav::brainstorm {
namespace {

using testing::CanvasFixture;

// Shared set-up for the tests: nodes go into the stores, openCanvas() builds the canvas over them,
// and mouse events drive the panels. Results are then read back from two places, the state held by
// m_canvas and the node that stored() returns, so a test covers the way from widget to store.
class CanvasPanelsTest : public CanvasFixture
{
protected:
    // Clicks w and lets the canvas catch up. A failed ASSERT returns from this helper alone, so
    // the calling test runs on after it.
    void click(QWidget *w, QPoint at = {})
    {
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->isVisible());
        // QPoint(0, 0) counts as null in Qt, so a click at the exact top left corner can't be
        // asked for; it lands in the centre.
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
        settle();
    }
    BrainstormToolbar *toolbar() { return m_canvas->panels().brainstormToolbar(); }
    QWidget *button(ToolbarAction a) { return toolbar()->widgetFor(a); }
    // A brainstorm with two overlapping nodes, the first linked to the second.
    void openTwoNodes()
    {
        // The nodes have to be in the store before the canvas opens. Their origins are just 60 and
        // 20 apart, which makes them overlap and gives spread something to do.
        m_b = addBrainstorm();
        m_first = addNode(m_b, 0, 0, QStringLiteral("First"));
        m_second = addNode(m_b, 60, 20, QStringLiteral("Second"));
        openCanvas();
    }
    void selectOnly(const QString &id)
    {
        m_canvas->selection().setIds({id});
        settle();
    }
    QString m_b;
    // Copies from the time of creation. They don't follow later edits, so tests use stored() for
    // the present state and these for the ids and the starting values.
    model::BrainstormNode m_first, m_second;
};

// --- Toolbar --------------------------------------------------------------------------------

TEST_F(CanvasPanelsTest, ToolbarButtonsRunTheirActionsOnTheCanvas)
{
    openTwoNodes();
    struct Case
    {
        const char *name;
        ToolbarAction action;
        std::function<void()> before;
        std::function<void()> check;
    };
    // Pan and zoom both differ from the default view, so a button that does nothing, or resets too
    // much, shows up. Zooming in should give 1.5 * 1.15 = 1.725, zooming out about 1.304.
    const Viewport start {{40, 30}, 1.5};
    // The rows share one canvas and run in this order. "pen off" toggles the mode that "pen on"
    // left switched on, so the two can't be swapped.
    const Case cases[] = {
        {"zoom in", ToolbarAction::zoomIn, [&] { m_canvas->viewportControl().setViewport(start); },
            [&] { EXPECT_NEAR(m_canvas->viewportControl().viewport().zoom, 1.5 * 1.15, 1e-9); }},
        {"zoom out", ToolbarAction::zoomOut,
            [&] { m_canvas->viewportControl().setViewport(start); },
            [&] { EXPECT_NEAR(m_canvas->viewportControl().viewport().zoom, 1.5 / 1.15, 1e-9); }},
        {"badge resets the zoom only", ToolbarAction::zoomReset,
            [&] { m_canvas->viewportControl().setViewport(start); },
            [&] {
                // The pan of (40, 30) has to survive here, which is what sets the badge apart from
                // the reset view button below.
                EXPECT_EQ(m_canvas->viewportControl().viewport(), (Viewport {{40, 30}, 1.0}));
            }},
        {"reset view", ToolbarAction::resetView,
            [&] { m_canvas->viewportControl().setViewport(start); },
            [&] { EXPECT_EQ(m_canvas->viewportControl().viewport(), Viewport {}); }},
        {"fit to view", ToolbarAction::fit, [&] { m_canvas->viewportControl().setViewport(start); },
            [&] {
                // The result of fitToView is dereferenced, so there must be nodes to fit;
                // openTwoNodes() supplies them.
                EXPECT_EQ(m_canvas->viewportControl().viewport(),
                    *brainstorm::fitToView(m_canvas->shownNodes().nodes()));
            }},
        {"pen on", ToolbarAction::togglePen, [] {}, [&] { EXPECT_TRUE(m_canvas->pen().mode()); }},
        {"pen off", ToolbarAction::togglePen, [&] { m_canvas->pen().setEraser(true); },
            [&] {
                EXPECT_FALSE(m_canvas->pen().mode());
                EXPECT_FALSE(m_canvas->pen().eraserOn());
            }},
    };
    // The button is looked up after before() has run and settled, so the click meets the toolbar
    // in the state the row asks for. The trace names the row when a check fails.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        settle();
        click(button(c.action));
        c.check();
    }
}

TEST_F(CanvasPanelsTest, ToolbarEditingButtonsUndoRedoAndLayouts)
{
    openTwoNodes();
    auto &canvas = *m_canvas;
    auto *undo = qobject_cast<ui::ToolbarIconButton *>(button(ToolbarAction::undo));
    ASSERT_TRUE(undo);
    // Filling the stores in the set-up leaves nothing to undo, so the count checked further down
    // starts from zero.
    EXPECT_FALSE(undo->isButtonEnabled());

    // Spread pushes the overlapping nodes apart, one undo step; the button says so while it runs.
    click(button(ToolbarAction::spread));
    // The layout is still running after the click has settled: it advances by ticks, which the
    // loop below supplies.
    ASSERT_TRUE(canvas.layoutRunner().isBusy());
    // The entry is found by its position, so adding or removing a toolbar entry before it means
    // changing the 12 here and below.
    EXPECT_EQ(toolbar()->entries()[12].label, QString::fromUtf8("Spreading…"));
    const QRectF before
        = QRectF(canvas.shownNodes().nodes()[0].x, canvas.shownNodes().nodes()[0].y, 140, 60);
    // A click on spread or tidy while it runs does nothing.
    selectOnly(m_first.id);
    // With a node selected, tidy has what it needs, so the running layout is what has to stop this
    // click and not an empty selection.
    click(button(ToolbarAction::tidy));
    click(button(ToolbarAction::spread));
    // Ticking by hand keeps the test independent of real time. The limit of 60 stops a layout that
    // never ends from hanging the test; the check after the loop then fails instead.
    for (int i = 0; i < 60 && canvas.layoutRunner().isBusy(); ++i)
        canvas.layoutRunner().tick();
    settle();
    EXPECT_FALSE(canvas.layoutRunner().isBusy());
    EXPECT_EQ(toolbar()->entries()[12].label, "Resolve overlaps");
    // Both positions are kept as copies, since undo and redo below are measured against them.
    const auto a = *stored(m_first.id);
    const auto b = *stored(m_second.id);
    EXPECT_FALSE(
        QRectF(a.x, a.y, a.width, a.height).intersects(QRectF(b.x, b.y, b.width, b.height)));
    (void)before;
    // One step for the whole run, however many ticks it took. It also shows that the two ignored
    // clicks recorded nothing.
    EXPECT_EQ(canvas.undoHistory().undoCount(m_b), 1);
    EXPECT_TRUE(undo->isButtonEnabled());

    // Undo brings the overlap back and clears the selection; redo repeats the spread.
    click(undo);
    // Exact comparison is right here: undo has to bring back the very coordinates from
    // openTwoNodes(), 0 and 60. The selection it clears is the one made before the ignored clicks.
    EXPECT_EQ(stored(m_first.id)->x, 0);
    EXPECT_EQ(stored(m_second.id)->x, 60);
    EXPECT_TRUE(canvas.selection().ids().isEmpty());
    click(button(ToolbarAction::redo));
    EXPECT_EQ(stored(m_first.id)->x, a.x);
    EXPECT_EQ(stored(m_second.id)->x, b.x);

    // Optimise re-picks the sides of the connection.
    model::NodeChanges link;
    // An entry reads target id, side on the source, side on the target and, optionally, the colour
    // number. This one leaves at the top, arrives at the bottom and has colour 4.
    link.connections = QStringList {m_second.id + ":top:bottom:4"};
    // This goes to the store directly and not through a panel, so the canvas has to settle before
    // the button can work on the new connection.
    stores().nodes().updateMindMapNode(stored(m_first.id)->copyNode(link));
    settle();
    click(button(ToolbarAction::optimize));
    // The test doesn't fix which sides are picked, just that the entry changes while its colour
    // suffix ":4" is kept.
    EXPECT_NE(stored(m_first.id)->connections, link.connections.value());
    EXPECT_TRUE(stored(m_first.id)->connections.first().endsWith(":4"));
}

TEST_F(CanvasPanelsTest, TidyNeedsASelectionAndTooltipsCarryShortcuts)
{
    openTwoNodes();
    const ui::ShortcutBindings defaults = ui::effectiveShortcutBindings(model::UserSettings {});
    // A local object that the canvas is handed by pointer. It dies at the end of this test, before
    // the fixture's members do, hence the two clean-up lines at the end.
    ui::ShortcutBindingsNotifier bindings(defaults);
    ui::setShortcutBindingsContext(m_canvas.get(), &bindings);
    // The expected suffix is built from the bindings themselves, so a changed default key or a
    // platform's own way of writing it doesn't break the test.
    const QString tidyKey = QStringLiteral(" (")
        + ui::shortcutLabel(defaults.value(QStringLiteral("brainstorm.tidy"))) + u')';

    auto *tidy = qobject_cast<ui::ToolbarIconButton *>(button(ToolbarAction::tidy));
    ASSERT_TRUE(tidy);
    EXPECT_FALSE(tidy->isButtonEnabled());
    // The widget still receives the press while it is disabled, so this checks that the click
    // starts no layout, beyond the button's look.
    click(tidy);
    EXPECT_FALSE(m_canvas->layoutRunner().isBusy());
    selectOnly(m_first.id);
    // Looked up again after the selection changed, so the checks don't rest on a widget pointer
    // from before the toolbar's update.
    tidy = qobject_cast<ui::ToolbarIconButton *>(button(ToolbarAction::tidy));
    EXPECT_TRUE(tidy->isButtonEnabled());
    EXPECT_EQ(tidy->toolTip(), QStringLiteral("Tidy up selection") + tidyKey);
    m_canvas->selection().setIds({});
    settle();
    tidy = qobject_cast<ui::ToolbarIconButton *>(button(ToolbarAction::tidy));
    EXPECT_EQ(tidy->toolTip(),
        QString::fromUtf8("Tidy up – select nodes first (one node = whole branch)") + tidyKey);
    // The pen button has no shortcut in its tooltip.
    EXPECT_EQ(button(ToolbarAction::togglePen)->toolTip(),
        QString::fromUtf8("Pen — draw a shape and it gets cleaned up"));
    // The order matters: first the canvas lets go of the notifier, then it is destroyed while the
    // notifier still exists. Left to the fixture, the canvas would outlive an object it points to.
    ui::setShortcutBindingsContext(m_canvas.get(), nullptr);
    m_canvas.reset();
}

TEST_F(CanvasPanelsTest, AThemeChangeRecoloursTheToolbarsButtons)
{
    openTwoNodes();
    // Just the palette is replaced; the rest of the theme stays at its defaults, so a difference
    // in the button comes from the colours.
    ui::AppTheme light = ui::defaultAppTheme();
    light.palette = ui::presetPalette(QStringLiteral("hell"), false);
    m_canvas->setTheme(light);
    settle();
    QWidget *zoomIn = button(ToolbarAction::zoomIn);
    QImage image(zoomIn->size(), QImage::Format_ARGB32);
    // DrawChildren leaves out the widget's own background, so the image is filled with the bar
    // colour first. The icon then blends with the colour it has behind it in the real toolbar.
    image.fill(light.palette.bar);
    zoomIn->render(&image, {}, {}, QWidget::DrawChildren);
    // The icon's darkest pixel is the light palette's secondary text, not the dark one's.
    QColor darkest = Qt::white;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < qGray(darkest.rgb()))
                darkest = image.pixelColor(x, y);
    // Grey values run from 0 to 255. The tolerance of 24 allows for smoothed edges, where a thin
    // icon line mixes with the bar and may not reach its full colour.
    EXPECT_LT(std::abs(qGray(darkest.rgb()) - qGray(light.palette.textSecondary.rgb())), 24)
        << darkest.name().toStdString();
}

// --- Placement ------------------------------------------------------------------------------

TEST_F(CanvasPanelsTest, PanelsArePlacedAndToolbarsFollowTheSidebar)
{
    openTwoNodes();
    auto &canvas = *m_canvas;
    EXPECT_EQ(toolbar()->geometry().topLeft(), QPoint(80, 16));
    EXPECT_TRUE(toolbar()->isVisible());
    EXPECT_FALSE(canvas.panels().penToolbar()->isVisible());
    EXPECT_FALSE(canvas.panels().nodeInspector()->isVisible());
    // The canvas is 1000 by 700 and the minimap 180 by 120 with a margin of 16 to the right and
    // below: 16 + 180 = 196 and 16 + 120 = 136.
    EXPECT_EQ(canvas.panels().minimapView()->geometry(), QRect(1000 - 196, 700 - 136, 180, 120));

    // Pen mode and a selected node together bring up both panels, the case in which they compete
    // for the same space.
    canvas.pen().setMode(true);
    selectOnly(m_first.id);
    EXPECT_EQ(canvas.panels().penToolbar()->geometry().topLeft(), QPoint(80, 64));
    const QRect inspector = canvas.panels().nodeInspector()->geometry();
    EXPECT_EQ(inspector.left(), 200);
    // Below the pen toolbar, which it would otherwise cover.
    EXPECT_EQ(inspector.top(), canvas.panels().penToolbar()->geometry().bottom() + 1 + 8);
    // QRect::right() is left + width - 1, so 1 is added to get the true edge; the same goes for
    // bottom() above. The inspector therefore spans 200 to 984.
    EXPECT_EQ(inspector.right() + 1, 1000 - 16);
    // The inspector takes presses over it: the canvas's selection stays.
    QTest::mouseClick(canvas.panels().nodeInspector(), Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    EXPECT_EQ(canvas.selection().ids(), QStringList {m_first.id});

    // The sidebar opens: the toolbars glide to 304 px over 180 ms, eased out.
    auto *move = canvas.findChild<QVariantAnimation *>(QStringLiteral("toolbarMove"));
    // The animation is found by its object name, so renaming it makes the test stop here.
    ASSERT_TRUE(move);
    canvas.setSidebarExpanded(true);
    EXPECT_EQ(move->duration(), 180);
    // Time is set by hand instead of waited for: 90 of 180 ms is a progress of 0.5. The panels
    // keep the edge as a fraction, and the widget gets it rounded to whole pixels.
    move->setCurrentTime(90);
    EXPECT_DOUBLE_EQ(canvas.panels().toolbarLeftEdge(), toolbarLeftAt(80, 304, 0.5));
    EXPECT_EQ(toolbar()->geometry().left(), qRound(toolbarLeftAt(80, 304, 0.5)));
    move->setCurrentTime(180);
    EXPECT_EQ(toolbar()->geometry().left(), 304);
    EXPECT_EQ(canvas.panels().penToolbar()->geometry().left(), 304);
    // Closing it half way back starts from where the toolbars are.
    canvas.setSidebarExpanded(false);
    // The same animation object serves both directions, so jumping to its end now has to land on
    // the closed position, 80.
    move->setCurrentTime(180);
    EXPECT_EQ(toolbar()->geometry().left(), 80);
}

// --- Pen toolbar ----------------------------------------------------------------------------

TEST_F(CanvasPanelsTest, PenToolbarSetsColourWidthAndEraser)
{
    openTwoNodes();
    auto &canvas = *m_canvas;
    // The pen toolbar is hidden outside pen mode, and click() fails on a hidden widget, so the
    // mode comes first.
    canvas.pen().setMode(true);
    settle();
    PenToolbar *pen = canvas.panels().penToolbar();
    ASSERT_TRUE(pen->isVisible());

    click(pen->eraserButton());
    EXPECT_TRUE(canvas.pen().eraserOn());
    EXPECT_TRUE(pen->eraserButton()->isActive());
    EXPECT_EQ(pen->eraserButton()->toolTip(),
        QString::fromUtf8("Eraser on — click a stroke to remove it"));

    // A width from the slider turns the eraser off; the figure follows.
    PanelSlider *slider = pen->widthSlider();
    // The press starts on the thumb itself, wherever the present width has put it, so this is a
    // drag and not a jump to a clicked place.
    const int x = static_cast<int>(std::round(slider->thumbX()));
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
    QTest::mouseMove(slider, QPoint(slider->width() - 1, slider->height() / 2));
    QTest::mouseRelease(
        slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, slider->height() / 2));
    settle();
    // The drag ended on the slider's last pixel, which gives the largest width, 16.
    EXPECT_DOUBLE_EQ(canvas.pen().width(), 16);
    EXPECT_EQ(pen->widthText()->text(), "16");
    EXPECT_FALSE(canvas.pen().eraserOn());

    // A colour from the picker.
    pen->colorButton()->openPicker();
    // The picker is asked for after openPicker(), and a null one would crash the next line, so it
    // is asserted first.
    ASSERT_TRUE(pen->colorButton()->picker());
    pen->colorButton()->picker()->pick(2);
    settle();
    EXPECT_EQ(canvas.pen().colorValue(), 2);
    EXPECT_EQ(pen->colorButton()->value(), 2);
}

// --- Node inspector -------------------------------------------------------------------------

TEST_F(CanvasPanelsTest, NodeInspectorStepsSlidesAndDeletes)
{
    openTwoNodes();
    auto &canvas = *m_canvas;
    model::NodeChanges wide;
    // Chosen to sit close to the limit: 395 is 5 below the largest width of an ordinary node, so
    // one press on the arrow must stop at 400 and not take a full step.
    wide.width = 395;
    wide.height = 95;
    stores().nodes().updateMindMapNode(stored(m_first.id)->copyNode(wide));
    selectOnly(m_first.id);
    NodeInspector *inspector = canvas.panels().nodeInspector();
    ASSERT_TRUE(inspector->isVisible());
    // Counted after the set-up write, so the checks below see just the steps that the inspector
    // adds.
    const int steps = canvas.undoHistory().undoCount(m_b);

    SizeStepper *w = inspector->stepper("W");
    SizeStepper *h = inspector->stepper("H");
    ASSERT_TRUE(w && h);
    EXPECT_EQ(w->valueText(), "395");
    click(w, w->upArrowRect().center());
    EXPECT_EQ(stored(m_first.id)->width, 400);
    click(w, w->upArrowRect().center());
    EXPECT_EQ(stored(m_first.id)->width, 400);
    // A full step with no limit in the way: 95 goes down by 10 to 85.
    click(h, h->downArrowRect().center());
    EXPECT_EQ(stored(m_first.id)->height, 85);
    EXPECT_EQ(inspector->stepper("H")->valueText(), "85");
    // The repeat at 400 changed nothing and left no undo step.
    EXPECT_EQ(canvas.undoHistory().undoCount(m_b), steps + 2);

    // A whole slider drag is one undo step, writing on every move.
    PanelSlider *corners = inspector->slider(InspectorControl::corners);
    ASSERT_TRUE(corners);
    const int before = canvas.undoHistory().undoCount(m_b);
    const int y = corners->height() / 2;
    QTest::mousePress(corners, Qt::LeftButton, {}, QPoint(int(corners->thumbX()), y));
    // The start is read once; after that x advances by 10 on its own, though the thumb moves
    // along. Settling inside the loop lets the canvas and inspector update in the middle of the
    // drag, and the slider has to survive that with the drag still held.
    for (int x = int(corners->thumbX()); x < corners->width(); x += 10) {
        QTest::mouseMove(corners, QPoint(x, y));
        settle();
    }
    QTest::mouseMove(corners, QPoint(corners->width() - 1, y));
    QTest::mouseRelease(corners, Qt::LeftButton, {}, QPoint(corners->width() - 1, y));
    settle();
    EXPECT_DOUBLE_EQ(stored(m_first.id)->cornerRadius, 50);
    EXPECT_EQ(inspector->sliderText(InspectorControl::corners)->text(), "50");
    // The many writes along the way fold into one step, so a single undo takes back the whole
    // drag.
    EXPECT_EQ(canvas.undoHistory().undoCount(m_b), before + 1);

    // Delete removes the node and the panel goes.
    click(inspector->button(InspectorControl::deleteNode));
    EXPECT_FALSE(stored(m_first.id).has_value());
    EXPECT_FALSE(inspector->isVisible());
}

TEST_F(CanvasPanelsTest, NodeInspectorShowsOtherValuesForPenAndImageNodes)
{
    m_b = addBrainstorm();
    model::NewNode v;
    v.mindmapId = m_b;
    v.shape = QStringLiteral("pen");
    v.size = QStringLiteral("linie");
    v.penPoints = QStringLiteral("0,0 1,1");
    // A pen node may be far wider than an ordinary one. At 3995 the arrow has to stop at 4000,
    // where the ordinary limit would be 400.
    v.width = 3995;
    v.height = 50;
    v.strokeWidth = 4;
    const auto pen = *stores().nodes().createMindMapNode(v);
    auto text = addNode(m_b, 0, 300, QStringLiteral("Text"));
    model::NodeChanges c;
    // The rotation is stored in radians and shown in degrees: 4 rad is about 229.2, which wraps to
    // 229.2 - 360 = -130.8 and reads "-131" below.
    c.rotation = 4;
    // Above the 50 at which the slider ends, to see how the inspector shows a stored value outside
    // its range.
    c.cornerRadius = 60;
    c.imagePath = QStringLiteral("/tmp/none.png");
    stores().nodes().updateMindMapNode(text.copyNode(c));
    openCanvas();
    NodeInspector *inspector = m_canvas->panels().nodeInspector();

    selectOnly(pen.id);
    EXPECT_EQ(inspector->caption(InspectorControl::borderWidth)->text(), "Line width");
    // A control that doesn't apply to the node comes back as null, so callers have to check before
    // they use it.
    EXPECT_FALSE(inspector->slider(InspectorControl::corners));
    EXPECT_FALSE(inspector->slider(InspectorControl::font));
    EXPECT_FALSE(inspector->button(InspectorControl::removeImage));
    SizeStepper *w = inspector->stepper("W");
    click(w, w->upArrowRect().center());
    EXPECT_EQ(stored(pen.id)->width, 4000);

    // Kept to compare with the text node's inspector, which has more controls; switching between
    // the two must not change the row's height.
    const int penHeight = inspector->height();
    EXPECT_GE(penHeight, 60);
    selectOnly(text.id);
    // Rebuilt while shown, the row is as tall as before.
    EXPECT_EQ(inspector->height(), penHeight);
    EXPECT_EQ(inspector->caption(InspectorControl::borderWidth)->text(), "Border width");
    EXPECT_EQ(inspector->sliderText(InspectorControl::rotation)->text(), "-131");
    // The text tells the stored 60, while the thumb is held at its rightmost stop, 12 px before
    // the slider's edge.
    EXPECT_EQ(inspector->sliderText(InspectorControl::corners)->text(), "60");
    EXPECT_EQ(inspector->slider(InspectorControl::corners)->thumbX(),
        inspector->slider(InspectorControl::corners)->width() - 12);
    ASSERT_TRUE(inspector->button(InspectorControl::removeImage));
    // "Fit size to text" leaves an image node alone; "Remove image" clears the path.
    const auto beforeFit = *stored(text.id);
    click(inspector->button(InspectorControl::fitToText));
    EXPECT_EQ(stored(text.id)->width, beforeFit.width);
    click(inspector->button(InspectorControl::removeImage));
    EXPECT_FALSE(stored(text.id)->imagePath.has_value());
    EXPECT_FALSE(inspector->button(InspectorControl::removeImage));
    // With the image gone the same button now works. The expected size is computed from the node
    // after the fit, so fitting it again would change nothing.
    click(inspector->button(InspectorControl::fitToText));
    const auto fitted = *stored(text.id);
    EXPECT_EQ(QSizeF(fitted.width, fitted.height), *nodeAutoSize(fitted));
}

// --- Connection inspector -------------------------------------------------------------------

TEST_F(CanvasPanelsTest, ConnectionInspectorRecoloursAndDeletes)
{
    m_b = addBrainstorm();
    m_first = addNode(m_b, 0, 0, QStringLiteral("From"));
    m_second = addNode(m_b, 400, 0, QStringLiteral("To"));
    model::NodeChanges link;
    // No colour part in this entry, which the inspector reports as -1 further down. Picking colour
    // 3 then appends ":3" and leaves the sides as they are.
    link.connections = QStringList {m_second.id + ":right:left"};
    stores().nodes().updateMindMapNode(m_first.copyNode(link));
    openCanvas();
    auto &canvas = *m_canvas;
    // The reference names the two nodes and their sides but no colour, so it still points to the
    // same connection after the recolouring.
    canvas.selection().setConnection(
        ConnectionRef {m_first.id, ConnectionSide::right, m_second.id, ConnectionSide::left});
    settle();
    ConnectionInspector *inspector = canvas.panels().connectionInspector();
    ASSERT_TRUE(inspector->isVisible());
    // Below the toolbar, which it would otherwise cover.
    EXPECT_EQ(inspector->geometry().topLeft(), QPoint(200, toolbar()->geometry().bottom() + 1 + 8));
    EXPECT_EQ(inspector->sourceText()->text(), "From (right)");
    EXPECT_EQ(inspector->targetText()->text(), "To (left)");
    EXPECT_EQ(inspector->colorButton()->value(), -1);

    inspector->colorButton()->openPicker();
    inspector->colorButton()->picker()->pick(3);
    settle();
    EXPECT_EQ(stored(m_first.id)->connections, QStringList {m_second.id + ":right:left:3"});
    EXPECT_EQ(inspector->colorButton()->value(), 3);

    // A node selected as well hides it behind the node inspector.
    selectOnly(m_first.id);
    canvas.selection().setConnection(
        ConnectionRef {m_first.id, ConnectionSide::right, m_second.id, ConnectionSide::left});
    settle();
    EXPECT_FALSE(inspector->isVisible());
    // Clearing the node ids leaves the connection selected, so its inspector comes back. The click
    // on its delete button depends on that, since click() fails on a hidden widget.
    canvas.selection().setIds({});
    settle();

    click(inspector->deleteButton());
    EXPECT_TRUE(stored(m_first.id)->connections.isEmpty());
    // Deleting also has to drop the selection, or it would refer to a connection that is no longer
    // there.
    EXPECT_FALSE(canvas.selection().connection().has_value());
    EXPECT_FALSE(inspector->isVisible());
}

// --- Minimap --------------------------------------------------------------------------------

TEST_F(CanvasPanelsTest, MinimapPressAndDragPanAtOnce)
{
    openTwoNodes();
    auto &canvas = *m_canvas;
    MinimapView *minimap = canvas.panels().minimapView();
    ASSERT_TRUE(minimap->isVisible());
    const QSizeF size = canvas.viewportControl().viewportSize();

    // A press at the centre brings the centre of the shown rectangle to the canvas's middle.
    const MinimapMapping m = minimap->mapping();
    // (90, 60) is the middle of the 180 by 120 minimap. The mapping was read before the press
    // because panning can change it, and there is no settle() because the pan must be there at
    // once.
    QTest::mousePress(minimap, Qt::LeftButton, {}, QPoint(90, 60));
    EXPECT_EQ(canvas.viewportControl().viewport().pan,
        minimapPointToPan(m, QPointF(90, 60), canvas.viewportControl().viewport().zoom, size));
    // Each drag step uses the rectangle of the moment and moves the canvas at once.
    QPointF last = canvas.viewportControl().viewport().pan;
    // The pointer goes left, so the view moves left over the nodes and the pan's x has to grow
    // with each step.
    for (int x : {70, 50, 30}) {
        // Read afresh before the move: the step before may have shifted the rectangle that the
        // minimap shows, and an old mapping would give another pan.
        const MinimapMapping now = minimap->mapping();
        QTest::mouseMove(minimap, QPoint(x, 60));
        EXPECT_EQ(canvas.viewportControl().viewport().pan,
            minimapPointToPan(now, QPointF(x, 60), canvas.viewportControl().viewport().zoom, size));
        EXPECT_GT(canvas.viewportControl().viewport().pan.x(), last.x());
        last = canvas.viewportControl().viewport().pan;
    }
    QTest::mouseRelease(minimap, Qt::LeftButton, {}, QPoint(30, 60));
    EXPECT_DOUBLE_EQ(canvas.viewportControl().viewport().zoom, 1.0);
    // The minimap follows the pan without another rebuild.
    EXPECT_EQ(minimap->painterInputs().viewport, canvas.viewportControl().viewport());

    // No nodes, no minimap.
    for (const auto &n : canvas.shownNodes().nodes())
        stores().nodes().deleteNode(n.id);
    settle();
    EXPECT_FALSE(minimap->isVisible());
}

TEST_F(CanvasPanelsTest, MinimapRedrawsOnlyWhenItsInputsChange)
{
    openTwoNodes();
    MinimapView *minimap = m_canvas->panels().minimapView();
    QImage image(minimap->size(), QImage::Format_ARGB32_Premultiplied);
    minimap->render(&image);
    // The first render has to come before this count, as it draws the content that later renders
    // may reuse.
    const int draws = minimap->contentDraws();
    // A rebuild with the same nodes and view hands over equal inputs, which must not cost a
    // redraw.
    m_canvas->rebuildNow();
    minimap->render(&image);
    EXPECT_EQ(minimap->contentDraws(), draws);
    m_canvas->viewportControl().setViewport({{10, 0}, 1.0});
    minimap->render(&image);
    EXPECT_EQ(minimap->contentDraws(), draws + 1);
}

TEST_F(CanvasPanelsTest, MinimapKeepsItsNodesWhileAPanStaysInsideTheirBounds)
{
    // A wide spread of nodes around a small view: a pan inside their bounds moves only the
    // visible area, and the picture is the full drawing's pixel for pixel.
    QList<model::BrainstormNode> nodes;
    // Eight columns 400 apart and five rows 300 apart. With nodes of 140 by 60 the bounds run from
    // (0, 0) to (2940, 1260), much larger than the 800 by 600 view.
    for (int i = 0; i < 40; ++i) {
        model::BrainstormNode n;
        n.id = QStringLiteral("n%1").arg(i);
        n.x = (i % 8) * 400.0;
        n.y = (i / 8) * 300.0;
        n.width = 140;
        n.height = 60;
        n.colorIndex = i % 7;
        nodes.append(n);
    }
    MinimapView minimap({});
    const QSizeF size(800, 600);
    QImage shown(minimap.size(), QImage::Format_ARGB32_Premultiplied);
    const auto render = [&] {
        // render() paints over what the image holds, so without clearing it the previous picture
        // could show through and spoil the comparison.
        shown.fill(Qt::transparent);
        minimap.render(&shown);
    };
    // The same widget drawn in full: the panel with the whole painter's picture.
    const auto full = [&] {
        MinimapView fresh({});
        // A new widget has nothing kept from earlier draws, so it must paint everything. It takes
        // the viewport from minimap, which therefore needs its inputs set before full() is called.
        fresh.setInputs(nodes, minimap.painterInputs().viewport, size);
        QImage image(fresh.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        fresh.render(&image);
        return image;
    };
    minimap.setInputs(nodes, Viewport {{-400, -300}, 1.0}, size);
    render();
    const int nodeDraws = minimap.nodeDraws();
    // The views stay inside the bounds: a pan of (-2000, -500) at zoom 1 shows x from 2000 to 2800
    // and y from 500 to 1100.
    for (const QPointF pan : {QPointF(-900, -300), QPointF(-1300, -600), QPointF(-2000, -500)}) {
        minimap.setInputs(nodes, Viewport {pan, 1.0}, size);
        render();
        EXPECT_EQ(shown, full()) << pan.x();
    }
    EXPECT_EQ(minimap.nodeDraws(), nodeDraws);
    // The three pans redrew the content, which includes the visible area, but not the nodes. The
    // sum works because both counters are equal after the first render.
    EXPECT_EQ(minimap.contentDraws(), nodeDraws + 3);

    // The view leaving the nodes' bounds widens them, and the nodes move: drawn again.
    minimap.setInputs(nodes, Viewport {{4000, 0}, 1.0}, size);
    render();
    EXPECT_EQ(minimap.nodeDraws(), nodeDraws + 1);
    EXPECT_EQ(shown, full());
    // So do the nodes changing.
    nodes[3].colorIndex = 9;
    // The viewport is the same as before, so the changed colour alone has to cause the redraw.
    // Colour 9 is outside the 0 to 6 used above and so differs from the node's old one.
    minimap.setInputs(nodes, Viewport {{4000, 0}, 1.0}, size);
    render();
    EXPECT_EQ(minimap.nodeDraws(), nodeDraws + 2);
    EXPECT_EQ(shown, full());
}

// --- Without the edit right -----------------------------------------------------------------

TEST_F(CanvasPanelsTest, AViewerSeesTheEditingControlsDisabled)
{
    model::Space team;
    team.id = QStringLiteral("team");
    team.name = QStringLiteral("Team");
    team.createdAt = DateTime::local(2026, 1, 1);
    team.members = {{"u", "Ann", "ann@x.org", "viewer", false, std::nullopt}};
    // The space is put into the repository behind the store's back, so reloadSpaces() has to run
    // before it can become the current space. That in turn comes before openTwoNodes(), so the
    // brainstorm is created with the team space current.
    stores().spaceRepository().put(team);
    stores().spaces().reloadSpaces();
    stores().setCurrentSpace(QStringLiteral("team"));
    openTwoNodes();
    auto &canvas = *m_canvas;
    // Gives undo something to take back. Otherwise the button would be disabled for want of
    // history and the check would prove nothing about the right.
    canvas.undoHistory().pushUndo();
    // The account changes after the nodes are made; its address matches the member listed as
    // viewer, which takes the edit right away.
    stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
    ASSERT_FALSE(canvas.canEdit());
    // For the same reason as the undo step: tidy is disabled without a selection anyway, and the
    // inspector needs a node to show.
    selectOnly(m_first.id);

    for (ToolbarAction a : {ToolbarAction::undo, ToolbarAction::togglePen, ToolbarAction::tidy,
             ToolbarAction::spread, ToolbarAction::optimize}) {
        auto *b = qobject_cast<ui::ToolbarIconButton *>(button(a));
        ASSERT_TRUE(b);
        EXPECT_FALSE(b->isButtonEnabled()) << int(a);
    }
    // Fit changes the view and not the nodes, so a viewer keeps it.
    EXPECT_TRUE(
        qobject_cast<ui::ToolbarIconButton *>(button(ToolbarAction::fit))->isButtonEnabled());
    click(button(ToolbarAction::togglePen));
    EXPECT_FALSE(canvas.pen().mode());

    NodeInspector *inspector = canvas.panels().nodeInspector();
    ASSERT_TRUE(inspector->isVisible());
    EXPECT_FALSE(inspector->button(InspectorControl::deleteNode)->isEnabled());
    SizeStepper *w = inspector->stepper("W");
    click(w, w->upArrowRect().center());
    // Compared with the copy from creation, so any write by the arrow would show.
    EXPECT_EQ(stored(m_first.id)->width, m_first.width);
    PanelSlider *corners = inspector->slider(InspectorControl::corners);
    // A press near the right end would set a large radius if the slider still took input.
    QTest::mouseClick(
        corners, Qt::LeftButton, {}, QPoint(corners->width() - 2, corners->height() / 2));
    settle();
    EXPECT_EQ(stored(m_first.id)->cornerRadius, m_first.cornerRadius);
}

} // namespace
} // namespace tav::brainstorm
