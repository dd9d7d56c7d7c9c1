/*
 * Holds what the pen shows and how it draws, and lends the pen layer a view of the canvas. Calls
 * from the layer arrive through the host overrides, which read the live viewport, shown nodes and
 * selection, or store a stroke, morph or cursor and ask for a repaint. A mode change goes out
 * through modeChanged instead, and after dispose the layer can no longer be used.
 */
#include "brainstorm/canvas/canvas_pen.h"

#include "brainstorm/canvas/canvas_viewport_control.h"
#include "brainstorm/logic/pointer/canvas_selection.h"
#include "brainstorm/logic/view/shown_nodes.h"
#include "brainstorm/pen/pen_time.h"
#include "brainstorm/scene/canvas_view.h"

#include <QGuiApplication>

namespace tav::brainstorm {

// m_canvas is declared before m_layer, so it is ready when the layer receives this object as its
// host; the mode, style and cursor fields are initialised only after the layer.
CanvasPen::CanvasPen(model::Stores &stores, CanvasUndoHistory &undo, Canvas canvas)
    : m_canvas(std::move(canvas))
    , m_layer(std::make_unique<PenLayer>(
          static_cast<PenLayerHost &>(*this), stores, undo, std::make_unique<EventLoopPenTime>()))
{ }

CanvasPen::~CanvasPen() = default;

void CanvasPen::setMode(bool on)
{
    m_mode = on;
    // The last pointer position is in box pixels and is converted with the present pan and zoom,
    // so the pen cursor need not wait for a move.
    m_cursor = on
        ? std::optional<QPointF>(m_canvas.viewport.viewport().toCanvas(m_canvas.lastPointer()))
        : std::nullopt;
    if (!on)
        m_eraser = false;
    m_canvas.modeChanged();
}

void CanvasPen::setEraser(bool on)
{
    m_eraser = on;
    repaint();
}

void CanvasPen::setStyle(qint64 colorValue, double width)
{
    m_color = colorValue;
    m_width = width;
    m_eraser = false;
    repaint();
}

void CanvasPen::setCursor(std::optional<QPointF> canvasPoint)
{
    m_cursor = canvasPoint;
    repaint();
}

void CanvasPen::setLiveStroke(std::optional<QList<QPointF>> canvasPoints)
{
    m_liveStroke = std::move(canvasPoints);
    repaint();
}

void CanvasPen::setShapeMorph(std::optional<ShapeMorph> morph)
{
    m_morph = std::move(morph);
    repaint();
}

void CanvasPen::cancel()
{
    // The layer stops first, so whatever it still shows through the host is cleared by the resets
    // below. Those call neither repaint nor modeChanged; the caller has to bring the screen up to
    // date.
    m_layer->cancelStroke();
    m_mode = false;
    m_eraser = false;
    m_liveStroke.reset();
    m_morph.reset();
    m_cursor.reset();
}

void CanvasPen::dispose()
{
    // From here on layer() would dereference null.
    m_layer.reset();
}

void CanvasPen::repaint()
{
    m_canvas.view.viewport()->update();
}

Viewport CanvasPen::penViewport() const
{
    return m_canvas.viewport.viewport();
}

const QList<model::BrainstormNode> &CanvasPen::penCanvasNodes() const
{
    return m_canvas.shown.nodes();
}

std::optional<model::BrainstormNode> CanvasPen::penCanvasNode(const QString &id) const
{
    const model::BrainstormNode *node = m_canvas.shown.node(id);
    return node ? std::optional(*node) : std::nullopt;
}

QStringList CanvasPen::penSelectedIds() const
{
    return m_canvas.selection.ids();
}

bool CanvasPen::penShiftHeld() const
{
    return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
}

void CanvasPen::penHandlesChanged()
{
    repaint();
}

} // namespace tav::brainstorm
