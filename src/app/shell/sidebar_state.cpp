/*
 * Keeps which form and area the sidebar shows, and answers lookups from a fixed table of areas.
 * Both setters emit changed() only on a real change, so a listener that sets the same value again
 * starts no loop. selectArea() goes through them, so one click can emit twice.
 */
#include "app/shell/sidebar_state.h"

#include <algorithm>

namespace tav::app {

SidebarState::SidebarState(QObject *parent)
    : QObject(parent)
{ }

void SidebarState::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    emit changed();
}

void SidebarState::setArea(model::SidebarArea area)
{
    if (m_area == area)
        return;
    m_area = area;
    emit changed();
}

void SidebarState::selectArea(model::SidebarArea area)
{
    if (m_expanded && area == m_area) {
        setExpanded(false);
        return;
    }
    // From the folded rail, another area signals first with the new area while still folded, then
    // expanded.
    setArea(area);
    setExpanded(true);
}

const SidebarAreaInfo (&sidebarAreas())[3]
{
    static const SidebarAreaInfo areas[3] = {
        {model::SidebarArea::brainstorm, "Brainstorms", 0xF394, "/brainstorm"},
        {model::SidebarArea::boards, "Boards", 0xF1F2, "/tasks"},
        {model::SidebarArea::weekplan, "Calendar", 0xF1D2, "/home"},
    };
    return areas;
}

const SidebarAreaInfo &sidebarAreaInfo(model::SidebarArea area)
{
    for (const SidebarAreaInfo &info : sidebarAreas()) {
        if (info.area == area)
            return info;
    }
    // An area without a row falls back to the first one.
    return sidebarAreas()[0];
}

bool railButtonSelected(model::SidebarArea area, const QString &currentPath)
{
    return currentPath == QLatin1String(sidebarAreaInfo(area).route);
}

SidebarFrameSize sidebarFrameSize(bool expanded, double availableHeight)
{
    const double h = std::max(0.0, availableHeight);
    if (expanded)
        return {280, h};
    // With 150 px available the rail is 150 high, with 500 it stays at 203.
    return {56, std::min(203.0, h)};
}

} // namespace tav::app
