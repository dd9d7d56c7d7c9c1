#pragma once

#include <QString>

#include <optional>

namespace tav::app {

// The four pages of the signed-in application, addressed by path.
enum class Page { week, boards, brainstorm, settings };

struct Route
{
    const char *path; // "/home", "/tasks", "/brainstorm", "/settings"
    Page page;
    const char *usageEvent; // the page view counted when the page becomes visible
};

// The route table in its fixed order.
const Route (&routeTable())[4];

// The route of a path, or none for a path outside the table.
std::optional<Route> routeForPath(const QString &path);
QString pathOf(Page page);

// The first page shown after signing in.
inline constexpr const char *kInitialLocation = "/brainstorm";

// How the navigator changed its pages.
enum class NavigationChange { push, replace, pop, remove };

// The route whose view a navigation counts: the pushed route, the new route of a replace, the
// route that becomes visible again after a pop; a removal counts nothing.
std::optional<QString> countedRouteName(NavigationChange change,
    const std::optional<QString> &newRoute, const std::optional<QString> &visibleAfterPop);

// The usage event of a route name, or none for a route without a name or outside the table.
std::optional<QString> screenViewEvent(const std::optional<QString> &routeName);

} // namespace tav::app
