/*
 * Builds one brainstorm node out of two, member by member, with the templates of merge_picks.h.
 * Single values go through pick, place and size through pickWhole as pairs, and the two connection
 * lists through mergeKeyed. No state is kept between calls, and the arguments stay as they are.
 */
#include "services/sync/exchange/node_merge.h"

#include "services/sync/exchange/merge_picks.h"

#include <utility>

namespace tav::sync {

namespace {

using namespace merging;

// A connection text is known by its first three ":"-parts (target and the two sides).
QString connectionKey(const QString &text)
{
    // "a:b:c:4" has the key "a:b:c", so a change after the third part is a change of the same
    // entry, not a removal and an addition.
    return text.section(QLatin1Char(':'), 0, 2);
}

std::pair<double, double> placeOf(const model::BrainstormNode &node)
{
    return {node.x, node.y};
}

std::pair<double, double> sizeOf(const model::BrainstormNode &node)
{
    return {node.width, node.height};
}

} // namespace

model::BrainstormNode mergeNode(const std::optional<model::BrainstormNode> &base,
    const model::BrainstormNode &ours, const model::BrainstormNode &theirs)
{
    using Node = model::BrainstormNode;
    const Node *b = base ? &*base : nullptr;
    const auto field = [&](auto Node::*member) {
        return pick(b ? &(b->*member) : nullptr, ours.*member, theirs.*member);
    };
    // A member without a line below stays ours uncompared, so a change theirs made to it is lost.
    Node merged = ours;
    merged.label = field(&Node::label);
    merged.colorIndex = field(&Node::colorIndex);
    merged.size = field(&Node::size);
    merged.parentId = field(&Node::parentId);
    // With a base of (10, 5), ours (20, 5) and theirs (10, 9) give (20, 5), never the mixed (20,
    // 9).
    std::tie(merged.x, merged.y) = pickWhole(b, ours, theirs, &placeOf);
    merged.shape = field(&Node::shape);
    merged.imagePath = field(&Node::imagePath);
    std::tie(merged.width, merged.height) = pickWhole(b, ours, theirs, &sizeOf);
    merged.connectedTo
        = mergeKeyed(b ? &b->connectedTo : nullptr, ours.connectedTo, theirs.connectedTo);
    merged.description = field(&Node::description);
    merged.cornerRadius = field(&Node::cornerRadius);
    merged.strokeColorIndex = field(&Node::strokeColorIndex);
    merged.strokeWidth = field(&Node::strokeWidth);
    merged.fontSize = field(&Node::fontSize);
    merged.connections = mergeKeyed(
        b ? &b->connections : nullptr, ours.connections, theirs.connections, &connectionKey);
    merged.rotation = field(&Node::rotation);
    merged.opacity = field(&Node::opacity);
    merged.fillColorIndex = field(&Node::fillColorIndex);
    merged.penPoints = field(&Node::penPoints);
    return merged;
}

} // namespace tav::sync
