/*
 * Copies events with the given fields replaced, and compares sort orders in a way that stays
 * consistent for NaN.
 */
#include "model/records/event.h"

#include <cmath>

namespace tav::model {

Event Event::copyEvent(const EventChanges &changes) const
{
    Event e = *this;
    e.startDate = changes.startDate.value_or(startDate);
    e.endDate = changes.endDate.value_or(endDate);
    e.category = changes.category.value_or(category);
    e.colorIndex = changes.colorIndex.value_or(colorIndex);
    e.isPinned = changes.isPinned.value_or(isPinned);
    // Since none keeps the weekday, setting isPinned to false alone leaves the old one stored.
    if (changes.pinnedWeekday)
        e.pinnedWeekday = changes.pinnedWeekday;
    if (changes.tags)
        e.tags = *changes.tags;
    e.sortOrder = changes.sortOrder.value_or(sortOrder);
    if (changes.spaceId)
        e.spaceId = changes.spaceId;
    return e;
}

// Plain < would make NaN equivalent to every number, which breaks the strict weak ordering that
// sorting needs. Testing a first makes two NaNs equivalent.
bool sortOrderBefore(double a, double b)
{
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

} // namespace tav::model
