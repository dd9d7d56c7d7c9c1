#pragma once

// Two changes made to one task on two computers before either heard of the other's, put
// together against the last state both sides agreed on (the base: the server's state of the
// task when this side last exchanged it).

#include "model/records/task.h"

#include <optional>

namespace tav::sync {

// The task with both sides' changes. `ours` is this side's (the one that reaches the server
// last), `theirs` the server's.
//
// - Comments, checklists and the items of each checklist go by id: one added on either side is
//   kept, one removed on either side is gone, one changed on one side only is taken as that side
//   has it, one changed on both is ours. Ours keep their order; theirs that ours lacks follow.
// - Label ids likewise: added on either side kept, removed on either side gone.
// - Every other field (title, description, priority, deadline, completion, the legacy items)
//   is taken from the side that changed it, ours when both did; the card's place (board,
//   column, order, column before done) counts as one field. Id and creation time stay ours.
// - Without a base (never agreed on, or a push of it whose fate is unknown) nothing counts as
//   removed: lists are joined by id, and every other field is ours.
model::Task mergeTask(
    const std::optional<model::Task> &base, const model::Task &ours, const model::Task &theirs);

} // namespace tav::sync
