#pragma once

#include "brainstorm/logic/connection_rules.h"
#include "brainstorm/logic/node_drafts.h"
#include "brainstorm/logic/viewport.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

namespace tav::brainstorm {

// The connections of a node list resolved once per list: the side-to-side connections and the
// plain centre-to-centre links, as indices into the list.
struct ConnectionIndex
{
    QList<ResolvedConnection> connections;
    QList<QPair<qsizetype, qsizetype>> plainLinks;
};
ConnectionIndex indexConnections(const QList<BrainstormNode> &nodes);
// For each connection of the index, the canvas box its curve cannot leave whatever the nodes'
// turns, less a margin of 8 px on screen (a box that is not finite: a broken node).
QList<QRectF> connectionReach(const QList<BrainstormNode> &nodes, const ConnectionIndex &index);
// The same worked out again for the connections of the nodes marked in moved alone (by their
// place in nodes); the others keep theirs.
void updateConnectionReach(QList<QRectF> &reach, const QList<BrainstormNode> &nodes,
    const ConnectionIndex &index, const QList<bool> &moved);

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

    void paint(QPainter &painter, const QRectF &exposed) const;
    bool shouldRepaint(const MindMapPainter &previous) const;
};

// The curve of one connection in view coordinates: start, control points and end.
struct ConnectionCurve
{
    QPointF start, c1, c2, end;
};
ConnectionCurve connectionCurve(const BrainstormNode &from, ConnectionSide fromSide,
    const BrainstormNode &to, ConnectionSide toSide, const Viewport &viewport);
// The curve of a drag preview: straight-in control points turning, by the snap fraction, into
// the curve the finished connection will have.
ConnectionCurve previewCurve(QPointF start, ConnectionSide sourceSide, QPointF point,
    std::optional<QPointF> targetAnchor, std::optional<ConnectionSide> targetSide, double snap,
    double zoom);

} // namespace tav::brainstorm
