#pragma once

// Optimise connections: after nodes have moved, each connection gets the sides of its two nodes
// that face each other.

#include "brainstorm/logic/geometry/connection_rules.h"

#include <QList>
#include <QPointF>
#include <QSet>
#include <QSizeF>

namespace tav::brainstorm {

// The side of the "from" node (centre f, half sizes h) that faces the point t. Ties go to the
// horizontal sides; coinciding centres give right. Zero half sizes (pen strokes) are fine.
ConnectionSide pickConnectionSide(QPointF from, QSizeF half, QPointF to);
// The nodes whose connection lists change, as copies with their new lists. With a selection,
// only connections that start or end at a selected node are handled.
QList<BrainstormNode> rerouteConnections(
    const QList<BrainstormNode> &nodes, const QSet<QString> &selection = {});

} // namespace tav::brainstorm
