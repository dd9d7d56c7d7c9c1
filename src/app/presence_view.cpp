/*
 * Maps a route path to an area and a document, where only the boards and brainstorm routes can
 * carry a document id.
 */
#include "app/presence_view.h"

namespace tav::app {

PresenceView presenceViewOf(const QString &path, const std::optional<QString> &selectedBoardId,
    const std::optional<QString> &selectedBrainstormId)
{
    if (path == QLatin1String("/tasks"))
        return {QStringLiteral("boards"), selectedBoardId};
    if (path == QLatin1String("/brainstorm"))
        return {QStringLiteral("brainstorm"), selectedBrainstormId};
    if (path == QLatin1String("/settings"))
        return {QStringLiteral("settings"), std::nullopt};
    if (path == QLatin1String("/home"))
        return {QStringLiteral("home"), std::nullopt};
    // An exact match is needed above, so "/tasks/" gives "weekplan" too.
    return {QStringLiteral("weekplan"), std::nullopt};
}

} // namespace tav::app
