#pragma once

#include "brainstorm/scene/far_layer.h"
#include "brainstorm/scene/node/node_item.h"

#include <QGraphicsScene>
#include <QHash>
#include <QList>

#include <span>
#include <vector>

namespace tav::brainstorm {

class CanvasScene;
class NodeItemHost;

// The item that holds a run of consecutive node views (see CanvasScene); it draws nothing. Far
// out, where the canvas draws every view as a box (see FarBoxPainter), it keeps its views' boxes
// and works them out again from its views after one of them changed, so that a frame draws
// thousands of views from a few numbers each and the scene passes over views that draw nothing.
// A view with a picture of its own (a sole selection with its handles, a label being edited) draws
// itself, above the boxes.
class NodeGroup : public QGraphicsItem
{
public:
    explicit NodeGroup(CanvasScene &scene);

    // The zoom is below the far threshold: the views without a picture of their own are drawn by
    // the canvas.
    void setFar(bool far);
    // A view drawn by the canvas changed its place, size or look, or left or joined the group:
    // the boxes are worked out again for the next frame.
    void viewChanged();
    // A view drawn by the canvas joined or left a selection of several, and nothing else changed.
    void viewSelectionChanged(NodeItem *view);
    // Whether a view needs its own picture changed.
    void viewPictureChanged(NodeItem *view);
    // Every box is to be worked out again (the canvas's colours changed).
    void invalidateBoxes();
    // The boxes of the views in stacking order, up to date.
    std::span<FarBox> farBoxes();
    // Makes room for the boxes of every view ahead of the first far frame, the memory written
    // once (fresh pages cost the frame that first touches them); kept while near in.
    void prepareBoxes();
    bool boxesPrepared() const;

    QRectF boundingRect() const override { return {}; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override { }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    void takeView(NodeItem *view);

    CanvasScene &m_scene;
    bool m_far = false;
    bool m_stale = true;
    std::vector<FarBox> m_boxes;
};

// The scene of the canvas: one node item per shown node, keyed by node id so that a view keeps
// its live state across rebuilds while its node stays in the list. Scene units are canvas units.
class CanvasScene : public QGraphicsScene
{
    Q_OBJECT
public:
    CanvasScene(NodeItemHost &host, QObject *parent = nullptr);
    ~CanvasScene() override;

    // Makes the items match the inputs: new nodes get an item, gone nodes lose theirs, the rest
    // take their new inputs; the list order is the stacking order.
    void syncNodes(const QList<NodeViewInputs> &inputs);
    // Near in, panning copies each node's cached picture instead of drawing it again (the cache
    // is redrawn when the node or the zoom changes); far out, where a zoom step would redraw the
    // cache of thousands of nodes, nodes are drawn directly.
    void setZoom(double zoom);
    // Every item is about to go with the scene.
    void prepareDisposal();
    NodeItem *nodeItem(const QString &id) const { return m_items.value(id); }
    // Below the far zoom the canvas draws the node views as boxes (see NodeGroup).
    bool isFar() const { return m_far; }
    // Draws the boxes of the views drawn by the canvas, in stacking order.
    void paintFar(FarBoxPainter &painter);
    // What the boxes show changed for every view (the theme's colours).
    void refreshFar();
    // A group's boxes changed since the last frame (one call until the next frame draws them).
    void farBoxesChanged();
    qsizetype nodeItemCount() const { return m_items.size(); }
    // The groups' room for their boxes made ahead (see NodeGroup::prepareBoxes), and whether it
    // is there for every view.
    void prepareFar();
    bool farPrepared() const;
    // The node item under a scene point whose node body (not its margin) holds the point.
    NodeItem *nodeBodyAt(QPointF scenePoint) const;

signals:
    // The boxes drawn far out need a new frame.
    void farLayerChanged();

private:
    // The group that holds the node item at a place in the list (made when first needed).
    NodeGroup *groupAt(qsizetype place);

    NodeItemHost &m_host;
    QHash<QString, NodeItem *> m_items;
    // The node items in groups of consecutive places in the list, each group stacked above the
    // one before: the scene looks for changed items group by group and passes over those with
    // none changed, so a change to a few of 10,000 nodes is not a walk over all of them.
    QList<NodeGroup *> m_groups;
    bool m_caching = true;
    bool m_far = false;
    bool m_farFrameAsked = false; // since the last frame drew the boxes
};

} // namespace tav::brainstorm
