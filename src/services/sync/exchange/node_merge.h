#pragma once

// Two changes made to one brainstorm node on two computers before either heard of the other's,
// put together against the last state both sides agreed on (the base: the server's state of the
// node when this side last exchanged it).

#include "model/records/brainstorm_node.h"

#include <optional>

namespace tav::sync {

// The node with both sides' changes. `ours` is this side's (the one that reaches the server
// last), `theirs` the server's.
//
// - Every field is taken from the side that changed it, ours when both did. The place (x, y)
//   counts as one field, and so does the size (width, height).
// - The nodes it is connected to go by id, its connection texts by their key (target and the two
//   sides): one added on either side is kept, one removed on either side is gone, a connection
//   whose text (its colour) changed on one side only is taken as that side has it, on both as
//   ours has it. Ours keep their order; theirs that ours lacks follow.
// - Id and brainstorm stay ours.
// - Without a base (never agreed on, or a push of it whose fate is unknown) nothing counts as
//   removed: lists are joined, and every other field is ours.
model::BrainstormNode mergeNode(const std::optional<model::BrainstormNode> &base,
    const model::BrainstormNode &ours, const model::BrainstormNode &theirs);

} // namespace tav::sync
