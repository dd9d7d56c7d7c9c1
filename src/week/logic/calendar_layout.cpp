/*
 * Turns the available space into column widths and chip counts, and filters the sidebar's period
 * entries.
 */
#include "week/logic/calendar_layout.h"

#include <algorithm>
#include <cmath>

namespace tav::week {

double weekRowWidth(double available)
{
    return std::max(available, kWeekMinimumWidth);
}

QList<ColumnBox> weekColumnBoxes(double available, int todayIndex, double gap)
{
    const double row = weekRowWidth(available);
    // Today's 3 shares and six times 2 make 15; without today, seven times 2 make 14. At a row of
    // 840 with gaps of 8, 792 / 15 = 52.8, so today gets 158.4 and the others 105.6.
    const double shares = todayIndex >= 0 && todayIndex < 7 ? 15 : 14;
    const double unit = std::max(0.0, row - 6 * gap) / shares;
    QList<ColumnBox> boxes;
    double x = 0;
    for (int i = 0; i < 7; ++i) {
        const double width = unit * (i == todayIndex ? 3 : 2);
        boxes.append(ColumnBox {x, width});
        x += width + gap;
    }
    return boxes;
}

int monthChipCount(double contentHeight)
{
    // A height of 100 gives 78 / 18 = 4.33, so 4 chips; below 22 the negative result is raised to
    // 0.
    const double n = std::floor((contentHeight - 22) / 18);
    return static_cast<int>(std::clamp(n, 0.0, 10.0));
}

int yearColumns(double width)
{
    return width > 900 ? 4 : 3;
}

QList<PeriodEntry> weekPlanSidebarEntries(const QString &filter)
{
    static const PeriodEntry all[] = {
        {0, QStringLiteral("This week"), 0xF1D6},
        {1, QStringLiteral("This month"), 0xF1D2},
        {2, QStringLiteral("Year"), 0xF1DB},
    };
    const QString needle = filter.toLower();
    QList<PeriodEntry> out;
    for (const PeriodEntry &entry : all)
        if (needle.isEmpty() || entry.label.toLower().contains(needle))
            out.append(entry);
    return out;
}

} // namespace tav::week
