#pragma once

#include "brainstorm/logic/connection_geometry.h"
#include "brainstorm/logic/connection_rules.h"
#include "brainstorm/logic/node_drafts.h"
#include "brainstorm/logic/viewport.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

namespace tav::brainstorm {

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

} // namespace tav::brainstorm
