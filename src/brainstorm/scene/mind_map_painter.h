#pragma once

#include "brainstorm/logic/editing/node_drafts.h"
#include "brainstorm/logic/geometry/connection_geometry.h"
#include "brainstorm/logic/geometry/connection_rules.h"
#include "brainstorm/logic/view/viewport.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <QLineF>

#include <optional>
#include <vector>

class QPainter;

namespace tav::brainstorm {

// Below this zoom a connection's line is one pixel wide (see lineFactor) and a few pixels long at
// the far end: the ordinary connections are drawn from kept curves, a colour at a time, as
// straight pieces (see KeptCurves).
inline constexpr double kBatchedLinkZoom = 0.5;

// The curves of the connections in canvas units, made once for a node list and its connections
// and kept between frames: a frame only moves and scales them. It also keeps the buffers a frame
// gathers its lines in, so a frame allocates nothing.
class KeptCurves
{
public:
    // Makes the curves again unless they are those of these nodes and connections.
    void take(const QList<BrainstormNode> &nodes, const ConnectionIndex &index);
    // The curve of the connection at a place in the index (canvas units).
    const ConnectionCurve &curve(qsizetype connection) const
    {
        return m_curves[size_t(connection)].curve;
    }
    // What a frame needs of a kept curve besides its points, worked out in canvas units when the
    // curve is first drawn (a drag makes every curve again in each frame, and draws few of them
    // far in): a uniform zoom scales every length by the zoom and keeps every angle.
    struct Kept
    {
        ConnectionCurve curve;
        QRectF bounds; // of the four points
        bool measured = false; // the fields below are worked out
        double offChord = 0; // the farther control point's distance from the chord
        double bend = 0; // the larger second difference of the points (see cubicPieces)
        // The arrow head's two strokes from the tip, for a length of 1.
        QPointF arrowLeft, arrowRight;
    };
    const Kept &kept(qsizetype connection);
    // The bounds of a kept curve's points (canvas units), for culling before it is measured.
    const QRectF &bounds(qsizetype connection) const { return m_curves[size_t(connection)].bounds; }
    // How often the curves were made (for tests of the keeping rule).
    int builds() const { return m_builds; }

    // The lines and curves of one colour gathered for a frame.
    struct Batch
    {
        qint64 colorValue = -1;
        std::vector<QLineF> lines;
        QList<QPointF> points; // the curves' points, one after the other
        std::vector<qsizetype> ends; // where each curve's points end in points
    };
    Batch &batch(qint64 colorValue);
    std::vector<Batch> &batches() { return m_batches; }

private:
    QList<BrainstormNode> m_nodes;
    QList<ResolvedConnection> m_connections;
    std::vector<Kept> m_curves;
    int m_builds = 0;
    std::vector<Batch> m_batches;
    size_t m_lastBatch = 0;
};

// A co-worker's connection drag with their presence colour.
struct PeerLink
{
    QColor color;
    LinkPreview preview;
};

// Draws every link between the nodes beneath the node views: curved side-to-side connections
// with arrow heads, plain links, the user's own drag preview and the co-workers' previews. Paints
// in view coordinates; what lies outside the exposed rectangle is skipped.
struct MindMapPainter
{
    QList<BrainstormNode> nodes;
    ConnectionIndex index; // of nodes
    Viewport viewport;
    std::optional<QString> dragSourceId;
    std::optional<ConnectionSide> dragSourceSide;
    std::optional<QPointF> dragPoint; // view coordinates
    std::optional<ConnectionRef> selected;
    std::optional<ConnectionRef> hovered;
    QColor selectionColor;
    QHash<QString, QRectF> liveRects; // canvas units
    QColor linkColor;
    std::optional<QString> dragTargetId;
    std::optional<ConnectionSide> dragTargetSide;
    double snap = 0;
    QList<PeerLink> peerLinks;
    // Where each node stands in nodes, when the caller has it (else the list is searched).
    const QHash<QString, qsizetype> *nodeIndex = nullptr;
    // connectionReach of nodes and index, when the caller keeps it (else worked out here).
    const QList<QRectF> *reach = nullptr;
    // The caller's kept curves: below kBatchedLinkZoom the ordinary connections are drawn from
    // them (without, each is drawn as near in).
    KeptCurves *kept = nullptr;

    void paint(QPainter &painter, const QRectF &exposed) const;
    bool shouldRepaint(const MindMapPainter &previous) const;
};

} // namespace tav::brainstorm
