#include "brainstorm/layer_cache.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace tav::brainstorm {

namespace {

bool whole(qreal v)
{
    return v == std::round(v);
}

// Whether a picture of the box made at the device pixel ratio lands on whole device pixels.
bool copyable(const QPainter &painter, const QRectF &box, qreal dpr)
{
    const QTransform t = painter.deviceTransform();
    return whole(dpr) && t.m11() == dpr && t.m22() == dpr && t.m12() == 0 && t.m21() == 0
        && t.m13() == 0 && t.m23() == 0 && whole(t.dx()) && whole(t.dy())
        && box.topLeft() == QPointF(0, 0) && whole(box.width()) && whole(box.height())
        && !box.isEmpty();
}

} // namespace

void LayerCache::paint(QPainter &painter, const QRectF &box, bool sameInputs, const Draw &draw)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    if (!sameInputs || !copyable(painter, box, dpr)) {
        m_holds = false;
        draw(painter);
        return;
    }
    if (!m_holds) {
        // (The buffer stays from one picture to the next: a new one of this size would be
        // megabytes of fresh pages.)
        const QSize pixels = (box.size() * dpr).toSize();
        if (m_image.size() != pixels || m_image.devicePixelRatio() != dpr) {
            m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_image.setDevicePixelRatio(dpr);
        }
        QPainter into(&m_image);
        into.setRenderHints(painter.renderHints());
        draw(into);
        m_holds = true;
    }
    painter.drawImage(QPointF(0, 0), m_image);
}

} // namespace tav::brainstorm
