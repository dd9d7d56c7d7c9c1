#pragma once

// What a node's view reports to the canvas that owns it. The view changes only its own live
// copy of position, size and rotation; the canvas alone writes nodes.

#include "brainstorm/scene/node/node_images.h"
#include "model/records/brainstorm_node.h"

#include <QRectF>
#include <QString>

#include <optional>

class QObject;

namespace tav::brainstorm {

struct CanvasColors;

class NodeItemHost
{
public:
    virtual ~NodeItemHost() = default;

    // The object whose life bounds work a view schedules after a frame.
    virtual QObject *hostContext() = 0;
    virtual const CanvasColors &canvasColors() const = 0;
    // The zoom of the canvas (proximity thresholds are screen pixels).
    virtual double canvasZoom() const = 0;
    // The height a node of the given width needs for the text (the canvas's text rule).
    virtual double requiredLabelHeight(const model::BrainstormNode &node, const QString &text,
        double width, double border) const = 0;
    // What the image view of a node with this imagePath shows now.
    virtual NodeImageLook nodeImage(const QString &imagePath) = 0;

    virtual void nodeSelected(const QString &id) = 0;
    virtual void nodeMoveCommitted(const QString &id, double x, double y) = 0;
    virtual void nodeResizeCommitted(const QString &id, double width, double height) = 0;
    virtual void nodeAutoGrown(const QString &id, double width, double height) = 0;
    virtual void nodeGestureBegan(const QString &id) = 0;
    virtual void nodeGestureEnded(const QString &id) = 0;
    virtual void nodeLiveBounds(const QString &id, const QRectF &bounds) = 0;
    virtual void nodeLiveEnded(const QString &id) = 0;
    virtual void nodeRotateCommitted(const QString &id, double rotation) = 0;
    virtual void nodeLiveRotation(const QString &id, std::optional<double> rotation) = 0;
    virtual void nodeLabelCommitted(const QString &id, const QString &label) = 0;
    // side: 0 top, 1 right, 2 bottom, 3 left.
    virtual void nodeAnchorPressed(const QString &id, int side) = 0;
    virtual void nodeAnchorDropped(const QString &id, int side) = 0;
    virtual void nodeEditRequestTaken(const QString &id) = 0;
    virtual void nodeEditingChanged(const QString &id, bool editing) = 0;
    virtual void nodeDuplicateAt(const QString &id, double x, double y) = 0;
    // Whether the text was a command (then the editor is emptied and no label is stored).
    virtual bool nodeSlashCommand(const QString &id, const QString &text) = 0;
};

} // namespace tav::brainstorm
