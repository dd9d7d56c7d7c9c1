#pragma once

#include "brainstorm/logic/view/viewport.h"
#include "model/records/brainstorm_node.h"

#include <QColor>
#include <QHash>
#include <QImage>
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

// The shadow under a node a co-worker drags, kept between frames: its translucent layers, each
// drawn once into a picture of its own for the box's size, then copied into every frame in the
// order they were drawn. Copied onto whole device pixels, each picture gives the pixels that
// drawing its layer there gives. (20 co-workers dragging nodes: 160 large soft fills a frame
// otherwise, each handed by the raster engine to its thread pool and waited for.)
class KeptShadows
{
public:
    struct Layer
    {
        QImage picture;
        QPoint offset; // of the picture's corner from the box's corner
    };
    // The layers of the shadow of a box of this size (device pixels) at the box's corner.
    const QList<Layer> &layers(QSizeF size, double radius, QColor color, double sigma);

private:
    struct Entry
    {
        QSizeF size;
        double radius = 0;
        QRgb color = 0;
        double sigma = 0;
        QList<Layer> layers;
    };
    QList<Entry> m_entries;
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
    // Where the drag shadows are kept (none: each is drawn layer by layer).
    KeptShadows *shadows = nullptr;

    void paint(QPainter &painter) const;
    bool shouldRepaint(const PresenceBoxesPainter &previous) const;
};

} // namespace tav::brainstorm
