/*
 * Lays drafts over a copy of the node list, matched by node id, and holds the number checks for
 * values that arrive from elsewhere. A draft number that is unset or fails its check leaves the
 * node's own value standing, so one bad number does not discard the rest of the draft.
 */
#include "brainstorm/logic/node_drafts.h"

#include <cmath>

namespace tav::brainstorm {

bool isSaneCoordinate(double v)
{
    return std::isfinite(v) && std::abs(v) <= kMaxRemoteCoordinate;
}

namespace {

bool isSaneSize(double v)
{
    // NaN and infinity fail the first test; zero passes, a negative size does not.
    return std::isfinite(v) && v >= 0 && v <= kMaxRemoteCoordinate;
}

void take(double &field, const std::optional<double> &value, bool (*sane)(double))
{
    if (value && sane(*value))
        field = *value;
}

} // namespace

QList<model::BrainstormNode> applyDrafts(
    const QList<model::BrainstormNode> &nodes, const QHash<QString, NodeDraft> &drafts)
{
    if (drafts.isEmpty())
        return nodes;
    QList<model::BrainstormNode> out = nodes;
    // Iterating by reference detaches the copy from its shared data, so the caller's list stays as
    // it was.
    for (auto &n : out) {
        const auto it = drafts.constFind(n.id);
        if (it == drafts.constEnd())
            continue;
        take(n.x, it->x, isSaneCoordinate);
        take(n.y, it->y, isSaneCoordinate);
        take(n.width, it->width, isSaneSize);
        take(n.height, it->height, isSaneSize);
        take(n.rotation, it->rotation, isSaneCoordinate);
        if (it->colorIndex)
            n.colorIndex = *it->colorIndex;
        if (it->fillColorIndex)
            n.fillColorIndex = *it->fillColorIndex;
    }
    return out;
}

bool isSanePreview(const LinkPreview &preview)
{
    return !preview.fromId.isEmpty() && isSaneCoordinate(preview.x) && isSaneCoordinate(preview.y);
}

} // namespace tav::brainstorm
