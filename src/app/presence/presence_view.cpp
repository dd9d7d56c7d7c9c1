/*
 * Turns a route and the current selections into an area and document pair, then lets an open item
 * replace that pair as a whole.
 */
#include "app/presence/presence_view.h"

namespace tav::app {

PresenceView presenceViewOf(const QString &path, const std::optional<QString> &selectedBoardId,
    const std::optional<QString> &selectedBrainstormId,
    const std::optional<QString> &selectedDayLink)
{
    if (path == QLatin1String("/tasks"))
        return {QStringLiteral("boards"), selectedBoardId};
    if (path == QLatin1String("/brainstorm"))
        return {QStringLiteral("brainstorm"), selectedBrainstormId};
    if (path == QLatin1String("/settings"))
        return {QStringLiteral("settings"), std::nullopt};
    if (path == QLatin1String("/home"))
        return {QStringLiteral("home"), selectedDayLink};
    // Paths are compared whole, so "/tasks/" or an empty path also ends here, with no document.
    return {QStringLiteral("weekplan"), std::nullopt};
}

PresenceView reportedView(const PresenceView &route, const std::optional<PresenceView> &openItem)
{
    return openItem ? *openItem : route;
}

} // namespace tav::app
