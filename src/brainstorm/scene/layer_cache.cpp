/*
 * Keeps one picture of a layer and a flag that says whether it still matches the layer's inputs. A
 * paint with new inputs draws directly and drops the flag; the next one with the same inputs draws
 * into the image, and later ones copy it. The picture method instead draws into the image even for
 * new inputs, since its caller needs an image to build on.
 */
#include "brainstorm/scene/layer_cache.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace tav::brainstorm {

namespace {

bool whole(qreal v)
{
    return v == std::round(v);
}

qreal pixelRatioOf(const QPainter &painter)
{
    return painter.device() ? painter.device()->devicePixelRatio() : 1.0;
}

} // namespace

// Whether a picture of the box made at the device pixel ratio lands on whole device pixels.
bool LayerCache::copyable(const QPainter &painter, const QRectF &box)
{
    const qreal dpr = pixelRatioOf(painter);
    // The device transform includes the pixel ratio, so an unscaled painter shows exactly that
    // ratio on both axes. A shift of half a pixel or a box 100.5 wide is refused.
    const QTransform t = painter.deviceTransform();
    return whole(dpr) && t.m11() == dpr && t.m22() == dpr && t.m12() == 0 && t.m21() == 0
        && t.m13() == 0 && t.m23() == 0 && whole(t.dx()) && whole(t.dy())
        && box.topLeft() == QPointF(0, 0) && whole(box.width()) && whole(box.height())
        && !box.isEmpty();
}

void LayerCache::paint(QPainter &painter, const QRectF &box, bool sameInputs, const Draw &draw)
{
    if (!sameInputs || !copyable(painter, box)) {
        // The image may now show older inputs, so it must not be copied until it is drawn again.
        m_holds = false;
        draw(painter);
        return;
    }
    if (!m_holds)
        drawInto(painter, box, draw);
    painter.drawImage(QPointF(0, 0), m_image);
}

const QImage &LayerCache::picture(
    const QPainter &painter, const QRectF &box, bool sameInputs, const Draw &draw)
{
    Q_ASSERT(copyable(painter, box));
    if (!sameInputs || !m_holds)
        drawInto(painter, box, draw);
    return m_image;
}

bool LayerCache::prepare(QSize pixels, qreal dpr)
{
    if (preparedFor(pixels, dpr) || pixels.isEmpty())
        return false;
    makeImage(pixels, dpr);
    m_image.fill(Qt::transparent);
    return true;
}

bool LayerCache::preparedFor(QSize pixels, qreal dpr) const
{
    return m_image.size() == pixels && m_image.devicePixelRatio() == dpr;
}

void LayerCache::makeImage(QSize pixels, qreal dpr)
{
    m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(dpr);
    // The new buffer's pixels are undefined until something is drawn into them.
    m_holds = false;
}

void LayerCache::drawInto(const QPainter &painter, const QRectF &box, const Draw &draw)
{
    // (The buffer stays from one picture to the next: a new one of this size would be
    // megabytes of fresh pages.)
    const qreal dpr = pixelRatioOf(painter);
    const QSize pixels = (box.size() * dpr).toSize();
    // A reused buffer is not cleared and still shows the last picture, so the draw function must
    // cover the whole box with opaque paint.
    if (!preparedFor(pixels, dpr))
        makeImage(pixels, dpr);
    QPainter into(&m_image);
    // A new painter starts with its own hints; without the caller's, the copy could differ from
    // direct drawing.
    into.setRenderHints(painter.renderHints());
    draw(into);
    m_holds = true;
}

} // namespace tav::brainstorm
