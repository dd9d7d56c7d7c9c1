#pragma once

// A task due on a column's day: a flag in the deadline colour, the title on at most two lines,
// "DEADLINE" under it and, when the day has passed, an "OVERDUE" badge. Red for overdue and
// later days, amber for today.

#include "ui/theme/app_theme.h"
#include "week/logic/day_events.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace tav::week {

QColor deadlineColor(DeadlineState state);

struct DeadlineChipText
{
    QStringList titleLines;
    double height = 0;
};
DeadlineChipText layoutDeadlineChip(const QString &title, double width);

// Paints the chip into the box; hoverProgress 0 to 1 grows it to 102 % about its centre.
void paintDeadlineChip(QPainter &painter, const QRectF &box, const DeadlineChipText &text,
    DeadlineState state, double hoverProgress, const ui::AppTheme &theme);

} // namespace tav::week
