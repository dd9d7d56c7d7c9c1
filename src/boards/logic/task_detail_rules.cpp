/*
 * Works out the texts, days and flags of the task dialog from a task and the values passed in.
 * Times become calendar days through toZoned and dayOf, so the functions that compare days must
 * get the same zone for both sides. The current time is a parameter and is not read here, which
 * lets a caller fix it.
 */
#include "boards/logic/task_detail_rules.h"

#include <QDateTime>
#include <QLocale>

namespace tav::boards {

namespace {

QDateTime toZoned(const DateTime &time, const QTimeZone &zone)
{
    return QDateTime::fromMSecsSinceEpoch(time.millisecondsSinceEpoch(), zone);
}

} // namespace

DateTime startOfDay(const QDate &day, const QTimeZone &zone)
{
    return DateTime::fromMilliseconds(day.startOfDay(zone).toMSecsSinceEpoch(), false);
}

QDate dayOf(const DateTime &time, const QTimeZone &zone)
{
    return toZoned(time, zone).date();
}

bool isTaskOverdue(const model::Task &task, const DateTime &now, const QTimeZone &zone)
{
    if (task.completedAt || !task.deadline)
        return false;
    // The limit is the start of today, not the present moment. At 15:00 a deadline of 09:00 the
    // same day is not overdue, but 23:59 of the day before is.
    return task.deadline->isBefore(startOfDay(dayOf(now, zone), zone));
}

QString commentTimeLabel(const DateTime &time, const DateTime &now, const QTimeZone &zone)
{
    const QDateTime at = toZoned(time, zone);
    if (at.date() == dayOf(now, zone))
        return QStringLiteral("today ") + at.toString(QStringLiteral("HH:mm"));
    return at.toString(QStringLiteral("MM/dd/yyyy HH:mm"));
}

QString deadlineText(const DateTime &deadline, const QTimeZone &zone)
{
    return dayOf(deadline, zone).toString(QStringLiteral("MM/dd/yyyy"));
}

QDate deadlinePickerStart(
    const std::optional<DateTime> &deadline, const DateTime &now, const QTimeZone &zone)
{
    const QDate day = dayOf(deadline.value_or(now), zone);
    // An invalid day is caught as well and opens the picker at the lower bound.
    if (!day.isValid() || day < kFirstDeadlineDay)
        return kFirstDeadlineDay;
    if (day > kLastDeadlineDay)
        return kLastDeadlineDay;
    return day;
}

QString taskBreadcrumb(const model::Task &task, const QList<model::Board> &boards)
{
    for (const model::Board &board : boards) {
        if (board.id != task.boardId)
            continue;
        for (const model::BoardColumn &column : board.columns)
            if (column.id == task.columnId)
                return QStringLiteral("boards/") + column.name;
        // The first board with the id decides; if it lacks the column, the result is the plain
        // "boards".
        break;
    }
    return QStringLiteral("boards");
}

bool showsPrioritySection(const model::Task &task, bool asked)
{
    return asked || task.priority != QLatin1String("medium");
}

QString newChecklistTitle(int existing)
{
    if (existing == 0)
        return QStringLiteral("Checklist");
    // Only the count matters and existing titles are not looked at, so a title can repeat and
    // cannot serve as a key.
    return QStringLiteral("Checklist %1").arg(existing + 1);
}

int checklistDoneCount(const model::Checklist &checklist)
{
    int done = 0;
    for (const model::Subtask &item : checklist.items)
        done += item.isCompleted ? 1 : 0;
    return done;
}

QString checklistCountText(const model::Checklist &checklist)
{
    // Without items the text is empty, not "0/0".
    if (checklist.items.isEmpty())
        return {};
    return QStringLiteral("%1/%2").arg(checklistDoneCount(checklist)).arg(checklist.items.size());
}

} // namespace tav::boards
