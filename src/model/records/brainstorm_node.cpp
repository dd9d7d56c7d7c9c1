/*
 * Builds an edited canvas node from a full copy of the old one; id, size and mindmapId have no
 * change entry and carry over.
 */
#include "model/records/brainstorm_node.h"

namespace tav::model {

BrainstormNode BrainstormNode::copyNode(const NodeChanges &c) const
{
    BrainstormNode n = *this;
    n.label = c.label.value_or(label);
    n.colorIndex = c.colorIndex.value_or(colorIndex);
    // Assigned only when given, because copying an empty optional across would wipe the current
    // parent.
    if (c.parentId)
        n.parentId = c.parentId;
    n.x = c.x.value_or(x);
    n.y = c.y.value_or(y);
    n.shape = c.shape.value_or(shape);
    n.imagePath = c.imagePath.applyTo(imagePath);
    n.width = c.width.value_or(width);
    n.height = c.height.value_or(height);
    // Replaces the whole list and leaves connections untouched, so a caller adding one id must
    // pass the old ids too.
    if (c.connectedTo)
        n.connectedTo = *c.connectedTo;
    n.description = c.description.applyTo(description);
    n.cornerRadius = c.cornerRadius.value_or(cornerRadius);
    n.strokeColorIndex = c.strokeColorIndex.value_or(strokeColorIndex);
    n.strokeWidth = c.strokeWidth.value_or(strokeWidth);
    n.fontSize = c.fontSize.value_or(fontSize);
    if (c.connections)
        n.connections = *c.connections;
    n.rotation = c.rotation.value_or(rotation);
    n.opacity = c.opacity.value_or(opacity);
    n.fillColorIndex = c.fillColorIndex.value_or(fillColorIndex);
    if (c.penPoints)
        n.penPoints = c.penPoints;
    return n;
}

} // namespace tav::model
