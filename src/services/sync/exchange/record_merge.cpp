/*
 * Merges two versions of a task or an event against their base. Each merge starts from a copy of
 * ours and then sets members: single values by pick, members that belong together by pickWhole
 * over a small comparable struct, tags by mergeKeyed, and lists of entries with ids by mergeLists.
 * A checklist is merged one level deeper, its items going through mergeLists again. Nothing is
 * stored here; the result depends on the arguments alone.
 */
#include "services/sync/exchange/record_merge.h"

#include "services/sync/exchange/merge_picks.h"

#include <QHash>

#include <functional>

namespace tav::sync {

namespace {

using namespace merging;

// The entry of each id in a list of entries with ids.
template <typename T> QHash<QString, const T *> byId(const QList<T> &list)
{
    // The index points into the list, which must outlive it and stay unchanged meanwhile. When an
    // id occurs twice, the later entry is the one found.
    QHash<QString, const T *> index;
    index.reserve(list.size());
    for (const T &entry : list)
        index.insert(entry.id, &entry);
    return index;
}

// Lists of entries with ids, merged entry by entry. `both` settles an entry that both sides
// still have (base none when it is new on both).
template <typename T>
QList<T> mergeLists(const QList<T> *base, const QList<T> &ours, const QList<T> &theirs,
    const std::function<T(const T *base, const T &ours, const T &theirs)> &both)
{
    const QHash<QString, const T *> baseIds = base ? byId(*base) : QHash<QString, const T *> {};
    const QHash<QString, const T *> ourIds = byId(ours);
    const QHash<QString, const T *> theirIds = byId(theirs);
    QList<T> merged;
    merged.reserve(ours.size() + theirs.size());
    for (const T &entry : ours) {
        // A missing id gives a null pointer, which stands for "not there" in the tests below.
        const T *known = baseIds.value(entry.id);
        const T *other = theirIds.value(entry.id);
        // Only presence in the base is asked, so an entry changed here but removed there goes too.
        if (!other) {
            // Removed there, or new here.
            if (!known)
                merged.append(entry);
            continue;
        }
        merged.append(both(known, entry, *other));
    }
    // With base A, B, ours B, C and theirs A, B, D, the first loop gives B, C and this one adds D;
    // A stays out because the base knows it.
    for (const T &entry : theirs) {
        // New there (one removed here is in the base).
        if (!ourIds.contains(entry.id) && !baseIds.contains(entry.id))
            merged.append(entry);
    }
    return merged;
}

model::Checklist mergeChecklist(
    const model::Checklist *base, const model::Checklist &ours, const model::Checklist &theirs)
{
    model::Checklist merged = ours;
    merged.title = pick(base ? &base->title : nullptr, ours.title, theirs.title);
    // An item is picked as a whole: when each side changed a different part of the same item, ours
    // is kept entire. A checklist new on both sides has no base, so its items are joined.
    merged.items = mergeLists<model::Subtask>(
        base ? &base->items : nullptr, ours.items, theirs.items, &pick<model::Subtask>);
    return merged;
}

// The members that say where a card stands. If ours moved it to another column at order 3 and
// theirs only reordered it to 5, the result is our column with order 3, since 5 was meant for the
// old one.
struct Placement
{
    QString boardId;
    QString columnId;
    qint64 order = 0;
    std::optional<QString> previousColumnId;

    friend bool operator==(const Placement &, const Placement &) = default;
};

Placement placementOf(const model::Task &task)
{
    // The values follow the order in which Placement declares its members; board and column are
    // both strings, so a swap would still compile.
    return {task.boardId, task.columnId, task.order, task.previousColumnId};
}

// With a base of 09:00 to 10:00, ours starting at 09:45 and theirs ending at 09:30 would, picked
// singly, run from 09:45 to 09:30. Compared as one value, ours wins with 09:45 to 10:00.
struct Span
{
    DateTime startDate;
    DateTime endDate;
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    bool isAllDay = false;

    friend bool operator==(const Span &, const Span &) = default;
};

Span spanOf(const model::Event &event)
{
    return {event.startDate, event.endDate, event.startTime, event.endTime, event.isAllDay};
}

// The weekday is kept with the flag it was set with, so one side's pinning is not paired with the
// other side's weekday.
struct Pin
{
    bool isPinned = false;
    std::optional<qint64> pinnedWeekday;

    friend bool operator==(const Pin &, const Pin &) = default;
};

Pin pinOf(const model::Event &event)
{
    return {event.isPinned, event.pinnedWeekday};
}

} // namespace

model::Task mergeTask(
    const std::optional<model::Task> &base, const model::Task &ours, const model::Task &theirs)
{
    const model::Task *b = base ? &*base : nullptr;
    const auto field = [&](auto model::Task::*member) {
        return pick(b ? &(b->*member) : nullptr, ours.*member, theirs.*member);
    };
    model::Task merged = ours;
    merged.title = field(&model::Task::title);
    merged.description = field(&model::Task::description);
    merged.priority = field(&model::Task::priority);
    merged.deadline = field(&model::Task::deadline);
    merged.completedAt = field(&model::Task::completedAt);
    // This list is picked as one value, unlike the checklists below: if both sides changed it,
    // what theirs added is not joined in.
    merged.subtasks = field(&model::Task::subtasks);
    const Placement place = pickWhole(b, ours, theirs, &placementOf);
    merged.boardId = place.boardId;
    merged.columnId = place.columnId;
    merged.order = place.order;
    merged.previousColumnId = place.previousColumnId;
    merged.tags = mergeKeyed(b ? &b->tags : nullptr, ours.tags, theirs.tags);
    merged.comments = mergeLists<model::Comment>(
        b ? &b->comments : nullptr, ours.comments, theirs.comments, &pick<model::Comment>);
    merged.checklists = mergeLists<model::Checklist>(
        b ? &b->checklists : nullptr, ours.checklists, theirs.checklists, &mergeChecklist);
    return merged;
}

model::Event mergeEvent(
    const std::optional<model::Event> &base, const model::Event &ours, const model::Event &theirs)
{
    const model::Event *b = base ? &*base : nullptr;
    const auto field = [&](auto model::Event::*member) {
        return pick(b ? &(b->*member) : nullptr, ours.*member, theirs.*member);
    };
    model::Event merged = ours;
    merged.title = field(&model::Event::title);
    merged.description = field(&model::Event::description);
    merged.category = field(&model::Event::category);
    merged.colorIndex = field(&model::Event::colorIndex);
    merged.reminder = field(&model::Event::reminder);
    merged.recurrence = field(&model::Event::recurrence);
    merged.sortOrder = field(&model::Event::sortOrder);
    const Span span = pickWhole(b, ours, theirs, &spanOf);
    merged.startDate = span.startDate;
    merged.endDate = span.endDate;
    merged.startTime = span.startTime;
    merged.endTime = span.endTime;
    merged.isAllDay = span.isAllDay;
    const Pin pin = pickWhole(b, ours, theirs, &pinOf);
    merged.isPinned = pin.isPinned;
    merged.pinnedWeekday = pin.pinnedWeekday;
    // The whole text is the key here, so a tag can only be added or removed, never changed.
    merged.tags = mergeKeyed(b ? &b->tags : nullptr, ours.tags, theirs.tags);
    return merged;
}

} // namespace tav::sync
