/*
 * Draws the nodes as rounded boxes and the visible area over them, through one mapping built from
 * the nodes and the viewport together.
 */
#include "brainstorm/minimap_painter.h"

#include <QPainter>

namespace tav::brainstorm {

void MinimapPainter::paint(QPainter &p) const
{
    const MinimapMapping m = minimapMapping(minimapBounds(nodes, viewport, viewportSize));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    qint64 lastColor = 0;
    // A first node with index 0 equals lastColor's starting value, so this flag makes it set its
    // brush too.
    bool haveColor = false;
    for (const auto &n : nodes) {
        if (!haveColor || n.colorIndex != lastColor) {
            p.setBrush(minimapNodeColor(n.colorIndex));
            lastColor = n.colorIndex;
            haveColor = true;
        }
        p.drawRoundedRect(m.toBox(QRectF(n.x, n.y, n.width, n.height)), 2, 2);
    }
    const QRectF visible = m.toBox(minimapVisibleArea(viewport, viewportSize));
    QColor fill = accent;
    fill.setAlphaF(0.15);
    p.setBrush(fill);
    p.drawRect(visible);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(accent, 1.5));
    p.drawRect(visible);
    p.restore();
}

} // namespace tav::brainstorm
