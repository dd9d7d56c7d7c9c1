#include "brainstorm/scene/presence_boxes_painter.h"

#include "brainstorm/logic/geometry/painter_geometry.h"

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

constexpr int kShadowLayers = 8;
// The most shadows kept (one per size of the dragged boxes).
constexpr qsizetype kKeptShadows = 16;

// How far a layer of a blurred rounded rectangle reaches beyond the rectangle (see below).
double layerGrowth(double sigma, int i)
{
    const double spread = 2 * sigma;
    const double t = (i + 0.5) / kShadowLayers; // −spread … +spread around the edge
    return spread * (1 - 2 * t);
}

// One of the growing translucent layers of a blurred rounded rectangle (see below).
void shadowLayer(
    QPainter &painter, const QRectF &r, double radius, QColor color, double sigma, int i)
{
    const double grow = layerGrowth(sigma, i);
    QColor c = color;
    c.setAlphaF(color.alphaF() / kShadowLayers);
    painter.setPen(Qt::NoPen);
    painter.setBrush(c);
    painter.drawRoundedRect(r.adjusted(-grow, -grow, grow, grow), radius + std::max(0.0, grow),
        radius + std::max(0.0, grow));
}

// A filled rounded rectangle through a normal blur of the given sigma, drawn as a few growing
// translucent layers: close to a Gaussian at a fraction of its cost.
void blurredRoundedRect(
    QPainter &painter, const QRectF &r, double radius, QColor color, double sigma)
{
    for (int i = 0; i < kShadowLayers; ++i)
        shadowLayer(painter, r, radius, color, sigma, i);
}

// Whether the painter maps its coordinates onto device pixels one to one, up to a shift by whole
// pixels: where a kept picture lands pixel for pixel.
bool wholePixelPainter(const QPainter &painter)
{
    const QTransform t = painter.deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx())
        && t.dy() == std::round(t.dy());
}

} // namespace

const QList<KeptShadows::Layer> &KeptShadows::layers(
    QSizeF size, double radius, QColor color, double sigma)
{
    for (const Entry &e : std::as_const(m_entries))
        if (e.size == size && e.radius == radius && e.color == color.rgba() && e.sigma == sigma)
            return e.layers;
    if (m_entries.size() >= kKeptShadows)
        m_entries.removeFirst();
    Entry e {size, radius, color.rgba(), sigma, {}};
    const QRectF box(QPointF(0, 0), size);
    // Each layer on a clear picture of its own, shifted by whole pixels: the same coverage as
    // drawn in place, and copied over the frame as the fill would blend it.
    for (int i = 0; i < kShadowLayers; ++i) {
        const double grow = layerGrowth(sigma, i);
        const QRect area = box.adjusted(-grow, -grow, grow, grow)
                               .normalized()
                               .toAlignedRect()
                               .adjusted(-1, -1, 1, 1);
        QImage picture(area.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(-area.topLeft());
            shadowLayer(p, box, radius, color, sigma, i);
        }
        e.layers.append(Layer {std::move(picture), area.topLeft()});
    }
    m_entries.append(std::move(e));
    return m_entries.last().layers;
}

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
            if (it->dragging) {
                const QRectF shadow = r.translated(0, 14);
                const QColor color(0, 0, 0, 0x80);
                if (shadows && wholePixelPainter(painter)) {
                    // On whole pixels, where the node's own kept picture is drawn too.
                    const QPoint at(qRound(shadow.x()), qRound(shadow.y()));
                    for (const KeptShadows::Layer &layer :
                        shadows->layers(shadow.size(), radius, color, 14))
                        painter.drawImage(at + layer.offset, layer.picture);
                } else {
                    blurredRoundedRect(painter, shadow, radius, color, 14);
                }
            }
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
