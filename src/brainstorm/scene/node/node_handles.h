#pragma once

#include "brainstorm/logic/geometry/node_geometry.h"

#include <QPointF>
#include <Qt>

#include <optional>

class QPainter;

namespace tav::brainstorm {

class NodeItem;

// The handles of a node's view and where the pointer hits them: the four side anchors that start
// or take a connection, and a sole selection's resize handles and rotate corners. Reads the view's
// live state; draws into the view's picture.
class NodeHandles
{
public:
    explicit NodeHandles(const NodeItem &item)
        : m_item(item)
    { }

    // Whether the side anchors are there at all now (they fade in and out each by itself).
    bool anchorsBuiltNow() const;
    bool anchorVisibleNow(int side) const;
    // The handle under a point of the view box.
    std::optional<int> anchorAt(QPointF local) const;
    std::optional<ResizeHandle> resizeHandleAt(QPointF local) const;
    std::optional<int> rotateCornerAt(QPointF local) const;
    static Qt::CursorShape resizeCursor(ResizeHandle handle);

    void paintAnchors(QPainter *painter) const;
    void paintHandles(QPainter *painter) const;

private:
    const NodeItem &m_item;
};

} // namespace tav::brainstorm
