#pragma once

#include "brainstorm/logic/viewport.h"
#include "model/brainstorm_node.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QRectF>

class QPainter;

namespace tav::brainstorm {

// What a co-worker does with a node: their colour, and whether they drag it.
struct PeerActivity
{
    QColor color;
    bool dragging = false;
    friend bool operator==(const PeerActivity &, const PeerActivity &) = default;
};

// A co-worker's rubber band, in canvas units.
struct PeerMarquee
{
    QRectF rect;
    QColor color;
};

// The co-workers' marquees and the frames around the nodes they work on (with a shadow under
// the ones they drag). Empty inputs outside team spaces draw nothing.
struct PresenceBoxesPainter
{
    QList<model::BrainstormNode> nodes;
    Viewport viewport;
    QHash<QString, PeerActivity> activeItems;
    QColor boxColor;
    QList<PeerMarquee> marquees;

    void paint(QPainter &painter) const;
    bool shouldRepaint(const PresenceBoxesPainter &previous) const;
};

} // namespace tav::brainstorm
