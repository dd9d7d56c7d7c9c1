#pragma once

// The pen on the canvas: pen mode, the eraser, the pen's colour and width, and what the pen
// layer shows while it works (the live stroke, a shape's morph, the pen cursor), with the pen
// layer itself, which sees the canvas through this class.

#include "brainstorm/logic/pen/shape_morph.h"
#include "brainstorm/pen/pen_layer.h"

#include <QList>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {

class CanvasSelection;
class CanvasUndoHistory;
class CanvasView;
class CanvasViewportControl;
class ShownNodes;

class CanvasPen final : private PenLayerHost
{
public:
    struct Canvas
    {
        const ShownNodes &shown;
        const CanvasSelection &selection;
        const CanvasViewportControl &viewport;
        CanvasView &view;
        // Where the pointer was last seen (canvas-box pixels).
        std::function<QPointF()> lastPointer;
        // A move or scale of several selected nodes by the selection frame runs.
        std::function<bool()> multiEditUnderWay;
        // Pen mode went on or off.
        std::function<void()> modeChanged;
    };

    CanvasPen(model::Stores &stores, CanvasUndoHistory &undo, Canvas canvas);
    ~CanvasPen() override;

    PenLayer &layer() { return *m_layer; }
    const PenLayer &layer() const { return *m_layer; }

    bool mode() const { return m_mode; }
    // Pen mode on shows the pen cursor where the pointer was last; off, the eraser goes too.
    void setMode(bool on);
    bool eraserOn() const { return m_eraser; }
    void setEraser(bool on);
    qint64 colorValue() const { return m_color; }
    double width() const { return m_width; }
    // A colour or width picked: the pen draws again (the eraser goes).
    void setStyle(qint64 colorValue, double width);

    const std::optional<QPointF> &cursor() const { return m_cursor; }
    void setCursor(std::optional<QPointF> canvasPoint);
    const std::optional<QList<QPointF>> &liveStroke() const { return m_liveStroke; }
    void setLiveStroke(std::optional<QList<QPointF>> canvasPoints);
    const std::optional<ShapeMorph> &morph() const { return m_morph; }
    void setShapeMorph(std::optional<ShapeMorph> morph);

    // Escape: the stroke under way goes, pen mode and the eraser end, nothing of the pen shows.
    void cancel();
    // The canvas goes: the pen layer goes first.
    void dispose();

private:
    Viewport penViewport() const override;
    const QList<model::BrainstormNode> &penCanvasNodes() const override;
    std::optional<model::BrainstormNode> penCanvasNode(const QString &id) const override;
    QStringList penSelectedIds() const override;
    bool penModeOn() const override { return m_mode; }
    bool penEraserOn() const override { return m_eraser; }
    qint64 penColorValue() const override { return m_color; }
    double penStrokeWidth() const override { return m_width; }
    bool penShiftHeld() const override;
    bool multiEditUnderWay() const override { return m_canvas.multiEditUnderWay(); }
    void showLiveStroke(const std::optional<QList<QPointF>> &points) override
    {
        setLiveStroke(points);
    }
    void showShapeMorph(const std::optional<ShapeMorph> &morph) override { setShapeMorph(morph); }
    void showPenCursor(std::optional<QPointF> point) override { setCursor(point); }
    void penHandlesChanged() override;
    void repaint();

    Canvas m_canvas;
    std::unique_ptr<PenLayer> m_layer;
    bool m_mode = false;
    bool m_eraser = false;
    qint64 m_color = 0xFFFFFFFF;
    double m_width = 3.0;
    std::optional<QPointF> m_cursor;
    std::optional<QList<QPointF>> m_liveStroke;
    std::optional<ShapeMorph> m_morph;
};

} // namespace tav::brainstorm
