/*
 * Lays co-workers' drafts over a copy of the node list, so the caller's list stays unchanged.
 * Drafts are looked up by node id, and each coordinate, size and angle must pass a range check
 * before it replaces the node's own value.
 */
#include "brainstorm/logic/editing/node_drafts.h"

#include <cmath>

namespace tav::brainstorm {

bool isSaneCoordinate(double v)
{
    return std::isfinite(v) && std::abs(v) <= kMaxRemoteCoordinate;
}

namespace {

bool isSaneSize(double v)
{
    return std::isfinite(v) && v >= 0 && v <= kMaxRemoteCoordinate;
}

// Each field is judged alone: a draft with x 50 and width -3 moves the node and keeps its width.
void take(double &field, const std::optional<double> &value, bool (*sane)(double))
{
    if (value && sane(*value))
        field = *value;
}

} // namespace

void applyDraft(model::BrainstormNode &node, const NodeDraft &draft)
{
    take(node.x, draft.x, isSaneCoordinate);
    take(node.y, draft.y, isSaneCoordinate);
    take(node.width, draft.width, isSaneSize);
    take(node.height, draft.height, isSaneSize);
    // Rotation uses the coordinate check because, unlike a size, it may be negative.
    take(node.rotation, draft.rotation, isSaneCoordinate);
    if (draft.colorIndex)
        node.colorIndex = *draft.colorIndex;
    if (draft.fillColorIndex)
        node.fillColorIndex = *draft.fillColorIndex;
}

QList<model::BrainstormNode> applyDrafts(
    const QList<model::BrainstormNode> &nodes, const QHash<QString, NodeDraft> &drafts)
{
    if (drafts.isEmpty())
        return nodes;
    QList<model::BrainstormNode> out = nodes;
    // Walking the nodes rather than the drafts means a draft for an unknown id has no effect.
    for (auto &n : out) {
        const auto it = drafts.constFind(n.id);
        if (it != drafts.constEnd())
            applyDraft(n, *it);
    }
    return out;
}

bool isSanePreview(const LinkPreview &preview)
{
    return !preview.fromId.isEmpty() && isSaneCoordinate(preview.x) && isSaneCoordinate(preview.y);
}

} // namespace tav::brainstorm
