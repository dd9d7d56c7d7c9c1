#pragma once

// Two changes made to one record on two computers before either heard of the other's, put
// together against the last state both sides agreed on (the base: the server's state of the
// record when this side last exchanged it). Tasks and events are put together so, and
// brainstorm nodes (see node_merge.h); the other records go out as this side holds them.

#include "model/records/event.h"
#include "model/records/task.h"

#include "services/sync/exchange/sync_collections.h"

#include <optional>

namespace tav::sync {

// Whether two sides' changes of a record of the collection are put together (tasks, events and
// nodes) rather than the later replacing the earlier. The server holds back a push of such a
// record that changed there after the push's since, and answers with its state to put together.
inline constexpr bool isMerged(Collection collection)
{
    return collection == Collection::tasks || collection == Collection::events
        || collection == Collection::nodes;
}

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

// The event with both sides' changes, by the same rules: tag ids added on either side are
// kept, removed on either side gone; every other field is taken from the side that changed it,
// ours when both did. The time span (start and end, day and time of day, all day) counts as one
// field, so that it never ends before it starts; so does the pin (pinned, weekday). Id and
// space stay ours. Without a base the tags are joined and every other field is ours.
model::Event mergeEvent(
    const std::optional<model::Event> &base, const model::Event &ours, const model::Event &theirs);

} // namespace tav::sync
