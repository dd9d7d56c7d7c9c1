#pragma once

// The panels over the canvas and their wiring: the toolbar and the pen toolbar (which move right
// of the application's sidebar in 180 ms when it expands), the node and connection inspectors,
// the minimap, and over the selected nodes the multi-selection frame and the node style toolbar
// with its colour preview. After every rebuild they show what is selected and may be done;
// a pan or zoom moves only what follows the view.

#include "brainstorm/logic/panels/panel_rules.h"
#include "brainstorm/logic/panels/style_toolbar_rules.h"
#include "model/records/brainstorm_node.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <optional>

class QVariantAnimation;
class QWidget;

namespace tav::model {
class Stores;
}

namespace tav::ui {
struct AppTheme;
}

namespace tav::brainstorm {

class BrainstormToolbar;
class CanvasCommands;
class CanvasPen;
class CanvasPointerInput;
class CanvasScene;
class CanvasSelection;
class CanvasUndoHistory;
class CanvasView;
class CanvasViewportControl;
class ConnectionInspector;
class LayoutRunner;
class MinimapView;
class NodeInspector;
class NodeStyleToolbar;
class PenToolbar;
class SelectionFrame;
class ShownNodes;
struct CanvasColors;
struct NodeDraft;

class CanvasPanels : public QObject
{
    Q_OBJECT
public:
    struct Canvas
    {
        QWidget &widget; // the canvas screen the panels stand on
        model::Stores &stores;
        CanvasUndoHistory &undo;
        LayoutRunner &layout;
        const ShownNodes &shown;
        const CanvasSelection &selection;
        CanvasViewportControl &viewport;
        CanvasPen &pen;
        CanvasCommands &commands;
        const CanvasPointerInput &pointer;
        CanvasScene &scene;
        CanvasView &view;
        const CanvasColors &colors;
        // The node views' bounds while a node is dragged, resized or turned (canvas units).
        const QHash<QString, QRectF> &liveRects;
        // What the panels changed must be shown (at the end of this turn).
        std::function<void()> rebuild;
        // A draft for co-workers: the colour previewed on a single selected node.
        std::function<void(const NodeDraft &)> relayDraft;
    };

    // Makes the selection frame and the style toolbar, then the panels, all hidden.
    CanvasPanels(Canvas canvas, QObject *parent);

    void setTheme(const ui::AppTheme &theme);
    // After every rebuild: which panels show, and with what.
    void update();
    // A pan or zoom rebuilds nothing else; the zoom badge and the minimap follow it here.
    void followViewport();
    // Places the panels in the canvas box (after a resize, a toolbar move, a pen mode change).
    void place();

    // Whether the application's sidebar is expanded: the toolbars move right of it (180 ms).
    void setSidebarExpanded(bool expanded);
    bool sidebarExpanded() const { return m_sidebarExpanded; }
    // The toolbars' left edge as it stands (it moves when the sidebar changes its form).
    double toolbarLeftEdge() const { return m_toolbarLeft; }
    // The toolbar's actions: the same as the canvas shortcuts, except that the zoom buttons step
    // once (no key to hold) and the zoom badge keeps the pan.
    void runToolbarAction(ToolbarAction action);
    // The node inspector's slider: one drag (from its start to its end) is one undo step however
    // often it stores.
    void beginSliderUndoGroup();
    void endSliderUndoGroup();

    BrainstormToolbar *brainstormToolbar() const { return m_toolbar; }
    PenToolbar *penToolbar() const { return m_penToolbar; }
    NodeInspector *nodeInspector() const { return m_nodeInspector; }
    ConnectionInspector *connectionInspector() const { return m_connectionInspector; }
    MinimapView *minimapView() const { return m_minimap; }

    // --- Multi-selection frame and node style toolbar ---
    SelectionFrame *selectionFrame() const { return m_selectionFrame; }
    NodeStyleToolbar *styleToolbar() const { return m_styleToolbar; }
    // After every rebuild: the selected shown nodes decide whether the frame and the bar show.
    void layoutSelectionOverlays();
    // Follows the pan, the zoom and the live rectangles without a rebuild.
    void placeSelectionFrame();
    // The nodes shown in place of the shown ones (a drag of the frame): the frame and the bar
    // follow them.
    void nodesReplaced(const QList<BrainstormNode> &nodes);
    // Previews a hovered colour on the selected node views (and to co-workers for one node).
    void previewSwatch(std::optional<SwatchPreview> value);
    const std::optional<SwatchPreview> &hoveredSwatch() const { return m_hoveredSwatch; }
    // Another brainstorm is shown: no preview carries over.
    void dropSwatchPreview() { m_hoveredSwatch.reset(); }

    // The canvas goes: the frame and the bar report nothing any more, and the bar goes.
    void dispose();

private:
    void createSelectionOverlays();
    void createPanels();
    // The joint box of the style bar's nodes that are still selected (worked out again when
    // either changed: a pan or a drag places the bar on every frame).
    const std::optional<QRectF> &styleBarBounds() const;
    QList<QWidget *> panels() const;

    Canvas m_canvas;

    // Multi-selection frame and node style toolbar.
    SelectionFrame *m_selectionFrame = nullptr;
    NodeStyleToolbar *m_styleToolbar = nullptr;
    std::optional<QRectF> m_frameBounds;
    qsizetype m_frameCount = 0;
    bool m_styleBarWanted = false; // something is selected and no connection drag runs
    std::optional<SwatchPreview> m_hoveredSwatch;
    QStringList m_barNodesSelection; // the selection the style bar's nodes were taken from
    mutable QList<BrainstormNode> m_barBoundsNodes; // what styleBarBounds was made of
    mutable QStringList m_barBoundsSelected;
    mutable std::optional<QRectF> m_barBounds;
    mutable bool m_barBoundsMade = false;

    // Panels over the canvas.
    BrainstormToolbar *m_toolbar = nullptr;
    PenToolbar *m_penToolbar = nullptr;
    NodeInspector *m_nodeInspector = nullptr;
    ConnectionInspector *m_connectionInspector = nullptr;
    MinimapView *m_minimap = nullptr;
    QVariantAnimation *m_toolbarMove = nullptr;
    bool m_sidebarExpanded = false;
    double m_toolbarLeft = kToolbarLeftCollapsed;
    double m_toolbarFrom = kToolbarLeftCollapsed;
    double m_toolbarTo = kToolbarLeftCollapsed;
};

} // namespace tav::brainstorm
