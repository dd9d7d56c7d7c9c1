/*
 * Translates between paths, pages and usage events through one fixed table, searched from the
 * front. countedRouteName picks the route a navigation counts and screenViewEvent turns a route
 * name into its event; an empty optional stands for nothing to count.
 */
#include "app/shell/routes.h"

namespace tav::app {

const Route (&routeTable())[4]
{
    static const Route table[4] = {
        {"/home", Page::week, "screen.week"},
        {"/tasks", Page::boards, "screen.boards"},
        {"/brainstorm", Page::brainstorm, "screen.brainstorm"},
        {"/settings", Page::settings, "screen.settings"},
    };
    return table;
}

std::optional<Route> routeForPath(const QString &path)
{
    for (const Route &route : routeTable()) {
        // The match is exact and case-sensitive: "/tasks/" or "/Tasks" finds no route.
        if (path == QLatin1String(route.path))
            return route;
    }
    return std::nullopt;
}

QString pathOf(Page page)
{
    for (const Route &route : routeTable()) {
        if (route.page == page)
            return QString::fromLatin1(route.path);
    }
    // Every Page value has a row in the table, so only a value outside the enum gets here.
    return QString::fromLatin1(kInitialLocation);
}

std::optional<QString> countedRouteName(NavigationChange change,
    const std::optional<QString> &newRoute, const std::optional<QString> &visibleAfterPop)
{
    switch (change) {
    case NavigationChange::push:
    case NavigationChange::replace:
        return newRoute;
    case NavigationChange::pop:
        return visibleAfterPop;
    case NavigationChange::remove:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> screenViewEvent(const std::optional<QString> &routeName)
{
    if (!routeName)
        return std::nullopt;
    const std::optional<Route> route = routeForPath(*routeName);
    if (!route)
        return std::nullopt;
    return QString::fromLatin1(route->usageEvent);
}

} // namespace tav::app
