#pragma once

// The pointer state machine of the canvas box: what a press, a move, a release, a wheel step, a
// trackpad pan or pinch, a double click and plain hovering do, in which order the gestures are
// tried and which one wins, how connections are hit, dragged between side anchors and stored,
// how the Shift rubber band selects, and what is reported to co-workers meanwhile. No window:
// the canvas hands in abstract pointer events and answers through CanvasPointerHost, the pen
// layer through PenPointer.

#include "brainstorm/logic/editing/node_drafts.h"
#include "brainstorm/logic/geometry/connection_rules.h"
#include "brainstorm/logic/view/viewport.h"
#include "model/records/brainstorm_node.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <Qt>

#include <optional>

namespace tav::brainstorm {

class PenPointer;

// Thresholds, in screen pixels unless said otherwise.
inline constexpr double kAnchorHitRadius = 28.0;
inline constexpr double kConnectionHitDistance = 8.0;
inline constexpr int kConnectionHitSamples = 21;
inline constexpr double kConnectionDragThreshold = 6.0;
// A connection dropped at least this far from its press on empty canvas makes a new node.
inline constexpr double kNewLinkedNodeDistance = 40.0;
// A press and release closer than this count as a click.
inline constexpr double kClickSlop = 10.0;
inline constexpr double kWheelZoomRate = 0.0016;
// The new node of a connection dropped on empty canvas (canvas units).
inline constexpr double kLinkedNodeWidth = 140.0;
inline constexpr double kLinkedNodeHeight = 60.0;
// The snap highlight of the connection drag fades in and out over this time.
inline constexpr int kAnchorHighlightMs = 150;
// The anchor fields of the link preview key when the drag is over no anchor.
inline constexpr char kNoAnchorPlaceholder[] = "-";

// A side anchor of a node (the result of hitNodeAnchor).
struct AnchorRef
{
    QString nodeId {};
    ConnectionSide side = ConnectionSide::top;
    friend bool operator==(const AnchorRef &, const AnchorRef &) = default;
};

// --- Rules -------------------------------------------------------------------------------------

// The first side anchor within 28 px of the screen point: nodes in list order (skipping the one
// with skipId), sides in the order top, right, bottom, left; the unrotated node box.
std::optional<AnchorRef> hitNodeAnchor(QPointF point, const QList<model::BrainstormNode> &nodes,
    const Viewport &viewport, const std::optional<QString> &skipId);

// The first connection (node order, then text order) whose curve, sampled at 21 points, passes
// closer than 8 px to the screen point. `connections` are those of `nodes` (resolveConnections);
// plain links are never hit.
std::optional<ConnectionRef> connectionUnderPointer(QPointF point,
    const QList<model::BrainstormNode> &nodes, const QList<ResolvedConnection> &connections,
    const Viewport &viewport);
std::optional<ConnectionRef> connectionUnderPointer(
    QPointF point, const QList<model::BrainstormNode> &nodes, const Viewport &viewport);

// The ids of the nodes whose box the rubber band (two screen corners) strictly overlaps, in list
// order; rotation is ignored.
QStringList marqueeHits(QPointF start, QPointF end, const QList<model::BrainstormNode> &nodes,
    const Viewport &viewport);
// The selection after a rubber band: none (unchanged) when it hit nothing; the hits added to the
// selection with Shift held at the release, else exactly the hits.
std::optional<QStringList> marqueeSelection(
    const QStringList &selected, const QStringList &hits, bool shiftAtRelease);

// A mouse wheel step of dy: zoom × e^(−dy × 0.0016) clamped to 0.04 … 4, the canvas point under
// the screen point kept in place.
Viewport wheelZoom(const Viewport &viewport, QPointF point, double dy);
// A pinch: the zoom at the start of the pinch times the scale since then, clamped, the canvas
// point under the focal point kept in place. The scale is never compounded with the current zoom.
Viewport pinchZoom(const Viewport &viewport, QPointF focal, double startZoom, double scale);

// What a wheel event does: a trackpad's two-finger scroll (scroll phases, pixel deltas or a
// touchpad device) pans, a mouse wheel zooms about the pointer.
enum class WheelAction { zoom, pan };
WheelAction wheelAction(bool hasScrollPhase, bool hasPixelDelta, bool fromTouchpad);

// Whether the screen point lies in the unrotated screen box of a node that is not a pen stroke,
// edges included.
bool nodeBoxAtPoint(QPointF point, const model::BrainstormNode &node, const Viewport &viewport);
bool anyNodeBoxAtPoint(
    QPointF point, const QList<model::BrainstormNode> &nodes, const Viewport &viewport);

// The mouse cursor over the canvas box, first rule that applies.
enum class CanvasCursor { none, basic, click, precise, grabbing };
CanvasCursor canvasCursor(
    bool penMode, bool pointerPanning, bool connectionDragging, bool connectionHovered);

// The node made by a connection dropped on empty canvas: a 140 × 60 box centred on the drop
// point (canvas units), and its side that faces the source.
struct LinkedNodePlacement
{
    QPointF topLeft;
    ConnectionSide side = ConnectionSide::top;
};
LinkedNodePlacement linkedNodePlacement(const model::BrainstormNode &source, QPointF drop);

// The connection-drag preview sent to co-workers (canvas units), and the key that says whether
// it changed: source id, side, the point rounded to whole units (halves away from zero), target
// id and side (placeholders without an anchor), joined by "|"; the empty text without a preview.
std::optional<LinkPreview> linkPreviewOf(const std::optional<QString> &sourceId,
    const std::optional<ConnectionSide> &sourceSide, const std::optional<QPointF> &dragPoint,
    bool dragStarted, const std::optional<AnchorRef> &anchor, const Viewport &viewport);
QString linkPreviewKey(const std::optional<LinkPreview> &preview);

// The own cursor as co-workers see it: the pointer in canvas units (none when it left the box),
// the visible canvas rectangle and the zoom.
struct CursorPresence
{
    std::optional<QPointF> pointer;
    QRectF visible;
    double zoom = 1;
};
CursorPresence cursorPresence(
    std::optional<QPointF> point, const Viewport &viewport, QSizeF viewportSize);
// The rubber band as a canvas rectangle, none when no band is drawn.
std::optional<QRectF> marqueePresence(const std::optional<QPointF> &start,
    const std::optional<QPointF> &end, const Viewport &viewport);

// The highlight of the anchor under a connection drag: the linear progress of its 150 ms fade
// after `elapsedMs` from `from` towards `target` (a full fade takes 150 ms, a partial one its
// share), and the drawn value on the curve cubic(0, 0, 0.58, 1).
double highlightProgress(double from, double target, double elapsedMs);
double highlightEased(double progress);

// --- The machine -------------------------------------------------------------------------------

// One pointer event of the canvas box.
struct PointerInput
{
    QPointF pos; // canvas-local
    QPointF windowPos; // the window's coordinates (where pans step)
    Qt::MouseButtons buttons = Qt::NoButton; // held at the event; a press includes its button
    bool shift = false;
    bool control = false;
    bool onNodeView = false; // a node view took the press (body, handle or anchor)
};

// What the machine needs of the canvas it runs on.
class CanvasPointerHost
{
public:
    virtual ~CanvasPointerHost() = default;

    // The shown nodes (drafts applied) with their resolved connections, and the nodes of the
    // selected brainstorm as the node list holds them.
    virtual const QList<model::BrainstormNode> &pointerShownNodes() const = 0;
    virtual const QList<ResolvedConnection> &pointerShownConnections() const = 0;
    virtual QList<model::BrainstormNode> pointerStoredNodes() const = 0;
    virtual std::optional<QString> pointerBrainstormId() const = 0;
    virtual Viewport pointerViewport() const = 0;
    virtual void pointerSetViewport(const Viewport &viewport) = 0;
    virtual QSizeF pointerViewportSize() const = 0;
    virtual bool pointerCanEdit() const = 0;
    virtual bool pointerPenMode() const = 0;

    virtual bool pointerTextFieldFocused() const = 0;
    virtual bool pointerCanvasFocused() const = 0;
    virtual void pointerFocusCanvas() = 0;

    virtual QStringList pointerSelectedIds() const = 0;
    virtual void pointerSetSelectedIds(const QStringList &ids) = 0;
    virtual void pointerSetSelectedConnection(const std::optional<ConnectionRef> &ref) = 0;
    // A click on empty canvas that nothing else took.
    virtual void pointerClearSelection() = 0;
    virtual void pointerAddNodeAt(QPointF point) = 0;
    virtual void pointerPenCursorMoved(QPointF point) = 0;

    // Stores of finishConnection; a failed write is the host's to log and repair.
    virtual std::optional<model::BrainstormNode> pointerStoredNode(const QString &id) const = 0;
    virtual void pointerPushUndo() = 0;
    virtual void pointerStoreNode(const model::BrainstormNode &node) = 0;
    virtual std::optional<model::BrainstormNode> pointerCreateNode(const model::NewNode &v) = 0;
    // selectedIds := {id} and the node's label editing is asked for.
    virtual void pointerEditNewNode(const QString &id) = 0;

    // Presence (sent only in a team space, by the sync layer).
    virtual void pointerReportCursor(const CursorPresence &presence) = 0;
    virtual void pointerRelayMarquee(const std::optional<QRectF> &rect) = 0;
    virtual void pointerRelayLinkPreview(const std::optional<LinkPreview> &preview) = 0;

    // The gesture state changed: what it shows must be rebuilt (node views' inputs, cursor) or
    // only repainted (rubber band, drag line).
    virtual void pointerRebuild() = 0;
    virtual void pointerRepaint() = 0;
};

// The pointer fields of the canvas state.
struct PointerState
{
    QPointF lastPointer;
    std::optional<QPointF> pointerDownPoint;
    QPointF lastPanPoint;
    std::optional<ConnectionRef> hoveredConnection;
    std::optional<QPointF> marqueeStart, marqueeEnd;
    std::optional<QString> connectionDragSourceId;
    std::optional<ConnectionSide> connectionDragSourceSide;
    std::optional<QPointF> connectionDragPoint;
    std::optional<AnchorRef> anchorUnderDrag;
    std::optional<AnchorRef> lastAnchorUnderDrag; // never cleared: the highlight fades out there
    std::optional<QString> lastLinkPreviewKey;
    // The zoom when the scale gesture (a primary drag that reached the canvas, a trackpad pan or
    // a pinch) began.
    double scaleStartZoom = 1;

    bool pointerPanning = false;
    bool marqueeActive = false;
    bool connectionDragStarted = false;
    bool scaleActive = false; // a scale gesture runs
    // The press may end as a click on empty canvas (that clears the selection).
    bool clickPending = false;
    bool pressOnNodeView = false;
};

class CanvasPointer
{
public:
    explicit CanvasPointer(CanvasPointerHost &host);

    // Null: no pen layer, every pen step is skipped.
    void setPen(PenPointer *pen) { m_pen = pen; }
    PenPointer *pen() const { return m_pen; }
    const PointerState &state() const { return m_state; }

    void onCanvasPointerDown(const PointerInput &in);
    void onCanvasPointerMove(const PointerInput &in);
    void onCanvasPointerUp(const PointerInput &in);
    // A mouse wheel step (dy as the platform's scroll delta, positive away from the content).
    void onCanvasScroll(QPointF point, double dy);
    void onCanvasHover(QPointF point);
    void onCanvasExit();
    void onCanvasDoubleTapDown(QPointF point);

    // The scale gesture (window coordinates for the focal point; `localFocal` is canvas-local
    // for the zoom). A scale of exactly 1 only pans.
    void onScaleStart(QPointF focal, bool shift);
    void onScaleUpdate(QPointF focal, QPointF localFocal, double scale, bool shift);
    void onScaleEnd();
    // A trackpad two-finger scroll: a scale update that pans by the delta.
    void onTrackpadPan(QPointF delta, bool shift);

    // Connection drags start at a node view's anchor (the node view refuses without the edit
    // right); a press on another node's anchor during a drag finishes it.
    void startConnectionDrag(const QString &sourceId, ConnectionSide side);
    void updateConnectionDrag(QPointF point);
    void finishConnection(
        const std::optional<QString> &targetId, const std::optional<ConnectionSide> &targetSide);
    void cancelConnectionDrag();
    // Clears the rubber band (and ends its presence) without selecting.
    void cancelMarquee();
    // Shows a rubber band between two canvas-local corners (none: no band), as a drag would.
    void setMarquee(std::optional<QPointF> start, std::optional<QPointF> end);
    void setHoveredConnection(const std::optional<ConnectionRef> &ref);

    void reportPointerPresence(std::optional<QPointF> point);
    void reportMarqueePresence();
    void reportLinkPresence();

    bool scaleIgnored(bool shift) const;
    CanvasCursor cursor() const;

private:
    void updatePenCursor();
    void marqueeSelect(bool shift);
    void endPointerGesture();

    CanvasPointerHost &m_host;
    PenPointer *m_pen = nullptr;
    PointerState m_state;
};

} // namespace tav::brainstorm
