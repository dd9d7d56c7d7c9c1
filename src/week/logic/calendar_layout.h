#pragma once

// The measures of the week planner's views that follow from the space they get.

#include <QList>
#include <QString>

namespace tav::week {

// Below this width the week's columns keep it and scroll sideways.
inline constexpr double kWeekMinimumWidth = 840;
inline constexpr double kColumnGap = 8;

// The left edge and width of the seven columns in a row of the given width: today's column
// takes 3 shares and every other 2 (todayIndex -1 when today is not in the week), with gaps
// between them. The row is at least kWeekMinimumWidth wide.
struct ColumnBox
{
    double x = 0;
    double width = 0;
};
QList<ColumnBox> weekColumnBoxes(double available, int todayIndex, double gap = kColumnGap);
double weekRowWidth(double available);

// The number of event chips a month cell shows in a content height h: (h - 22) / 18 rounded
// down, 0 to 10.
int monthChipCount(double contentHeight);

// The year view's columns: 4 above 900 pixels, else 3.
int yearColumns(double width);

// The week planner's entries in the sidebar, with the filter applied (case-insensitive
// "contains"): index, label and Lucide glyph.
struct PeriodEntry
{
    int index = 0;
    QString label;
    char32_t icon = 0;
};
QList<PeriodEntry> weekPlanSidebarEntries(const QString &filter);

} // namespace tav::week
