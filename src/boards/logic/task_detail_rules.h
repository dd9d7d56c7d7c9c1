#pragma once

// What the task dialog shows, worked out without a window: overdue, the comment time labels,
// the range and start of the date picker, the breadcrumb, the priority section and the
// checklists' names and progress. Times are read in a time zone (the system's by default), so
// that days without a midnight are handled as the first instant of the day.

#include "base/date_time.h"
#include "model/records/board.h"
#include "model/records/task.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTimeZone>

namespace tav::boards {

// The first instant of the day in the zone (where a clock change skips midnight, the first
// instant that exists), as a local time.
DateTime startOfDay(const QDate &day, const QTimeZone &zone = QTimeZone::systemTimeZone());
// The calendar day of a time in the zone.
QDate dayOf(const DateTime &time, const QTimeZone &zone = QTimeZone::systemTimeZone());

// Not done, a deadline set, and the deadline before the start of today. A deadline on today's
// date is not overdue.
bool isTaskOverdue(const model::Task &task, const DateTime &now,
    const QTimeZone &zone = QTimeZone::systemTimeZone());

// "today HH:mm" for a time of today, else "MM/dd/yyyy HH:mm" (24-hour clock).
QString commentTimeLabel(
    const DateTime &time, const DateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone());

// The deadline as the dialog shows it: "MM/dd/yyyy".
QString deadlineText(const DateTime &deadline, const QTimeZone &zone = QTimeZone::systemTimeZone());

// The days the date picker offers.
inline const QDate kFirstDeadlineDay {2020, 1, 1};
inline const QDate kLastDeadlineDay {2035, 1, 1};
// The day the picker opens at: the deadline's day (else today's), moved to the nearest bound
// when it lies outside the offered days.
QDate deadlinePickerStart(const std::optional<DateTime> &deadline, const DateTime &now,
    const QTimeZone &zone = QTimeZone::systemTimeZone());

// "boards/<column name>", or "boards" when the task's board or column is not found.
QString taskBreadcrumb(const model::Task &task, const QList<model::Board> &boards);

inline const QStringList kPriorities {
    QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")};
// The priority section shows once asked for by the add menu, or for any priority but "medium".
bool showsPrioritySection(const model::Task &task, bool asked);

// "Checklist" for the first checklist, else "Checklist <n + 1>" for a task with n checklists.
QString newChecklistTitle(int existing);
// Items ticked off.
int checklistDoneCount(const model::Checklist &checklist);
// "done/total", empty for a checklist without items.
QString checklistCountText(const model::Checklist &checklist);

} // namespace tav::boards
