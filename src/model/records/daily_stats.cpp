/*
 * Returns a copy of a day's record with its completed-task count replaced, not added to.
 */
#include "model/records/daily_stats.h"

namespace tav::model {

DailyStats DailyStats::withTasksCompleted(qint64 count) const
{
    DailyStats s = *this;
    s.tasksCompleted = count;
    return s;
}

} // namespace tav::model
