#pragma once

#include "base/date_time.h"

#include <QMap>
#include <QString>

namespace tav::model {

// The counters of one day; the record of a day is found by its date.
struct DailyStats
{
    QString id {};
    DateTime date {};
    qint64 tasksCompleted = 0;
    qint64 focusMinutes = 0;
    qint64 eventsAttended = 0;
    QMap<QString, qint64> categoryBreakdown {}; // category to count

    DailyStats withTasksCompleted(qint64 tasksCompleted) const;

    friend bool operator==(const DailyStats &, const DailyStats &) = default;
};

} // namespace tav::model
