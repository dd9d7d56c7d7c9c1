#pragma once

// The canvas's pointer input: the view's pointer events go to the pointer machine (while a
// brainstorm is shown), which reads and changes the canvas through this class, its host. It also
// keeps what follows the machine on screen: the cursor's shape and the snap highlight at the
// anchor under a connection drag, which fades in and out over 150 ms.

#include "brainstorm/logic/pointer/canvas_pointer.h"

#include <QObject>

#include <functional>

class QVariantAnimation;

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {

class CanvasPen;
class CanvasSelection;
class CanvasUndoHistory;
class CanvasView;
class CanvasViewportControl;
class PenPointer;
class ShownNodes;

class CanvasPointerInput final : public QObject, private CanvasPointerHost
{
    Q_OBJECT
public:
    struct Canvas
    {
        model::Stores &stores;
        CanvasUndoHistory &undo;
        const ShownNodes &shown;
        CanvasSelection &selection;
        CanvasViewportControl &viewport;
        CanvasPen &pen;
        CanvasView &view;
        // A text field (a label editor, an inspector's box) has the keyboard.
        std::function<bool()> textEditing;
        // A click on empty canvas that nothing else took.
        std::function<void()> clearSelection;
        std::function<void(QPointF)> addNodeAt;
        // The gesture state changed what the node views show.
        std::function<void()> rebuild;
    };

    CanvasPointerInput(Canvas canvas, QObject *parent);

    // The pointer machine and its state (pan, rubber band, connection drag, hover).
    CanvasPointer &machine() { return m_machine; }
    const PointerState &state() const { return m_machine.state(); }
    // The pen layer the machine hands pen gestures to (null: none).
    void setPen(PenPointer *pen);
    PenPointer *pen() const { return m_pen; }

    // The drawn strength (0 … 1) of the snap highlight at the anchor under a connection drag.
    double anchorHighlight() const;
    // Starts the highlight's fade when the anchor under the drag came or went.
    void updateAnchorHighlight();
    Qt::CursorShape cursorShape() const;
    // Gives the view the cursor the machine asks for.
    void applyCursor();

signals:
    // Presence for co-workers: the own cursor, the rubber band (none: ended) and the
    // connection-drag preview (none: ended).
    void cursorReported(const tav::brainstorm::CursorPresence &presence);
    void marqueeReported(const std::optional<QRectF> &rect);
    void linkPreviewReported(const std::optional<tav::brainstorm::LinkPreview> &preview);

private:
    void connectView();

    const QList<model::BrainstormNode> &pointerShownNodes() const override;
    const QList<ResolvedConnection> &pointerShownConnections() const override;
    QList<model::BrainstormNode> pointerStoredNodes() const override;
    std::optional<QString> pointerBrainstormId() const override;
    Viewport pointerViewport() const override;
    void pointerSetViewport(const Viewport &viewport) override;
    QSizeF pointerViewportSize() const override;
    bool pointerCanEdit() const override;
    bool pointerPenMode() const override;
    bool pointerTextFieldFocused() const override { return m_canvas.textEditing(); }
    bool pointerCanvasFocused() const override;
    void pointerFocusCanvas() override;
    QStringList pointerSelectedIds() const override;
    void pointerSetSelectedIds(const QStringList &ids) override;
    void pointerSetSelectedConnection(const std::optional<ConnectionRef> &ref) override;
    void pointerClearSelection() override { m_canvas.clearSelection(); }
    void pointerAddNodeAt(QPointF point) override { m_canvas.addNodeAt(point); }
    void pointerPenCursorMoved(QPointF point) override;
    std::optional<model::BrainstormNode> pointerStoredNode(const QString &id) const override;
    void pointerPushUndo() override;
    void pointerStoreNode(const model::BrainstormNode &node) override;
    std::optional<model::BrainstormNode> pointerCreateNode(const model::NewNode &values) override;
    void pointerEditNewNode(const QString &id) override;
    void pointerReportCursor(const CursorPresence &presence) override;
    void pointerRelayMarquee(const std::optional<QRectF> &rect) override;
    void pointerRelayLinkPreview(const std::optional<LinkPreview> &preview) override;
    void pointerRebuild() override;
    void pointerRepaint() override;

    Canvas m_canvas;
    CanvasPointer m_machine;
    PenPointer *m_pen = nullptr;
    QVariantAnimation *m_highlightAnimation = nullptr;
    double m_highlight = 0; // linear progress of the anchor highlight
    double m_highlightTarget = 0;
};

} // namespace tav::brainstorm
