#include "brainstorm/panels/minimap_painter.h"

#include <QBrush>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tav::brainstorm {

namespace {

// Fills an axis-parallel rectangle (device pixels) into a premultiplied image with exact
// anti-aliased edges: each pixel takes the colour at the fraction of it that the rectangle
// covers, blended source-over, which is what the painter does for such a rectangle.
void blendRect(QImage &image, const QRectF &r, QRgb color)
{
    const double x0 = std::max(0.0, r.left());
    const double y0 = std::max(0.0, r.top());
    const double x1 = std::min<double>(image.width(), r.right());
    const double y1 = std::min<double>(image.height(), r.bottom());
    if (!(x1 > x0) || !(y1 > y0))
        return;
    const QRgb premultiplied = qPremultiply(color);
    const int a = qAlpha(premultiplied);
    const int rr = qRed(premultiplied);
    const int gg = qGreen(premultiplied);
    const int bb = qBlue(premultiplied);
    const int iy0 = static_cast<int>(std::floor(y0));
    const int iy1 = static_cast<int>(std::ceil(y1));
    const int ix0 = static_cast<int>(std::floor(x0));
    const int ix1 = static_cast<int>(std::ceil(x1));
    for (int y = iy0; y < iy1; ++y) {
        const double cy = std::min(y1, y + 1.0) - std::max(y0, double(y));
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = ix0; x < ix1; ++x) {
            const double cx = std::min(x1, x + 1.0) - std::max(x0, double(x));
            const int cover = static_cast<int>(std::lround(cx * cy * 256));
            if (cover <= 0)
                continue;
            const int sa = (a * cover) >> 8;
            const int inv = 255 - sa;
            const QRgb d = line[x];
            line[x] = qRgba((rr * cover >> 8) + (qRed(d) * inv + 127) / 255,
                (gg * cover >> 8) + (qGreen(d) * inv + 127) / 255,
                (bb * cover >> 8) + (qBlue(d) * inv + 127) / 255,
                sa + (qAlpha(d) * inv + 127) / 255);
        }
    }
}

// The image under the painter when plain pixel writes reach it: an unshared premultiplied
// image, no clipping, and a transform that only scales and moves.
QImage *directImage(QPainter &p)
{
    if (!p.device() || p.device()->devType() != QInternal::Image || p.hasClipping())
        return nullptr;
    auto *image = static_cast<QImage *>(p.device());
    if (image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached())
        return nullptr;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0)
        return nullptr;
    return image;
}

} // namespace

void MinimapPainter::paint(QPainter &p) const
{
    const MinimapMapping m = minimapMapping(minimapBounds(nodes, viewport, viewportSize));
    paintNodes(p, m);
    paintVisibleArea(p, m);
}

void MinimapPainter::paintNodes(QPainter &p, const MinimapMapping &m) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QImage *direct = directImage(p);
    const QTransform device = p.deviceTransform();
    // One colour and brush per colour value, made once.
    QHash<qint64, std::pair<QRgb, QBrush>> colors;
    qint64 lastColor = 0;
    const std::pair<QRgb, QBrush> *color = nullptr;
    bool brushSet = false;
    for (const auto &n : nodes) {
        const qint64 value = minimapColorValue(n);
        if (!color || value != lastColor) {
            auto it = colors.constFind(value);
            if (it == colors.constEnd()) {
                const QColor c = minimapNodeColor(value);
                it = colors.insert(value, {c.rgba(), QBrush(c)});
            }
            color = &*it;
            lastColor = value;
            brushSet = false;
        }
        const QRectF r = m.toBox(QRectF(n.x, n.y, n.width, n.height));
        // Corners of radius 2 on a box under 4 px in either direction cover what the plain box
        // covers to within a fraction of a pixel; the plain box is many times quicker, which
        // keeps large brainstorms (where every box is tiny) quick.
        if (direct && (r.width() < 4 || r.height() < 4)) {
            blendRect(*direct, device.mapRect(r), color->first);
            continue;
        }
        if (!brushSet) {
            p.setBrush(color->second);
            brushSet = true;
        }
        if (r.width() >= 4 && r.height() >= 4)
            p.drawRoundedRect(r, 2, 2);
        else
            p.drawRect(r);
    }
    p.restore();
}

void MinimapPainter::paintVisibleArea(QPainter &p, const MinimapMapping &m) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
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
