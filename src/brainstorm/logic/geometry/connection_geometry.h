#pragma once

// The geometry of the connections between nodes, without a painter: the connections of a node
// list resolved once per list, the canvas box each connection's curve stays in, and the curves of
// a connection and of a connection drag in view coordinates.

#include "brainstorm/logic/geometry/connection_rules.h"
#include "brainstorm/logic/view/viewport.h"

#include <QList>
#include <QPair>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace tav::brainstorm {

// The connections of a node list resolved once per list: the side-to-side connections and the
// plain centre-to-centre links, as indices into the list.
struct ConnectionIndex
{
    QList<ResolvedConnection> connections;
    QList<QPair<qsizetype, qsizetype>> plainLinks;
};
ConnectionIndex indexConnections(const QList<BrainstormNode> &nodes);
// The canvas box a connection between the two nodes cannot leave, without working out its curve:
// each anchor lies within reach of its node's centre whatever the turn, and the curve stays
// within the control distance of its anchors. On screen the box grows by 8 px more.
QRectF reachBetween(const BrainstormNode &a, const BrainstormNode &b);
// For each connection of the index, the canvas box its curve cannot leave whatever the nodes'
// turns, less a margin of 8 px on screen (a box that is not finite: a broken node).
QList<QRectF> connectionReach(const QList<BrainstormNode> &nodes, const ConnectionIndex &index);
// The same worked out again for the connections of the nodes marked in moved alone (by their
// place in nodes); the others keep theirs.
void updateConnectionReach(QList<QRectF> &reach, const QList<BrainstormNode> &nodes,
    const ConnectionIndex &index, const QList<bool> &moved);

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
