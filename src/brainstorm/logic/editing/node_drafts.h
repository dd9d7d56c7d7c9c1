#pragma once

// Co-workers' live drafts of nodes (a move, a resize, a turn or a colour they are previewing)
// and their connection-drag previews, as the canvas applies them. Numbers that are not finite or
// absurdly large are ignored: they come from other machines.

#include "model/records/brainstorm_node.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tav::brainstorm {

// The largest canvas coordinate or size taken from a co-worker.
inline constexpr double kMaxRemoteCoordinate = 1e7;

struct NodeDraft
{
    QString itemId;
    std::optional<double> x, y, width, height, rotation;
    std::optional<qint64> colorIndex, fillColorIndex;

    bool operator==(const NodeDraft &) const = default;
};

// The node with the draft applied field by field (see applyDrafts).
void applyDraft(model::BrainstormNode &node, const NodeDraft &draft);

// The nodes with every draft applied field by field; a draft's field that is absent, not finite
// or absurd (a coordinate beyond ±1e7, a size below 0 or above 1e7) leaves the node's own value.
QList<model::BrainstormNode> applyDrafts(
    const QList<model::BrainstormNode> &nodes, const QHash<QString, NodeDraft> &drafts);

// A co-worker's connection drag (canvas units), with their presence colour.
struct LinkPreview
{
    QString fromId;
    QString side;
    double x = 0;
    double y = 0;
    std::optional<QString> targetId;
    std::optional<QString> targetSide;
};
// Whether a preview's point can be drawn.
bool isSanePreview(const LinkPreview &preview);
// Whether a co-worker's cursor or marquee coordinate can be used.
bool isSaneCoordinate(double v);

} // namespace tav::brainstorm
