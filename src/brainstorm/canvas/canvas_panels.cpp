/*
 * Builds the toolbars, inspectors, minimap and selection overlays over the canvas and keeps them
 * in step with it. What a user does in a panel goes out through callbacks to the commands, the pen
 * or the viewport; the result comes back when update() reads the current state and sets it on the
 * panels. place() sets their geometry, layoutSelectionOverlays() takes over a new selection, and
 * placeSelectionFrame() puts the frame and style bar in position. followViewport() and
 * nodesReplaced() are the cheaper paths for a changed view and for replaced nodes.
 */
#include "brainstorm/canvas/canvas_panels.h"

#include "brainstorm/canvas/canvas_commands.h"
#include "brainstorm/canvas/canvas_pen.h"
#include "brainstorm/canvas/canvas_pointer_input.h"
#include "brainstorm/canvas/canvas_viewport_control.h"
#include "brainstorm/logic/editing/undo_history.h"
#include "brainstorm/logic/layout/layout_runner.h"
#include "brainstorm/logic/pointer/canvas_selection.h"
#include "brainstorm/logic/pointer/multi_selection_rules.h"
#include "brainstorm/logic/view/shown_nodes.h"
#include "brainstorm/panels/brainstorm_toolbar.h"
#include "brainstorm/panels/connection_panel.h"
#include "brainstorm/panels/minimap_view.h"
#include "brainstorm/panels/node_panel.h"
#include "brainstorm/panels/node_style_toolbar.h"
#include "brainstorm/panels/pen_toolbar.h"
#include "brainstorm/panels/selection_frame.h"
#include "brainstorm/scene/canvas_colors.h"
#include "brainstorm/scene/canvas_scene.h"
#include "brainstorm/scene/canvas_view.h"
#include "model/repositories/stores.h"
#include "ui/theme/app_theme.h"

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace tav::brainstorm {

CanvasPanels::CanvasPanels(Canvas canvas, QObject *parent)
    : QObject(parent)
    , m_canvas(std::move(canvas))
{
    createSelectionOverlays();
    createPanels();
}

void CanvasPanels::createSelectionOverlays()
{
    CanvasCommands &commands = m_canvas.commands;
    SelectionFrame::Actions actions;
    actions.begin = [&commands] { return commands.beginMultiEdit(); };
    actions.move = [&commands](QPointF delta) { commands.moveMultiSelection(delta); };
    actions.resize = [&commands](double factor) { commands.resizeMultiSelection(factor); };
    actions.end = [&commands] { commands.endMultiEdit(); };
    m_selectionFrame = new SelectionFrame(std::move(actions));
    m_selectionFrame->setVisible(false);
    // The scene owns the frame from here on, while the style toolbar below belongs to the canvas
    // widget as its child.
    m_canvas.scene.addItem(m_selectionFrame);

    NodeStyleToolbar::Callbacks callbacks;
    callbacks.onChange = [this](const StyleChange &change) {
        m_canvas.commands.applyStyleChange(change, m_styleToolbar->nodes());
    };
    callbacks.onDelete = [this] {
        if (m_canvas.stores.canEdit())
            m_canvas.commands.deleteSelectedNodes();
    };
    callbacks.onHoverColour = [this](std::optional<SwatchPreview> value) { previewSwatch(value); };
    m_styleToolbar = new NodeStyleToolbar(std::move(callbacks), &m_canvas.widget);
    m_styleToolbar->hide();
}

void CanvasPanels::createPanels()
{
    QWidget *canvas = &m_canvas.widget;
    connect(&m_canvas.layout, &LayoutRunner::busyChanged, this, [this] { m_canvas.rebuild(); });

    m_toolbar = new BrainstormToolbar([this](ToolbarAction a) { runToolbarAction(a); }, canvas);

    PenToolbar::Callbacks pen;
    // setStyle() takes colour and width together, so each of these two callbacks passes the other
    // value back unchanged.
    pen.onPenColor = [this](qint64 color) {
        m_canvas.pen.setStyle(color, m_canvas.pen.width());
        m_canvas.rebuild();
    };
    pen.onPenWidth = [this](double width) {
        m_canvas.pen.setStyle(m_canvas.pen.colorValue(), width);
        m_canvas.rebuild();
    };
    pen.onToggleEraser = [this] {
        m_canvas.pen.setEraser(!m_canvas.pen.eraserOn());
        m_canvas.rebuild();
    };
    m_penToolbar = new PenToolbar(pen, canvas);

    NodeInspector::Callbacks inspector;
    inspector.onChanged = [this](const model::NodeChanges &changes) {
        // The change goes onto the node as stored (not as a co-worker's draft shows it).
        const auto node = m_canvas.commands.editing().currentNode(m_nodeInspector->node().id);
        if (!node)
            return;
        const auto changed = node->copyNode(changes);
        // A change that changes nothing (a stepper at its bound) records no step.
        if (!(changed == *node))
            m_canvas.commands.storeInspectedNode(changed);
    };
    inspector.onDelete = [this] {
        if (m_canvas.stores.canEdit())
            m_canvas.commands.deleteSelectedNodes();
    };
    inspector.onAddImage
        = [this] { m_canvas.commands.pickImageForNode(m_nodeInspector->node().id); };
    // The changes between start and end of a slide fall into one undo group. If the end never
    // comes because the node went away, update() closes the group.
    inspector.onSlideStart = [this] { beginSliderUndoGroup(); };
    inspector.onSlideEnd = [this] { endSliderUndoGroup(); };
    m_nodeInspector = new NodeInspector(inspector, canvas);

    ConnectionInspector::Callbacks connection;
    connection.onColor = [this](qint64 value) {
        if (m_canvas.stores.canEdit())
            m_canvas.commands.setSelectedConnectionColor(value);
    };
    connection.onDelete = [this] {
        if (m_canvas.stores.canEdit())
            m_canvas.commands.deleteSelectedConnection();
    };
    m_connectionInspector = new ConnectionInspector(connection, canvas);

    // The minimap's pan is taken at once, without the pan animation.
    CanvasViewportControl &viewport = m_canvas.viewport;
    m_minimap = new MinimapView(
        [&viewport](QPointF pan) {
            viewport.setViewport({pan, viewport.viewport().zoom});
        },
        canvas);

    // The animation runs from 0 to 1 as mere progress; the two ends are in m_toolbarFrom and
    // m_toolbarTo, so one animation serves both directions. Each step calls place(), because the
    // pen toolbar, the inspectors and the style bar's room are worked out from m_toolbarLeft as
    // well.
    m_toolbarMove = new QVariantAnimation(this);
    m_toolbarMove->setObjectName(QStringLiteral("toolbarMove"));
    m_toolbarMove->setDuration(kToolbarMoveMs);
    m_toolbarMove->setStartValue(0.0);
    m_toolbarMove->setEndValue(1.0);
    connect(m_toolbarMove, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_toolbarLeft = toolbarLeftAt(m_toolbarFrom, m_toolbarTo, v.toDouble());
        place();
    });

    for (QWidget *panel : std::initializer_list<QWidget *> {
             m_toolbar, m_penToolbar, m_nodeInspector, m_connectionInspector, m_minimap})
        panel->hide();
}

void CanvasPanels::setTheme(const ui::AppTheme &theme)
{
    for (CanvasPanel *panel : std::initializer_list<CanvasPanel *> {
             m_toolbar, m_penToolbar, m_nodeInspector, m_connectionInspector, m_minimap})
        panel->setTheme(theme);
}

void CanvasPanels::dispose()
{
    m_selectionFrame->dispose();
    delete m_styleToolbar;
    // The null matters: place(), layoutSelectionOverlays() and placeSelectionFrame() test this
    // pointer and leave the deleted bar alone.
    m_styleToolbar = nullptr;
}

// --- Panels over the canvas -----------------------------------------------------------------

void CanvasPanels::setSidebarExpanded(bool expanded)
{
    if (expanded == m_sidebarExpanded)
        return;
    m_sidebarExpanded = expanded;
    // The move starts where the toolbar stands now, not at the end of the last move, so a sidebar
    // toggled back halfway turns around without a jump.
    m_toolbarFrom = m_toolbarLeft;
    m_toolbarTo = toolbarLeft(expanded);
    // start() does nothing on a running animation, so it is stopped first to begin again at 0.
    m_toolbarMove->stop();
    if (m_canvas.widget.isVisible()) {
        m_toolbarMove->start();
    } else {
        m_toolbarLeft = m_toolbarTo;
        place();
    }
}

void CanvasPanels::runToolbarAction(ToolbarAction action)
{
    CanvasCommands &commands = m_canvas.commands;
    CanvasViewportControl &viewport = m_canvas.viewport;
    CanvasPen &pen = m_canvas.pen;
    switch (action) {
    case ToolbarAction::undo:
        commands.undo();
        break;
    case ToolbarAction::redo:
        commands.redo();
        break;
    case ToolbarAction::zoomOut:
        viewport.zoomBySteps(-kZoomStep);
        break;
    case ToolbarAction::zoomIn:
        viewport.zoomBySteps(kZoomStep);
        break;
    case ToolbarAction::zoomReset:
        viewport.resetZoom();
        break;
    case ToolbarAction::fit:
        // Run through the shortcut path, so that button and shortcut do the same thing; spread,
        // tidy and optimize go this way too.
        commands.runShortcut(QStringLiteral("brainstorm.fit"));
        break;
    case ToolbarAction::resetView:
        viewport.resetView();
        break;
    // Entering pen mode needs the edit right, leaving it does not: a user who loses the right
    // while drawing can still switch the pen off.
    case ToolbarAction::togglePen:
        if (m_canvas.stores.canEdit() || pen.mode())
            pen.setMode(!pen.mode());
        break;
    case ToolbarAction::spread:
        commands.runShortcut(QStringLiteral("brainstorm.spread"));
        break;
    case ToolbarAction::tidy:
        commands.runShortcut(QStringLiteral("brainstorm.tidy"));
        break;
    case ToolbarAction::optimize:
        commands.runShortcut(QStringLiteral("brainstorm.optimizeConnections"));
        break;
    }
}

// update() looks for the group by the same name, so the name has to agree there, here and in
// endSliderUndoGroup().
void CanvasPanels::beginSliderUndoGroup()
{
    m_canvas.undo.beginUndoGroup(QStringLiteral("slider"));
}

void CanvasPanels::endSliderUndoGroup()
{
    m_canvas.undo.endUndoGroup(QStringLiteral("slider"));
}

void CanvasPanels::update()
{
    if (!m_toolbar)
        return;
    const QList<BrainstormNode> &nodes = m_canvas.shown.nodes();
    const CanvasViewportControl &viewport = m_canvas.viewport;
    const CanvasPen &pen = m_canvas.pen;
    CanvasUndoHistory &undo = m_canvas.undo;
    const auto current = shownBrainstormId(m_canvas.stores);
    const bool edit = m_canvas.stores.canEdit();
    // A rubber band can select every node, or a few among 10,000: neither a look-up in the
    // selected list per node nor a walk over every shown node.
    QList<const BrainstormNode *> selectedHere;
    // The positions are indexes into shown.nodes(), so the selection and the shown list have to be
    // of the same state. The pointers collected here point into that list and are meant for this
    // call only.
    for (const qsizetype at : m_canvas.selection.positions())
        selectedHere.append(&nodes.at(at));

    PanelInputs in;
    in.canvasShown = !m_canvas.stores.brainstorms().value().isEmpty();
    in.brainstormSelected = current.has_value();
    in.penMode = pen.mode();
    in.selectedNodesInBrainstorm = static_cast<int>(selectedHere.size());
    in.connectionSelected = m_canvas.selection.connection().has_value();
    in.nodeCount = static_cast<int>(nodes.size());
    const PanelVisibility show = panelVisibility(in);

    BrainstormToolbarState bar;
    bar.zoom = viewport.viewport().zoom;
    bar.canUndo = undo.canUndo();
    bar.canRedo = undo.canRedo();
    bar.hasSelection = !selectedHere.isEmpty();
    bar.spreading = m_canvas.layout.isBusy();
    bar.penMode = pen.mode();
    bar.canEdit = edit;
    m_toolbar->setState(bar);
    m_toolbar->setVisible(show.toolbar);

    m_penToolbar->setState({pen.colorValue(), pen.width(), pen.eraserOn(), edit});
    m_penToolbar->setVisible(show.penToolbar);

    // A slider drag whose node went away ends its undo group here.
    const bool inspectorGoes = !show.nodeInspector
        || (m_nodeInspector->isVisible() && selectedHere.size() == 1
            && selectedHere.first()->id != m_nodeInspector->node().id);
    // This must come before setNode(). With a slide open on node A and the selection now on B, the
    // inspector stays visible but its node's id differs, so A's group is closed and B's changes do
    // not join it.
    if (inspectorGoes && undo.isGroupOpen(QStringLiteral("slider")))
        undo.endUndoGroup(QStringLiteral("slider"));
    // first() relies on panelVisibility() showing the node inspector only while a node is
    // selected; the connection inspector below relies on it in the same way for its connection.
    if (show.nodeInspector)
        m_nodeInspector->setNode(*selectedHere.first(), edit);
    m_nodeInspector->setVisible(show.nodeInspector);

    if (show.connectionInspector)
        m_connectionInspector->setConnection(*m_canvas.selection.connection(), nodes, edit);
    m_connectionInspector->setVisible(show.connectionInspector);

    // Set even while hidden: followViewport() skips a hidden minimap, so this is where it catches
    // up before it is shown.
    m_minimap->setInputs(nodes, viewport.viewport(), viewport.viewportSize());
    m_minimap->setVisible(show.minimap);
}

// The short way after a pan or zoom: the last toolbar state is reused with a new zoom, so the
// selection, undo and edit values stay as update() left them.
void CanvasPanels::followViewport()
{
    if (!m_toolbar)
        return;
    const CanvasViewportControl &viewport = m_canvas.viewport;
    BrainstormToolbarState bar = m_toolbar->state();
    bar.zoom = viewport.viewport().zoom;
    m_toolbar->setState(bar);
    if (m_minimap->isVisible())
        m_minimap->setInputs(m_canvas.shown.nodes(), viewport.viewport(), viewport.viewportSize());
}

void CanvasPanels::place()
{
    if (!m_toolbar)
        return;
    // Order counts below: the toolbars are placed first, because the inspectors' top is worked out
    // from the toolbar geometry just set.
    const QSizeF box = m_canvas.widget.size();
    m_toolbar->setGeometry(
        brainstormToolbarRect(box, m_toolbarLeft, m_toolbar->sizeHint()).toRect());
    m_penToolbar->setGeometry(
        penToolbarRect(box, m_toolbarLeft, m_penToolbar->sizeHint()).toRect());
    QList<QRectF> bars {m_toolbar->geometry()};
    // The hidden pen toolbar has a geometry too, so it counts only in pen mode; otherwise the
    // inspectors would make room for a bar nobody sees.
    if (m_canvas.pen.mode())
        bars.append(m_penToolbar->geometry());
    // Clear of the sidebar: the inspectors and the style toolbar stay right of the toolbars' edge.
    const double left = inspectorLeft(m_toolbarLeft);
    const double top = inspectorTop(bars, left);
    m_nodeInspector->setGeometry(
        nodeInspectorRect(box, m_nodeInspector->preferredHeight(), top, left).toRect());
    m_connectionInspector->setGeometry(
        connectionInspectorRect(box, m_connectionInspector->sizeHint(), top, left).toRect());
    m_minimap->setGeometry(minimapRect(box).toRect());
    if (m_styleToolbar)
        m_styleToolbar->setRoom(floatingPanelRoom(box, m_toolbarLeft).toRect());
    // Drawing order: toolbars, then the inspectors, then the minimap.
    for (QWidget *panel : std::initializer_list<QWidget *> {
             m_toolbar, m_penToolbar, m_nodeInspector, m_connectionInspector, m_minimap})
        panel->raise();
}

// --- Multi-selection frame and node style toolbar ----------------------------------------------

void CanvasPanels::layoutSelectionOverlays()
{
    if (!m_selectionFrame || !m_styleToolbar)
        return;
    const auto selected = m_canvas.selection.shownNodes();
    const bool shown = shownBrainstormId(m_canvas.stores).has_value();
    m_frameBounds
        = shown && showsSelectionFrame(selected) ? selectionBounds(selected) : std::nullopt;
    m_frameCount = selected.size();
    m_selectionFrame->setColors(m_canvas.colors.accent, m_canvas.colors.raised);
    const bool barShown
        = shown && !selected.isEmpty() && !m_canvas.pointer.state().connectionDragSourceId;
    if (barShown) {
        m_styleToolbar->setNodes(selected);
        // The ids are kept together with the nodes taken from them; styleBarBounds() uses them
        // later to see whether the bar's nodes are still exactly the selection.
        m_barNodesSelection = m_canvas.selection.ids();
    }
    m_styleBarWanted = barShown;
    placeSelectionFrame();
}

void CanvasPanels::placeSelectionFrame()
{
    if (!m_selectionFrame || !m_styleToolbar)
        return;
    const Viewport vp = m_canvas.view.effectiveViewport();
    if (m_frameBounds) {
        m_selectionFrame->setSelection(*m_frameBounds, m_frameCount, vp);
        m_selectionFrame->setVisible(true);
    } else if (!m_selectionFrame->isMoving() && !m_selectionFrame->isResizing()) {
        // A frame being moved or resized is left visible even without bounds: hiding a graphics
        // item takes the mouse from it, and the gesture would break off.
        m_selectionFrame->setVisible(false);
    }

    std::optional<StyleToolbarPlacement> placement;
    if (m_styleBarWanted)
        // A sole selected node shows its rotate handles beyond its corners: the bar stands
        // past them.
        placement = placeStyleToolbar(styleBarBounds(), !m_canvas.liveRects.isEmpty(), vp,
            m_canvas.selection.ids().size() == 1 ? kStyleBarGapPastHandlesUnits
                                                 : kStyleBarGapUnits);
    if (placement) {
        m_styleToolbar->place(*placement);
        if (!m_styleToolbar->isVisible()) {
            m_styleToolbar->show();
            m_styleToolbar->raise();
        }
    } else if (m_styleToolbar->isVisible()) {
        // The preview is ended from the event loop, not from here, because previewSwatch() asks
        // for a rebuild, which then starts only after this placement has returned.
        m_styleToolbar->hide();
        // No preview outlives the bar.
        QTimer::singleShot(0, this, [this] { previewSwatch(std::nullopt); });
    }
}

// The selection is taken as unchanged: whether frame and bar are wanted is not decided again. The
// frame's bounds come from the given list alone, so it has to hold the whole selection, not just
// the nodes that changed.
void CanvasPanels::nodesReplaced(const QList<BrainstormNode> &nodes)
{
    if (m_frameBounds)
        m_frameBounds = selectionBounds(nodes);
    if (m_styleBarWanted) {
        const QHash<QString, BrainstormNode> &replaced = m_canvas.shown.replaced();
        // Writing to this copy gives it storage of its own, which is how styleBarBounds() notices
        // that its kept bounds are out of date.
        auto barNodes = m_styleToolbar->nodes();
        for (auto &n : barNodes)
            if (const auto it = replaced.constFind(n.id); it != replaced.constEnd())
                n = *it;
        m_styleToolbar->setNodes(barNodes);
    }
    placeSelectionFrame();
}

// Keeps the last bounds and tells by shared list storage, not by comparing elements, whether they
// still hold; that check costs the same for one node or 10,000. If the selection shrinks from A,
// B, C to A, B while the bar still holds all three, the bounds are taken from A and B alone.
const std::optional<QRectF> &CanvasPanels::styleBarBounds() const
{
    const QStringList &selected = m_canvas.selection.ids();
    const QList<BrainstormNode> &barNodes = m_styleToolbar->nodes();
    if (!m_barBoundsMade || !barNodes.isSharedWith(m_barBoundsNodes)
        || !selected.isSharedWith(m_barBoundsSelected)) {
        // The bar's nodes are all selected while the selection they were taken from holds.
        m_barBounds = selected.isSharedWith(m_barNodesSelection)
            ? selectionBounds(barNodes)
            : selectionBounds(selectedAmong(barNodes, m_canvas.selection.set()));
        // Holding copies, not just addresses, keeps the storage alive, so a new list cannot come
        // to lie at the same place and pass for the old one.
        m_barBoundsNodes = barNodes;
        m_barBoundsSelected = selected;
        m_barBoundsMade = true;
    }
    return m_barBounds;
}

void CanvasPanels::previewSwatch(std::optional<SwatchPreview> value)
{
    // A repeated hover over the same swatch stops here, without another draft or rebuild.
    if (value == m_hoveredSwatch)
        return;
    m_hoveredSwatch = value;
    if (const auto draft = previewDraft(m_canvas.selection.ids(), value))
        m_canvas.relayDraft(*draft);
    m_canvas.rebuild();
}

} // namespace tav::brainstorm
