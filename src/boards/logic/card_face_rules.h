#pragma once

// What a task card shows, worked out from the task alone: label order, priority colour, due
// date text, checklist progress and the grey fade of a done card.

#include "model/records/tag.h"
#include "model/records/task.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace tav::boards {

// The priority colours wherever a priority is shown.
inline constexpr QRgb kPriorityHigh = 0xFFEF4444;
inline constexpr QRgb kPriorityMedium = 0xFFF59E0B;
inline constexpr QRgb kPriorityLow = 0xFF10B981;
inline constexpr QRgb kDoneGreen = 0xFF10B981;
inline constexpr QRgb kDangerRed = 0xFFEF4444;

// The colour of a priority text compared exactly ("high", "medium", "low"); none for any other
// text (shown in the muted text colour).
std::optional<QColor> priorityColor(const QString &priority);

// The labels a card shows: for each id of its tags in order, the first label of the list with
// that id (of any board); ids without a label are skipped.
QList<model::Tag> cardLabels(const model::Task &task, const QList<model::Tag> &labels);

// The due date as month/day without leading zeros and without the year.
QString dueDateText(const DateTime &deadline);

// The items of all checklists and how many of them are done.
struct ChecklistProgress
{
    int done = 0;
    int total = 0;
    bool complete() const { return total > 0 && done == total; }
    friend bool operator==(const ChecklistProgress &, const ChecklistProgress &) = default;
};
ChecklistProgress checklistProgress(const QList<model::Checklist> &checklists);

// The grey fade of a done card's description and meta row at fade level v (0 .. 1): the colour
// through the matrix that mixes the identity with the BT.709 luminance weights by v; alpha kept.
QColor doneFadeColor(const QColor &color, double v);
// The opacity of the faded parts: 1 - 0.5 v.
double doneFadeOpacity(double v);

} // namespace tav::boards
