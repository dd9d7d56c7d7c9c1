#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QImage>

#include <optional>

class QPainter;
class QTransform;

namespace tav::brainstorm {

class NodeItem;
struct CanvasColors;
struct NodeViewInputs;

// The fill a node's view shows for its inputs (the record's, or the colour previewed).
QColor nodeFillColor(const NodeViewInputs &inputs, const CanvasColors &colors);
// The border it shows; none without one.
std::optional<QColor> nodeBorderColor(const NodeViewInputs &inputs);
// Far out a box not turned is filled on whole device pixels (see pixelFill).
bool alignedWithDevice(const QTransform &toDevice);

// The picture of a node's view: far out a plain box; nearer the body with its shadow, fill,
// picture or label (as text or as bars), border and edge, the sole selection's outline and
// handles, and the side anchors.
class NodePainter
{
public:
    explicit NodePainter(NodeItem &item)
        : m_item(item)
    { }

    // The view's picture at a level of detail (screen pixels per canvas unit).
    void paint(QPainter *painter, double lod);
    void paintSelectionOutline(QPainter *painter, double lod) const;
    // The colour of the view far out.
    QColor farColor() const;

private:
    void paintFarBox(QPainter *painter) const;
    void paintBody(QPainter *painter, double lod);

    NodeItem &m_item;
    // The picture last shown: it stays while the picture of a changed imagePath loads.
    QImage m_lastPicture;
};

// The selection outline of a node among several selected ones: a child stacked behind its node
// view (so drawn just before it, as the view would draw it first) that is never hit by the
// pointer. The view's own picture stays as it is when the node joins or leaves the selection.
class SelectionOutline : public QGraphicsItem
{
public:
    SelectionOutline(NodeItem *owner, const NodePainter &painter);

    QRectF boundingRect() const override;
    QPainterPath shape() const override { return {}; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *) override;
    void ownerGeometryChanging() { prepareGeometryChange(); }

private:
    NodeItem *m_owner;
    const NodePainter &m_painter;
};

} // namespace tav::brainstorm
