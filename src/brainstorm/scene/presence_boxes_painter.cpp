#include "brainstorm/scene/presence_boxes_painter.h"

#include "brainstorm/logic/painter_geometry.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tav::brainstorm {

namespace {

QColor atOpacity(QColor c, double opacity)
{
    c.setAlpha(qRound(255 * opacity));
    return c;
}

// A filled rounded rectangle through a normal blur of the given sigma, drawn as a few growing
// translucent layers: close to a Gaussian at a fraction of its cost.
void blurredRoundedRect(
    QPainter &painter, const QRectF &r, double radius, QColor color, double sigma)
{
    constexpr int kLayers = 8;
    const double spread = 2 * sigma;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < kLayers; ++i) {
        const double t = (i + 0.5) / kLayers; // −spread … +spread around the edge
        const double grow = spread * (1 - 2 * t);
        QColor c = color;
        c.setAlphaF(color.alphaF() / kLayers);
        painter.setBrush(c);
        painter.drawRoundedRect(r.adjusted(-grow, -grow, grow, grow), radius + std::max(0.0, grow),
            radius + std::max(0.0, grow));
    }
}

} // namespace

void PresenceBoxesPainter::paint(QPainter &painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto &m : marquees) {
        const QRectF r = viewport.toScreen(m.rect);
        painter.setPen(QPen(m.color, 1));
        painter.setBrush(atOpacity(m.color, 0.1));
        painter.drawRect(r);
    }
    if (!activeItems.isEmpty()) {
        const double margin = presenceMargin(viewport.zoom);
        const double radius = presenceRadius(viewport.zoom);
        for (const auto &n : nodes) {
            const auto it = activeItems.constFind(n.id);
            if (it == activeItems.constEnd())
                continue;
            const QRectF r = viewport.toScreen(QRectF(n.x, n.y, n.width, n.height))
                                 .adjusted(-margin, -margin, margin, margin);
            if (it->dragging)
                blurredRoundedRect(painter, r.translated(0, 14), radius, QColor(0, 0, 0, 0x80), 14);
            painter.setPen(QPen(boxColor, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(r, radius, radius);
        }
    }
    painter.restore();
}

bool PresenceBoxesPainter::shouldRepaint(const PresenceBoxesPainter &previous) const
{
    return viewport != previous.viewport || !nodes.isSharedWith(previous.nodes)
        || boxColor != previous.boxColor || activeItems != previous.activeItems
        || !marquees.isSharedWith(previous.marquees);
}

} // namespace tav::brainstorm
