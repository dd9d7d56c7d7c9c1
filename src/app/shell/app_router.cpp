/*
 * Holds the current path; an accepted change is stored, counted and only then announced, so slots
 * that read the path back already see the new page.
 */
#include "app/shell/app_router.h"

namespace tav::app {

AppRouter::AppRouter(QObject *parent)
    : QObject(parent)
    , m_path(QString::fromLatin1(kInitialLocation))
{ }

Page AppRouter::currentPage() const
{
    const std::optional<Route> route = routeForPath(m_path);
    // Falls back to the brainstorm page if the stored path has no route.
    return route ? route->page : Page::brainstorm;
}

void AppRouter::go(const QString &path)
{
    if (path == m_path || !routeForPath(path))
        return;
    m_path = path;
    // Page changes replace the shell's one page.
    count(NavigationChange::replace, path);
    emit pathChanged(m_path);
}

void AppRouter::setUsageCounter(std::function<void(const QString &)> counter)
{
    m_counter = std::move(counter);
}

void AppRouter::countCurrentView()
{
    count(NavigationChange::push, m_path);
}

void AppRouter::count(NavigationChange change, const QString &path)
{
    const std::optional<QString> event = screenViewEvent(countedRouteName(change, path, path));
    // Calling an empty std::function would throw, so views go uncounted until a counter is set.
    if (event && m_counter)
        m_counter(*event);
}

} // namespace tav::app
