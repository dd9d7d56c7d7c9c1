#pragma once

#include "brainstorm/panels/canvas_panel.h"
#include "brainstorm/panels/minimap_painter.h"

#include <QImage>

#include <functional>

namespace tav::brainstorm {

// The overview of the open brainstorm in the canvas's bottom-right corner: a 180 × 120 box with
// every node and the visible part of the canvas. A press and every step of a drag on it hand the
// canvas the pan that brings the canvas point under the pointer to the middle of the canvas area.
// It holds no state: the canvas sets its inputs on every rebuild.
class MinimapView : public CanvasPanel
{
    Q_OBJECT
public:
    explicit MinimapView(std::function<void(QPointF)> onPan, QWidget *parent = nullptr);

    void setInputs(
        const QList<model::BrainstormNode> &nodes, const Viewport &viewport, QSizeF viewportSize);
    const MinimapPainter &painterInputs() const { return m_painter; }
    // The mapping of the drawing as it stands.
    MinimapMapping mapping() const;
    // How often the content was drawn anew, and how often its nodes were (for tests of the
    // repaint rule).
    int contentDraws() const { return m_draws; }
    int nodeDraws() const { return m_nodeDraws; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void themeChanged() override;

private:
    void panTo(QPointF boxPoint);

    std::function<void(QPointF)> m_onPan;
    MinimapPainter m_painter;
    QRectF m_bounds;
    bool m_boundsMade = false; // m_bounds is of the nodes, viewport and size m_painter holds
    // The nodes alone, kept while they and the bounds stay (a pan inside the bounds moves only
    // the visible area over them), and the content: the nodes with the visible area.
    QImage m_nodes;
    bool m_nodesDirty = true;
    QImage m_content;
    bool m_dirty = true;
    int m_draws = 0;
    int m_nodeDraws = 0;
    bool m_dragging = false;
};

} // namespace tav::brainstorm
