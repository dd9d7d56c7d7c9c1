#pragma once

#include "brainstorm/logic/view/viewport.h"
#include "brainstorm/panels/minimap_rules.h"

#include <QColor>
#include <QList>

class QPainter;

namespace tav::brainstorm {

// Draws the minimap's content on its 180 × 120 area: every node as a small rounded rectangle in
// its colour (see minimapColorValue) at alpha 179, in list order, then the visible canvas area
// filled with the accent at 15 % and outlined with it at 1.5 px.
struct MinimapPainter
{
    QList<model::BrainstormNode> nodes;
    Viewport viewport;
    QSizeF viewportSize {800, 600};
    QColor accent;

    void paint(QPainter &painter) const;
    // The two parts of paint, with the mapping of the minimap's bounds: the nodes, and the
    // visible area over them.
    void paintNodes(QPainter &painter, const MinimapMapping &mapping) const;
    void paintVisibleArea(QPainter &painter, const MinimapMapping &mapping) const;
};

} // namespace tav::brainstorm
