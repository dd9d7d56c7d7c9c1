#pragma once

#include "brainstorm/canvas/canvas_commands.h"
#include "brainstorm/canvas/canvas_panels.h"
#include "brainstorm/canvas/canvas_pen.h"
#include "brainstorm/canvas/canvas_pointer_input.h"
#include "brainstorm/canvas/canvas_viewport_control.h"
#include "brainstorm/logic/editing/node_drafts.h"
#include "brainstorm/logic/geometry/connection_rules.h"
#include "brainstorm/logic/panels/panel_rules.h"
#include "brainstorm/logic/panels/style_toolbar_rules.h"
#include "brainstorm/logic/pen/shape_morph.h"
#include "brainstorm/logic/pointer/canvas_pointer.h"
#include "brainstorm/logic/pointer/canvas_selection.h"
#include "brainstorm/logic/view/shown_nodes.h"
#include "brainstorm/scene/canvas_colors.h"
#include "brainstorm/scene/far_layer.h"
#include "brainstorm/scene/layer_cache.h"
#include "brainstorm/scene/mind_map_painter.h"
#include "brainstorm/scene/node/node_item_host.h"
#include "brainstorm/scene/presence_boxes_painter.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/app_theme.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QVariantAnimation;

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {

class BrainstormToolbar;
class CanvasEditing;
class CanvasImages;
class CanvasScene;
class CanvasUndoHistory;
class CanvasView;
class ConnectionInspector;
class EmptyCanvasHint;
class LayoutRunner;
class MinimapView;
class NodeInspector;
class NodeItem;
class PenLayer;
class PenLayerHost;
class PenPointer;
class NodeStyleToolbar;
class SelectionFrame;
class PenToolbar;
class SpaceImages;
struct NodeViewInputs;

// The canvas screen of the brainstorm page: the selected brainstorm of the current space on an
// unbounded, pannable and zoomable surface. It owns the canvas state (viewport, selection, modes,
// live rectangles), the scene with one item per node, and the painters of the layers, and writes
// nodes only through the node list's operations.
class BrainstormCanvas : public QWidget, public NodeItemHost
{
    Q_OBJECT
public:
    explicit BrainstormCanvas(model::Stores &stores, QWidget *parent = nullptr);
    ~BrainstormCanvas() override;

    void setTheme(const ui::AppTheme &theme);
    // The key of the "new node" shortcut as bound now, named in the hint of an empty brainstorm.
    QString addNodeKeyLabel() const;

    // Co-workers' presence on this brainstorm (empty in the personal space).
    void setRemoteDrafts(const QHash<QString, NodeDraft> &drafts);
    void setPeerActivity(const QHash<QString, PeerActivity> &items);
    void setPeerMarquees(const QList<PeerMarquee> &marquees);
    void setPeerLinks(const QList<PeerLink> &links);

    CanvasView *canvasView() const { return m_view; }
    CanvasScene *canvasScene() const { return m_scene; }
    NodeItem *nodeItem(const QString &id) const;
    CanvasUndoHistory &undoHistory() { return *m_undo; }

    // The shown nodes: those of the selected brainstorm with co-workers' drafts applied.
    const ShownNodes &shownNodes() const { return m_shown; }
    std::optional<QString> currentBrainstormId() const;

    // Where the canvas looks: pan, zoom, fit, the held zoom keys, the viewport kept per
    // brainstorm.
    CanvasViewportControl &viewportControl() { return *m_viewportControl; }
    const CanvasViewportControl &viewportControl() const { return *m_viewportControl; }

    // Selection and modes.
    CanvasSelection &selection() { return m_selection; }
    const CanvasSelection &selection() const { return m_selection; }
    // A click on empty canvas: nothing stays selected, a connection drag ends, the keys go to
    // the canvas.
    void clearSelection();
    void cancelCanvasModes();
    bool isTextEditing() const;

    // The commands on the brainstorm on screen (delete, clipboard, undo, styles, the selection
    // frame's move and scale, the shortcuts) and the writes they make.
    CanvasCommands &commands() { return *m_commands; }
    // Whether the current user may change nodes here; without it a person selects, pans, zooms
    // and copies, and nothing that changes nodes starts.
    bool canEdit() const;
    // Tidy and spread of the canvas.
    LayoutRunner &layoutRunner() { return *m_layout; }
    const QHash<QString, QRectF> &liveRects() const { return m_liveRects; }
    // A message floating over the canvas for 4 s; the text shown now (empty when none).
    void showCanvasMessage(const QString &text);
    QString canvasMessage() const;

    // Files dragged over the canvas show the drop overlay.
    void setFileDragOver(bool over);
    bool fileDragOver() const { return m_fileDragOver; }

    // Pictures: pasted, dropped, picked and copied, and the node views' pictures. They come with
    // the image store and the team space's server (none: no pictures).
    void setImageServices(SpaceImages *images);
    CanvasImages &images() { return *m_images; }

    // The pointer input: the pointer machine with its state, the cursor and the snap highlight.
    CanvasPointerInput &pointerInput() { return *m_input; }
    const CanvasPointerInput &pointerInput() const { return *m_input; }

    // Rebuilds now instead of at the end of this turn of the event loop.
    void rebuildNow();

    // The pen layer (drawing, recognition, eraser, stroke moves and curve handles) and the pen
    // state it reads; the pointer input hands the pen's gestures to the registered pen.
    CanvasPen &pen() { return *m_pen; }
    const CanvasPen &pen() const { return *m_pen; }

    // The panels over the canvas (toolbars, inspectors, minimap, the selection frame and the
    // node style toolbar) and their wiring.
    CanvasPanels &panels() { return *m_panels; }
    // Whether the application's sidebar is expanded: the toolbars move right of it (180 ms).
    void setSidebarExpanded(bool expanded);
    bool sidebarExpanded() const { return m_panels->sidebarExpanded(); }

    // NodeItemHost.
    QObject *hostContext() override { return this; }
    const CanvasColors &canvasColors() const override { return m_colors; }
    double canvasZoom() const override
    {
        return m_viewportControl ? m_viewportControl->viewport().zoom : 1.0;
    }
    double requiredLabelHeight(const model::BrainstormNode &node, const QString &text, double width,
        double border) const override;
    NodeImageLook nodeImage(const QString &imagePath) override;
    void nodeSelected(const QString &id) override;
    void nodeMoveCommitted(const QString &id, double x, double y) override;
    void nodeResizeCommitted(const QString &id, double width, double height) override;
    void nodeAutoGrown(const QString &id, double width, double height) override;
    void nodeGestureBegan(const QString &id) override;
    void nodeGestureEnded(const QString &id) override;
    void nodeLiveBounds(const QString &id, const QRectF &bounds) override;
    void nodeLiveEnded(const QString &id) override;
    void nodeRotateCommitted(const QString &id, double rotation) override;
    void nodeLiveRotation(const QString &id, std::optional<double> rotation) override;
    void nodeLabelCommitted(const QString &id, const QString &label) override;
    void nodeAnchorPressed(const QString &id, int side) override;
    void nodeAnchorDropped(const QString &id, int side) override;
    void nodeEditRequestTaken(const QString &id) override;
    void nodeEditingChanged(const QString &id, bool editing) override;
    void nodeDuplicateAt(const QString &id, double x, double y) override;
    bool nodeSlashCommand(const QString &id, const QString &text) override;

    // The far frame's one-time work for the box's size and the views: its buffers made and every
    // page touched (see FarFrame), the room for the views' boxes made (see
    // NodeGroup::prepareBoxes). Done by itself once the canvas has drawn no frame for
    // kFarPrepareIdleMs, so that the first step out costs what later ones do.
    bool farPrepared() const;
    void prepareFar();

    // --- Multi-selection frame and node style toolbar ------------------------------------------
    // Shows the nodes in place of the shown nodes with the same ids; nothing is written.
    void replaceNodesInState(const QList<model::BrainstormNode> &nodes);

signals:
    // After every rebuild (for the panels around the canvas and for tests).
    void rebuilt();
    // A draft of this user's for co-workers (a live move, resize or turn, or the colour previewed
    // on a single selected node; a draft with the id alone ends it).
    void itemDraftRelayed(const tav::brainstorm::NodeDraft &draft);
    // Presence reports for co-workers: the own cursor, the rubber band (none: ended) and the
    // connection-drag preview (none: ended). The sync layer sends them in a team space.
    void cursorPresenceReported(const tav::brainstorm::CursorPresence &presence);
    void marqueePresenceReported(const std::optional<QRectF> &rect);
    void linkPreviewReported(const std::optional<tav::brainstorm::LinkPreview> &preview);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    // What follows the shown nodes once their views have them: the panels, the overlays' places,
    // the pointer's cursor and anchor highlight, and the repaint.
    void followShownNodes();
    // Follows the shortcut bindings of the window the canvas is in (the hint names a key).
    void watchBindings();
    void afterFirstFrame();
    void onSelectedBrainstormChanged();
    void paintBackground(QPainter &painter, const QRectF &exposed);
    void drawBackground(QPainter &painter, const QRectF &exposed, const Viewport &vp);
    void paintForeground(QPainter &painter, const QRectF &exposed);
    // True when the key was taken (a matched shortcut, Delete or Backspace).
    bool handleCanvasKey(QKeyEvent *event);
    // The co-workers' preview of a node being changed live (the sync layer sends it; until the
    // canvas has one, nothing is sent).
    void relayItemDraft(const NodeDraft &draft);
    // The inputs of a node's view; a rebuild in which only the selection or the label request
    // changed gives new inputs to the views concerned alone (a rubber band over 10,000 nodes).
    NodeViewInputs nodeViewInputs(
        const model::BrainstormNode &node, const QSet<QString> &selected, bool sole) const;
    bool syncSelectionOnly(bool current, const QSet<QString> &selected, bool sole);
    void rememberSyncedInputs(bool current, const QSet<QString> &selected);
    void createFirstBrainstorm(QPointF screenPoint);
    // Ends a label edit on the canvas, keeping its text.
    void endLabelEditing();
    void layoutOverlays();

    model::Stores &m_stores;
    CanvasUndoHistory *m_undo = nullptr;
    LayoutRunner *m_layout = nullptr;
    QLabel *m_message = nullptr;
    QTimer *m_messageTimer = nullptr;
    QTimer *m_farPrepareTimer = nullptr;
    CanvasScene *m_scene = nullptr;
    CanvasView *m_view = nullptr;
    QWidget *m_hint = nullptr;
    QLabel *m_hintText = nullptr;
    EmptyCanvasHint *m_emptyState = nullptr;
    CanvasViewportControl *m_viewportControl = nullptr;

    ui::AppTheme m_theme;
    CanvasColors m_colors;
    QPointer<const ui::ShortcutBindingsNotifier> m_bindings;
    QMetaObject::Connection m_bindingsConnection;
    std::optional<QString> m_lastSelectedBrainstorm;
    bool m_rebuildPending = false;
    bool m_firstFrameDone = false;

    ShownNodes m_shown;
    CanvasSelection m_selection;
    QHash<QString, QRectF> m_liveRects;

    bool m_fileDragOver = false;

    // Pointer input.
    CanvasPointerInput *m_input = nullptr;
    std::unique_ptr<CanvasCommands> m_commands;
    CanvasImages *m_images = nullptr;
    // What the node views were last given all at once.
    bool m_synced = false;
    quint64 m_syncedGeneration = 0;
    QSet<QString> m_syncedSelected;
    std::optional<QString> m_syncedEdit;
    bool m_syncedPen = false;
    std::optional<QString> m_syncedDragSource;
    std::optional<QPointF> m_syncedDragPoint;

    QHash<QString, PeerActivity> m_peerActivity;
    QList<PeerMarquee> m_peerMarquees;
    QList<PeerLink> m_peerLinks;
    // What the layer beneath the node views (dot grid and connections) was last drawn from: the
    // same inputs in the next frame copy its kept picture.
    struct BackgroundInputs
    {
        Viewport viewport;
        QRectF exposed;
        QSizeF box;
        QColor page, dot, accent, link;
        quint64 nodesGeneration = 0;
        std::optional<QString> dragSourceId, dragTargetId;
        std::optional<ConnectionSide> dragSourceSide, dragTargetSide;
        std::optional<QPointF> dragPoint;
        double snap = 0;
        std::optional<ConnectionRef> selected, hovered;
        QHash<QString, QRectF> liveRects;
        QList<PeerLink> peerLinks; // compared as the same list, not by value
        bool sameAs(const BackgroundInputs &o) const;
    };
    std::optional<BackgroundInputs> m_backgroundInputs;
    LayerCache m_backgroundCache;
    // Far out: the background's picture with the node boxes filled into it (see FarBoxPainter).
    FarFrame m_farFrame;
    // The connections' curves in canvas units, drawn from far out (see KeptCurves).
    KeptCurves m_keptCurves;
    // The shadows under the nodes co-workers drag (see KeptShadows).
    KeptShadows m_keptShadows;

    // The pen layer.
    std::unique_ptr<CanvasPen> m_pen;
    // The panels over the canvas.
    CanvasPanels *m_panels = nullptr;
};

} // namespace tav::brainstorm
