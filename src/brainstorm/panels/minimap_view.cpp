/*
 * Keeps two images of the minimap, the nodes alone and the nodes with the visible area over them,
 * and redraws just the ones a change has made stale. New inputs and a new accent set dirty flags,
 * and paintEvent does the drawing later, at the pixel ratio of the screen. Presses and drags use
 * the same mapping as the drawing and end in the pan callback.
 */
#include "brainstorm/panels/minimap_view.h"

#include "ui/theme/themed_border.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cstring>

namespace tav::brainstorm {

MinimapView::MinimapView(std::function<void(QPointF)> onPan, QWidget *parent)
    : CanvasPanel(CanvasPanelLook {8, QMargins(), true}, parent)
    , m_onPan(std::move(onPan))
{
    setObjectName(QStringLiteral("minimap"));
    setFixedSize(kMinimapBox.toSize());
    setCursor(Qt::PointingHandCursor);
    m_painter.accent = ui::effectiveAccentColor(theme());
}

void MinimapView::setInputs(
    const QList<model::BrainstormNode> &nodes, const Viewport &viewport, QSizeF viewportSize)
{
    // A rebuild for a new selection hands the same list again: its bounds are not worked out
    // again over every node.
    if (m_boundsMade && nodes.isSharedWith(m_painter.nodes) && viewport == m_painter.viewport
        && viewportSize == m_painter.viewportSize)
        return;
    const QRectF bounds = minimapBounds(nodes, viewport, viewportSize);
    const bool sameNodes = nodes == m_painter.nodes;
    if (!sameNodes || bounds != m_bounds || viewport != m_painter.viewport
        || viewportSize != m_painter.viewportSize) {
        // With nodes from 0 to 2000 across, a view moving from 500–1300 to 600–1400 leaves the
        // bounds at −100 to 2100, so the node image stays valid and just the visible area is drawn
        // again.
        if (!sameNodes || bounds != m_bounds || !m_boundsMade)
            m_nodesDirty = true;
        m_painter.nodes = nodes;
        m_painter.viewport = viewport;
        m_painter.viewportSize = viewportSize;
        m_bounds = bounds;
        m_boundsMade = true;
        m_dirty = true;
        update();
    }
}

MinimapMapping MinimapView::mapping() const
{
    return minimapMapping(m_bounds.isNull()
            ? minimapBounds(m_painter.nodes, m_painter.viewport, m_painter.viewportSize)
            : m_bounds);
}

void MinimapView::themeChanged()
{
    const QColor accent = ui::effectiveAccentColor(theme());
    if (accent != m_painter.accent) {
        m_painter.accent = accent;
        m_dirty = true;
    }
    update();
}

void MinimapView::paintEvent(QPaintEvent *)
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (kMinimapBox * dpr).toSize();
    // Returns true when it had to make a new image. The pixels of a new image are uninitialised,
    // so the caller must then fill all of it.
    const auto fresh = [&](QImage &image) {
        if (image.size() == pixels && image.devicePixelRatio() == dpr)
            return false;
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        return true;
    };
    if (fresh(m_content) || m_dirty || m_nodesDirty) {
        const MinimapMapping m = mapping();
        if (fresh(m_nodes) || m_nodesDirty) {
            m_nodes.fill(Qt::transparent);
            QPainter np(&m_nodes);
            m_painter.paintNodes(np, m);
            m_nodesDirty = false;
            ++m_nodeDraws;
        }
        // Both images have the same size and format by now, so the byte counts match. The copy
        // also wipes the visible area of the last drawing, which is why it comes before the
        // painter on m_content.
        std::memcpy(m_content.bits(), m_nodes.constBits(), size_t(m_nodes.sizeInBytes()));
        QPainter cp(&m_content);
        m_painter.paintVisibleArea(cp, m);
        m_dirty = false;
        ++m_draws;
    }
    QPainter p(this);
    const QRectF box(rect());
    paintPanelSurface(p, box, 8, theme());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, 7, 7);
    p.setClipPath(clip);
    p.drawImage(QPointF(0, 0), m_content);
    p.restore();
    // The border goes on last, so that it lies over the edge of the clipped image.
    ui::themedBorder(theme(), 8).paint(p, box);
}

void MinimapView::panTo(QPointF boxPoint)
{
    if (m_onPan)
        m_onPan(minimapPointToPan(
            mapping(), boxPoint, m_painter.viewport.zoom, m_painter.viewportSize));
}

void MinimapView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    panTo(event->position());
}

void MinimapView::mouseMoveEvent(QMouseEvent *event)
{
    // Qt keeps sending moves to the pressed widget when the pointer leaves it, so a drag can pan
    // past the edges of the box.
    event->accept();
    if (m_dragging)
        panTo(event->position());
}

void MinimapView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

} // namespace tav::brainstorm
