/*
 * Turns the stored connections of a node list into things that can be drawn and culled.
 * indexConnections resolves the texts once into list positions, connectionReach gives each
 * resolved connection a canvas box, and updateConnectionReach refreshes those boxes while nodes
 * move. The index and the boxes run in parallel, so both hold only for the node list they were
 * built from. The two curve functions work in view coordinates instead, and share the same control
 * point rule, so that a drag preview can end exactly on the finished curve.
 */
#include "brainstorm/logic/geometry/connection_geometry.h"

#include "brainstorm/logic/geometry/painter_geometry.h"

#include <QHash>
#include <QLineF>

#include <algorithm>

namespace tav::brainstorm {

ConnectionIndex indexConnections(const QList<BrainstormNode> &nodes)
{
    ConnectionIndex out;
    out.connections = resolveConnections(nodes);
    QHash<QString, qsizetype> byId;
    byId.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i)
        byId.insert(nodes[i].id, i);
    for (qsizetype i = 0; i < nodes.size(); ++i)
        for (const QString &target : nodes[i].connectedTo) {
            // A link whose target id is not in the list is dropped, so both numbers of a stored
            // pair are valid places in nodes.
            const auto it = byId.constFind(target);
            if (it != byId.constEnd())
                out.plainLinks.append({i, *it});
        }
    return out;
}

ConnectionCurve connectionCurve(const BrainstormNode &from, ConnectionSide fromSide,
    const BrainstormNode &to, ConnectionSide toSide, const Viewport &viewport)
{
    const QPointF start = viewport.toScreen(sideAnchor(from, fromSide));
    const QPointF end = viewport.toScreen(sideAnchor(to, toSide));
    // The distance is taken after the conversion to the screen, so start and end already carry the
    // zoom when it is passed along.
    const double d = controlDistance(start, end, viewport.zoom);
    return {start, sideOutward(start, fromSide, d), sideOutward(end, toSide, d), end};
}

ConnectionCurve previewCurve(QPointF start, ConnectionSide sourceSide, QPointF point,
    std::optional<QPointF> targetAnchor, std::optional<ConnectionSide> targetSide, double snap,
    double zoom)
{
    // Without a target both control points sit halfway along the source side's axis: from (0, 0)
    // on the right side to (100, 40) they are (50, 0) and (50, 40).
    QPointF c1, c2;
    if (sourceSide == ConnectionSide::left || sourceSide == ConnectionSide::right) {
        c1 = {(start.x() + point.x()) / 2, start.y()};
        c2 = {(start.x() + point.x()) / 2, point.y()};
    } else {
        c1 = {start.x(), (start.y() + point.y()) / 2};
        c2 = {point.x(), (start.y() + point.y()) / 2};
    }
    QPointF end = point;
    // Zeroing snap when either optional is empty is what allows the block below to dereference
    // both.
    if (!targetAnchor || !targetSide)
        snap = 0;
    if (snap > 0) {
        const QPointF a = *targetAnchor;
        // Measured to the anchor, not to the pointer, so that at snap 1 all four points equal
        // those of connectionCurve; smaller fractions move each point that share of the way.
        const double d = controlDistance(start, a, zoom);
        c1 += (sideOutward(start, sourceSide, d) - c1) * snap;
        c2 += (sideOutward(a, *targetSide, d) - c2) * snap;
        end += (a - end) * snap;
    }
    return {start, c1, c2, end};
}

QRectF reachBetween(const BrainstormNode &a, const BrainstormNode &b)
{
    const QPointF ca(a.x + a.width / 2, a.y + a.height / 2);
    const QPointF cb(b.x + b.width / 2, b.y + b.height / 2);
    // (The sum of the half sizes bounds the distance of any turned anchor from the centre.)
    const double ra = a.width / 2 + a.height / 2 + 20;
    const double rb = b.width / 2 + b.height / 2 + 20;
    // Two 100 × 60 nodes with centres 300 apart have a half reach of 100 each, so g is 0.4 × 500 +
    // 8 = 208.
    const double g = std::max(0.4 * (QLineF(ca, cb).length() + ra + rb), 60.0) + 8;
    const double left = std::min(ca.x() - ra, cb.x() - rb) - g;
    const double right = std::max(ca.x() + ra, cb.x() + rb) + g;
    const double top = std::min(ca.y() - ra, cb.y() - rb) - g;
    const double bottom = std::max(ca.y() + ra, cb.y() + rb) + g;
    return QRectF(left, top, right - left, bottom - top);
}

QList<QRectF> connectionReach(const QList<BrainstormNode> &nodes, const ConnectionIndex &index)
{
    QList<QRectF> out;
    out.reserve(index.connections.size());
    // A connection with an index past the list still gets an empty box, which keeps box and
    // connection at the same place.
    for (const ResolvedConnection &rc : index.connections)
        out.append(rc.source < nodes.size() && rc.target < nodes.size()
                ? reachBetween(nodes[rc.source], nodes[rc.target])
                : QRectF());
    return out;
}

void updateConnectionReach(QList<QRectF> &reach, const QList<BrainstormNode> &nodes,
    const ConnectionIndex &index, const QList<bool> &moved)
{
    // Only a differing count triggers the full rebuild; after a change of the connections that
    // keeps their number, the caller has to use connectionReach itself.
    if (reach.size() != index.connections.size()) {
        reach = connectionReach(nodes, index);
        return;
    }
    for (qsizetype ci = 0; ci < index.connections.size(); ++ci) {
        const ResolvedConnection &rc = index.connections[ci];
        if (rc.source >= nodes.size() || rc.target >= nodes.size())
            continue;
        // The mark list may be shorter than the node list; nodes beyond its end count as not
        // moved.
        if ((rc.source < moved.size() && moved[rc.source])
            || (rc.target < moved.size() && moved[rc.target]))
            reach[ci] = reachBetween(nodes[rc.source], nodes[rc.target]);
    }
}

} // namespace tav::brainstorm
